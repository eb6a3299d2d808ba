#include "chats/LocalTime.h"

namespace LocalTime {

QDateTime make(QDate date, QTime time) {
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime local(date, time);
    if (local.isValid())
        return local;
    const int offsetBefore = QDateTime(date.addDays(-1), time).offsetFromUtc();
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
}

} // namespace LocalTime
