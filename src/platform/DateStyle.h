#pragma once
// Dates written in a locale's own styles (long date, short time...), as ICU words them, in the
// system's current time zone: for the places that show dates "the way this system writes them".

#include <QDateTime>
#include <QString>

namespace DateStyle {

enum class Style { none, shortStyle, medium, longStyle, full };

// The date and time in the locale's styles; `none` leaves that half out. `localeName` is a
// locale identifier such as "fr_FR" (QLocale::system().name() for the system's own).
QString format(const QDateTime& when, Style date, Style time, const QString& localeName);

} // namespace DateStyle
