#include "chats/ConversationImport.h"

#include "chats/ChatsLog.h"
#include "chats/TelegramHTMLParser.h"
#include "chats/TelegramParser.h"
#include "chats/TextLines.h"
#include "chats/WhatsAppParser.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/Zip.h"
#include "i18n/Localizer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

namespace {

constexpr qsizetype maxFolderEntries = 60'001;
constexpr qsizetype maxExportCandidates = 40;
constexpr int maxExportDepth = 2; // folders at depth 0 to 2 are looked into: three levels below
constexpr qint64 readChunk = 1 << 20;

const QStringList& assetFolders() {
    static const QStringList names{"photos",   "video_files",          "files", "voice_messages",
                                   "stickers", "round_video_messages", "css",   "js",
                                   "images",   "video_messages"};
    return names;
}

bool isMessagePage(const QFileInfo& info) {
    return info.fileName().startsWith(QLatin1StringView("messages")) &&
           info.suffix().toLower() == QLatin1StringView("html");
}


std::expected<void, ConversationError> tooLarge(const QString& path, const char* what) {
    qCWarning(lcChats) << "import refused:" << path << what;
    return std::unexpected(ConversationError::tooLarge());
}

// Opens a file of an export for reading, refusing one larger than an import reads.
std::expected<void, ConversationError> openExportFile(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(ConversationError::fileSystem(file.errorString()));
    if (file.size() > ConversationError::maxImportBytes)
        return tooLarge(file.fileName(), "is beyond the bytes an import reads");
    return {};
}

std::expected<QByteArray, ConversationError> readFile(const QString& path, const std::atomic_bool* stop) {
    QFile file(path);
    if (auto opened = openExportFile(file); !opened)
        return std::unexpected(opened.error());
    // Read a chunk at a time, so that a stop request is seen between two.
    QByteArray bytes;
    bytes.reserve(qsizetype(file.size()) + 1);
    for (;;) {
        if (Background::stopped(stop))
            return std::unexpected(ConversationError::stopped());
        const qint64 room = ConversationError::maxImportBytes + 1 - bytes.size();
        const QByteArray chunk = file.read(std::min(readChunk, room));
        if (file.error() != QFileDevice::NoError)
            return std::unexpected(ConversationError::fileSystem(file.errorString()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
        if (bytes.size() > ConversationError::maxImportBytes)
            break;
    }
    if (bytes.size() > ConversationError::maxImportBytes) // the file grew meanwhile
        return std::unexpected(tooLarge(path, "grew beyond the bytes an import reads").error());
    return bytes;
}

// No transcript holds more messages than an import keeps.
std::expected<QList<ChatTranscript>, ConversationError> withinMessageCap(QList<ChatTranscript> transcripts) {
    for (const ChatTranscript& transcript : transcripts) {
        if (transcript.messages.size() > ConversationError::maxImportMessages)
            return std::unexpected(tooLarge(transcript.title, "has more messages than an import keeps").error());
    }
    return transcripts;
}

std::expected<QList<ChatTranscript>, ConversationError> loadJson(const QString& path,
                                                                 const std::atomic_bool* stop) {
    const auto bytes = readFile(path, stop);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto transcripts = TelegramParser::parse(*bytes, QFileInfo(path).absolutePath(), stop);
    if (!transcripts)
        return transcripts;
    return withinMessageCap(std::move(*transcripts));
}

// The pages are read one at a time by the parser; none may be larger than an import reads.
std::expected<QList<ChatTranscript>, ConversationError> loadPages(const QStringList& pages,
                                                                  const std::atomic_bool* stop) {
    for (const QString& page : pages) {
        if (QFileInfo(page).size() > ConversationError::maxImportBytes)
            return std::unexpected(tooLarge(page, "is beyond the bytes an import reads").error());
    }
    auto transcript = TelegramHTMLParser::parse(ConversationImport::sortedMessageFiles(pages), stop);
    if (Background::stopped(stop))
        return std::unexpected(ConversationError::stopped());
    if (!transcript)
        return std::unexpected(ConversationError::empty());
    return withinMessageCap({std::move(*transcript)});
}

// Feeds the file to `reader` line by line, a chunk at a time: only the messages are kept, never
// the whole text. The bytes are cut after their last line feed, which no UTF-8 sequence holds,
// so each piece decodes on its own; invalid sequences become U+FFFD.
std::expected<void, ConversationError> readLines(const QString& path, WhatsAppParser::LineReader& reader,
                                                const std::atomic_bool* stop) {
    QFile file(path);
    if (auto opened = openExportFile(file); !opened)
        return opened;
    QByteArray pending;
    qint64 total = 0;
    bool full = false;
    const auto take = [&](QStringView line) { full = full || !reader.addLine(line); };
    for (;;) {
        if (Background::stopped(stop))
            return std::unexpected(ConversationError::stopped());
        const QByteArray chunk = file.read(readChunk);
        if (file.error() != QFileDevice::NoError)
            return std::unexpected(ConversationError::fileSystem(file.errorString()));
        if (chunk.isEmpty())
            break;
        total += chunk.size();
        if (total > ConversationError::maxImportBytes)
            return tooLarge(path, "grew beyond the bytes an import reads");
        pending += chunk;
        const qsizetype feed = pending.lastIndexOf('\n');
        if (feed < 0)
            continue;
        // "\r\n" is one break: the carriage return goes with its line feed.
        const qsizetype end = feed > 0 && pending[feed - 1] == '\r' ? feed - 1 : feed;
        TextLines::forEach(QString::fromUtf8(QByteArrayView(pending).first(end)), take);
        pending.remove(0, feed + 1);
        if (full)
            return tooLarge(path, "has more messages than an import keeps");
    }
    TextLines::forEach(QString::fromUtf8(pending), take);
    if (full)
        return tooLarge(path, "has more messages than an import keeps");
    return {};
}

// A WhatsApp text export, titled by the hint or the file's name without the app's prefixes.
std::expected<QList<ChatTranscript>, ConversationError> loadText(const QString& path,
                                                                 const std::optional<QString>& titleHint,
                                                                 const std::atomic_bool* stop) {
    WhatsAppParser::LineReader reader;
    reader.maxMessages = ConversationError::maxImportMessages;
    if (auto read = readLines(path, reader, stop); !read)
        return std::unexpected(read.error());
    QString title = titleHint.value_or(QFileInfo(path).completeBaseName());
    for (const char* prefix :
         {"Discussion WhatsApp avec ", "Chat WhatsApp avec ", "WhatsApp Chat with ", "WhatsApp Chat - "}) {
        if (title.startsWith(QLatin1StringView(prefix)))
            title.remove(0, qsizetype(std::strlen(prefix)));
    }
    auto transcript = reader.finish(title, stop);
    if (Background::stopped(stop))
        return std::unexpected(ConversationError::stopped());
    if (!transcript)
        return std::unexpected(ConversationError::empty());
    return QList<ChatTranscript>{std::move(*transcript)};
}

// An unpacked or chosen export folder. Hidden entries and links are passed over.
std::expected<QList<ChatTranscript>, ConversationError> loadFolder(const QString& folder,
                                                                   const std::optional<QString>& titleHint,
                                                                   const std::atomic_bool* stop) {
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || !folderInfo.isReadable() || !folderInfo.isExecutable())
        return std::unexpected(ConversationError::unreadable());
    QList<QFileInfo> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::System,
                    QDirIterator::Subdirectories);
    while (entries.size() < maxFolderEntries && it.hasNext()) {
        if (Background::stopped(stop))
            return std::unexpected(ConversationError::stopped());
        it.next();
        entries.append(it.fileInfo());
    }
    const auto firstFile = [&](auto&& wanted) -> std::optional<QString> {
        for (const QFileInfo& entry : entries) {
            if (entry.isFile() && wanted(entry))
                return entry.filePath();
        }
        return std::nullopt;
    };

    if (const auto result = firstFile([](const QFileInfo& e) { return e.fileName() == "result.json"; }))
        return loadJson(*result, stop);

    std::map<QString, QStringList> pagesByFolder; // ordered by the folder's path
    for (const QFileInfo& entry : entries) {
        if (entry.isFile() && isMessagePage(entry))
            pagesByFolder[entry.path()].append(entry.filePath());
    }
    QList<ChatTranscript> transcripts;
    for (const auto& [path, pages] : pagesByFolder) {
        auto transcript = loadPages(pages, stop);
        if (transcript)
            transcripts.append(std::move(transcript->first()));
        else if (transcript.error().kind() != ConversationError::Kind::empty)
            return transcript;
    }
    if (!transcripts.isEmpty())
        return transcripts;

    auto text = firstFile([](const QFileInfo& e) { return e.fileName() == "_chat.txt"; });
    if (!text)
        text = firstFile([](const QFileInfo& e) { return e.suffix().toLower() == "txt"; });
    if (text)
        return loadText(*text, titleHint, stop);
    if (const auto json = firstFile([](const QFileInfo& e) { return e.suffix().toLower() == "json"; }))
        return loadJson(*json, stop);
    return std::unexpected(ConversationError::empty());
}

std::expected<QList<ChatTranscript>, ConversationError>
loadZip(const QFileInfo& zip, const std::atomic_bool* stop, Zip::LeftOut* leftOut) {
    Zip::Limits limits;
    limits.stop = stop;
    auto unpacked = Zip::unpack(zip.filePath(), limits);
    if (Background::stopped(stop))
        return std::unexpected(ConversationError::stopped()); // the unpacked folder goes with its handle
    if (!unpacked) {
        if (unpacked.error().kind() == ZipError::Kind::fileSystem) {
            // The system's own words alone ("File exists") would not say what was being done.
            qCWarning(lcChats) << "export not unpacked:" << unpacked.error().detail();
            return std::unexpected(ConversationError::fileSystem(
                Localizer::text("Impossible de décompresser l'export dans le dossier temporaire : %@",
                                {unpacked.error().detail()})));
        }
        qCWarning(lcChats) << "export refused:"
                           << (unpacked.error().kind() == ZipError::Kind::tooLarge
                                   ? QStringLiteral("beyond the unpacking limits")
                                   : unpacked.error().detail());
        return std::unexpected(unpacked.error().kind() == ZipError::Kind::tooLarge
                                   ? ConversationError::tooLarge()
                                   : ConversationError::unreadable());
    }
    if (leftOut)
        *leftOut = unpacked->leftOut;
    auto transcripts = loadFolder(unpacked->folder->path(), zip.completeBaseName(), stop);
    if (!transcripts)
        return transcripts;
    // Photos are read from the unpacked folder when the PDF is made: the transcripts that show
    // some keep it alive; the folder goes when the last of them does (or now, when none does).
    for (ChatTranscript& transcript : *transcripts) {
        const bool hasImages = std::any_of(transcript.messages.cbegin(), transcript.messages.cend(),
                                           [](const ChatMessage& m) { return !m.images.isEmpty(); });
        if (hasImages)
            transcript.files = unpacked->folder;
    }
    return transcripts;
}

// Entries of a folder with their dates, hidden ones included; a folder that cannot be listed is
// empty. A link is never taken for a folder.
QFileInfoList listing(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

bool isRealFolder(const QFileInfo& info) {
    return info.isDir() && !info.isSymLink();
}

bool looksLikeExport(const QString& folder, int depth) {
    for (const QFileInfo& entry : listing(folder)) {
        if (entry.fileName() == QLatin1StringView("result.json") || isMessagePage(entry))
            return true;
        if (depth <= maxExportDepth && isRealFolder(entry) && !assetFolders().contains(entry.fileName()) &&
            looksLikeExport(entry.filePath(), depth + 1))
            return true;
    }
    return false;
}

} // namespace

namespace ConversationImport {

std::expected<QList<ChatTranscript>, ConversationError> load(const QString& url,
                                                             const std::optional<QString>& titleHint,
                                                             const std::atomic_bool* stop,
                                                             Zip::LeftOut* leftOut) {
    if (leftOut)
        *leftOut = {};
    const QFileInfo info(QDir::cleanPath(url)); // "Export/" is named "Export"
    const QString extension = info.suffix().toLower();
    if (info.isDir())
        return loadFolder(info.filePath(), titleHint.value_or(info.fileName()), stop);
    if (extension == QLatin1StringView("zip"))
        return loadZip(info, stop, leftOut);
    if (extension == QLatin1StringView("html") || extension == QLatin1StringView("htm")) {
        QStringList pages;
        for (const QFileInfo& entry : listing(info.absolutePath())) {
            if (entry.isFile() && isMessagePage(entry))
                pages.append(entry.filePath());
        }
        if (pages.isEmpty())
            pages.append(info.filePath());
        return loadPages(pages, stop);
    }
    if (extension == QLatin1StringView("json"))
        return loadJson(info.filePath(), stop);
    return loadText(info.filePath(), titleHint, stop);
}

std::optional<QString> latestTelegramExport() {
    const QFileInfoList top = listing(Paths::downloads());
    QFileInfoList candidates;
    for (const QFileInfo& entry : top) {
        if (isRealFolder(entry))
            candidates.append(entry);
    }
    const qsizetype topCount = candidates.size();
    for (qsizetype i = 0; i < topCount; ++i) {
        if (!candidates[i].fileName().startsWith(QLatin1StringView("Telegram")))
            continue;
        for (const QFileInfo& entry : listing(candidates[i].filePath())) {
            if (isRealFolder(entry))
                candidates.append(entry);
        }
    }
    const auto modified = [](const QFileInfo& info) {
        const QDateTime date = info.lastModified();
        return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const QFileInfo& a, const QFileInfo& b) { return modified(a) > modified(b); });
    for (qsizetype i = 0; i < std::min(candidates.size(), maxExportCandidates); ++i) {
        if (looksLikeExport(candidates[i].filePath(), 0))
            return candidates[i].filePath();
    }
    return std::nullopt;
}

QStringList sortedMessageFiles(const QStringList& files) {
    // The number that the characters of the name with a numeric value spell, read as a plain
    // decimal integer; 1 when there are none or they are no such integer (a fraction, a
    // non-ASCII digit).
    const auto index = [](const QString& file) -> qint64 {
        const QString name = QFileInfo(file).fileName();
        QByteArray digits;
        bool plain = true;
        for (const char32_t c : name.toUcs4()) {
            if (!QChar::isNumber(c))
                continue;
            if (c < U'0' || c > U'9')
                plain = false;
            digits += char(c);
        }
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok, 10);
        return plain && ok ? value : 1;
    };
    QList<std::pair<qint64, QString>> numbered;
    for (const QString& file : files)
        numbered.append({index(file), file});
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    for (const auto& [number, file] : numbered)
        sorted.append(file);
    return sorted;
}

} // namespace ConversationImport
