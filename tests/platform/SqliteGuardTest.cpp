#include "platform/SqliteGuard.h"
#include "support/TestDir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// An outside database of `rows` rows, each joined on reading to one value of `valueBytes`.
QByteArray joinedValueDatabase(const TestDir& dir, int rows, int valueBytes) {
    const QByteArray path = QFile::encodeName(dir.filePath("outside.db"));
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
    const QByteArray sql = "CREATE TABLE value (v BLOB); CREATE TABLE row (k INTEGER);"
                           "INSERT INTO value VALUES (zeroblob(" +
                           QByteArray::number(valueBytes) +
                           "));"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           QByteArray::number(rows) + ") INSERT INTO row SELECT i FROM n;";
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return path;
}

// The rows' keys in the order the sort gives them, or nullopt when the sort fails.
std::optional<QList<qint64>> sortedKeys(const QByteArray& path) {
    sqlite3* db = SqliteGuard::openOutside(path, SQLITE_OPEN_READONLY);
    EXPECT_NE(db, nullptr);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT row.k, value.v FROM row JOIN value ORDER BY -row.k", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    QList<qint64> keys;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        keys.append(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (step != SQLITE_DONE)
        return std::nullopt;
    return keys;
}

} // namespace

// A sort that spills runs to its temporary file merges them back in order; one whose rows pass
// what a temporary file may hold (a long value joined to many rows) fails instead of filling the
// disk and, in the merge, holding one such row per run written.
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
        const int rows = int(SqliteGuard::maxTempFileBytes / valueBytes) + 2;
        EXPECT_FALSE(sortedKeys(joinedValueDatabase(dir, rows, valueBytes)).has_value());
    }
}
