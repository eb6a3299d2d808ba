#include "platform/SqliteGuard.h"
#include "support/TestDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

// Runs `sql` on a new database at `path` through a connection of its own, as the maker of a file
// would, not through the guarded open.
void make(const QByteArray& path, const QByteArray& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection openOutside(const QByteArray& path) {
    Connection db(SqliteGuard::openOutside(path, SQLITE_OPEN_READONLY));
    EXPECT_NE(db, nullptr);
    return db;
}

// An outside database of `rows` rows, each joined on reading to one value of `valueBytes`.
QByteArray joinedValueDatabase(const TestDir& dir, int rows, int valueBytes) {
    const QByteArray path = QFile::encodeName(dir.filePath("outside.db"));
    make(path, "CREATE TABLE value (v BLOB); CREATE TABLE row (k INTEGER);"
               "INSERT INTO value VALUES (zeroblob(" +
                   QByteArray::number(valueBytes) +
                   "));"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   QByteArray::number(rows) + ") INSERT INTO row SELECT i FROM n;");
    return path;
}

// The rows' keys in the order the sort gives them, or nullopt when the sort fails.
std::optional<QList<qint64>> sortedKeys(const QByteArray& path) {
    const Connection db = openOutside(path);
    EXPECT_TRUE(SqliteGuard::plainTables(db.get(), {"row", "value"}, true));
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.get(), "SELECT row.k, value.v FROM row JOIN value ORDER BY -row.k", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    QList<qint64> keys;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        keys.append(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        return std::nullopt;
    return keys;
}

// Steps `sql` on `db` to its end; the last step's result.
int run(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return sqlite3_errcode(db);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    sqlite3_finalize(statement);
    return step;
}

const char* const endless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n";

} // namespace

// Only an ordinary table made by a plain CREATE TABLE, with stored columns and short defaults,
// passes: virtual tables of every module (those reading their rows from a costly view too), their
// shadow tables, one of a module SQLite does not know, views, and a statement SQLite never writes
// itself are refused, and the refusal names the schema as the bound met. A missing table is left
// to the query.
TEST(SqliteGuard, AdmitsOnlyOrdinaryTables) {
    const QByteArray costlyView =
        "CREATE VIEW v AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
        "SELECT i AS rowid, hex(zeroblob(1000000)) AS a FROM n;";
    const QByteArray forged =
        "PRAGMA writable_schema = ON; INSERT INTO sqlite_schema VALUES ('table', 'f', 'f', 0, ";
    const struct {
        const char* name;
        QByteArray sql;
        const char* table;
        bool triggersToo;
        bool admitted;
    } cases[] = {
        {"plain", "CREATE TABLE f (a TEXT, b INTEGER DEFAULT 3)", "f", true, true},
        {"withoutRowid", "CREATE TABLE f (a TEXT PRIMARY KEY, b BLOB) WITHOUT ROWID", "F", true, true},
        {"strictWithIndex", "CREATE TABLE f (a TEXT) STRICT; CREATE INDEX i ON f (length(a))", "f", true,
         true},
        {"triggerOfAStore", "CREATE TABLE f (a); CREATE TRIGGER t AFTER INSERT ON f BEGIN SELECT 1; END", "f",
         false, true},
        {"triggerOfAFileList", "CREATE TABLE f (a); CREATE TRIGGER t AFTER INSERT ON f BEGIN SELECT 1; END",
         "f", true, false},
        {"missingLeftToTheQuery", "CREATE TABLE g (a)", "f", true, true},
        {"index", "CREATE TABLE g (a); CREATE INDEX f ON g (a)", "f", true, false},
        {"view", "CREATE TABLE g (a); CREATE VIEW f AS SELECT a FROM g", "f", false, false},
        {"viewNoReaderReads", "CREATE TABLE f (a); CREATE TABLE h (a); CREATE VIEW v AS SELECT a FROM h", "f",
         true, true},
        {"viewOverTheTableRead", "CREATE TABLE f (a); CREATE VIEW v AS SELECT a FROM f", "f", true, true},
        {"fts3", "CREATE VIRTUAL TABLE f USING fts3(a)", "f", false, false},
        {"fts4OverACostlyView", costlyView + "CREATE VIRTUAL TABLE f USING fts4(a, content='v')", "f", false,
         false},
        {"fts5OverACostlyView", costlyView + "CREATE VIRTUAL TABLE f USING fts5(a, content='v')", "f", false,
         false},
        {"fts5ShadowTable", "CREATE VIRTUAL TABLE f USING fts5(a)", "f_data", false, false},
        {"rtree", "CREATE VIRTUAL TABLE f USING rtree(id, x0, x1)", "f", false, false},
        {"dbstat", "CREATE VIRTUAL TABLE f USING dbstat(main)", "f", false, false},
        {"unknownModule", forged + "'CREATE VIRTUAL TABLE f USING elsewhere(a)')", "f", false, false},
        {"notAsSqliteWritesIt", forged + "'create table f (a)'); ", "f", false, false},
        {"generatedColumn", "CREATE TABLE f (a, b AS (hex(zeroblob(100000000))))", "f", false, false},
        {"longDefault", "CREATE TABLE f (a, b DEFAULT '" + QByteArray(2000, 'y') + "')", "f", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("outside.db"));
        make(path, c.sql);
        const Connection db = openOutside(path);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(SqliteGuard::plainTables(db.get(), {"g", c.table}, c.triggersToo), c.admitted);
        EXPECT_EQ(SqliteGuard::boundMet(db.get()),
                  c.admitted ? std::nullopt : std::optional(OutsideBound::schema));
    }
}

// A statement may read only what the checks admitted: a table no check looked at, named directly
// or inside a subquery, fails to prepare, while the admitted table and the schema stay readable.
TEST(SqliteGuard, StatementsReadOnlyAdmittedTables) {
    const TestDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("outside.db"));
    make(path, "CREATE TABLE f (a); CREATE TABLE g (a); INSERT INTO f VALUES (1); INSERT INTO g VALUES (2);");
    const Connection db = openOutside(path);
    ASSERT_TRUE(SqliteGuard::plainTables(db.get(), {"F"}, true));
    EXPECT_EQ(run(db.get(), "SELECT a FROM f"), SQLITE_DONE);
    EXPECT_EQ(run(db.get(), "SELECT name FROM sqlite_schema"), SQLITE_DONE);
    EXPECT_EQ(SqliteGuard::boundMet(db.get()), std::nullopt);
    for (const char* sql : {"SELECT a FROM g", "SELECT a FROM f WHERE a IN (SELECT a FROM g)"}) {
        SCOPED_TRACE(sql);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql, -1, &statement, nullptr), SQLITE_AUTH);
        sqlite3_finalize(statement);
        EXPECT_EQ(SqliteGuard::boundMet(db.get()), OutsideBound::schema);
    }
}

