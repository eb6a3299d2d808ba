#pragma once
// A private working copy of a chat database, so the original is never opened: the database and
// its "-wal" and "-shm" companions are copied into a fresh "Ferrolin-chatdb-" folder of the
// private temporary folder and the copy is opened read-write (SQLite needs that to replay the
// write-ahead log). The connection is closed and the folder deleted with the object.

#include "chats/ConversationError.h"

#include <QString>

#include <expected>
#include <sqlite3.h>

class ChatDatabaseCopy {
public:
    static std::expected<ChatDatabaseCopy, ConversationError> open(const QString& source);

    ChatDatabaseCopy(ChatDatabaseCopy&& other) noexcept;
    ChatDatabaseCopy& operator=(ChatDatabaseCopy&&) = delete;
    ChatDatabaseCopy(const ChatDatabaseCopy&) = delete;
    ChatDatabaseCopy& operator=(const ChatDatabaseCopy&) = delete;
    ~ChatDatabaseCopy();

    sqlite3* connection() const { return m_connection; }
    // The folder holding the copy; it lives as long as this object.
    const QString& folder() const { return m_folder; }

private:
    explicit ChatDatabaseCopy(QString folder) : m_folder(std::move(folder)) {}

    QString m_folder;
    sqlite3* m_connection = nullptr;
};
