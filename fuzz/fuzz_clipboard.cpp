// Feeds arbitrary text to the reader of chat messages copied to the clipboard.

#include "chats/ClipboardParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ClipboardParser::parse(text, QStringLiteral("Chat"));
    return 0;
}
