#pragma once
// The daily look at the maker's update page.

#include <QString>

#include <functional>

namespace UpdateChecker {

// Gives the code of the interface language in force ("fr", "en", "sr-Cyrl", ...).
extern std::function<QString()> languageCode;

// Starts the check when a day has passed since the last valid answer; returns at once.
void startIfNeeded();

} // namespace UpdateChecker
