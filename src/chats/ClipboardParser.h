#pragma once
// Turns text copied from a chat window into a transcript. Several copied messages come as a header
// line ("Name, [d.m.y H:MM]" or with seconds) followed by the message's lines; the text is cut at
// those headers. Text without any header becomes one message dated now.

#include "chats/ChatTranscript.h"

#include <QString>

#include <optional>

namespace ClipboardParser {

// No value when the text holds nothing but white space and line breaks.
std::optional<ChatTranscript> parse(const QString& text, const QString& title);

} // namespace ClipboardParser
