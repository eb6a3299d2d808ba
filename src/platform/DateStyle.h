#pragma once
// The CLDR patterns of a locale's date and time styles (medium date, short time, ...), to hand
// to DateFormatter.

#include <QString>

namespace DateStyle {

enum class Style { none, shortStyle, medium, longStyle, full };

// The locale's pattern for a date in `date` style followed by a time in `time` style, as ICU
// words it ("d MMM y, HH:mm" for fr_FR medium and short); "yyyy-MM-dd HH:mm" when the locale
// gives none.
QString pattern(Style date, Style time, const QString& localeName);

} // namespace DateStyle
