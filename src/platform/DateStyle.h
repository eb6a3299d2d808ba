#pragma once
// Dates in a locale's own styles (medium date, short time, ...) as ICU words them: the pattern,
// to hand to a DateFormatter that formats many dates, or one date formatted at once in the
// system's current time zone.

#include <QDateTime>
#include <QString>

namespace DateStyle {

enum class Style { none, shortStyle, medium, longStyle, full };

// The locale's pattern for a date in `date` style followed by a time in `time` style ("d MMM y,
// HH:mm" for fr_FR medium and short); "yyyy-MM-dd HH:mm" when the locale gives none.
QString pattern(Style date, Style time, const QString& localeName);

// One date in the locale's styles; `none` leaves that half out. `localeName` is a locale
// identifier such as "fr_FR" (QLocale::system().name() for the system's own).
QString format(const QDateTime& when, Style date, Style time, const QString& localeName);

} // namespace DateStyle
