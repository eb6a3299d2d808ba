#pragma once
// A prepared SQLite statement that finalizes itself, with the few column reads the chat readers
// need. Text columns come back as absent when they hold NULL. A step whose row passes the row or
// yield budget of the connection's SqliteGuard (both from the file's size) fails, so a crafted
// store cannot feed a reader rows without end.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sqlite3.h>
#include <utility>

class SqliteStatement {
public:
    // No value when the statement cannot be prepared (for instance a table of another layout).
    static std::optional<SqliteStatement> prepare(sqlite3* db, const char* sql);

    SqliteStatement(SqliteStatement&& other) noexcept
        : m_statement(std::exchange(other.m_statement, nullptr)) {}
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    void bind(int index, qint64 value);
    // Clears the previous run so the statement can be bound and stepped again.
    void reset();

    enum class Step { row, done, error };
    Step step();
    // Steps through every row, calling `row` for each; false when the statement fails part-way.
    bool forEachRow(const std::function<void()>& row);

    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    std::optional<QString> text(int column) const;
    QByteArray blob(int column) const; // empty for NULL

private:
    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) {}

    sqlite3_stmt* m_statement = nullptr;
};
