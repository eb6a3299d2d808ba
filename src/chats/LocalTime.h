#pragma once
// Dates written in an export without a time zone are read in the computer's own time zone, as
// the person who exported the chat saw them.

#include <QDate>
#include <QDateTime>
#include <QStringView>
#include <QTime>

namespace LocalTime {

// The local instant of a valid date and time. A time that the clocks skip when they go forward
// is read with the offset in force before the change, so 02:30 in a one-hour gap becomes 03:30.
// Invalid when the date or the time is.
QDateTime make(QDate date, QTime time);

// The number written in `count` ASCII digits at `from` (a field of a written date or time), or -1
// when the text is too short there or holds another character.
int digits(QStringView text, qsizetype from, qsizetype count);

} // namespace LocalTime
