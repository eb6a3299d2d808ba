#include "platform/SqliteGuard.h"

#include "platform/PlatformLog.h"

#include <cstddef>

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

// The file system every outside connection goes through: the system's own, except that a
// temporary file (a sort's runs, a spilled intermediate table) may not grow beyond
// maxTempFileBytes. Such a file answers at the first version of the file methods, so SQLite reads
// it through calls instead of mapping it into memory.
constexpr const char* outsideVfsName = "ferrolin-outside";
sqlite3_vfs* systemVfs = nullptr;

struct TempFile {
    sqlite3_file base;
    alignas(sqlite3_int64) unsigned char real[1]; // the system's file, szOsFile bytes
};

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<TempFile*>(file)->real);
}

bool fits(sqlite3_int64 end) {
    if (end <= SqliteGuard::maxTempFileBytes)
        return true;
    qCWarning(lcPlatform) << "database refused: a temporary file would pass" << SqliteGuard::maxTempFileBytes
                          << "bytes";
    return false;
}

const sqlite3_io_methods tempMethods = {
    1,
    [](sqlite3_file* file) {
        sqlite3_file* real = realOf(file);
        const int result = real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
        file->pMethods = nullptr;
        return result;
    },
    [](sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
        return realOf(file)->pMethods->xRead(realOf(file), data, amount, offset);
    },
    [](sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
        if (!fits(offset + amount))
            return SQLITE_FULL;
        return realOf(file)->pMethods->xWrite(realOf(file), data, amount, offset);
    },
    [](sqlite3_file* file, sqlite3_int64 size) {
        return realOf(file)->pMethods->xTruncate(realOf(file), size);
    },
    [](sqlite3_file* file, int flags) { return realOf(file)->pMethods->xSync(realOf(file), flags); },
    [](sqlite3_file* file, sqlite3_int64* size) {
        return realOf(file)->pMethods->xFileSize(realOf(file), size);
    },
    [](sqlite3_file* file, int lock) { return realOf(file)->pMethods->xLock(realOf(file), lock); },
    [](sqlite3_file* file, int lock) { return realOf(file)->pMethods->xUnlock(realOf(file), lock); },
    [](sqlite3_file* file, int* reserved) {
        return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
    },
    [](sqlite3_file* file, int operation, void* argument) {
        // A size announced ahead of the writes is held to the same bound.
        if (operation == SQLITE_FCNTL_SIZE_HINT && !fits(*static_cast<sqlite3_int64*>(argument)))
            return SQLITE_FULL;
        return realOf(file)->pMethods->xFileControl(realOf(file), operation, argument);
    },
    [](sqlite3_file* file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); },
    [](sqlite3_file* file) { return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file)); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

constexpr int tempFlags =
    SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // Every other file is the system's own, made in place (this file system's files are larger).
    if (name != nullptr && (flags & tempFlags) == 0)
        return systemVfs->xOpen(systemVfs, name, file, flags, outFlags);
    auto* temp = reinterpret_cast<TempFile*>(file);
    temp->base.pMethods = nullptr;
    sqlite3_file* real = realOf(file);
    real->pMethods = nullptr;
    const int result = systemVfs->xOpen(systemVfs, name, real, flags, outFlags);
    // SQLite closes a file whose methods are set even when opening it failed.
    temp->base.pMethods = &tempMethods;
    return result;
}

// Registers the outside file system once; false (logged) when the system has none to build on.
bool outsideVfsReady() {
    static const bool ready = [] {
        systemVfs = sqlite3_vfs_find(nullptr);
        if (systemVfs == nullptr) {
            qCWarning(lcPlatform) << "no SQLite file system to bound outside databases with";
            return false;
        }
        static sqlite3_vfs outside = *systemVfs;
        outside.pNext = nullptr;
        outside.zName = outsideVfsName;
        outside.szOsFile = int(offsetof(TempFile, real)) + systemVfs->szOsFile;
        outside.xOpen = openFile;
        const int registered = sqlite3_vfs_register(&outside, 0);
        if (registered != SQLITE_OK)
            qCWarning(lcPlatform) << "outside databases' file system not registered:"
                                  << sqlite3_errstr(registered);
        return registered == SQLITE_OK;
    }();
    return ready;
}

} // namespace

sqlite3* SqliteGuard::openOutside(const QByteArray& path, int flags) {
    sqlite3* db = nullptr;
    if (!outsideVfsReady())
        return nullptr;
    if (sqlite3_open_v2(path.constData(), &db, flags, outsideVfsName) != SQLITE_OK || db == nullptr) {
        qCWarning(lcPlatform) << "database not opened:" << (db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, maxValueBytes);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    const QByteArray cache = "PRAGMA cache_size = -" + QByteArray::number(sortRunBytes / 1024);
    if (sqlite3_exec(db, cache.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        qCWarning(lcPlatform) << "database not opened: its cache cannot be set:" << sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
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
