#pragma once
// Limits for reading an SQLite database that comes from outside (a phone backup's file list, a
// chat store): a crafted file can put a view or a virtual table over a costly query where a table
// should be, make one query run for ever, make SQLite compute huge values on each read (a
// generated column, one long default handed to every older row), or have a query materialize
// part after part into temporary files. Such a file is opened through openOutside, the tables a
// reader reads are checked to be ordinary tables, and every statement's work, every byte it
// yields and the temporary files of the connection are bounded, so such a file fails, saying
// which bound it met (OutsideBound), instead of hanging or filling memory or the disk.

#include "platform/OutsideBound.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <optional>

#include <sqlite3.h>

struct SqliteOutside; // the bounds of one outside connection, kept beside it

class SqliteGuard {
public:
    // The virtual-machine steps an outside connection may spend over its whole life: a fixed
    // allowance and so many per byte of the database. Reading a real file list or chat store
    // takes under one step per byte; a file whose few rows are joined to one another many times
    // over (keys repeated where they should be unique) passes it at once.
    static constexpr qint64 baseSteps = 20'000'000;
    static constexpr qint64 stepsPerByte = 100;
    static qint64 stepBudget(qint64 databaseBytes);

    // The steps between two looks at the budget and at the stop. A step may copy a value of
    // maxValueBytes or write a sort's run, a few milliseconds, so a hundred of them stay within the
    // 100 ms a stop may take; the look itself costs well under one per cent of them.
    static constexpr int stepsPerCheck = 100;

    // The longest text or blob a database from outside may hold or compute: far beyond a path, a
    // message or its archived body, far below what could fill memory.
    static constexpr int maxValueBytes = 4 << 20;

    // The bytes of text and blob that the rows read under one guard may add up to beyond twice
    // the database's own size: a real file yields about what it stores, so only values repeated
    // on reading (one long value joined to many rows) can pass this.
    static constexpr qint64 extraYieldBytes = 32 << 20;

    // The rows that statements read under one guard may yield: a fixed allowance and one per
    // bytesPerRow bytes of the database. A stored row takes at least six bytes of its file (its
    // pointer and the smallest record), so a reader that reads each row of its tables even twice
    // stays within it; only rows repeated on reading (a join over keys that should be unique,
    // yielding numbers that the byte budget does not count) pass it.
    static constexpr qint64 baseRows = 100'000;
    static constexpr qint64 bytesPerRow = 3;
    static qint64 rowBudget(qint64 databaseBytes);

    // The page cache of a connection, which is also the size of each run a sort keeps in memory
    // before writing it to its temporary file.
    static constexpr int sortRunBytes = 16 << 20;

    // The most that all the temporary files of one connection may hold at once (sorts' runs,
    // materialized parts of a query, transient indexes): a sort of rows of that many bytes, beyond
    // any real conversation. A write beyond fails with SQLITE_FULL; a sort's merge then holds at
    // most this divided by sortRunBytes rows of at most maxValueBytes each.
    static constexpr qint64 maxTempBytes = 256 << 20;

    // Opens the database file at `path` (an SQLite URI when `flags` hold SQLITE_OPEN_URI) for
    // reading outside data: no value beyond maxValueBytes, no functions with side effects run from
    // its schema, no writes into the file's own structures, sorts in runs of sortRunBytes, its
    // temporary files within maxTempBytes together and its work within stepBudget of its size.
    // Null when it cannot be opened or bounded; then, when its schema met a bound on the way (a
    // statement longer than any value, more work than its size allows), `refused` says which.
    // Closed with sqlite3_close as any connection.
    static sqlite3* openOutside(const QByteArray& path, int flags,
                                std::optional<OutsideBound>* refused = nullptr);

    // Bounds the bytes that rows read under this guard yield, and, on an outside connection,
    // interrupts the running statement (SQLITE_INTERRUPT) within stepsPerCheck steps once `stop`
    // is set. The guard must outlive the statements it bounds, on the thread that steps them.
    explicit SqliteGuard(sqlite3* db, const std::atomic_bool* stop = nullptr);
    ~SqliteGuard();
    SqliteGuard(const SqliteGuard&) = delete;
    SqliteGuard& operator=(const SqliteGuard&) = delete;

    // Counts the row `statement` stands on, and its text and blob bytes, against the row and yield
    // budgets of the guard of its connection on this thread; false (with a warning, once) when the
    // rows read so far pass either (OutsideBound::rows, OutsideBound::yield). True when no guard of
    // this thread bounds the connection.
    static bool take(sqlite3_stmt* statement);

    // True when each of `names`, which the reader reads, is an ordinary table of the main schema
    // made by a plain CREATE TABLE: no view, no virtual table of any module (nor one's shadow
    // table), no generated column (computed on each read), no default value longer than any real
    // one (SQLite hands it to every row stored before its column was added) and, with
    // `triggersToo`, no trigger attached (a chat store of the phone has triggers of its own; a
    // backup's file list has none). A name the main schema lacks is left to the query (which
    // fails to prepare); anything else is refused with a warning. On a connection of openOutside,
    // a statement may read only the tables admitted so (and the schema): one that reads another
    // table, directly or through a view, fails to prepare and meets OutsideBound::schema.
    static bool plainTables(sqlite3* db, const QStringList& names, bool triggersToo);

    // The bound that made the last failure on the outside connection `db` fail, when one did: the
    // first bound met stays met. Nothing for a connection that openOutside did not make, or one
    // that failed for another reason (a damaged file, a full disk).
    static std::optional<OutsideBound> boundMet(sqlite3* db);

private:
    SqliteGuard(sqlite3* db, qint64 databaseBytes, const std::atomic_bool* stop);

    sqlite3* m_db;
    qint64 m_bytesLeft;
    qint64 m_rowsLeft;
    SqliteOutside* m_outside;            // the bounds of the connection, when it is an outside one
    const std::atomic_bool* m_outerStop; // the stop the connection had before this guard
    SqliteGuard* m_outer;                // the guard this thread installed before this one
};
