#include "chats/TelegramParser.h"

#include "chats/ExportFolder.h"
#include "chats/LocalTime.h"
#include "i18n/Localizer.h"
#include "platform/Background.h"

#include <QFileInfo>
#include <QHash>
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
        ChatTranscript transcript{Localizer::text("Telegram\u00a0: ") + name, {}};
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
// One pass over the document first finds how deep it nests (Qt's reader refuses it deeper than
// it reads) and where each large object or array ends; each piece is then checked by Qt's JSON
// reader. Whatever it cannot vouch for (a fault anywhere, an odd structure, too deep a nesting)
// is left to the whole reading, so the results and the errors stay those of Qt.
class StreamReader {
public:
    StreamReader(const QByteArray& data, const std::optional<ExportFolder>& folder,
                 const std::atomic_bool* stop)
        : m_data(data), m_folder(folder), m_stop(stop) {}

    // No value when the bytes are left to the whole reading.
    std::optional<std::expected<QList<ChatTranscript>, ConversationError>> read();

private:
    // The bytes of one value.
    struct Piece {
        qsizetype begin, end;
    };
    // The members of an object that are read, by key: of members with the same key the last
    // counts, as in Qt's reader; the others are only checked. Only these are kept, so an object
    // of millions of members costs no memory.
    struct Wanted {
        explicit Wanted(const char* key) : key(key) {}
        QLatin1StringView key;
        std::optional<Piece> piece;
    };

    qsizetype skipSpace(qsizetype at) const;
    qsizetype stringEnd(qsizetype at) const;
    qsizetype valueEnd(qsizetype at) const;
    qsizetype indexRoot(qsizetype at);
    bool members(const Piece& object, const std::function<bool(const QString&, const Piece&)>& member);
    bool elements(const Piece& array, const std::function<bool(const Piece&)>& element);
    std::optional<QString> key(const Piece& piece) const;
    std::optional<QJsonValue> value(const Piece& piece) const;
    bool surelyRead(const Piece& piece) const;
    bool check(const Piece& piece);
    bool scanned(qsizetype bytes);
    bool opens(const Piece& piece, char bracket) const { return m_data.at(piece.begin) == bracket; }
    // Finds the last member of each wanted key; false when the object is not well formed.
    bool find(const Piece& object, std::initializer_list<Wanted*> wanted);
    // Checks every member but the pieces read otherwise.
    bool checkAllBut(const Piece& object, std::initializer_list<std::optional<Piece>> read);
    // These read one chat, or the chats of an account; false when the bytes are left to the whole
    // reading.
    bool readChat(const std::optional<Piece>& name, const std::optional<Piece>& messages);
    bool readAccount(const Piece& chats);

    const QByteArray& m_data;
    const std::optional<ExportFolder>& m_folder;
    const std::atomic_bool* m_stop;
    QList<ChatTranscript> m_transcripts;
    // Where each large object or array ends, by where it begins: found in one pass over the
    // document, so that skipping one at any depth never scans it again.
    QHash<qsizetype, qsizetype> m_ends;
    qsizetype m_unchecked = 0; // bytes gone through since the stop was last looked at
    bool m_stopped = false;
};

// The pieces Qt's reader checks at once; larger objects and arrays are checked member by member.
// The fuzzing build makes them small, so that its short inputs go the member-by-member way too.
#ifdef FERROLIN_FUZZ_SMALL_PIECES
constexpr qsizetype pieceBytes = 64;
#else
constexpr qsizetype pieceBytes = 1 << 20;
#endif
// Qt's reader refuses a document nested deeper than this.
constexpr int nestingLimit = 1024;
// The stop is looked at after this many bytes at most: a few milliseconds of scanning.
constexpr qsizetype stopBytes = 1 << 20;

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
        if (const auto known = m_ends.constFind(at); known != m_ends.cend())
            return *known;
        // Not noted: a piece of at most `pieceBytes`, or one the document does not close.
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

// Past the end of the document's value at `at`, or -1 as for valueEnd; also -1 when it nests
// deeper than Qt reads or the reading is stopped. On the way, notes where every object or array
// larger than `pieceBytes` ends.
qsizetype StreamReader::indexRoot(qsizetype at) {
    const qsizetype size = m_data.size();
    const char* const bytes = m_data.constData();
    std::vector<qsizetype> open;
    bool inString = false;
    qsizetype i = at;
    while (i < size) {
        if (Background::stopped(m_stop)) {
            m_stopped = true;
            return -1;
        }
        for (const qsizetype stretch = std::min(size, i + stopBytes); i < stretch; ++i) {
            const char c = bytes[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                if (qsizetype(open.size()) == nestingLimit)
                    return -1;
                open.push_back(i);
            } else if (c == '}' || c == ']') {
                if (open.empty())
                    return -1;
                const qsizetype begin = open.back();
                open.pop_back();
                if (i + 1 - begin > pieceBytes)
                    m_ends.insert(begin, i + 1);
                if (open.empty())
                    return i + 1;
            }
        }
    }
    return -1;
}

