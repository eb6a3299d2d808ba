/*
 * Formats dates through ICU: building a formatter parses the pattern for a locale and sets the
 * system's time zone, and each later call only runs it.
 */
#include "platform/DateFormat.h"

#include <QTimeZone>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

struct DateFormatter::Icu {
    std::unique_ptr<icu::SimpleDateFormat> formatter;
};

DateFormatter::DateFormatter(const QString& pattern, const QString& localeName) : m_icu(std::make_unique<Icu>()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
    auto formatter = std::make_unique<icu::SimpleDateFormat>(icuPattern, icu::Locale(localeName.toUtf8().constData()), status);
    // A refused pattern leaves the formatter null, which format() takes as its sign to give ISO
    // text instead.
    if (U_FAILURE(status))
        return;
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // The formatter takes ownership of the zone, which is read once here: a formatter kept through
    // a change of the system's zone goes on using the old one.
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    m_icu->formatter = std::move(formatter);
}

DateFormatter::~DateFormatter() = default;

QString DateFormatter::format(const QDateTime& when) const {
    if (!m_icu->formatter)
        return when.toString(Qt::ISODate);
    icu::UnicodeString out;
    m_icu->formatter->format(UDate(when.toMSecsSinceEpoch()), out);
    // The buffer need not end in a null character, so the length is passed along.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

namespace DateFormat {

QString format(const QDateTime& when, const QString& pattern, const QString& localeName) {
    return DateFormatter(pattern, localeName).format(when);
}

} // namespace DateFormat
