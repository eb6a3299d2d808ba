#pragma once
// One conversation in the list of a chat database. Lists key their rows by `id`, which goes
// back unchanged as the `chatID` of the reader's `messages`.

#include <QDateTime>
#include <QString>

struct MessagesChatInfo {
    qint64 id = 0;
    QString title;
    qint64 count = 0;
    QDateTime last; // date of its newest message
};
