#pragma once
// One conversation: its title and its messages. Producers deliver the messages oldest first;
// a consumer that needs the order sorts again (stably, by date).

#include "chats/ChatMessage.h"

#include <QList>
#include <QString>

#include <memory>

class TemporaryFolder;

struct ChatTranscript {
    QString title;
    QList<ChatMessage> messages;
    // The unpacked export that the messages' images lie in, when it was a zip: kept on disk for as
    // long as a copy of the transcript holds it, removed with the last one.
    std::shared_ptr<const TemporaryFolder> files = {};
};
