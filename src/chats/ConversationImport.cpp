#include "chats/ConversationImport.h"

#include "chats/ChatsLog.h"
#include "chats/TelegramHTMLParser.h"
#include "chats/TelegramParser.h"
#include "chats/TextLines.h"
#include "chats/WhatsAppParser.h"
#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/FolderWalk.h"
#include "platform/Paths.h"
#include "platform/Zip.h"
#include "i18n/Localizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <map>
#include <unistd.h>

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

bool isMessagePage(const QString& name) {
    return name.startsWith(QLatin1StringView("messages")) &&
           QFileInfo(name).suffix().toLower() == QLatin1StringView("html");
}



std::expected<void, ConversationError> tooLarge(const QString& path, const char* what) {
    qCWarning(lcChats) << "import refused:" << path << what;
    return std::unexpected(ConversationError::tooLarge());
}

// Opens a file of an export for reading, refusing one larger than an import reads.
std::expected<void, ConversationError> openExportFile(QFile& file) {
    if (!FileNames::openForReading(file))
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
        if (const auto status = FileStatus::ofTarget(page); status && status->size > ConversationError::maxImportBytes)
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

// What WhatsApp puts before the chat's name when it names an export, in the languages it
// exports in.
const QStringList& chatPrefixes() {
    static const QStringList prefixes{
        QStringLiteral("Discussion WhatsApp avec "), QStringLiteral("Chat WhatsApp avec "),
        QStringLiteral("WhatsApp Chat with "),       QStringLiteral("WhatsApp Chat - "),
        QStringLiteral("WhatsApp-Chat mit "),        QStringLiteral("WhatsApp Chat mit "),
        QStringLiteral("Chat de WhatsApp con "),     QStringLiteral("Chat WhatsApp con "),
        QStringLiteral("Conversa do WhatsApp com "), QStringLiteral("Чат WhatsApp с "),
    };
    return prefixes;
}

// Whether a text file is named as WhatsApp names a chat's export: "_chat.txt" from the phone,
// "<prefix><name>.txt" otherwise.
bool namedAsChat(const QString& name) {
    return name == QLatin1StringView("_chat.txt") ||
           std::any_of(chatPrefixes().cbegin(), chatPrefixes().cend(),
                       [&](const QString& prefix) { return name.startsWith(prefix); });
}

// Whether one of the first lines of a text file opens a WhatsApp message, as the first line of
// every chat export does.
bool opensWithMessage(const QString& path) {
    constexpr qint64 head = 4096;
    constexpr int linesLooked = 5;
    QFile file(path);
    if (!FileNames::openForReading(file))
        return false;
    QByteArray bytes = file.read(head);
    if (const qsizetype feed = bytes.lastIndexOf('\n'); feed >= 0 && bytes.size() == head)
        bytes.truncate(feed); // no line cut short, nor a character
    int looked = 0;
    bool opens = false;
    TextLines::forEach(QString::fromUtf8(bytes), [&](QStringView line) {
        if (looked++ < linesLooked && !opens)
            opens = WhatsAppParser::opensMessage(line);
    });
    return opens;
}

// A WhatsApp text export, titled by the hint or the file's name without the app's prefixes.
std::expected<QList<ChatTranscript>, ConversationError> loadText(const QString& path,
                                                                 const std::optional<QString>& titleHint,
                                                                 const std::atomic_bool* stop) {
    WhatsAppParser::LineReader reader;
    reader.maxMessages = ConversationError::maxImportMessages;
    if (auto read = readLines(path, reader, stop); !read)
        return std::unexpected(read.error());
    QString title = titleHint.value_or(FileNames::shown(QFileInfo(path).completeBaseName()));
    for (const QString& prefix : chatPrefixes()) {
        if (title.startsWith(prefix))
            title.remove(0, prefix.size());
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
    const auto folderStatus = FileStatus::ofTarget(folder);
    if (!folderStatus || folderStatus->kind != FileStatus::Kind::directory ||
        ::access(FileNames::encode(folder).constData(), R_OK | X_OK) != 0)
        return std::unexpected(ConversationError::unreadable());
    struct File {
        QString path;
        QString folder;
        QString name;
    };
    QList<File> entries;
    qsizetype seen = 0;
    FolderWalk::walk(
        folder,
        [&](const FolderWalk::Entry& entry) {
            if (++seen > maxFolderEntries)
                return FolderWalk::Step::end;
            if (entry.status.kind == FileStatus::Kind::regular)
                entries.append({entry.path(), entry.folder, entry.name});
            return FolderWalk::Step::go;
        },
        stop);
    if (Background::stopped(stop))
        return std::unexpected(ConversationError::stopped());
    const auto firstFile = [&](auto&& wanted) -> std::optional<QString> {
        for (const File& entry : entries) {
            if (wanted(entry.name))
                return entry.path;
        }
        return std::nullopt;
    };
    const auto suffixOf = [](const QString& name) { return QFileInfo(name).suffix().toLower(); };

    if (const auto result = firstFile([](const QString& name) { return name == "result.json"; }))
        return loadJson(*result, stop);

    std::map<QString, QStringList> pagesByFolder; // ordered by the folder's path
    for (const File& entry : entries) {
        if (isMessagePage(entry.name))
            pagesByFolder[entry.folder].append(entry.path);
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

    // The chat among the text files: one whose first lines open a message, named as WhatsApp
    // names its exports before any other (a note or an agenda may lie beside it); else one only
    // named so, else the first; its reading then says that it holds no message.
    std::optional<QString> text;
    int best = -1;
    for (const File& entry : entries) {
        if (suffixOf(entry.name) != QLatin1StringView("txt"))
            continue;
        if (Background::stopped(stop))
            return std::unexpected(ConversationError::stopped());
        const int score = (opensWithMessage(entry.path) ? 2 : 0) + (namedAsChat(entry.name) ? 1 : 0);
        if (score > best) {
            best = score;
            text = entry.path;
            if (score == 3)
                break;
        }
    }
    if (text)
        return loadText(*text, titleHint, stop);
    if (const auto json = firstFile([&](const QString& name) { return suffixOf(name) == "json"; }))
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
                Localizer::text("Impossible de décompresser l'export dans le dossier temporaire\u00a0: %@",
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

// The folders in a folder, each with its path and date, in order of their names; links are not
// folders. Empty when the folder cannot be listed.
QList<std::pair<QString, QDateTime>> subfolders(const QString& folder) {
    QList<FileStatus::Named> entries = FileStatus::entries(folder);
    std::sort(entries.begin(), entries.end(),
              [](const FileStatus::Named& a, const FileStatus::Named& b) { return a.name < b.name; });
    QList<std::pair<QString, QDateTime>> folders;
    for (const FileStatus::Named& entry : entries)
        if (entry.status.kind == FileStatus::Kind::directory)
            folders.append({folder + u'/' + entry.name, entry.status.modified});
    return folders;
}

// Whether an export's pages lie in the folder or in folders below it, four levels at most, the
// folders of its pictures and files left out.
bool looksLikeExport(const QString& folder) {
    return !FolderWalk::walk(folder, [](const FolderWalk::Entry& entry) {
        if (entry.status.kind == FileStatus::Kind::regular)
            return entry.name == QLatin1StringView("result.json") || isMessagePage(entry.name)
                       ? FolderWalk::Step::end
                       : FolderWalk::Step::go;
        if (entry.status.kind != FileStatus::Kind::directory)
            return FolderWalk::Step::go;
        const qsizetype depth = entry.relativePath().count(u'/') + 1;
        return depth <= maxExportDepth + 1 && !assetFolders().contains(entry.name) ? FolderWalk::Step::go
                                                                                     : FolderWalk::Step::skip;
    });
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
    if (const auto status = FileStatus::ofTarget(info.filePath());
        status && status->kind == FileStatus::Kind::directory)
        return loadFolder(info.filePath(), titleHint.value_or(FileNames::shown(info.fileName())), stop);
    if (extension == QLatin1StringView("zip"))
        return loadZip(info, stop, leftOut);
    if (extension == QLatin1StringView("html") || extension == QLatin1StringView("htm")) {
        QStringList pages;
        for (const FileStatus::Named& entry : FileStatus::entries(info.absolutePath())) {
            if (entry.status.kind == FileStatus::Kind::regular && isMessagePage(entry.name))
                pages.append(info.absolutePath() + u'/' + entry.name);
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
    QList<std::pair<QString, QDateTime>> candidates = subfolders(Paths::downloads());
    const qsizetype topCount = candidates.size();
    for (qsizetype i = 0; i < topCount; ++i) {
        if (QFileInfo(candidates[i].first).fileName().startsWith(QLatin1StringView("Telegram")))
            candidates += subfolders(candidates[i].first);
    }
    const auto modified = [](const std::pair<QString, QDateTime>& folder) {
        return folder.second.isValid() ? folder.second.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const auto& a, const auto& b) { return modified(a) > modified(b); });
    for (qsizetype i = 0; i < std::min(candidates.size(), maxExportCandidates); ++i) {
        if (looksLikeExport(candidates[i].first))
            return candidates[i].first;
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
