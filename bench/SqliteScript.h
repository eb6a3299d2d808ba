#pragma once
// Runs SQL on a benchmark's fixture database. A failure ends the run: figures measured on a
// half-built fixture would mean nothing.

#include <QtGlobal>

#include <sqlite3.h>

namespace SqliteScript {

inline void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql, sqlite3_errmsg(db));
}

} // namespace SqliteScript
