#include "chats/TelegramParser.h"

#include "chats/ExportFolder.h"
#include "chats/LocalTime.h"
#include "i18n/Localizer.h"
#include "platform/Background.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

using LocalTime::digits;

// The text of a key, or no value when it is absent or of another type.
std::optional<QString> textOf(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// "yyyy-MM-ddTHH:mm:ss" exactly, as a local date; invalid otherwise.
QDateTime localDate(const QString& text) {
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':')
        return {};
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    return LocalTime::make(QDate(year, month, day), QTime(hour, minute, second));
}

// A "text" value as plain text: a string as it is, an array of strings and entity objects run
// together, anything else empty.
QString flatten(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (!value.isArray())
        return {};
    QString text;
    for (const QJsonValue element : value.toArray()) {
        if (element.isString())
            text += element.toString();
        else if (element.isObject() && element.toObject().value(QLatin1StringView("text")).isString())
            text += element.toObject().value(QLatin1StringView("text")).toString();
    }
    return text;
}

std::optional<ChatMessage> readMessage(const QJsonObject& object, const std::optional<ExportFolder>& folder) {
    const QDateTime date = localDate(textOf(object, QLatin1StringView("date")).value_or(QString()));
    if (!date.isValid())
        return std::nullopt;
    const QString type = textOf(object, QLatin1StringView("type")).value_or(QStringLiteral("message"));
    const auto from = textOf(object, QLatin1StringView("from"));
    const auto actor = textOf(object, QLatin1StringView("actor"));
    const QString system = QStringLiteral("Système");

    ChatMessage message;
    message.date = date;
    if (type == QLatin1StringView("service")) {
        message.sender = actor.value_or(system);
        message.text =
            u'[' + textOf(object, QLatin1StringView("action")).value_or(QStringLiteral("événement")) + u']';
    } else {
        message.sender = from ? *from : actor.value_or(system);
        message.text = flatten(object.value(QLatin1StringView("text")));
    }

    QStringList notes;
    if (object.contains(QLatin1StringView("photo"))) {
        const auto photo = textOf(object, QLatin1StringView("photo"));
        std::optional<QString> file;
        if (photo && !photo->startsWith(u'(') && folder)
            file = folder->file(*photo);
        if (file)
            message.images.append(*file);
        else
            notes.append(Localizer::text("[photo]"));
    }
    if (const auto media = textOf(object, QLatin1StringView("media_type"))) {
        notes.append(u'[' + *media + u']');
    } else if (const auto file = textOf(object, QLatin1StringView("file")); file && !file->startsWith(u'(')) {
        notes.append(QStringLiteral("[fichier : ") + QFileInfo(*file).fileName() + u']');
    }
    if (!notes.isEmpty()) {
        const QString joined = notes.join(u' ');
        message.text = message.text.isEmpty() ? joined : message.text + u'\n' + joined;
    }
    if (message.text.isEmpty() && message.images.isEmpty())
        return std::nullopt;
    return message;
}

// The chats of a document read whole: the way for bytes the scanner below cannot vouch for.
std::expected<QList<ChatTranscript>, ConversationError>
parseWhole(const QByteArray& data, const std::optional<ExportFolder>& folder, const std::atomic_bool* stop) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (Background::stopped(stop))
        return std::unexpected(ConversationError::stopped());
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(ConversationError::fileSystem(error.errorString()));
    if (!document.isObject())
        return std::unexpected(ConversationError::unreadable());
    const QJsonObject root = document.object();

    QList<QJsonObject> chats;
    if (root.value(QLatin1StringView("messages")).isArray()) {
        chats.append(root);
    } else if (const QJsonValue list =
                   root.value(QLatin1StringView("chats")).toObject().value(QLatin1StringView("list"));
               root.value(QLatin1StringView("chats")).isObject() && list.isArray()) {
        const QJsonArray array = list.toArray();
        if (std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); })) {
            for (const QJsonValue chat : array)
                chats.append(chat.toObject());
        }
    }

    QList<ChatTranscript> transcripts;
    for (const QJsonObject& chat : chats) {
        const QString name = textOf(chat, QLatin1StringView("name")).value_or(QStringLiteral("Conversation"));
        const QJsonValue messagesValue = chat.value(QLatin1StringView("messages"));
        if (!messagesValue.isArray())
            continue;
        const QJsonArray messages = messagesValue.toArray();
        if (!std::all_of(messages.begin(), messages.end(), [](const QJsonValue& v) { return v.isObject(); }))
            continue;
        ChatTranscript transcript{Localizer::text("Telegram : ") + name, {}};
        qsizetype read = 0;
        for (const QJsonValue value : messages) {
            if (++read % 1024 == 0 && Background::stopped(stop))
                return std::unexpected(ConversationError::stopped());
            if (auto message = readMessage(value.toObject(), folder))
                transcript.messages.append(std::move(*message));
        }
        if (!transcript.messages.isEmpty())
            transcripts.append(std::move(transcript));
    }
    if (transcripts.isEmpty())
        return std::unexpected(ConversationError::empty());
    return transcripts;
}

