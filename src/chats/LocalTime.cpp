/*
 * Builds local instants from written dates and reads their numeric fields from text, refusing
 * signs and spaces.
 */
#include "chats/LocalTime.h"

namespace LocalTime {

QDateTime make(QDate date, QTime time) {
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime local(date, time);
    if (local.isValid())
        return local;
    // For 02:30 in a gap from +1 to +2, the day before gives +1, so 01:30 UTC, shown as 03:30.
    const int offsetBefore = QDateTime(date.addDays(-1), time).offsetFromUtc();
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
}

int digits(QStringView text, qsizetype from, qsizetype count) {
    if (from < 0 || from + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace LocalTime
