#include "platform/SqliteGuard.h"

#include "platform/Paths.h"
#include "platform/PlatformLog.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include <unistd.h>

// What one outside connection may still spend, and the file system its files go through: the
// system's own, except that its temporary files are counted together against maxTempBytes. It
// lives exactly as long as the connection (see openOutside).
struct SqliteOutside {
    sqlite3_vfs vfs{};
    QByteArray name;
    QByteArray scratch;   // the private scratch folder, where its temporary files go
    qint64 tempBytes = 0; // what the connection's temporary files hold now
    qint64 stepsLeft = SqliteGuard::baseSteps;
    const std::atomic_bool* stop = nullptr; // the stop of the innermost guard of the connection
    std::optional<OutsideBound> met;
    QSet<QByteArray> admitted; // the tables plainTables found ordinary, in lower case
    // Set while plainTables describes tables: SQLite's table list then prepares every view of the
    // schema to count its columns, without running it, and what those views read is no reader's.
    bool describing = false;

    void meet(OutsideBound bound, const char* what) {
        if (met)
            return;
        met = bound;
        qCWarning(lcPlatform) << "database refused:" << what;
    }
};

namespace {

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

sqlite3_vfs* systemVfs() {
    static sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// A temporary file of an outside connection. It answers at the first version of the file methods,
// so SQLite reads it through calls instead of mapping it into memory.
struct TempFile {
    sqlite3_file base;
    SqliteOutside* outside;
    sqlite3_int64 counted; // the bytes of this file in outside->tempBytes
    char path[512];        // its name, which the system's file keeps pointing to while open
    alignas(sqlite3_int64) unsigned char real[1]; // the system's file, szOsFile bytes
};

TempFile* tempOf(sqlite3_file* file) {
    return reinterpret_cast<TempFile*>(file);
}

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(tempOf(file)->real);
}

// Whether the connection's temporary files may hold `end` bytes in this one.
bool fits(TempFile* file, sqlite3_int64 end) {
    if (end <= file->counted || file->outside->tempBytes - file->counted + end <= SqliteGuard::maxTempBytes)
        return true;
    file->outside->meet(OutsideBound::scratch, "its temporary files would pass their bound");
    return false;
}

// Whether the connection was asked to stop. A sort writes or merges its runs inside one step of
// the statement, page by page through these files, so they look at the stop too.
bool stopped(const TempFile* file) {
    const std::atomic_bool* stop = file->outside->stop;
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

const sqlite3_io_methods tempMethods = {
    1,
    [](sqlite3_file* file) {
        TempFile* temp = tempOf(file);
        temp->outside->tempBytes -= temp->counted;
        temp->counted = 0;
        sqlite3_file* real = realOf(file);
        const int result = real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
        file->pMethods = nullptr;
        return result;
    },
    [](sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
        if (stopped(tempOf(file)))
            return SQLITE_INTERRUPT;
        return realOf(file)->pMethods->xRead(realOf(file), data, amount, offset);
    },
    [](sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
        TempFile* temp = tempOf(file);
        if (stopped(temp))
            return SQLITE_INTERRUPT;
        const sqlite3_int64 end = offset + amount;
        if (!fits(temp, end))
            return SQLITE_FULL;
        if (end > temp->counted) {
            temp->outside->tempBytes += end - temp->counted;
            temp->counted = end;
        }
        return realOf(file)->pMethods->xWrite(realOf(file), data, amount, offset);
    },
    [](sqlite3_file* file, sqlite3_int64 size) {
        TempFile* temp = tempOf(file);
        if (size < temp->counted) {
            temp->outside->tempBytes -= temp->counted - size;
            temp->counted = size;
        }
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
        if (operation == SQLITE_FCNTL_SIZE_HINT &&
            !fits(tempOf(file), *static_cast<sqlite3_int64*>(argument)))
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

int openFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* system = systemVfs();
    // Every other file is the system's own, made in place (this file system's files are larger).
    if (name != nullptr && (flags & tempFlags) == 0)
        return system->xOpen(system, name, file, flags, outFlags);
    TempFile* temp = tempOf(file);
    temp->base.pMethods = nullptr;
    temp->outside = static_cast<SqliteOutside*>(vfs->pAppData);
    temp->counted = 0;
    sqlite3_file* real = realOf(file);
    real->pMethods = nullptr;
    // A file SQLite leaves unnamed goes to the private scratch folder on disk rather than the
    // system's temporary folder, which may be kept in memory; it is unlinked once open.
    if (name == nullptr) {
        static std::atomic<quint64> files = 0;
        const QByteArray path = temp->outside->scratch + "/sqlite-" + QByteArray::number(qint64(::getpid())) +
                                '-' + QByteArray::number(++files);
        // Twice zero-terminated, as SQLite ends the names it makes itself.
        if (size_t(path.size()) + 2 > sizeof temp->path)
            return SQLITE_CANTOPEN;
        std::memcpy(temp->path, path.constData(), size_t(path.size()));
        temp->path[path.size()] = temp->path[path.size() + 1] = '\0';
        name = temp->path;
        flags |= SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE;
    }
    const int result = system->xOpen(system, name, real, flags, outFlags);
    // SQLite closes a file whose methods are set even when opening it failed.
    temp->base.pMethods = &tempMethods;
    return result;
}

// The bounds of `db` when openOutside made it: its main file then goes through the connection's
// own file system, which holds them.
SqliteOutside* outsideOf(sqlite3* db) {
    sqlite3_vfs* vfs = nullptr;
    if (db == nullptr || sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK ||
        vfs == nullptr || vfs->xOpen != openFile)
        return nullptr;
    return static_cast<SqliteOutside*>(vfs->pAppData);
}

// The tables a statement of an outside connection may read: those plainTables admitted, the
// schema itself and SQLite's own pragma tables. A query that names any other table (one a reader
// never had checked, or one read through a view) fails to prepare, so no statement can reach a
// table the checks have not seen. The views that the table list prepares while plainTables
// describes the tables are never run: what they would read is left out (as NULL) and meets no
// bound, so a view that no reader reads does not refuse the store.
int authorize(void* data, int action, const char* table, const char*, const char*, const char*) {
    if (action != SQLITE_READ || table == nullptr)
        return SQLITE_OK;
    const QByteArray name = QByteArray(table).toLower();
    auto* outside = static_cast<SqliteOutside*>(data);
    if (outside->admitted.contains(name) || name == "sqlite_master" || name == "sqlite_schema" ||
        name.startsWith("pragma_"))
        return SQLITE_OK;
    if (outside->describing)
        return SQLITE_IGNORE;
    outside->meet(OutsideBound::schema, "a statement reads a table that was not checked to be ordinary");
    return SQLITE_DENY;
}

int progress(void* data) {
    auto* outside = static_cast<SqliteOutside*>(data);
    if (outside->stop != nullptr && outside->stop->load(std::memory_order_relaxed))
        return 1;
    outside->stepsLeft -= SqliteGuard::stepsPerCheck;
    if (outside->stepsLeft >= 0)
        return 0;
    outside->meet(OutsideBound::work, "its reading takes more steps than its size allows");
    return 1;
}

// The name under which the bounds hang on their connection: SQLite calls a collation's destructor
// when the connection finally closes, after its files, so the bounds and the file system go then,
// however and whenever the connection is closed. The collation itself compares as binary does.
constexpr const char* boundsCollation = "ferrolin-outside";

int compareBinary(void*, int leftBytes, const void* left, int rightBytes, const void* right) {
    const int common = std::memcmp(left, right, size_t(std::min(leftBytes, rightBytes)));
    return common != 0 ? common : leftBytes - rightBytes;
}

void release(void* data) {
    auto* outside = static_cast<SqliteOutside*>(data);
    sqlite3_vfs_unregister(&outside->vfs);
    delete outside;
}

} // namespace

qint64 SqliteGuard::stepBudget(qint64 databaseBytes) {
    constexpr qint64 most = std::numeric_limits<qint64>::max() / 2;
    return baseSteps + std::min(std::max<qint64>(databaseBytes, 0), most / stepsPerByte) * stepsPerByte;
}

sqlite3* SqliteGuard::openOutside(const QByteArray& path, int flags, std::optional<OutsideBound>* refused) {
    sqlite3_vfs* system = systemVfs();
    if (system == nullptr) {
        qCWarning(lcPlatform) << "no SQLite file system to bound outside databases with";
        return nullptr;
    }
    static std::atomic<quint64> connections = 0;
    auto outside = std::make_unique<SqliteOutside>();
    outside->scratch = QFile::encodeName(Paths::temporary());
    if (outside->scratch.isEmpty()) {
        qCWarning(lcPlatform) << "database not opened: no private scratch folder for its temporary files";
        return nullptr;
    }
    outside->name = "ferrolin-outside-" + QByteArray::number(++connections);
    outside->vfs = *system;
    outside->vfs.pNext = nullptr;
    outside->vfs.zName = outside->name.constData();
    outside->vfs.szOsFile = int(offsetof(TempFile, real)) + system->szOsFile;
    outside->vfs.xOpen = openFile;
    outside->vfs.pAppData = outside.get();
    if (const int registered = sqlite3_vfs_register(&outside->vfs, 0); registered != SQLITE_OK) {
        qCWarning(lcPlatform) << "database not opened: its file system is not registered:"
                              << sqlite3_errstr(registered);
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.constData(), &db, flags, outside->vfs.zName);
    if (opened != SQLITE_OK || db == nullptr ||
        sqlite3_create_collation_v2(db, boundsCollation, SQLITE_UTF8, outside.get(), compareBinary,
                                    release) != SQLITE_OK) {
        qCWarning(lcPlatform) << "database not opened:" << (db ? sqlite3_errmsg(db) : "no memory");
        // The collation failed or was never made, so the bounds are still this function's.
        sqlite3_close(db);
        sqlite3_vfs_unregister(&outside->vfs);
        return nullptr;
    }
    SqliteOutside* bounds = outside.release(); // the connection's from here on
    sqlite3_progress_handler(db, stepsPerCheck, progress, bounds);
    sqlite3_set_authorizer(db, authorize, bounds);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, maxValueBytes);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    const QByteArray cache = "PRAGMA cache_size = -" + QByteArray::number(sortRunBytes / 1024);
    // Setting the cache reads the schema first.
    if (sqlite3_exec(db, cache.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        qCWarning(lcPlatform) << "database not opened: its cache cannot be set:" << sqlite3_errmsg(db);
        if (refused != nullptr)
            *refused = boundMet(db);
        sqlite3_close(db);
        return nullptr;
    }
    // Reading the size reads the schema, within the fixed allowance already.
    bounds->stepsLeft += stepBudget(databaseBytes(db)) - baseSteps;
    return db;
}

qint64 SqliteGuard::rowBudget(qint64 databaseBytes) {
    return baseRows + std::max<qint64>(databaseBytes, 0) / bytesPerRow;
}

SqliteGuard::SqliteGuard(sqlite3* db, const std::atomic_bool* stop)
    : SqliteGuard(db, databaseBytes(db), stop) {}

SqliteGuard::SqliteGuard(sqlite3* db, qint64 bytes, const std::atomic_bool* stop)
    : m_db(db), m_bytesLeft(2 * bytes + extraYieldBytes), m_rowsLeft(rowBudget(bytes)), m_outside(outsideOf(db)),
      m_outerStop(m_outside != nullptr ? m_outside->stop : nullptr), m_outer(innermost) {
    innermost = this;
    if (m_outside != nullptr && stop != nullptr)
        m_outside->stop = stop;
}

SqliteGuard::~SqliteGuard() {
    if (m_outside != nullptr)
        m_outside->stop = m_outerStop;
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
    if (guard->m_bytesLeft < 0 || guard->m_rowsLeft < 0)
        return false;
    const int columns = sqlite3_data_count(statement);
    for (int column = 0; column < columns; ++column) {
        const int type = sqlite3_column_type(statement, column);
        if (type == SQLITE_TEXT || type == SQLITE_BLOB)
            guard->m_bytesLeft -= sqlite3_column_bytes(statement, column);
    }
    --guard->m_rowsLeft;
    if (guard->m_bytesLeft >= 0 && guard->m_rowsLeft >= 0)
        return true;
    const bool bytes = guard->m_bytesLeft < 0;
    const char* const what = bytes ? "its rows yield far more bytes than the file holds"
                                   : "its statements yield far more rows than the file holds";
    if (guard->m_outside != nullptr)
        guard->m_outside->meet(bytes ? OutsideBound::yield : OutsideBound::rows, what);
    else
        qCWarning(lcPlatform) << "database refused:" << what;
    return false;
}

bool SqliteGuard::plainTables(sqlite3* db, const QStringList& names, bool triggersToo) {
    // One row of the main schema, an ordinary table to the engine too (a virtual table's shadow
    // tables are not), whose statement is the plain CREATE TABLE that SQLite stores, and whose
    // columns are all stored ones with short defaults. A name the schema lacks is left to the
    // query, which then fails to prepare (a reader tries the tables of older layouts so).
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(
            db,
            "SELECT CASE (SELECT count(*) FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE) WHEN 0 "
            "THEN 1 "
            "WHEN 1 THEN (SELECT count(*) FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE "
            "AND type = 'table' AND substr(sql, 1, 13) = 'CREATE TABLE ') = 1 "
            "AND (SELECT count(*) FROM pragma_table_list(?1) WHERE schema = 'main' AND type = 'table') = 1 "
            "AND NOT EXISTS (SELECT 1 FROM pragma_table_xinfo(?1, 'main') WHERE hidden != 0 "
            "OR length(dflt_value) > 1024) "
            "AND NOT (?2 AND EXISTS (SELECT 1 FROM main.sqlite_schema WHERE type = 'trigger' "
            "AND tbl_name = ?1 COLLATE NOCASE)) ELSE 0 END",
            -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        if (SqliteOutside* outside = outsideOf(db))
            outside->meet(OutsideBound::schema, "its schema cannot be read");
        else
            qCWarning(lcPlatform) << "database refused: its schema cannot be read";
        return false;
    }
    bool plain = true;
    SqliteOutside* const outside = outsideOf(db);
    for (const QString& name : names) {
        const QByteArray utf8 = name.toUtf8();
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 2, triggersToo ? 1 : 0);
        if (outside != nullptr)
            outside->describing = true;
        const int step = sqlite3_step(statement);
        if (outside != nullptr)
            outside->describing = false;
        if (step == SQLITE_ROW && sqlite3_column_int(statement, 0) == 1) {
            if (outside != nullptr)
                outside->admitted.insert(utf8.toLower());
            continue;
        }
        plain = false;
        // An interrupted check met the work bound or a stop, not a table of another kind; one that
        // fails otherwise met a table SQLite cannot even describe (a virtual table of an unknown
        // module, say).
        if (step == SQLITE_INTERRUPT)
            break;
        qCWarning(lcPlatform) << "database refused:" << name
                              << "is not an ordinary table with stored columns and no trigger";
        if (outside != nullptr && !outside->met)
            outside->met = OutsideBound::schema;
        break;
    }
    sqlite3_finalize(statement);
    return plain;
}

std::optional<OutsideBound> SqliteGuard::boundMet(sqlite3* db) {
    SqliteOutside* outside = outsideOf(db);
    if (outside == nullptr)
        return std::nullopt;
    if (outside->met)
        return outside->met;
    if (sqlite3_errcode(db) == SQLITE_TOOBIG)
        return OutsideBound::valueLength;
    return std::nullopt;
}