// Counts bytes gone through, and looks at the stop once enough have gone by; false once stopped.
bool StreamReader::scanned(qsizetype bytes) {
    m_unchecked += bytes;
    if (m_unchecked >= stopBytes) {
        m_unchecked = 0;
        if (Background::stopped(m_stop))
            m_stopped = true;
    }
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
        if (i >= object.end || m_data[i] != '"')
            return false;
        const qsizetype keyBegin = i;
        const qsizetype keyEnd = stringEnd(i);
        if (keyEnd < 0)
            return false;
        const auto key = this->key({i, keyEnd});
        if (!key)
            return false;
        i = skipSpace(keyEnd);
        if (i >= object.end || m_data[i] != ':')
            return false;
        i = skipSpace(i + 1);
        const qsizetype end = valueEnd(i);
        if (end < 0 || end > object.end || !scanned(end - keyBegin) || !member(*key, {i, end}))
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
        const qsizetype end = valueEnd(i);
        if (end < 0 || end > array.end || !scanned(end - i) || !element({i, end}))
            return false;
        i = skipSpace(end);
        if (i < array.end && m_data[i] == ',') {
            i = skipSpace(i + 1);
            continue;
        }
        return i < array.end && m_data[i] == ']' && i + 1 == array.end;
    }
}

// The text of a key (the string `piece`, quotes included), or no value when Qt refuses it. A key
// of plain printable ASCII reads as its bytes; any other goes through Qt.
std::optional<QString> StreamReader::key(const Piece& piece) const {
    const QByteArrayView inner(m_data.constData() + piece.begin + 1, piece.end - piece.begin - 2);
    if (std::all_of(inner.begin(), inner.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }))
        return QString::fromLatin1(inner);
    const auto value = this->value(piece);
    if (!value || !value->isString())
        return std::nullopt;
    return value->toString();
}

// The value of `piece` as Qt reads it, or no value when Qt refuses it. It is read inside an array
// of its own: how deep it lies in the document was checked once, for the whole document.
std::optional<QJsonValue> StreamReader::value(const Piece& piece) const {
    QByteArray wrapped;
    wrapped.reserve(piece.end - piece.begin + 2);
    wrapped.append('[');
    wrapped.append(m_data.constData() + piece.begin, piece.end - piece.begin);
    wrapped.append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.array().at(0);
}

