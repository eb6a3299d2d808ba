#pragma once
// Reads the HTML pages of a Telegram desktop export into one transcript: the chat's title, and
// its messages in page order with their date, sender, text and attached photos. The pages are
// read with a fixed set of patterns, not with an HTML parser. Photos are honoured only when their
// relative path stays inside the folder of the page; other media become bracketed notes.

#include "chats/ChatTranscript.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace TelegramHTMLParser {

// The chat of the given pages, taken in the given order; no value when they hold no message.
// Pages that cannot be read are skipped; only the first page of the list supplies the title.
// No value either once `stop` is set.
std::optional<ChatTranscript> parse(const QStringList& files, const std::atomic_bool* stop = nullptr);

} // namespace TelegramHTMLParser
