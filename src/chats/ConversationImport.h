#pragma once
// Turns a chat export that the user picked or dropped into transcripts: a folder, a zip archive,
// a Telegram desktop export (HTML pages or "result.json") or a WhatsApp text export, each handed
// to its reader. Also finds the newest Telegram export in the Downloads folder. Synchronous and
// without state; callers run it in the background.
//
// A zip is unpacked into a private temporary folder. Transcripts that show photos from it keep
// that folder (ChatTranscript::files) until the last copy of them goes; otherwise it is removed
// before `load` returns. Entries that cannot be unpacked as they are (a name too long or taken,
// a link) are left out and the rest is read; the caller learns which, to tell the user.

#include "chats/ChatTranscript.h"
#include "chats/ConversationError.h"
#include "platform/Zip.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <optional>

namespace ConversationImport {

// One transcript per conversation found. `titleHint` names a WhatsApp conversation whose
// participants do not (it is not used for a zip, whose own name serves). Fails with `unreadable`,
// `empty`, or `fileSystem` carrying the system's or the JSON reader's own description; with
// `stopped` once `stop` is set, leaving nothing unpacked behind. The entries of a zip left out
// go to `leftOut` when given (none for anything but a zip).
std::expected<QList<ChatTranscript>, ConversationError>
load(const QString& url, const std::optional<QString>& titleHint = std::nullopt,
     const std::atomic_bool* stop = nullptr, Zip::LeftOut* leftOut = nullptr);

// The folder of the newest Telegram export among the Downloads folder's folders and the
// sub-folders of its "Telegram…" folders, or no value.
std::optional<QString> latestTelegramExport();

// The HTML pages of one export in page order: by the number in their names ("messages.html" is
// page 1, "messages2.html" page 2, "messages10.html" page 10), stably.
QStringList sortedMessageFiles(const QStringList& files);

} // namespace ConversationImport
