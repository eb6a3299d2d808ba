#pragma once
// Dates written with CLDR patterns ("EEEE d MMMM yyyy", "HH:mm"), exactly as ICU words them in a
// locale, in the system's current time zone (taken when the formatter is made).

#include <QDateTime>
#include <QString>

#include <memory>

class DateFormatter {
public:
    // `localeName` is a locale identifier such as "fr_FR" or "sr_Cyrl".
    DateFormatter(const QString& pattern, const QString& localeName);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    QString format(const QDateTime& when) const;

private:
    struct Icu;
    std::unique_ptr<Icu> m_icu;
};

namespace DateFormat {

// One date with a formatter made for it.
QString format(const QDateTime& when, const QString& pattern, const QString& localeName);

} // namespace DateFormat