// An export read a piece at a time: the document as a whole is never built, only one message (or
// one small value) at a time, so memory stays near the size of the bytes and of the transcripts.
// The scanner finds where each value ends; each piece is still checked by Qt's JSON reader, at
// the depth it has in the document. Whatever it cannot vouch for (a fault anywhere, an odd
// structure) is left to the whole reading, so the results and the errors stay those of Qt.
class StreamReader {
public:
    StreamReader(const QByteArray& data, const std::optional<ExportFolder>& folder,
                 const std::atomic_bool* stop)
        : m_data(data), m_folder(folder), m_stop(stop) {}

    // No value when the bytes are left to the whole reading.
    std::optional<std::expected<QList<ChatTranscript>, ConversationError>> read();

private:
    // A value and the number of containers around it.
    struct Piece {
        qsizetype begin, end;
        int depth;
    };
    // The members of an object in order; of members with the same key the last counts, as in
    // Qt's reader, the others are only checked.
    struct Member {
        QString key;
        Piece piece;
    };
    struct Members {
        std::vector<Member> all;
        std::optional<Piece> last(QLatin1StringView key) const;
    };

    qsizetype skipSpace(qsizetype at) const;
    qsizetype stringEnd(qsizetype at) const;
    qsizetype valueEnd(qsizetype at) const;
    bool members(const Piece& object, const std::function<bool(const QString&, const Piece&)>& member);
    bool elements(const Piece& array, const std::function<bool(const Piece&)>& element);
    std::optional<QJsonValue> value(const Piece& piece) const;
    bool check(const Piece& piece);
    bool tick();
    bool opens(const Piece& piece, char bracket) const { return m_data.at(piece.begin) == bracket; }
    std::optional<Members> membersOf(const Piece& object);
    // Checks every member but those read otherwise.
    bool checkAllBut(const Members& members, std::initializer_list<std::optional<Piece>> read);
    // These read one chat, or the chats of an account; false when the bytes are left to the whole
    // reading.
    bool readChat(const std::optional<Piece>& name, const std::optional<Piece>& messages);
    bool readAccount(const Piece& chats);

    const QByteArray& m_data;
    const std::optional<ExportFolder>& m_folder;
    const std::atomic_bool* m_stop;
    QList<ChatTranscript> m_transcripts;
    qsizetype m_ticks = 0;
    bool m_stopped = false;
};

// The pieces Qt's reader checks at once; larger objects and arrays are checked member by member.
constexpr qsizetype pieceBytes = 1 << 20;
// Qt's reader refuses a document nested deeper than this.
constexpr int nestingLimit = 1024;

qsizetype StreamReader::skipSpace(qsizetype at) const {
    while (at < m_data.size() &&
           (m_data[at] == ' ' || m_data[at] == '\t' || m_data[at] == '\n' || m_data[at] == '\r'))
        ++at;
    return at;
}

// Past the closing quote of the string opening at `at`, or -1.
qsizetype StreamReader::stringEnd(qsizetype at) const {
    const qsizetype size = m_data.size();
    for (qsizetype i = at + 1; i < size; ++i) {
        if (m_data[i] == '\\')
            ++i;
        else if (m_data[i] == '"')
            return i + 1;
    }
    return -1;
}