// A connection's work is tied to its file's size: an endless query on a small file is interrupted
// once it has spent that budget (it used to run a billion steps first), and says so.
TEST(SqliteGuard, WorkIsBoundedByTheFileSize) {
    const TestDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("outside.db"));
    make(path, "CREATE TABLE f (a)");
    const Connection db = openOutside(path);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), endless, -1, &statement, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_INTERRUPT);
    const qint64 steps = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
    sqlite3_finalize(statement);
    // The budget is looked at every stepsPerCheck steps, at the next jump.
    EXPECT_LE(steps, SqliteGuard::stepBudget(QFileInfo(QFile::decodeName(path)).size()) +
                         2 * SqliteGuard::stepsPerCheck);
    EXPECT_EQ(SqliteGuard::boundMet(db.get()), OutsideBound::work);
    // The budget is the connection's: what comes after fails at once.
    EXPECT_EQ(run(db.get(),
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                  "SELECT i FROM n"),
              SQLITE_INTERRUPT);
}

// A stop set while a statement runs interrupts it, whatever budget is left, and is no bound met.
TEST(SqliteGuard, AStopInterruptsTheRunningStatement) {
    const TestDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("outside.db"));
    make(path, "CREATE TABLE f (a)");
    const Connection db = openOutside(path);
    std::atomic_bool stop = false;
    std::promise<void> running;
    // Called by the query as it starts: the stop is set while the statement runs.
    ASSERT_EQ(sqlite3_create_function(
                  db.get(), "running", 0, SQLITE_UTF8, &running,
                  [](sqlite3_context* context, int, sqlite3_value**) {
                      static_cast<std::promise<void>*>(sqlite3_user_data(context))->set_value();
                      sqlite3_result_int(context, 1);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
    auto step = std::async(std::launch::async, [&] {
        const SqliteGuard guard(db.get(), &stop);
        return run(db.get(), "WITH RECURSIVE n(i) AS (SELECT running() UNION ALL SELECT i + 1 FROM n) "
                             "SELECT max(i) FROM n");
    });
    running.get_future().wait();
    stop = true;
    EXPECT_EQ(step.get(), SQLITE_INTERRUPT);
    EXPECT_EQ(SqliteGuard::boundMet(db.get()), std::nullopt);
}

// A sort that spills runs to its temporary file merges them back in order; one whose rows pass
// what the temporary files may hold (a long value joined to many rows) fails instead of filling
// the disk and, in the merge, holding one such row per run written.
TEST(SqliteGuard, SortsSpillWithinTheTemporaryFileBound) {
    constexpr int valueBytes = 3 << 20;
    {
        const TestDir dir;
        const int rows = int(3 * SqliteGuard::sortRunBytes / valueBytes);
        const auto keys = sortedKeys(joinedValueDatabase(dir, rows, valueBytes));
        ASSERT_TRUE(keys.has_value());
        ASSERT_EQ(keys->size(), rows);
        EXPECT_EQ(keys->front(), rows);
        EXPECT_TRUE(std::is_sorted(keys->rbegin(), keys->rend()));
    }
    {
        const TestDir dir;
        const int rows = int(SqliteGuard::maxTempBytes / valueBytes) + 2;
        EXPECT_FALSE(sortedKeys(joinedValueDatabase(dir, rows, valueBytes)).has_value());
    }
}

// The bound holds for all the temporary files of a connection together: a query whose parts are
// each materialized into a temporary table of its own, each well under the bound, used to hold
// gigabytes of them at once.
TEST(SqliteGuard, TemporaryFilesAreBoundedTogether) {
    const TestDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("outside.db"));
    make(path, "CREATE TABLE f (a)");
    const Connection db = openOutside(path);
    // Forty parts of 12 MB each, all alive until the last row.
    QByteArray sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)";
    QByteArray from = "n";
    for (int part = 0; part < 40; ++part) {
        const QByteArray name = "p" + QByteArray::number(part);
        sql += ", " + name + " AS MATERIALIZED (SELECT i AS k, zeroblob(1 << 20) AS v FROM n)";
        from += " JOIN " + name + " ON " + name + ".k = n.i";
    }
    sql += " SELECT count(*) FROM " + from;
    EXPECT_EQ(run(db.get(), sql.constData()), SQLITE_FULL);
    EXPECT_EQ(SqliteGuard::boundMet(db.get()), OutsideBound::scratch);
}
