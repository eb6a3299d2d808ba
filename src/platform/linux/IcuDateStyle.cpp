#include "platform/DateStyle.h"

#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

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
    return icu::DateFormat::kNone;
}

} // namespace

namespace DateStyle {

QString format(const QDateTime& when, Style date, Style time, const QString& localeName) {
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icuStyle(date), icuStyle(time), icu::Locale(localeName.toUtf8().constData())));
    if (!formatter)
        return when.toString(Qt::ISODate);
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    icu::UnicodeString out;
    formatter->format(UDate(when.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace DateStyle
