// Builds a database from the fuzzer's bytes and reads it as the readers of outside databases do.
// The bytes pick, one after another, the statements of a small grammar of schemas: ordinary
// tables (rowid or not, strict, with keys, defaults short and long, generated columns), rows,
// added columns, views, virtual tables of every module SQLite has here (some reading their rows
// from a view), triggers, indexes on expressions, renames and drops, and rows of the schema
// forged or rewritten through writable_schema. A plain connection writes it; then the guarded
// path reads it: openOutside, the schema read, plainTables over the names a reader would read,
// and, when they pass, every row of each under a guard. A table the check admits must read to its
// end without meeting any bound (the file is a few KB, far within every budget): a costly or
// computed table that passes the check aborts.

#include "platform/SqliteGuard.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sqlite3.h>

namespace {

// The fuzzer's bytes, one choice at a time; zero once they are spent.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    unsigned next(unsigned count) { return more() ? m_data[m_at++] % count : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

const char* const tableNames[] = {"t0", "t1", "t2", "t3"};

QByteArray name(Choices& choices) {
    return tableNames[choices.next(4)];
}

QByteArray value(Choices& choices) {
    switch (choices.next(6)) {
    case 0:
        return "i";
    case 1:
        return "NULL";
    case 2:
        return "'x' || i";
    case 3:
        return "zeroblob(" + QByteArray::number(choices.next(8) * 500) + ")";
    case 4:
        return "i * 1.5";
    default:
        return "hex(i)";
    }
}

QByteArray literal(Choices& choices) {
    static const unsigned lengths[] = {0, 1, 10, 1000, 1024, 1025, 3000};
    return "'" + QByteArray(int(lengths[choices.next(7)]), 'd') + "'";
}

QByteArray column(Choices& choices, int index) {
    QByteArray sql = "c" + QByteArray::number(index);
    static const char* const types[] = {"", " INTEGER", " TEXT", " BLOB", " ANY", " REAL"};
    sql += types[choices.next(6)];
    switch (choices.next(8)) {
    case 0:
        return sql + " DEFAULT " + literal(choices);
    case 1:
        return sql + " AS (hex(zeroblob(" + QByteArray::number(choices.next(4) * 100000) + ")))";
    case 2:
        return sql + " AS (c0 || 'g') STORED";
    case 3:
        return sql + " COLLATE NOCASE";
    case 4:
        return sql + " CHECK (length(c" + QByteArray::number(index) + ") < 100)";
    case 5:
        return sql + " DEFAULT (" + QByteArray::number(choices.next(100)) + ")";
    default:
        return sql;
    }
}

QByteArray createTable(Choices& choices, const QByteArray& table) {
    const int columns = 1 + int(choices.next(5));
    const unsigned key = choices.next(3); // none, an integer key, a text key without rowid
    QByteArray sql = "CREATE TABLE " + table + " (";
    if (key == 1)
        sql += "k INTEGER PRIMARY KEY, ";
    else if (key == 2)
        sql += "k TEXT PRIMARY KEY, ";
    for (int i = 0; i < columns; ++i)
        sql += (i == 0 ? "" : ", ") + column(choices, i);
    sql += ")";
    if (key == 2)
        sql += " WITHOUT ROWID";
    if (choices.next(4) == 0)
        sql += key == 2 ? ", STRICT" : " STRICT";
    return sql;
}

QByteArray costlyView(Choices& choices, const QByteArray& view) {
    return "CREATE VIEW " + view +
           " AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           QByteArray::number(1 + choices.next(50) * 1000) + ") SELECT i AS rowid, " + value(choices) +
           " AS c0, " + value(choices) + " AS c1 FROM n";
}

QByteArray virtualTable(Choices& choices, const QByteArray& table) {
    const QByteArray create = "CREATE VIRTUAL TABLE " + table + " USING ";
    switch (choices.next(8)) {
    case 0:
        return create + "fts3(c0, c1)";
    case 1:
        return create + "fts4(c0, c1)";
    case 2:
        return costlyView(choices, table + "_v") + "; " + create + "fts4(c0, c1, content='" + table + "_v')";
    case 3:
        return create + "fts5(c0, c1)";
    case 4:
        return costlyView(choices, table + "_v") + "; " + create + "fts5(c0, c1, content='" + table + "_v')";
    case 5:
        return create + "rtree(id, x0, x1)";
    case 6:
        return create + "dbstat(main)";
    default:
        return create + "fts5vocab(" + name(choices) + ", 'row')";
    }
}

