// Feeds arbitrary text to the WhatsApp export reader, and checks that every message it keeps is
// dated.

#include "chats/WhatsAppParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto chat = WhatsAppParser::parse(text, QStringLiteral("Chat"))) {
        for (const ChatMessage& message : chat->messages) {
            if (!message.date.isValid())
                std::abort();
        }
    }
    return 0;
}
