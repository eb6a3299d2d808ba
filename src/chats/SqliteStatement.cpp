/*
 * Wraps a prepared SQLite statement and finalizes it when its owner goes. A caller prepares,
 * binds, then steps; column values belong to the current row and are copied out as Qt types.
 */
#include "chats/SqliteStatement.h"

#include "platform/SqliteGuard.h"

#include <utility>

std::optional<SqliteStatement> SqliteStatement::prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    // Blank SQL succeeds in SQLite but yields no statement, hence the second test.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK || statement == nullptr) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    return SqliteStatement(statement);
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this test, a self-move would finalize the statement and keep it.
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(int index, qint64 value) {
    sqlite3_bind_int64(m_statement, index, value);
}

void SqliteStatement::reset() {
    sqlite3_reset(m_statement);
    // sqlite3_reset keeps bound values, so they are cleared separately and must be bound again.
    sqlite3_clear_bindings(m_statement);
}

SqliteStatement::Step SqliteStatement::step() {
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        // A row that the guard turns down ends the reading as an error.
        return SqliteGuard::take(m_statement) ? Step::row : Step::error;
    case SQLITE_DONE:
        return Step::done;
    default:
        return Step::error;
    }
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(m_statement, column);
}

std::optional<QString> SqliteStatement::text(int column) const {
    if (isNull(column))
        return std::nullopt;
    // The text is fetched before its size, because the fetch may convert the value and change its
    // byte count.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // NULL and a zero-length blob both give an empty array; isNull tells them apart.
    return bytes && size > 0 ? QByteArray(bytes, size) : QByteArray();
}

// False means that `row` may have seen only part of the result.
bool SqliteStatement::forEachRow(const std::function<void()>& row) {
    for (;;) {
        switch (step()) {
        case Step::error:
            return false;
        case Step::done:
            return true;
        case Step::row:
            row();
            break;
        }
    }
}
