/*
 * Checks that a shared database copy is made once, serves several readers and goes with its owner.
 * The test creates a small database, shares it and opens the copy repeatedly by its path, counting
 * the copy folders on disk to notice any further copy.
 */
#include "chats/ChatDatabaseCopy.h"
#include "platform/Paths.h"
#include "platform/SqliteGuard.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList copyFolders() {
    return QDir(Paths::temporary()).entryList({"Ferrolin-chatdb-*"}, QDir::Dirs);
}

qint64 rowCount(sqlite3* db) {
    // No table can have -1 rows, so a failure here or below never passes for the expected count.
    if (!SqliteGuard::plainTables(db, {"t"}, false))
        return -1;
    sqlite3_stmt* statement = nullptr;
    // If this fails, the statement stays null: stepping it then returns an error code, which gives
    // -1, and finalizing it does nothing.
    sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &statement, nullptr);
    const qint64 count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
}

} // namespace

TEST(ChatDatabaseCopy, ASharedCopyIsMadeOnceReadInPlaceAndRemovedWithItsOwner) {
    TestDir dir;
    const QString source = dir.filePath("chat.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(source).constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1), (2);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QStringList before = copyFolders();

    auto shared = ChatDatabaseCopy::share(source);
    ASSERT_TRUE(shared.has_value());
    const QString database = (*shared)->databasePath();
    EXPECT_TRUE(database.startsWith((*shared)->folder()));
    EXPECT_EQ(copyFolders().size(), before.size() + 1);
    for (int read = 0; read < 3; ++read) {
        const auto opened = ChatDatabaseCopy::open(database);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(rowCount(opened->connection()), 2);
        EXPECT_EQ(copyFolders().size(), before.size() + 1) << "a second copy was made";
    }
    // A reader that is done with its connection leaves the shared copy in place.
    EXPECT_TRUE(QFile::exists(database));

    // Releases the owner. The path was taken as a separate string, so it can still be tried
    // afterwards.
    shared->reset();
    EXPECT_EQ(copyFolders(), before);
    // The path is no longer shared: opening it copies, and fails now that it has gone.
    EXPECT_FALSE(ChatDatabaseCopy::open(database).has_value());
}
