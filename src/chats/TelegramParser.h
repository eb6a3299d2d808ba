#pragma once
// Reads the machine-readable export of the Telegram desktop app ("result.json"): one chat, or the
// whole account ("chats" then "list"), each chat becoming a transcript. Photos are resolved
// against the export's folder (and only honoured inside it); other media become short bracketed
// notes in the text.

#include "chats/ChatTranscript.h"
#include "chats/ConversationError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <expected>
#include <optional>

namespace TelegramParser {

// The chats that hold at least one printable message, in order. Fails with the JSON reader's own
// text (as `fileSystem`, a detail shown unchanged) for bytes that are not JSON, `unreadable` for a
// top level that is not an object, `empty` when nothing printable remains. `base` is the folder
// that holds the file; without it photos are only noted. Once `stop` is set it ends with `stopped`.
std::expected<QList<ChatTranscript>, ConversationError> parse(const QByteArray& data,
                                                              const std::optional<QString>& base,
                                                              const std::atomic_bool* stop = nullptr);

} // namespace TelegramParser