// Past the end of the value starting at `at`, or -1 when the bytes end first or hold no value.
qsizetype StreamReader::valueEnd(qsizetype at) const {
    const qsizetype size = m_data.size();
    if (at >= size)
        return -1;
    const char first = m_data[at];
    if (first == '"')
        return stringEnd(at);
    if (first == '{' || first == '[') {
        qsizetype depth = 0;
        for (qsizetype i = at; i < size; ++i) {
            const char c = m_data[i];
            if (c == '"') {
                i = stringEnd(i);
                if (i < 0)
                    return -1;
                --i;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
        }
        return -1;
    }
    qsizetype i = at;
    while (i < size &&
           (std::isalnum(uchar(m_data[i])) || m_data[i] == '-' || m_data[i] == '+' || m_data[i] == '.'))
        ++i;
    return i > at ? i : -1;
}

bool StreamReader::tick() {
    if (++m_ticks % 1024 == 0 && Background::stopped(m_stop))
        m_stopped = true;
    return !m_stopped;
}

// Calls `member` with the key and the value of each member of `object` in order; false when the
// object is not well formed, `member` returns false or the reading is stopped.
bool StreamReader::members(const Piece& object,
                           const std::function<bool(const QString&, const Piece&)>& member) {
    qsizetype i = skipSpace(object.begin + 1);
    if (i < object.end && m_data[i] == '}')
        return i + 1 == object.end;
    for (;;) {
        if (!tick() || i >= object.end || m_data[i] != '"')
            return false;
        const qsizetype keyEnd = stringEnd(i);
        if (keyEnd < 0)
            return false;
        const auto key = value({i, keyEnd, object.depth + 1});
        if (!key || !key->isString())
            return false;
        i = skipSpace(keyEnd);
        if (i >= object.end || m_data[i] != ':')
            return false;
        i = skipSpace(i + 1);
        const qsizetype end = valueEnd(i);
        if (end < 0 || end > object.end || !member(key->toString(), {i, end, object.depth + 1}))
            return false;
        i = skipSpace(end);
        if (i < object.end && m_data[i] == ',') {
            i = skipSpace(i + 1);
            continue;
        }
        return i < object.end && m_data[i] == '}' && i + 1 == object.end;
    }
}

// Calls `element` with each element of `array` in order, as `members` does.
bool StreamReader::elements(const Piece& array, const std::function<bool(const Piece&)>& element) {
    qsizetype i = skipSpace(array.begin + 1);
    if (i < array.end && m_data[i] == ']')
        return i + 1 == array.end;
    for (;;) {
        if (!tick())
            return false;
        const qsizetype end = valueEnd(i);
        if (end < 0 || end > array.end || !element({i, end, array.depth + 1}))
            return false;
        i = skipSpace(end);
        if (i < array.end && m_data[i] == ',') {
            i = skipSpace(i + 1);
            continue;
        }
        return i < array.end && m_data[i] == ']' && i + 1 == array.end;
    }
}

// The value of `piece` as Qt reads it in its place (inside as many arrays as it has containers
// around it), or no value when Qt refuses it.
std::optional<QJsonValue> StreamReader::value(const Piece& piece) const {
    const int depth = std::max(piece.depth, 1);
    QByteArray wrapped;
    wrapped.reserve(piece.end - piece.begin + 2 * depth);
    wrapped.fill('[', depth);
    wrapped.append(m_data.constData() + piece.begin, piece.end - piece.begin);
    wrapped.append(QByteArray(depth, ']'));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonValue value = document.array();
    for (int level = 0; level < depth; ++level)
        value = value.toArray().at(0);
    return value;
}

// True when Qt would read `piece` in its place; a large object or array is checked a member at a
// time.
bool StreamReader::check(const Piece& piece) {
    if (piece.depth >= nestingLimit)
        return false;
    if (piece.end - piece.begin <= pieceBytes || !(opens(piece, '{') || opens(piece, '[')))
        return value(piece).has_value();
    if (opens(piece, '{'))
        return members(piece, [this](const QString&, const Piece& member) { return check(member); });
    return elements(piece, [this](const Piece& element) { return check(element); });
}

bool StreamReader::readChat(const std::optional<Piece>& namePiece, const std::optional<Piece>& messages) {
    QString name = QStringLiteral("Conversation");
    if (namePiece) {
        const auto value = this->value(*namePiece);
        if (!value)
            return false;
        if (value->isString())
            name = value->toString();
    }
    if (!messages)
        return true;
    if (!opens(*messages, '['))
        return check(*messages);
    ChatTranscript transcript{Localizer::text("Telegram : ") + name, {}};
    bool allObjects = true;
    const bool read = elements(*messages, [&](const Piece& element) {
        if (!opens(element, '{')) {
            allObjects = false;
            return check(element);
        }
        if (element.depth >= nestingLimit)
            return false;
        const auto object = value(element);
        if (!object)
            return false;
        if (allObjects) {
            if (auto message = readMessage(object->toObject(), m_folder))
                transcript.messages.append(std::move(*message));
        }
        return true;
    });
    if (!read)
        return false;
    if (allObjects && !transcript.messages.isEmpty())
        m_transcripts.append(std::move(transcript));
    return true;
}

std::optional<StreamReader::Members> StreamReader::membersOf(const Piece& object) {
    Members found;
    if (!members(object, [&](const QString& key, const Piece& piece) {
            found.all.push_back({key, piece});
            return true;
        }))
        return std::nullopt;
    return found;
}

std::optional<StreamReader::Piece> StreamReader::Members::last(QLatin1StringView key) const {
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->key == key)
            return it->piece;
    }
    return std::nullopt;
}

