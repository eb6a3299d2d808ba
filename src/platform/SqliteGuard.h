#pragma once
// Limits for reading an SQLite database that comes from outside (a phone backup's file list, a
// chat store): a crafted file can put a view over an endless recursive query where a table
// should be, make one query run for ever, or make SQLite compute huge values on each read (a
// generated column, one long default handed to every older row). Such a file is opened through
// openOutside, its tables are checked to be plain, and every statement's work and every byte it
// yields are bounded, so such a file fails instead of hanging or filling memory. Its temporary
// files (where a sort of more rows than fit in memory goes) are bounded too: a long value joined
// to many rows and sorted used to fill the disk, and the merge of the sort held one such row per
// run written, hundreds of MB before the first row came out.

#include <QByteArray>
#include <QStringList>

#include <atomic>

#include <sqlite3.h>

class SqliteGuard {
public:
    // The virtual-machine steps the connection may spend, over all its statements while the guard
    // lives, before the running statement is interrupted (it then fails with SQLITE_INTERRUPT).
    // Generous: reading the largest real file lists and chat stores takes a small part of it.
    static constexpr qint64 defaultStepBudget = 1'000'000'000;

    // The longest text or blob a database from outside may hold or compute: far beyond a path, a
    // message or its archived body, far below what could fill memory.
    static constexpr int maxValueBytes = 4 << 20;

    // The bytes of text and blob that the rows read under one guard may add up to beyond twice
    // the database's own size: a real file yields about what it stores, so only values repeated
    // on reading (one long value joined to many rows) can pass this.
    static constexpr qint64 extraYieldBytes = 32 << 20;

    // The page cache of a connection, which is also the size of each run a sort writes to its
    // temporary file before merging the runs.
    static constexpr int sortRunBytes = 16 << 20;

    // The most one temporary file of a connection may hold: a sort of rows of that many bytes,
    // beyond any real conversation. A sort of more fails with SQLITE_FULL; its merge then holds
    // at most this divided by sortRunBytes rows of at most maxValueBytes.
    static constexpr qint64 maxTempFileBytes = 128 << 20;

    // Opens the database file at `path` (an SQLite URI when `flags` hold SQLITE_OPEN_URI) for
    // reading outside data: no value beyond maxValueBytes, no functions with side effects run from
    // its schema, no writes into the file's own structures, sorts in runs of sortRunBytes and no
    // temporary file beyond maxTempFileBytes. Null when it cannot be opened or bounded.
    static sqlite3* openOutside(const QByteArray& path, int flags);

    // Installs the step budget and the yield budget on the connection and turns off what a schema
    // could run on its own (functions with side effects in views and triggers). The guard must
    // outlive the statements it bounds, on the thread that steps them; it takes its handler away
    // when it goes. Once `stop` is set, the running statement is interrupted the same way.
    explicit SqliteGuard(sqlite3* db, qint64 stepBudget = defaultStepBudget,
                         const std::atomic_bool* stop = nullptr);
    ~SqliteGuard();
    SqliteGuard(const SqliteGuard&) = delete;
    SqliteGuard& operator=(const SqliteGuard&) = delete;

    // Counts the text and blob bytes of the row `statement` stands on against the yield budget of
    // the guard of its connection on this thread; false (with a warning, once) when the rows read
    // so far pass it. True when no guard of this thread bounds the connection.
    static bool take(sqlite3_stmt* statement);

    // False when one of the names, which the reader expects to be plain tables, is a view of the
    // main schema, has a generated column (computed on each read), a default value longer than
    // any real one (SQLite hands it to every row stored before its column was added) or, with
    // `triggersToo`, a trigger attached (a chat store of the phone has triggers of its own; a
    // backup's file list has none). A missing name is left to the query.
    static bool plainTables(sqlite3* db, const QStringList& names, bool triggersToo);

private:
    sqlite3* m_db;
    qint64 m_remaining;
    qint64 m_bytesLeft;
    const std::atomic_bool* m_stop;
    SqliteGuard* m_outer; // the guard this thread installed before this one
};
