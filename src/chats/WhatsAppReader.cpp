/*
 * Lists the conversations of a WhatsApp store and turns one of them into a transcript. Both entry
 * points pass a callback to MessagesReader::withDatabase, which gives it the database handle; the
 * callback checks the tables, then runs one fixed query through eachRow and builds its result row
 * by row. The row id that listChats reports is the chatID that messages expects. Columns are read
 * by position, so a SELECT list and the indexes in its row callback must change together.
 */
#include "chats/WhatsAppReader.h"

#include "chats/MessagesReader.h"
#include "chats/SqliteStatement.h"
#include "platform/Paths.h"
#include "i18n/Localizer.h"

#include <QDir>

#include <cmath>

namespace {

// The inner join leaves out sessions without messages, and IFNULL keeps sessions whose flag or
// type is null by counting it as 0.
constexpr const char* chatListSql =
    "SELECT s.Z_PK, s.ZPARTNERNAME, s.ZCONTACTJID, COUNT(m.Z_PK), MAX(m.ZMESSAGEDATE)\n"
    "FROM ZWACHATSESSION s\n"
    "JOIN ZWAMESSAGE m ON m.ZCHATSESSION = s.Z_PK\n"
    "WHERE IFNULL(s.ZREMOVED, 0) = 0 AND IFNULL(s.ZSESSIONTYPE, 0) != 3\n"
    "GROUP BY s.Z_PK\n"
    "ORDER BY MAX(m.ZMESSAGEDATE) DESC";

// The left join keeps messages that have no media item; their title column is then null.
constexpr const char* messageSql =
    "SELECT m.ZMESSAGEDATE, m.ZISFROMME, m.ZTEXT, m.ZMESSAGETYPE, m.ZPUSHNAME, "
    "mi.ZTITLE, m.ZFROMJID\n"
    "FROM ZWAMESSAGE m\n"
    "LEFT JOIN ZWAMEDIAITEM mi ON mi.Z_PK = m.ZMEDIAITEM\n"
    "WHERE m.ZCHATSESSION = ?\n"
    "ORDER BY m.ZMESSAGEDATE ASC, m.Z_PK ASC";

// Seconds since 2001-01-01 UTC, as the store keeps its dates.
QDateTime storeDate(double seconds) {
    // Rounds to the nearest millisecond: 1.5 seconds adds 1500 to the reference.
    return QDateTime::fromMSecsSinceEpoch(MessagesReader::referenceMSecs +
                                          qint64(std::llround(seconds * 1000.0)));
}

// The label a message of this type adds to its text. Document labels name a file and stay as
// they are in every language.
QString typeLabel(qint64 type, const QString& mediaTitle, const QString& text) {
    switch (type) {
    case 1:
        return Localizer::text("[photo]");
    case 2:
        return Localizer::text("[vidéo]");
    case 3:
        return Localizer::text("[message vocal]");
    case 4:
        return Localizer::text("[contact]");
    case 5:
        return Localizer::text("[position]");
    case 8:
        return mediaTitle.isEmpty() ? QStringLiteral("[document]") : "[document : " + mediaTitle + "]";
    case 14:
        // A message that still has text gets no label and keeps its text unchanged.
        return text.isEmpty() ? Localizer::text("[message supprimé]") : QString();
    case 15:
        return Localizer::text("[sticker]");
    default:
        return {};
    }
}

// Every table the reader queries.
const QStringList storeTables{"ZWACHATSESSION", "ZWAMESSAGE", "ZWAMEDIAITEM"};

std::expected<QList<MessagesChatInfo>, ConversationError> readChats(sqlite3* db) {
    if (!MessagesReader::tablesArePlain(db, storeTables))
        return std::unexpected(ConversationError::unreadable());
    QList<MessagesChatInfo> chats;
    const auto read =
        MessagesReader::eachRow(db, chatListSql, std::nullopt, [&](const SqliteStatement& statement) {
            chats.append({statement.int64(0), MessagesReader::chatTitle(statement, 1, 2), statement.int64(3),
                          storeDate(statement.real(4))});
        });
    // A failed read returns its error and drops the rows gathered so far.
    if (!read)
        return std::unexpected(read.error());
    return chats;
}

std::expected<ChatTranscript, ConversationError> readMessages(sqlite3* db, qint64 chatID,
                                                              const QString& title) {
    if (!MessagesReader::tablesArePlain(db, storeTables))
        return std::unexpected(ConversationError::unreadable());
    ChatTranscript transcript{Localizer::text("WhatsApp\u00a0: ") + title, {}};
    const QString me = Localizer::text("Moi");
    const auto read = MessagesReader::eachRow(db, messageSql, chatID, [&](const SqliteStatement& statement) {
        QString text = statement.text(2).value_or(QString()).trimmed();
        const QString label = typeLabel(statement.int64(3), statement.text(5).value_or(QString()), text);
        // A caption comes first: "Hi" with type 1 becomes "Hi", a line break, then the photo
        // label.
        if (!label.isEmpty())
            text = text.isEmpty() ? label : text + '\n' + label;
        // Tested after the label is added, so a photo without a caption stays while an unlabelled
        // message without text is skipped. The transcript can therefore hold fewer messages than
        // the count in the list.
        if (text.isEmpty())
            return;
        QString sender = me;
        // A received message takes its push name, or the conversation title when that is null or
        // empty.
        if (statement.int64(1) != 1) {
            sender = statement.text(4).value_or(QString());
            if (sender.isEmpty())
                sender = title;
        }
        transcript.messages.append({storeDate(statement.real(0)), sender, text, {}});
    });
    if (!read)
        return std::unexpected(read.error());
    return transcript;
}

} // namespace

namespace WhatsAppReader {

QString defaultLocation() {
    return QDir(Paths::home())
        .filePath("Library/Group Containers/group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite");
}

std::expected<QList<MessagesChatInfo>, ConversationError> listChats(const std::optional<QString>& at,
                                                                   const std::atomic_bool* stop) {
    return MessagesReader::withDatabase(at.value_or(defaultLocation()), readChats, stop);
}

std::expected<ChatTranscript, ConversationError> messages(qint64 chatID, const QString& title,
                                                          const std::optional<QString>& at,
                                                          const std::atomic_bool* stop) {
    // The lambda captures its arguments by reference, which relies on the callback running before
    // withDatabase returns.
    return MessagesReader::withDatabase(
        at.value_or(defaultLocation()), [&](sqlite3* db) { return readMessages(db, chatID, title); }, stop);
}

} // namespace WhatsAppReader
