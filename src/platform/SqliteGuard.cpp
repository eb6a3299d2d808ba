#include "platform/SqliteGuard.h"

#include "platform/PlatformLog.h"

namespace {

// The progress handler runs every this many steps.
constexpr int stepsPerCall = 10'000;

} // namespace

SqliteGuard::SqliteGuard(sqlite3* db, qint64 stepBudget, const std::atomic_bool* stop)
    : m_db(db), m_remaining(stepBudget), m_stop(stop) {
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
}

bool SqliteGuard::noViewsAmong(sqlite3* db, const QStringList& names, bool triggersToo) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM main.sqlite_master WHERE (type = 'view' AND name = ?1 COLLATE "
                           "NOCASE) OR (?2 AND type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)",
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
            qCWarning(lcPlatform) << "database refused:" << name << "is a view or has a trigger";
            plain = false;
            break;
        }
    }
    sqlite3_finalize(statement);
    return plain;
}
