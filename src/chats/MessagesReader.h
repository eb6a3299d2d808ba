#pragma once
// Reads a Messages database: the Mac's own one, or a readable copy taken out of a phone backup.
// It lists the conversations and reads one of them as a transcript. The given database is never
// opened: every call works on a private copy (see ChatDatabaseCopy). Synchronous, without state;
// callers run it in the background.
//
// The current layout (chat, chat_message_join, message, handle, attachment tables) is read first.
// Older layouts are listed only when the current chat list is empty; their conversations get
// identifiers in ranges of their own, so `messages` knows from the identifier which one to read.

#include "chats/ChatDatabaseCopy.h"
#include "chats/ChatTranscript.h"
#include "chats/ConversationError.h"
#include "chats/MessagesChatInfo.h"
#include "platform/SqliteGuard.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <type_traits>

class SqliteStatement;

namespace MessagesReader {

// 2001-01-01 00:00:00 UTC, from which the phone's stores count their dates, in ms since 1970.
inline constexpr qint64 referenceMSecs = 978'307'200'000;

// First identifiers of the conversations of the older layouts.
inline constexpr qint64 groupOffset = 1'000'000'000;   // msg_group rows
inline constexpr qint64 addressOffset = 2'000'000'000; // messages grouped by address
inline constexpr qint64 handleOffset = 3'000'000'000;  // messages grouped by handle

// "<home>/Library/Messages/chat.db", read when no location is given.
QString defaultLocation();

// The conversations, newest last message first. Once `stop` is set, the reading ends with
// `stopped` (so does every reading of this store and of WhatsApp's).
std::expected<QList<MessagesChatInfo>, ConversationError>
listChats(const std::optional<QString>& at = std::nullopt, const std::atomic_bool* stop = nullptr);

// One conversation, titled "Messages : <title>", oldest message first. An identifier that matches
// nothing gives a transcript without messages.
std::expected<ChatTranscript, ConversationError> messages(qint64 chatID, const QString& title,
                                                          const std::optional<QString>& at = std::nullopt,
                                                          const std::atomic_bool* stop = nullptr);

// The number of rows of the message table of a database, or no value on any failure or stop.
std::optional<qint64> messageCount(const QString& at, const std::atomic_bool* stop = nullptr);

// Copies the database at `at` with its companions, opens the copy and runs `body` with the
// connection; the copy is gone when this returns. `body` returns std::expected<T, ConversationError>,
// and its failure passes through unchanged. The connection's queries run within the bounds of
// outside databases (SqliteGuard), so a crafted store cannot keep one running for ever nor fill
// the disk, and end as soon as `stop` is set: the result is then `stopped`, whatever `body` made
// of it. Once a bound is met, the result is `refused` with that bound, whatever `body` made of it
// (a reader that ends a list at a failed step would otherwise hand back part of it).
template <class Body>
auto withDatabase(const QString& at, Body&& body, const std::atomic_bool* stop = nullptr)
    -> std::invoke_result_t<Body, sqlite3*> {
    auto copy = ChatDatabaseCopy::open(at, stop);
    if (!copy)
        return std::unexpected(copy.error());
    const SqliteGuard guard(copy->connection(), stop);
    auto result = std::invoke(std::forward<Body>(body), copy->connection());
    if (stop != nullptr && stop->load(std::memory_order_relaxed))
        return std::unexpected(ConversationError::stopped());
    if (const std::optional<OutsideBound> bound = SqliteGuard::boundMet(copy->connection()))
        return std::unexpected(ConversationError::refused(*bound));
    return result;
}

// False, with a warning, when one of `tables` is not an ordinary table of the store (a view or a
// virtual table, which can hide an endless query where the reader expects rows of a table) or has
// a generated column or a long default (a huge value computed or repeated on each read).
bool tablesArePlain(sqlite3* db, const QStringList& tables);

// A listed chat's title: the text of column `name`, or when that is empty or NULL the text of
// column `other`, or "Conversation" when that is NULL.
QString chatTitle(const SqliteStatement& statement, int name, int other);

// Runs a query of the store, bound to `parameter` when one is given, and calls `row` with the
// statement standing on each row; unreadable when the query cannot be prepared or fails part-way.
std::expected<void, ConversationError> eachRow(sqlite3* db, const char* sql, std::optional<qint64> parameter,
                                               const std::function<void(const SqliteStatement&)>& row);

// A stored date: nanoseconds or seconds since 2001-01-01 UTC, or, for a seconds value that would
// lie in the future that way, seconds since 1970. In the local time zone.
QDateTime appleDate(qint64 value);

// The first plain text of an archived attributed string (the attributedBody column), or no value.
std::optional<QString> decodeAttributedBody(const QByteArray& bytes);

} // namespace MessagesReader