bool StreamReader::checkAllBut(const Members& members, std::initializer_list<std::optional<Piece>> read) {
    for (const Member& member : members.all) {
        const bool isRead = std::any_of(read.begin(), read.end(), [&](const std::optional<Piece>& piece) {
            return piece && piece->begin == member.piece.begin;
        });
        if (!isRead && !check(member.piece))
            return false;
    }
    return true;
}

// The "chats" section of an account export: its list of chats, each read when all are objects.
bool StreamReader::readAccount(const Piece& chats) {
    const auto section = membersOf(chats);
    if (!section)
        return false;
    const auto list = section->last(QLatin1StringView("list"));
    if (!list || !opens(*list, '['))
        return checkAllBut(*section, {});
    if (!checkAllBut(*section, {list}))
        return false;
    bool allObjects = true;
    if (!elements(*list, [&](const Piece& chat) {
            allObjects = allObjects && opens(chat, '{');
            return true;
        }))
        return false;
    return elements(*list, [&](const Piece& chat) {
        if (!allObjects)
            return check(chat);
        const auto fields = membersOf(chat);
        if (!fields)
            return false;
        const auto name = fields->last(QLatin1StringView("name"));
        const auto messages = fields->last(QLatin1StringView("messages"));
        return checkAllBut(*fields, {name, messages}) && readChat(name, messages);
    });
}

std::optional<std::expected<QList<ChatTranscript>, ConversationError>> StreamReader::read() {
    const qsizetype begin = skipSpace(m_data.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    if (begin >= m_data.size() || m_data[begin] != '{')
        return std::nullopt;
    const qsizetype end = valueEnd(begin);
    if (end < 0 || skipSpace(end) != m_data.size())
        return std::nullopt;

    // A root with an array of messages is one chat; otherwise its "chats" section lists them.
    bool fine = false;
    if (const auto root = membersOf({begin, end, 0})) {
        const auto messages = root->last(QLatin1StringView("messages"));
        const auto chats = root->last(QLatin1StringView("chats"));
        const auto name = root->last(QLatin1StringView("name"));
        if (messages && opens(*messages, '['))
            fine = checkAllBut(*root, {messages, name}) && readChat(name, messages);
        else if (chats && opens(*chats, '{'))
            fine = checkAllBut(*root, {chats}) && readAccount(*chats);
        else
            fine = checkAllBut(*root, {});
    }
    if (m_stopped || Background::stopped(m_stop))
        return std::unexpected(ConversationError::stopped());
    if (!fine)
        return std::nullopt;
    if (m_transcripts.isEmpty())
        return std::unexpected(ConversationError::empty());
    return std::move(m_transcripts);
}

} // namespace

namespace TelegramParser {

std::expected<QList<ChatTranscript>, ConversationError>
parse(const QByteArray& data, const std::optional<QString>& base, const std::atomic_bool* stop) {
    std::optional<ExportFolder> folder;
    if (base)
        folder.emplace(*base);
    if (auto streamed = StreamReader(data, folder, stop).read())
        return std::move(*streamed);
    return parseWhole(data, folder, stop);
}

} // namespace TelegramParser
