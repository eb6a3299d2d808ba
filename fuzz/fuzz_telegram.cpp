// Feeds arbitrary bytes to both Telegram export readers: the JSON one, and the HTML one through a
// page file in a private temporary folder.

#include "chats/TelegramHTMLParser.h"
#include "chats/TelegramParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QTemporaryDir folder;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)TelegramParser::parse(bytes, folder.path());

    const QString page = folder.filePath(QStringLiteral("messages.html"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    (void)TelegramHTMLParser::parse({page});
    return 0;
}
