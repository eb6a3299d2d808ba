#include "platform/SqliteGuard.h"

#include "platform/PlatformLog.h"

namespace {

// The progress handler runs every this many steps.
constexpr int stepsPerCall = 10'000;

// The guards alive on this thread, innermost first (linked through m_outer).
thread_local SqliteGuard* innermost = nullptr;

qint64 databaseBytes(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    qint64 bytes = 0;
    if (sqlite3_prepare_v2(db, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        bytes = sqlite3_column_int64(statement, 0);
    else
        qCWarning(lcPlatform) << "database size unknown:" << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return std::max<qint64>(bytes, 0);
}

} // namespace

sqlite3* SqliteGuard::openOutside(const QByteArray& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, flags, nullptr) != SQLITE_OK || db == nullptr) {
        qCWarning(lcPlatform) << "database not opened:" << (db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, maxValueBytes);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    return db;
}

SqliteGuard::SqliteGuard(sqlite3* db, qint64 stepBudget, const std::atomic_bool* stop)
    : m_db(db), m_remaining(stepBudget), m_bytesLeft(2 * databaseBytes(db) + extraYieldBytes), m_stop(stop),
      m_outer(innermost) {
    innermost = this;
    sqlite3_progress_handler(
        m_db, stepsPerCall,
        [](void* data) {
            auto* guard = static_cast<SqliteGuard*>(data);
            guard->m_remaining -= stepsPerCall;
            const bool stopped = guard->m_stop != nullptr && guard->m_stop->load(std::memory_order_relaxed);
            return guard->m_remaining < 0 || stopped ? 1 : 0;
        },
        this);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

SqliteGuard::~SqliteGuard() {
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    // Guards end in the reverse order of their making, so this one is the innermost.
    innermost = m_outer;
}

bool SqliteGuard::take(sqlite3_stmt* statement) {
    sqlite3* db = sqlite3_db_handle(statement);
    SqliteGuard* guard = innermost;
    while (guard != nullptr && guard->m_db != db)
        guard = guard->m_outer;
    if (guard == nullptr)
        return true;
    if (guard->m_bytesLeft < 0)
        return false;
    const int columns = sqlite3_data_count(statement);
    for (int column = 0; column < columns; ++column) {
        const int type = sqlite3_column_type(statement, column);
        if (type == SQLITE_TEXT || type == SQLITE_BLOB)
            guard->m_bytesLeft -= sqlite3_column_bytes(statement, column);
    }
    if (guard->m_bytesLeft >= 0)
        return true;
    qCWarning(lcPlatform) << "database refused: its rows yield far more bytes than the file holds";
    return false;
}

bool SqliteGuard::plainTables(sqlite3* db, const QStringList& names, bool triggersToo) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(
            db,
            "SELECT (SELECT count(*) FROM main.sqlite_master WHERE (type = 'view' AND name = ?1 "
            "COLLATE NOCASE) OR (?2 AND type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)) + "
            "(SELECT count(*) FROM pragma_table_xinfo(?1, 'main') WHERE hidden IN (2, 3) OR "
            "length(dflt_value) > 1024)",
            -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        qCWarning(lcPlatform) << "database refused: its schema cannot be read";
        return false;
    }
    bool plain = true;
    for (const QString& name : names) {
        const QByteArray utf8 = name.toUtf8();
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 2, triggersToo ? 1 : 0);
        if (sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_int64(statement, 0) != 0) {
            qCWarning(lcPlatform) << "database refused:" << name
                                  << "is a view, or has a generated column, a long default or a trigger";
            plain = false;
            break;
        }
    }
    sqlite3_finalize(statement);
    return plain;
}