// True when Qt's reader surely reads the object or array `piece`: its structure is followed here
// in one pass, and its strings, numbers and words go to Qt's reader together, in flat arrays of
// about `pieceBytes`. Qt's reader builds each object and array it meets, which costs far more
// than their bytes when they nest deeply; here nesting costs no more than the bytes. False when
// unsure (an odd structure, a value that Qt refuses), not only when Qt would refuse the piece.
bool StreamReader::surelyRead(const Piece& piece) const {
    enum class Next { valueOrEnd, value, keyOrEnd, key, colon, commaOrEnd };
    QByteArray leaves;
    leaves.reserve(std::min(piece.end - piece.begin, pieceBytes) + 2);
    leaves.append('[');
    const auto flush = [&leaves] {
        if (leaves.size() == 1)
            return true;
        leaves.back() = ']';
        QJsonParseError error;
        QJsonDocument::fromJson(leaves, &error);
        leaves.resize(1);
        return error.error == QJsonParseError::NoError;
    };
    std::vector<char> closers;
    Next next = Next::value;
    for (qsizetype i = piece.begin; i < piece.end;) {
        const char c = m_data[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        switch (next) {
        case Next::valueOrEnd:
        case Next::value:
            if (c == '{' || c == '[') {
                closers.push_back(c == '{' ? '}' : ']');
                next = c == '{' ? Next::keyOrEnd : Next::valueOrEnd;
                ++i;
                continue;
            }
            if (c == ']' && next == Next::valueOrEnd)
                break; // an empty array ends below
            [[fallthrough]];
        case Next::keyOrEnd:
        case Next::key: {
            if (c == '}' && next == Next::keyOrEnd)
                break; // an empty object ends below
            const bool key = next == Next::keyOrEnd || next == Next::key;
            if (key && c != '"')
                return false;
            const qsizetype end = c == '"' ? stringEnd(i) : valueEnd(i);
            if (end < 0 || end > piece.end || (c != '"' && (c == '{' || c == '[' || c == ']' || c == '}')))
                return false;
            leaves.append(m_data.constData() + i, end - i);
            leaves.append(',');
            if (leaves.size() >= pieceBytes && !flush())
                return false;
            next = key ? Next::colon : Next::commaOrEnd;
            i = end;
            continue;
        }
        case Next::colon:
            if (c != ':')
                return false;
            next = Next::value;
            ++i;
            continue;
        case Next::commaOrEnd:
            if (closers.empty())
                return false;
            if (c == ',') {
                next = closers.back() == '}' ? Next::key : Next::value;
                ++i;
                continue;
            }
            break;
        }
        // `c` closes the innermost object or array.
        if (closers.empty() || c != closers.back())
            return false;
        closers.pop_back();
        next = Next::commaOrEnd;
        ++i;
        if (closers.empty() && i != piece.end)
            return false;
    }
    return closers.empty() && next == Next::commaOrEnd && flush();
}

// True when Qt would read `piece` in its place; a large object or array is checked a member at a
// time, a small one in one pass when it can be vouched for so.
bool StreamReader::check(const Piece& piece) {
    if (!(opens(piece, '{') || opens(piece, '[')))
        return value(piece).has_value();
    if (piece.end - piece.begin <= pieceBytes)
        return surelyRead(piece) || value(piece).has_value();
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
    ChatTranscript transcript{Localizer::text("Telegram\u00a0: ") + name, {}};
    bool allObjects = true;
    const bool read = elements(*messages, [&](const Piece& element) {
        if (!opens(element, '{')) {
            allObjects = false;
            return check(element);
        }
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

bool StreamReader::find(const Piece& object, std::initializer_list<Wanted*> wanted) {
    return members(object, [&](const QString& key, const Piece& piece) {
        for (Wanted* one : wanted) {
            if (key == one->key)
                one->piece = piece;
        }
        return true;
    });
}

bool StreamReader::checkAllBut(const Piece& object, std::initializer_list<std::optional<Piece>> read) {
    return members(object, [&](const QString&, const Piece& member) {
        const bool isRead = std::any_of(read.begin(), read.end(), [&](const std::optional<Piece>& piece) {
            return piece && piece->begin == member.begin;
        });
        return isRead || check(member);
    });
}

// The "chats" section of an account export: its list of chats, each read when all are objects.
bool StreamReader::readAccount(const Piece& chats) {
    Wanted list("list");
    if (!find(chats, {&list}))
        return false;
    if (!list.piece || !opens(*list.piece, '['))
        return checkAllBut(chats, {});
    if (!checkAllBut(chats, {list.piece}))
        return false;
    bool allObjects = true;
    if (!elements(*list.piece, [&](const Piece& chat) {
            allObjects = allObjects && opens(chat, '{');
            return true;
        }))
        return false;
    return elements(*list.piece, [&](const Piece& chat) {
        if (!allObjects)
            return check(chat);
        Wanted name("name"), messages("messages");
        return find(chat, {&name, &messages}) && checkAllBut(chat, {name.piece, messages.piece}) &&
               readChat(name.piece, messages.piece);
    });
}

std::optional<std::expected<QList<ChatTranscript>, ConversationError>> StreamReader::read() {
    const qsizetype begin = skipSpace(m_data.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    if (begin >= m_data.size() || m_data[begin] != '{')
        return std::nullopt;
    const qsizetype end = indexRoot(begin);
    if (m_stopped)
        return std::unexpected(ConversationError::stopped());
    if (end < 0 || skipSpace(end) != m_data.size())
        return std::nullopt;

    // A root with an array of messages is one chat; otherwise its "chats" section lists them.
    const Piece root{begin, end};
    Wanted messages("messages"), chats("chats"), name("name");
    bool fine = find(root, {&messages, &chats, &name});
    if (fine) {
        if (messages.piece && opens(*messages.piece, '['))
            fine = checkAllBut(root, {messages.piece, name.piece}) && readChat(name.piece, messages.piece);
        else if (chats.piece && opens(*chats.piece, '{'))
            fine = checkAllBut(root, {chats.piece}) && readAccount(*chats.piece);
        else
            fine = checkAllBut(root, {});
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
