/*
 * Turns a chat database into conversation lists and transcripts. The public listing, reading and
 * counting calls go through withDatabase, which lends the connection of a private copy to a
 * reader; the reader checks the store's tables with tablesArePlain before it queries them. Listing
 * tries the current layout first and then the older ones, and the identifier given to a
 * conversation decides which SQL later reads its messages. Nothing is kept between calls, so that
 * identifier is the one link between a listing and a later reading.
 */
#include "chats/MessagesReader.h"

#include "chats/ChatsLog.h"
#include "chats/SqliteStatement.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "i18n/Localizer.h"

#include <QDir>
#include <QStringDecoder>

#include <cmath>

namespace {

// The inner joins leave out chats without messages, so MAX(m.date) is taken over at least one
// message. readChats reads these columns by position.
constexpr const char* chatListSql =
    "SELECT c.ROWID, c.chat_identifier, c.display_name, COUNT(cmj.message_id), MAX(m.date)\n"
    "FROM chat c\n"
    "JOIN chat_message_join cmj ON cmj.chat_id = c.ROWID\n"
    "JOIN message m ON m.ROWID = cmj.message_id\n"
    "GROUP BY c.ROWID\n"
    "ORDER BY MAX(m.date) DESC";

// The LEFT JOIN keeps messages whose handle_id matches no handle; their h.id is NULL and readRows
// puts the title in its place. The column order must stay in step with the indexes used there.
constexpr const char* messageSql = "SELECT m.ROWID, m.date, m.is_from_me, m.text, m.attributedBody, "
                                   "m.cache_has_attachments, h.id, m.associated_message_type\n"
                                   "FROM message m\n"
                                   "JOIN chat_message_join cmj ON cmj.message_id = m.ROWID\n"
                                   "LEFT JOIN handle h ON h.ROWID = m.handle_id\n"
                                   "WHERE cmj.chat_id = ?\n"
                                   "ORDER BY m.date ASC";

constexpr const char* attachmentSql =
    "SELECT a.transfer_name FROM message_attachment_join maj JOIN attachment a "
    "ON a.ROWID = maj.attachment_id WHERE maj.message_id = ?";

struct LegacyLayout {
    // Added to the row number when listing and subtracted before binding: group 7 is listed as
    // 1'000'000'007 and queried as 7.
    qint64 offset;
    // Both queries have a fixed column order: identifier, title, count and newest date here; date,
    // owner value, text and sender in messagesSql.
    const char* listSql;
    const char* messagesSql;
    bool flagsTellOwner; // the owner's messages have the lowest bit of `flags` set; else `is_from_me` = 1
};

// The order matters twice: legacyChats takes the first layout that yields conversations, and
// legacyLayoutOf picks entries by position. The last two layouts have no conversation row, so the
// smallest message ROWID of a group stands for it, and the message query finds the address or
// handle again from that row.
const LegacyLayout legacyLayouts[] = {
    {MessagesReader::groupOffset,
     "SELECT g.ROWID, (SELECT address FROM group_member WHERE group_id = g.ROWID LIMIT 1), COUNT(m.ROWID), "
     "MAX(m.date)\n"
     "FROM msg_group g JOIN message m ON m.group_id = g.ROWID\n"
     "GROUP BY g.ROWID ORDER BY MAX(m.date) DESC",
     "SELECT date, flags, text, address FROM message WHERE group_id = ? ORDER BY date", true},
    {MessagesReader::addressOffset,
     "SELECT MIN(ROWID), address, COUNT(*), MAX(date) FROM message\n"
     "WHERE address IS NOT NULL GROUP BY address ORDER BY MAX(date) DESC",
     "SELECT date, flags, text, address FROM message "
     "WHERE address = (SELECT address FROM message WHERE ROWID = ?) ORDER BY date",
     true},
    {MessagesReader::handleOffset,
     "SELECT MIN(m.ROWID), h.id, COUNT(*), MAX(m.date) "
     "FROM message m JOIN handle h ON h.ROWID = m.handle_id\n"
     "GROUP BY h.id ORDER BY MAX(m.date) DESC",
     "SELECT m.date, m.is_from_me, m.text, h.id FROM message m LEFT JOIN handle h ON h.ROWID = m.handle_id "
     "WHERE m.handle_id = (SELECT handle_id FROM message WHERE ROWID = ?) ORDER BY m.date",
     false},
};

// One message row of a current-layout conversation that is not a reaction.
struct Row {
    qint64 id = 0;
    QDateTime date;
    bool fromMe = false;
    QString text;
    bool hasAttachment = false;
    QString handle;
};

QString transcriptTitle(const QString& title) {
    return Localizer::text("Messages\u00a0: ") + title;
}

// Tests the highest range first, since an identifier of handleOffset or more also exceeds the
// other offsets. 2'000'000'007 fails the first test, passes the second and gives the address
// layout.
const LegacyLayout& legacyLayoutOf(qint64 chatID) {
    if (chatID >= MessagesReader::handleOffset)
        return legacyLayouts[2];
    if (chatID >= MessagesReader::addressOffset)
        return legacyLayouts[1];
    return legacyLayouts[0];
}

QList<MessagesChatInfo> legacyChats(sqlite3* db) {
    QList<MessagesChatInfo> chats;
    for (const LegacyLayout& layout : legacyLayouts) {
        chats.clear();
        auto statement = SqliteStatement::prepare(db, layout.listSql);
        // A layout whose tables or columns are absent fails to prepare, which only means that the
        // next one is tried.
        if (!statement)
            continue;
        while (statement->step() == SqliteStatement::Step::row) {
            chats.append({statement->int64(0) + layout.offset, statement->text(1).value_or("Conversation"),
                          statement->int64(2), MessagesReader::appleDate(statement->int64(3))});
        }
        // Stopping at the first layout with conversations keeps the same messages from being
        // listed again under another grouping.
        if (!chats.isEmpty())
            break;
    }
    return chats;
}

// Gives a titled transcript without messages when the query cannot be prepared. Messages that are
// blank after trimming are left out, and one without an address carries the conversation's title
// as its sender.
ChatTranscript legacyMessages(sqlite3* db, qint64 chatID, const QString& title) {
    ChatTranscript transcript{transcriptTitle(title), {}};
    const LegacyLayout& layout = legacyLayoutOf(chatID);
    auto statement = SqliteStatement::prepare(db, layout.messagesSql);
    if (!statement)
        return transcript;
    statement->bind(1, chatID - layout.offset);
    const QString me = Localizer::text("Moi");
    while (statement->step() == SqliteStatement::Step::row) {
        const QString text = statement->text(2).value_or(QString()).trimmed();
        if (text.isEmpty())
            continue;
        // With flags of 5, 5 & 1 is 1 and the message is the owner's; with 4 it is the other
        // person's.
        const bool fromMe = layout.flagsTellOwner ? (statement->int64(1) & 1) != 0 : statement->int64(1) == 1;
        transcript.messages.append({MessagesReader::appleDate(statement->int64(0)),
                                    fromMe ? me : statement->text(3).value_or(title),
                                    text,
                                    {}});
    }
    return transcript;
}

// Every table the readers of this store query.
const QStringList storeTables{"chat",       "chat_message_join", "message",   "handle", "attachment",
                              "message_attachment_join", "msg_group", "group_member"};

std::expected<QList<MessagesChatInfo>, ConversationError> readChats(sqlite3* db) {
    if (!MessagesReader::tablesArePlain(db, storeTables))
        return std::unexpected(ConversationError::unreadable());
    auto statement = SqliteStatement::prepare(db, chatListSql);
    if (!statement) {
        // Databases older than the chat table hold their conversations in the older layouts.
        auto older = legacyChats(db);
        // With neither the current query nor an older layout giving anything, the file is not
        // taken for a chat store. An empty current chat list, further down, is a valid result
        // instead and may return an empty list.
        if (older.isEmpty())
            return std::unexpected(ConversationError::unreadable());
        return older;
    }
    QList<MessagesChatInfo> chats;
    const bool complete = statement->forEachRow([&] {
        chats.append({statement->int64(0), MessagesReader::chatTitle(*statement, 2, 1), statement->int64(3),
                      MessagesReader::appleDate(statement->int64(4))});
    });
    if (!complete)
        return std::unexpected(ConversationError::unreadable());
    // This is the reset of the optional, not SqliteStatement::reset: it destroys the finished
    // statement before the older layouts are queried.
    statement.reset();
    if (chats.isEmpty())
        return legacyChats(db);
    return chats;
}

// Collects the whole conversation before any attachment is looked up, and hands back no partial
// list when the query fails. Rows with empty text are kept, because readMessages may still fill
// them with attachment names.
std::expected<QList<Row>, ConversationError> readRows(sqlite3* db, qint64 chatID, const QString& title) {
    QList<Row> rows;
    const auto read = MessagesReader::eachRow(db, messageSql, chatID, [&](const SqliteStatement& statement) {
        // A NULL reads as 0 and so counts as an ordinary message. Both ends belong to the range:
        // 2000 and 3999 are dropped, 1999 and 4000 kept.
        const qint64 associated = statement.int64(7);
        if (associated >= 2000 && associated <= 3999)
            return; // a reaction to another message
        QString text = statement.text(3).value_or(QString());
        // The archived body is decoded only when the plain column is NULL or empty; a body that
        // cannot be decoded leaves the text empty.
        if (text.isEmpty() && !statement.isNull(4))
            text = MessagesReader::decodeAttributedBody(statement.blob(4)).value_or(QString());
        // U+FFFC is Unicode's placeholder for an embedded object. Removing it before the trim lets
        // a message made only of placeholders count as empty.
        text.remove(QChar(0xFFFC));
        rows.append({statement.int64(0), MessagesReader::appleDate(statement.int64(1)),
                     statement.int64(2) == 1, text.trimmed(), statement.int64(5) == 1,
                     statement.text(6).value_or(title)});
    });
    if (!read)
        return std::unexpected(read.error());
    return rows;
}

std::expected<ChatTranscript, ConversationError> readMessages(sqlite3* db, qint64 chatID,
                                                              const QString& title,
                                                              const std::atomic_bool* stop) {
    if (!MessagesReader::tablesArePlain(db, storeTables))
        return std::unexpected(ConversationError::unreadable());
    // Identifiers below groupOffset are plain chat ROWIDs; the others belong to the older layouts.
    if (chatID >= MessagesReader::groupOffset)
        return legacyMessages(db, chatID, title);
    auto rows = readRows(db, chatID, title);
    if (!rows)
        return std::unexpected(rows.error());

    ChatTranscript transcript{transcriptTitle(title), {}};
    transcript.messages.reserve(rows->size());
    const QString me = Localizer::text("Moi");
    const QString attachmentStart = Localizer::text("[pièce jointe\u00a0: ");
    std::optional<SqliteStatement> attachments; // prepared once, for the first message that needs it
    // Tells a failed preparation from one not yet tried, as both leave `attachments` empty.
    // Without it, a store lacking those tables would prepare the query again for each message with
    // an attachment.
    bool attachmentsTried = false;
    for (Row& row : *rows) {
        if (Background::stopped(stop))
            return std::unexpected(ConversationError::stopped());
        if (row.hasAttachment) {
            if (!attachmentsTried) {
                attachments = SqliteStatement::prepare(db, attachmentSql);
                attachmentsTried = true;
            }
            QStringList lines;
            if (attachments) {
                // SQLite refuses to bind a statement that has been stepped and not reset, so this
                // must come before the bind for the next message.
                attachments->reset();
                attachments->bind(1, row.id);
                while (attachments->step() == SqliteStatement::Step::row) {
                    // An attachment whose name is NULL adds no line.
                    if (const auto name = attachments->text(0))
                        lines.append(attachmentStart + *name + "]");
                }
            }
            // The names follow the text, one to a line: "Hi" with two named attachments becomes
            // three lines.
            if (!lines.isEmpty())
                row.text = row.text.isEmpty() ? lines.join('\n') : row.text + '\n' + lines.join('\n');
        }
        // Tested after the attachments were added, so only messages with neither text nor a named
        // attachment are dropped.
        if (row.text.isEmpty())
            continue;
        transcript.messages.append({row.date, row.fromMe ? me : row.handle, std::move(row.text), {}});
    }
    return transcript;
}

} // namespace

