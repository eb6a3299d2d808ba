#pragma once
// A private working copy of a chat database, so the original is never opened: the database and
// its "-wal" and "-shm" companions are copied into a fresh "Ferrolin-chatdb-" folder of the
// private temporary folder and the copy is opened read-write (SQLite needs that to replay the
// write-ahead log). The connection is closed and the folder deleted with the object.
//
// A run that reads many conversations shares one copy: while the object made by share() lives,
// open() of its databasePath() opens that copy where it is instead of copying it again.

#include "chats/ConversationError.h"

#include <QString>

#include <atomic>
#include <expected>
#include <memory>
#include <sqlite3.h>

class ChatDatabaseCopy {
public:
    // Once `stop` is set, the copy ends with `stopped` and its folder goes.
    static std::expected<ChatDatabaseCopy, ConversationError> open(const QString& source,
                                                                   const std::atomic_bool* stop = nullptr);
    // Copies `source` once for the reads that follow; they pass databasePath() as their source.
    static std::expected<std::shared_ptr<const ChatDatabaseCopy>, ConversationError>
    share(const QString& source, const std::atomic_bool* stop = nullptr);

    ChatDatabaseCopy(ChatDatabaseCopy&& other) noexcept;
    ChatDatabaseCopy& operator=(ChatDatabaseCopy&&) = delete;
    ChatDatabaseCopy(const ChatDatabaseCopy&) = delete;
    ChatDatabaseCopy& operator=(const ChatDatabaseCopy&) = delete;
    ~ChatDatabaseCopy();

    sqlite3* connection() const { return m_connection; }
    // The folder holding the copy; it lives as long as this object.
    const QString& folder() const { return m_folder; }
    // The copied database inside folder().
    QString databasePath() const;

private:
    explicit ChatDatabaseCopy(QString folder) : m_folder(std::move(folder)) {}

    static std::expected<ChatDatabaseCopy, ConversationError> openInPlace(const QString& database);

    QString m_folder; // empty for a connection to a shared copy, which the sharer removes
    sqlite3* m_connection = nullptr;
    bool m_shared = false;
};
