/*
 * Turns a date style and a time style into the locale's own ICU pattern, and formats a date by
 * handing that pattern to DateFormatter, which brings its time zone and its ISO fallback along.
 */
#include "platform/DateStyle.h"

#include "platform/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace {

icu::DateFormat::EStyle icuStyle(DateStyle::Style style) {
    switch (style) {
    case DateStyle::Style::none:
        return icu::DateFormat::kNone;
    case DateStyle::Style::shortStyle:
        return icu::DateFormat::kShort;
    case DateStyle::Style::medium:
        return icu::DateFormat::kMedium;
    case DateStyle::Style::longStyle:
        return icu::DateFormat::kLong;
    case DateStyle::Style::full:
        return icu::DateFormat::kFull;
    }
    // Reached only by a value outside the enumerators.
    return icu::DateFormat::kNone;
}

} // namespace

namespace DateStyle {

QString pattern(Style date, Style time, const QString& localeName) {
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icuStyle(date), icuStyle(time), icu::Locale(localeName.toUtf8().constData())));
    // Only a SimpleDateFormat can give its pattern. The cast yields null for another kind of
    // format and for a null one alike, so both end at the fixed pattern below.
    if (const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get())) {
        icu::UnicodeString out;
        simple->toPattern(out);
        if (!out.isEmpty())
            return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
    }
    return QStringLiteral("yyyy-MM-dd HH:mm");
}

QString format(const QDateTime& when, Style date, Style time, const QString& localeName) {
    return DateFormatter(pattern(date, time, localeName), localeName).format(when);
}

} // namespace DateStyle
