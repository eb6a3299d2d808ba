// Reading every conversation of a large chat store, as "Enregistrer toutes les conversations"
// does: once with a private copy of the store per conversation, once from a single copy shared
// by the whole run. A generated WhatsApp store of 40 conversations of 25 messages, padded to
// about 200 MB as a store holding years of media records is. PDF making is left out: it is the
// same in both.

#include "chats/ChatDatabaseCopy.h"
#include "chats/WhatsAppReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "SqliteScript.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int conversations = 40;
constexpr int messagesEach = 25;
constexpr int paddingMegabytes = 200;

using SqliteScript::exec;

// Builds the store once for the whole run.
const QString& store() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath("ChatStorage.sqlite");
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        exec(db, R"(
PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;
CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZPARTNERNAME TEXT, ZCONTACTJID TEXT, ZREMOVED INTEGER,
  ZSESSIONTYPE INTEGER);
CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, ZTITLE TEXT);
CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZCHATSESSION INTEGER, ZMESSAGEDATE TIMESTAMP, ZISFROMME INTEGER,
  ZTEXT VARCHAR, ZMESSAGETYPE INTEGER, ZPUSHNAME VARCHAR, ZMEDIAITEM INTEGER, ZFROMJID VARCHAR);
CREATE TABLE PADDING (DATA BLOB);
BEGIN;
)");
        for (int chat = 1; chat <= conversations; ++chat) {
            exec(db, QByteArray("INSERT INTO ZWACHATSESSION VALUES (" + QByteArray::number(chat) + ", 'Contact " +
                                QByteArray::number(chat) + "', 'x@s.whatsapp.net', 0, 0)")
                         .constData());
            for (int m = 0; m < messagesEach; ++m)
                exec(db, QByteArray("INSERT INTO ZWAMESSAGE (ZCHATSESSION, ZMESSAGEDATE, ZISFROMME, ZTEXT, "
                                    "ZMESSAGETYPE, ZPUSHNAME) VALUES (" +
                                    QByteArray::number(chat) + ", " + QByteArray::number(700'000'000 + m * 60) +
                                    ", " + QByteArray::number(m % 2) + ", 'Bonjour, à demain', 0, 'Contact')")
                             .constData());
        }
        exec(db, QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            QByteArray::number(paddingMegabytes) +
                            ") INSERT INTO PADDING SELECT randomblob(1048576) FROM n")
                     .constData());
        exec(db, "COMMIT;");
        sqlite3_close(db);
        return file;
    }();
    return path;
}

void readAll(benchmark::State& state, const QString& at) {
    for (int chat = 1; chat <= conversations; ++chat) {
        const auto transcript = WhatsAppReader::messages(chat, "Contact", at);
        if (!transcript || transcript->messages.size() != messagesEach) {
            state.SkipWithError("reading failed");
            return;
        }
    }
}

void copyPerConversation(benchmark::State& state) {
    const QString path = store();
    for (auto _ : state)
        readAll(state, path);
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    state.counters["conversations"] = conversations;
}
BENCHMARK(copyPerConversation)->Unit(benchmark::kMillisecond)->Iterations(1);

void oneSharedCopy(benchmark::State& state) {
    const QString path = store();
    for (auto _ : state) {
        const auto copy = ChatDatabaseCopy::share(path);
        if (!copy) {
            state.SkipWithError("copy failed");
            continue;
        }
        readAll(state, (*copy)->databasePath());
    }
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    state.counters["conversations"] = conversations;
}
BENCHMARK(oneSharedCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
