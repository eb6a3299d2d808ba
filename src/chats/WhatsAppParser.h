#pragma once
// Reads the plain-text chat export of WhatsApp ("_chat.txt", or a ".txt" file) into one transcript.
// Two line forms open a message: the bracketed one of the iPhone app ("[12/03/2023, 14:22:01] Alice:
// Hello") and the dash one of the Android app ("3/14/23, 9:05 PM - Bob: Hi"), with day-first or
// month-first dates, 12- or 24-hour clocks and optional seconds. Other lines continue the message
// above them. Attachments named in the text stay text: no image is ever attached.

#include "chats/ChatTranscript.h"

#include <QString>

#include <optional>

namespace WhatsAppParser {

// No value when no line opens a message or no message could be dated. `title` names the
// conversation when the messages have no participant or more than three.
std::optional<ChatTranscript> parse(const QString& text, const QString& title);

} // namespace WhatsAppParser
