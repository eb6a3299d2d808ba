#pragma once
// A prepared SQLite statement that finalizes itself, with the few column reads the chat readers
// need. Text columns come back as absent when they hold NULL. One run gives at most maxRows rows:
// a step beyond fails, so a crafted store cannot feed a reader rows without end; so does a step
// whose row passes the yield budget of the connection's SqliteGuard.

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

    static constexpr qint64 maxRows = 5'000'000;

    SqliteStatement(SqliteStatement&& other) noexcept
        : m_statement(std::exchange(other.m_statement, nullptr)), m_rows(other.m_rows) {}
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
    qint64 m_rows = 0; // rows given since the last reset
};