namespace MessagesReader {

QString defaultLocation() {
    return QDir(Paths::home()).filePath("Library/Messages/chat.db");
}

bool tablesArePlain(sqlite3* db, const QStringList& tables) {
    if (SqliteGuard::plainTables(db, tables, false))
        return true;
    qCWarning(lcChats) << "chat store refused: a table it reads is not an ordinary table";
    return false;
}

QString chatTitle(const SqliteStatement& statement, int name, int other) {
    const QString title = statement.text(name).value_or(QString());
    return title.isEmpty() ? statement.text(other).value_or("Conversation") : title;
}

// Rows met before a failure have already reached `row`, so a caller must discard what it gathered
// when this returns an error, as readRows does.
std::expected<void, ConversationError> eachRow(sqlite3* db, const char* sql, std::optional<qint64> parameter,
                                               const std::function<void(const SqliteStatement&)>& row) {
    auto statement = SqliteStatement::prepare(db, sql);
    if (!statement)
        return std::unexpected(ConversationError::unreadable());
    if (parameter)
        statement->bind(1, *parameter);
    if (!statement->forEachRow([&] { row(*statement); }))
        return std::unexpected(ConversationError::unreadable());
    return {};
}

std::expected<QList<MessagesChatInfo>, ConversationError> listChats(const std::optional<QString>& at,
                                                                   const std::atomic_bool* stop) {
    return withDatabase(at.value_or(defaultLocation()), readChats, stop);
}

std::expected<ChatTranscript, ConversationError> messages(qint64 chatID, const QString& title,
                                                          const std::optional<QString>& at,
                                                          const std::atomic_bool* stop) {
    // Capturing by reference is sound because withDatabase runs the reader before it returns.
    const auto read = [&](sqlite3* db) { return readMessages(db, chatID, title, stop); };
    return withDatabase(at.value_or(defaultLocation()), read, stop);
}

std::optional<qint64> messageCount(const QString& at, const std::atomic_bool* stop) {
    const auto count = withDatabase(
        at,
        [](sqlite3* db) -> std::expected<qint64, ConversationError> {
            if (!tablesArePlain(db, storeTables))
                return std::unexpected(ConversationError::unreadable());
            auto statement = SqliteStatement::prepare(db, "SELECT COUNT(*) FROM message");
            if (!statement)
                return std::unexpected(ConversationError::unreadable());
            // Stays empty when the step fails, which keeps a failed count apart from a count of 0.
            std::optional<qint64> last;
            while (statement->step() == SqliteStatement::Step::row)
                last = statement->int64(0);
            if (!last)
                return std::unexpected(ConversationError::unreadable());
            return *last;
        },
        stop);
    return count ? std::optional(*count) : std::nullopt;
}

QDateTime appleDate(qint64 value) {
    // As seconds, this limit is over 3,000 years, so larger values are nanoseconds. The conversion
    // to double comes first because the absolute value of the lowest qint64 does not fit in a
    // qint64.
    if (std::abs(double(value)) > 100'000'000'000.0) {
        // Nanoseconds, rounded down to the millisecond a QDateTime holds.
        qint64 msecs = value / 1'000'000;
        // Division truncates towards zero, so dates before 2001 need the extra step: -1'500'000
        // gives -1 with a negative remainder, hence -2.
        if (value % 1'000'000 < 0)
            --msecs;
        return QDateTime::fromMSecsSinceEpoch(referenceMSecs + msecs);
    }
    const qint64 since2001 = referenceMSecs + value * 1000;
    // 1'700'000'000 counted from 2001 falls in 2054, over a day ahead of a present-day clock, so
    // it is read from 1970 and gives November 2023. The result depends on the computer's clock.
    if (value >= 950'000'001 && value < 2'200'000'000 &&
        since2001 > QDateTime::currentMSecsSinceEpoch() + 86'400'000)
        return QDateTime::fromMSecsSinceEpoch(value * 1000); // seconds since 1970
    return QDateTime::fromMSecsSinceEpoch(since2001);
}

// Finds the first "NSString", skips to the length that precedes the text, and decodes that many
// bytes as UTF-8. Each read is preceded by a bounds check, and a length of zero or past the end
// gives no value.
std::optional<QString> decodeAttributedBody(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    if (size < 17)
        return std::nullopt;
    const qsizetype at = bytes.indexOf("NSString");
    if (at < 0)
        return std::nullopt;
    const qsizetype p = at + 13; // the class name and the five bytes after it
    if (p >= size)
        return std::nullopt;
    // Going through quint8 keeps bytes from 0x80 up from turning negative, and quint64 leaves room
    // for the shifts.
    const auto byte = [&](qsizetype i) { return quint64(quint8(bytes[i])); };
    quint64 length = 0;
    qsizetype start = 0;
    // 0x81 announces a two-byte length and 0x82 a four-byte one, lowest byte first; another value
    // is the length itself. So 81 2C 01 means 0x2C + 0x01 * 256 = 300 bytes, starting at p + 3.
    if (byte(p) == 0x81) {
        if (size - p - 1 < 2)
            return std::nullopt;
        length = byte(p + 1) | byte(p + 2) << 8;
        start = p + 3;
    } else if (byte(p) == 0x82) {
        if (size - p - 1 < 4)
            return std::nullopt;
        length = byte(p + 1) | byte(p + 2) << 8 | byte(p + 3) << 16 | byte(p + 4) << 24;
        start = p + 5;
    } else {
        length = byte(p);
        start = p + 1;
    }
    // The checks above keep `start` at or below `size`, so the difference cannot wrap when made
    // unsigned.
    if (length == 0 || length > quint64(size - start))
        return std::nullopt;
    // Stateless makes a character cut off at the end an error instead of holding it for a next
    // call; the other flag keeps a leading byte order mark in the text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The decoder works only when its result is converted to a QString, so the type must be
    // spelled out here for hasError to have anything to report.
    QString text = decoder(QByteArrayView(bytes).sliced(start, qsizetype(length)));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace MessagesReader