QByteArray forgedSql(Choices& choices, const QByteArray& table) {
    switch (choices.next(6)) {
    case 0:
        return "create table " + table + " (c0)";
    case 1:
        return "CREATE TABLE " + table + " (c0)";
    case 2:
        return "CREATE  TABLE " + table + " (c0 AS (hex(zeroblob(1000000))))";
    case 3:
        return "CREATE VIRTUAL TABLE " + table + " USING elsewhere(c0)";
    case 4:
        return "CREATE VIEW " + table + " AS SELECT 1 AS c0";
    default:
        return "CREATE TABLE " + table + " AS SELECT 1 AS c0";
    }
}

QByteArray statement(Choices& choices) {
    const QByteArray table = name(choices);
    switch (choices.next(12)) {
    case 0:
    case 1:
        return createTable(choices, table);
    case 2:
        return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               QByteArray::number(1 + choices.next(200)) + ") INSERT OR IGNORE INTO " + table +
               " (c0) SELECT " + value(choices) + " FROM n";
    case 3:
        return "ALTER TABLE " + table + " ADD COLUMN a" + QByteArray::number(choices.next(100)) +
               " DEFAULT " + literal(choices);
    case 4:
        return "CREATE VIEW " + table + " AS SELECT " + value(choices) + " AS c0 FROM " + name(choices) +
               ", (SELECT 1 AS i)";
    case 5:
    case 6:
        return virtualTable(choices, table);
    case 7:
        return "CREATE TRIGGER tr" + QByteArray::number(choices.next(4)) + " AFTER INSERT ON " + table +
               " BEGIN SELECT 1; END";
    case 8:
        return "CREATE INDEX i" + QByteArray::number(choices.next(4)) + " ON " + table + " (length(c0))";
    case 9:
        return "ALTER TABLE " + table + " RENAME TO " + name(choices);
    case 10:
        return "DROP TABLE " + table;
    default: {
        const QByteArray sql = forgedSql(choices, table);
        if (choices.next(2) == 0)
            return "PRAGMA writable_schema = ON; INSERT INTO sqlite_schema VALUES ('table', '" + table +
                   "', '" + table + "', " + QByteArray::number(choices.next(4)) + ", '" + sql +
                   "'); PRAGMA writable_schema = OFF";
        return "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = '" + sql + "' WHERE name = '" +
               table + "'; PRAGMA writable_schema = OFF";
    }
    }
}

// Writes the schema the bytes describe into a new file at `path`, as a crafted file's maker would.
void build(Choices& choices, const QByteArray& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
        std::abort();
    for (int count = 0; choices.more() && count < 24; ++count) {
        // A statement that SQLite refuses is left out, as a maker would leave it.
        const QByteArray sql = statement(choices);
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

// Reads every row of `table`; a bound met by this statement, on a table the check admitted, is a
// fault. The bound is judged by what the statement itself met: a bound met earlier on the
// connection stays met, and a table that is absent fails to prepare without meeting any.
void readAll(sqlite3* db, const char* table) {
    const SqliteGuard guard(db);
    const std::optional<OutsideBound> before = SqliteGuard::boundMet(db);
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = QByteArray("SELECT * FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        if (SqliteGuard::boundMet(db) != before) {
            std::fprintf(stderr, "an admitted table %s met bound %d on preparing\n", table,
                         int(SqliteGuard::boundMet(db).value_or(OutsideBound::schema)));
            std::abort();
        }
        return;
    }
    int step = SQLITE_ROW;
    bool taken = true;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW && (taken = SqliteGuard::take(statement)))
        ;
    const int code = sqlite3_extended_errcode(db);
    sqlite3_finalize(statement);
    const bool bounded = !taken || step == SQLITE_INTERRUPT || step == SQLITE_FULL || step == SQLITE_TOOBIG ||
                         SqliteGuard::boundMet(db) != before;
    if (bounded) {
        std::fprintf(stderr, "an admitted table %s met a bound (step %d, code %d, bound %d)\n", table, step,
                     code, int(SqliteGuard::boundMet(db).value_or(OutsideBound::schema)));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    static const bool home = [] {
        // The guarded open puts its temporary files into the private scratch folder of this home.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
        return true;
    }();
    (void)home;
    const QString file = folder.filePath(QStringLiteral("outside.db"));
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    Choices choices(data, size);
    const bool triggersToo = choices.next(2) == 1;
    build(choices, QFile::encodeName(file));

    sqlite3* db = SqliteGuard::openOutside(QFile::encodeName(file), SQLITE_OPEN_READONLY);
    if (db == nullptr)
        return 0;
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
        QStringList names;
        for (const char* table : tableNames)
            names.append(QString::fromLatin1(table));
        if (SqliteGuard::plainTables(db, names, triggersToo)) {
            for (const char* table : tableNames)
                readAll(db, table);
        }
    }
    sqlite3_close(db);
    return 0;
}
