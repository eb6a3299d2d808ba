#pragma once
// Reads the conversation store of WhatsApp ("ChatStorage.sqlite"): the Mac application's own, or a
// readable copy taken out of a phone backup. Like MessagesReader it works on a private copy of the
// store and never opens the given file. Media become bracketed labels in the text. Synchronous,
// without state; callers run it in the background.

#include "chats/ChatTranscript.h"
#include "chats/ConversationError.h"
#include "chats/MessagesChatInfo.h"

#include <QList>
#include <QString>

#include <atomic>
#include <expected>
#include <optional>

namespace WhatsAppReader {

// "<home>/Library/Group Containers/group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite".
QString defaultLocation();

// The conversations that are neither removed nor of the excluded session type, newest first.
// Once `stop` is set, the reading ends with `stopped`.
std::expected<QList<MessagesChatInfo>, ConversationError>
listChats(const std::optional<QString>& at = std::nullopt, const std::atomic_bool* stop = nullptr);

// One conversation, titled "WhatsApp : <title>", ordered by date and then by row.
std::expected<ChatTranscript, ConversationError> messages(qint64 chatID, const QString& title,
                                                          const std::optional<QString>& at = std::nullopt,
                                                          const std::atomic_bool* stop = nullptr);

} // namespace WhatsAppReader
