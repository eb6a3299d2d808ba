#pragma once
// The time of day as the program sees it; tests put a clock of their own in its place.

#include <QDateTime>

#include <functional>

namespace Clock {

// The current time (the system clock unless a test clock is set).
QDateTime now();
// Seconds since 1970, with fractions.
double secondsSince1970();

// Replaces the clock while set; an empty function restores the system clock.
void setForTesting(std::function<QDateTime()> clock);

} // namespace Clock
