// Hostile outside databases, timed as whole processes with their peak memory under /usr/bin/time -v:
//   outside_stores_bench make <kind> <folder>          writes <folder>/ChatStorage.sqlite, or a plain
//                                                      backup whose Manifest.db is hostile
//   outside_stores_bench read <folder> [stop-ms]       reads it as the program does (a WhatsApp
//                                                      store's conversation 1, or the backup's file
//                                                      list), asking it to stop after stop-ms
// The read says how long it took, how long the stop took to act, and the most bytes of deleted
// temporary files the process held at once (looked at every 5 ms).
// The WhatsApp kinds: a text SQLite computes on each read ("computed"), one long default handed
// to every older row ("default"), one long document title joined to every message and sorted
// ("joined"), the message table as an FTS5 table whose rows come from a view of 20,000 rows of
// 4 MB of work each ("fts5view") or from a view of 40 parts each materialized into a temporary
// table ("parts"), and media items under one repeated key so that each of 2,000 messages joins
// all 2,000 of them ("repeated").
// The backup kinds: "manifest-fts5view" and "manifest-parts", the same tables where the file list
// belongs. Target: each refused or read in under 300 MB and a few seconds, a stop within 100 ms.

#include "backup/IPhoneBackupReader.h"
#include "chats/WhatsAppReader.h"
#include "platform/Crypto.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "../tests/backupread/SyntheticBackup.cpp"
#include "../tests/support/HostileTables.cpp"
#include "BenchHome.h"
#include "SqliteScript.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sqlite3.h>
#include <sys/stat.h>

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

// The SQL that puts in place of `table` the hostile replacement named `name`.
QByteArray replacement(const QByteArray& table, const QByteArrayList& columns, const char* name) {
    for (const auto& [replacementName, sql] : HostileTables::replacing(table, columns)) {
        if (std::strcmp(replacementName, name) == 0)
            return sql;
    }
    qFatal("no replacement %s", name);
}

const QByteArrayList messageColumns{"Z_PK",         "ZCHATSESSION", "ZMESSAGEDATE", "ZISFROMME", "ZTEXT",
                                    "ZMESSAGETYPE", "ZPUSHNAME",    "ZMEDIAITEM",   "ZFROMJID"};
const QByteArrayList fileColumns{"fileID", "domain", "relativePath", "flags", "file"};

int makeManifest(const QByteArray& kind, const QString& folder) {
    QByteArray sql;
    if (kind == "manifest-fts5view")
        sql = replacement("Files", fileColumns, "fts5OverACostlyView");
    else if (kind == "manifest-parts")
        sql = replacement("Files", fileColumns, "fts5OverMaterializedParts");
    else
        qFatal("unknown kind %s", kind.constData());
    SyntheticBackup backup(false);
    backup.files = {SyntheticBackup::File{.path = "Media/DCIM/100APPLE/IMG_0001.JPG", .content = "j"}};
    backup.extraSql = {sql};
    QDir(folder).removeRecursively();
    backup.write(folder);
    std::printf("%s/Manifest.db: %lld bytes\n", qPrintable(folder),
                QFileInfo(folder + "/Manifest.db").size());
    return 0;
}

int make(const QByteArray& kind, const QString& folder) {
    if (kind.startsWith("manifest-"))
        return makeManifest(kind, folder);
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
    else if (kind == "fts5view")
        sql = replacement("ZWAMESSAGE", messageColumns, "fts5OverACostlyView");
    else if (kind == "parts")
        sql = replacement("ZWAMESSAGE", messageColumns, "fts5OverMaterializedParts");
    else if (kind == "repeated")
        sql = messages(2000, 8, "1") +
              "DROP TABLE ZWAMEDIAITEM; CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER, ZTITLE TEXT);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
              "INSERT INTO ZWAMEDIAITEM SELECT 1, 't' FROM n;";
    else
        qFatal("unknown kind %s (computed, default, joined, fts5view, parts, repeated, "
               "manifest-fts5view, manifest-parts)",
               kind.constData());
    SqliteScript::exec(db, sql.constData());
    sqlite3_close(db);
    std::printf("%s: %lld bytes\n", path.constData(), QFileInfo(QFile::decodeName(path)).size());
    return 0;
}

// The bytes of the deleted files this process holds open: the temporary files of SQLite.
qint64 deletedBytes() {
    qint64 bytes = 0;
    QDirIterator fds("/proc/self/fd", QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        const QString fd = fds.next();
        if (!QFileInfo(fd).symLinkTarget().endsWith(" (deleted)"))
            continue;
        struct stat info {};
        if (::stat(QFile::encodeName(fd).constData(), &info) == 0 && S_ISREG(info.st_mode))
            bytes += qint64(info.st_blocks) * 512;
    }
    return bytes;
}

int read(const QString& folder, int stopAfterMs) {
    std::atomic_bool stop = false;
    std::atomic_bool done = false;
    std::atomic<qint64> peakTemp = 0;
    QElapsedTimer timer;
    timer.start();
    std::atomic<qint64> stoppedAt = -1;
    std::thread watch([&] {
        while (!done) {
            peakTemp = std::max(peakTemp.load(), deletedBytes());
            if (stopAfterMs >= 0 && !stop && timer.elapsed() >= stopAfterMs) {
                stoppedAt = timer.elapsed();
                stop = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QString outcome;
    if (QFileInfo::exists(folder + "/Manifest.db")) {
        PhoneBackup backup;
        backup.id = QFileInfo(folder).fileName();
        backup.url = folder;
        auto reader = IPhoneBackupReader::open(backup, std::nullopt, &stop);
        if (!reader) {
            outcome = "refused: " + reader.error().message();
        } else {
            const auto entries = (*reader)->loadEntries(&stop);
            outcome = entries ? QString::number(entries->size()) + " files listed"
                              : "refused: " + entries.error().message();
        }
    } else {
        const auto transcript =
            WhatsAppReader::messages(1, "Alice", QDir(folder).filePath("ChatStorage.sqlite"), &stop);
        outcome = transcript ? QString::number(transcript->messages.size()) + " messages read"
                             : "refused: " + transcript.error().errorDescription();
    }
    const qint64 elapsed = timer.elapsed();
    done = true;
    watch.join();
    std::printf("%s in %lld ms", qPrintable(outcome), elapsed);
    if (stoppedAt >= 0)
        std::printf(", stop acted %lld ms after it was asked", elapsed - stoppedAt);
    std::printf("; temporary files at most %lld MB at once\n", peakTemp.load() >> 20);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The reader's private copy of the store goes to this home's cache, not the user's.
    BenchHome home;
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "make") == 0)
        return make(argv[2], QString::fromLocal8Bit(argv[3]));
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "read") == 0)
        return read(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::atoi(argv[3]) : -1);
    std::fprintf(stderr, "usage: %s make <kind> <folder> | read <folder> [stop-ms]\n", argv[0]);
    return 2;
}
