#pragma once
// One message of a conversation, as every reader and parser of chats delivers it.

#include <QDateTime>
#include <QString>
#include <QStringList>

struct ChatMessage {
    QDateTime date;     // when it was sent
    QString sender;     // the author's display name, worded by the reader that made the record
    QString text;       // may be empty (a message that only carries images)
    QStringList images; // local image files of the message, in their order; may be empty
};
