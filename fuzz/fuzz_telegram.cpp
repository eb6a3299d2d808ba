// Feeds arbitrary bytes to both Telegram export readers: the JSON one, and the HTML one through a
// page file in a private temporary folder. The JSON reader, which reads large exports a piece at
// a time, must fail exactly where Qt's reader of the whole document fails, with its words.

#include "chats/TelegramHTMLParser.h"
#include "chats/TelegramParser.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QTemporaryDir folder;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonParseError whole;
    (void)QJsonDocument::fromJson(bytes, &whole);
    const auto read = TelegramParser::parse(bytes, folder.path());
    if (whole.error != QJsonParseError::NoError) {
        if (read || read.error() != ConversationError::fileSystem(whole.errorString()))
            std::abort();
    } else if (!read && read.error().kind() == ConversationError::Kind::fileSystem) {
        std::abort();
    }

    const QString page = folder.filePath(QStringLiteral("messages.html"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    (void)TelegramHTMLParser::parse({page});
    return 0;
}
