// Hostile WhatsApp stores, timed as whole processes with their peak memory under /usr/bin/time -v:
//   outside_stores_bench make <kind> <folder>   writes <folder>/ChatStorage.sqlite
//   outside_stores_bench read <folder>          reads its conversation 1 as the program does
// The kinds are the stores that used to yield gigabytes: a text SQLite computes on each read
// ("computed"), one long default handed to every older row ("default"), and one long document
// title joined to every message and sorted ("joined"). Target: each refused or read in under
// 300 MB and a few seconds.

#include "chats/WhatsAppReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "BenchHome.h"
#include "SqliteScript.h"

#include <cstdio>
#include <cstring>

#include <sqlite3.h>

namespace {

const char* const schema = R"(
CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZPARTNERNAME TEXT, ZCONTACTJID TEXT, ZREMOVED INTEGER,
  ZSESSIONTYPE INTEGER);
CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, ZTITLE TEXT);
CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZCHATSESSION INTEGER, ZMESSAGEDATE TIMESTAMP, ZISFROMME INTEGER,
  ZTEXT VARCHAR, ZMESSAGETYPE INTEGER, ZPUSHNAME VARCHAR, ZMEDIAITEM INTEGER, ZFROMJID VARCHAR);
INSERT INTO ZWACHATSESSION VALUES (1, 'Alice', '33611@s.whatsapp.net', 0, 0);
)";

QByteArray messages(int count, int type, const char* media) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           QByteArray::number(count) +
           ") INSERT INTO ZWAMESSAGE (ZCHATSESSION, ZMESSAGEDATE, ZISFROMME, ZMESSAGETYPE, ZMEDIAITEM) "
           "SELECT 1, 700000000 + i, 0, " +
           QByteArray::number(type) + ", " + media + " FROM n;";
}

int make(const QByteArray& kind, const QString& folder) {
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath("ChatStorage.sqlite"));
    QFile::remove(QFile::decodeName(path));
    sqlite3* db = nullptr;
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
        qFatal("cannot create %s", path.constData());
    SqliteScript::exec(db, schema);
    QByteArray sql;
    if (kind == "computed")
        sql = messages(2000, 0, "NULL") + "ALTER TABLE ZWAMESSAGE DROP COLUMN ZTEXT;"
                                          "ALTER TABLE ZWAMESSAGE ADD COLUMN ZTEXT VARCHAR AS "
                                          "('x' || hex(zeroblob(100000000)));";
    else if (kind == "default")
        sql = messages(2000, 0, "NULL") +
              "ALTER TABLE ZWAMESSAGE DROP COLUMN ZTEXT;"
              "ALTER TABLE ZWAMESSAGE ADD COLUMN ZTEXT VARCHAR DEFAULT '" +
              QByteArray(1 << 20, 'y') + "';";
    else if (kind == "joined")
        // A title just under the longest value allowed, on 200 messages: 800 MB to sort.
        sql = "INSERT INTO ZWAMEDIAITEM VALUES (1, hex(zeroblob(2000000)));" + messages(200, 8, "1");
    else
        qFatal("unknown kind %s (computed, default, joined)", kind.constData());
    SqliteScript::exec(db, sql.constData());
    sqlite3_close(db);
    std::printf("%s: %lld bytes\n", path.constData(), QFileInfo(QFile::decodeName(path)).size());
    return 0;
}

int read(const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    const auto transcript = WhatsAppReader::messages(1, "Alice", QDir(folder).filePath("ChatStorage.sqlite"));
    std::printf("%s in %lld ms\n",
                transcript ? qPrintable(QString::number(transcript->messages.size()) + " messages read")
                           : "refused",
                timer.elapsed());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The reader's private copy of the store goes to this home's cache, not the user's.
    BenchHome home;
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "make") == 0)
        return make(argv[2], QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "read") == 0)
        return read(QString::fromLocal8Bit(argv[2]));
    std::fprintf(stderr, "usage: %s make computed|default|joined <folder> | read <folder>\n", argv[0]);
    return 2;
}
