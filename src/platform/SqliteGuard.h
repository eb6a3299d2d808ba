#pragma once
// Limits for reading an SQLite database that comes from outside (a phone backup's file list, a
// chat store): a crafted file can put a view over an endless recursive query where a table
// should be, or make one query run for ever. The readers check that what they query is a plain
// table and bound every statement's work, so such a file fails instead of hanging.

#include <QStringList>

#include <atomic>

#include <sqlite3.h>

class SqliteGuard {
public:
    // The virtual-machine steps the connection may spend, over all its statements while the guard
    // lives, before the running statement is interrupted (it then fails with SQLITE_INTERRUPT).
    // Generous: reading the largest real file lists and chat stores takes a small part of it.
    static constexpr qint64 defaultStepBudget = 1'000'000'000;

    // Installs the step budget on the connection and turns off what a schema could run on its
    // own (functions with side effects in views and triggers). The guard must outlive the
    // statements it bounds; it takes its handler away when it goes. Once `stop` is set, the
    // running statement is interrupted the same way.
    explicit SqliteGuard(sqlite3* db, qint64 stepBudget = defaultStepBudget,
                         const std::atomic_bool* stop = nullptr);
    ~SqliteGuard();
    SqliteGuard(const SqliteGuard&) = delete;
    SqliteGuard& operator=(const SqliteGuard&) = delete;

    // False when one of the names, which the reader expects to be tables, is a view of the main
    // schema, or, with `triggersToo`, has a trigger attached (a chat store of the phone has
    // triggers of its own; a backup's file list has none). A missing name is left to the query.
    static bool noViewsAmong(sqlite3* db, const QStringList& names, bool triggersToo);

private:
    sqlite3* m_db;
    qint64 m_remaining;
    const std::atomic_bool* m_stop;
};
