#pragma once
// One conversation: its title and its messages. Producers deliver the messages oldest first;
// a consumer that needs the order sorts again (stably, by date).

#include "chats/ChatMessage.h"

#include <QList>
#include <QString>

struct ChatTranscript {
    QString title;
    QList<ChatMessage> messages;
};
