// Reading chat databases: the private copy of the database alone, listing the conversations, and
// reading one conversation of 50,000 messages, on a generated Messages database of 250,000
// messages (one in five kept only as an archived body, some attachments and reactions).

#include "chats/MessagesReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "SqliteScript.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Generates one SQLite chat database in a temporary folder, then times MessagesReader on it in
// three ways: with a callback that does nothing, listing the chats, and reading the messages of
// one chat. database() builds the file on its first call and hands the same path to later callers,
// before their timed loops begin. These constants set both what is generated and what the
// benchmarks check, and they rely on the insertion order: the large chat goes in first, which
// gives it row 1 and serials 0 to 49,999.
constexpr int smallChats = 200;
constexpr int smallChatSize = 1000;
constexpr int largeChat = 1;
constexpr int largeChatSize = 50'000;
// Every 33rd message is a reaction and is not read.
constexpr qsizetype expectedLargeChatMessages = largeChatSize - (largeChatSize + 32) / 33;

QByteArray archivedBody(const QByteArray& text) {
    static const char prefix[] =
        "\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x08NSString\x01\x94\x84\x01+";
    QByteArray body(prefix, sizeof(prefix) - 1);
    body += char(0x81);
    // The length is in UTF-8 bytes, low byte first: the 70-byte text of serial 0 gives 0x46, then
    // 0x00. Two bytes can hold it only up to 65,535.
    body += char(text.size() & 0xff);
    body += char(text.size() >> 8);
    return body + text + QByteArray("\x86\x84\x02iI\x01", 6);
}

using SqliteScript::exec;

// Builds the database once for the whole run.
const QString& database() {
    // Static, so the folder outlives every benchmark and is removed when the program exits.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath("chat.db");
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        // Without a journal or syncing, a crash could leave a broken file, which costs nothing in
        // a temporary folder. BEGIN puts all the inserts below in one transaction, ended by the
        // COMMIT before closing.
        exec(db, R"(
PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;
CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, chat_identifier TEXT, display_name TEXT);
CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT, service TEXT);
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, text TEXT, attributedBody BLOB,
  date INTEGER, is_from_me INTEGER, handle_id INTEGER, cache_has_attachments INTEGER,
  associated_message_type INTEGER);
CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER, message_date INTEGER,
  PRIMARY KEY (chat_id, message_id));
CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join (message_id);
CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, transfer_name TEXT);
CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);
CREATE INDEX message_attachment_join_idx_message_id ON message_attachment_join (message_id);
BEGIN;
)");
        sqlite3_stmt* message = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO message (guid, text, attributedBody, date, is_from_me, handle_id, "
                           "cache_has_attachments, associated_message_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &message, nullptr);
        sqlite3_stmt* join = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO chat_message_join VALUES (?, last_insert_rowid(), 0)", -1, &join,
                           nullptr);
        sqlite3_stmt* attachment = nullptr;
        // The join insert runs before this one, so last_insert_rowid() is then the join row's id.
        // It equals the message's id only because each message adds exactly one join row, in the
        // same order.
        sqlite3_prepare_v2(db,
                           "INSERT INTO message_attachment_join VALUES (last_insert_rowid(), "
                           "(SELECT MAX(ROWID) FROM attachment))",
                           -1, &attachment, nullptr);
        exec(db, "INSERT INTO attachment (transfer_name) VALUES ('IMG_0001.HEIC')");

        qint64 date = 600'000'000LL * 1'000'000'000LL;
        int serial = 0;
        // date and serial are captured by reference and run on from chat to chat, so guids stay
        // unique and dates keep rising through the whole database.
        const auto add = [&](int chat, int count) {
            for (int i = 0; i < count; ++i, ++serial) {
                date += 37'000'000'000LL;
                const QByteArray text = QByteArray("Message numéro ") + QByteArray::number(serial) +
                                        " : on se retrouve demain à la gare vers dix heures ?";
                const bool archived = serial % 5 == 0;
                const QByteArray guid = QByteArray::number(serial);
                sqlite3_bind_text(message, 1, guid.constData(), int(guid.size()), SQLITE_TRANSIENT);
                if (archived) {
                    const QByteArray body = archivedBody(text);
                    // Bindings survive sqlite3_reset, so both branches set both columns; otherwise
                    // a row would keep the text or body of an earlier one.
                    sqlite3_bind_null(message, 2);
                    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed
                    // because body is gone before the statement is stepped.
                    sqlite3_bind_blob(message, 3, body.constData(), int(body.size()), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_text(message, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    sqlite3_bind_null(message, 3);
                }
                sqlite3_bind_int64(message, 4, date);
                sqlite3_bind_int(message, 5, serial % 2);
                sqlite3_bind_int(message, 6, 1 + chat % 50);
                // Serials 7, 57, 107 and so on, one in 50. None is a multiple of 5, so an archived
                // message never has an attachment.
                const bool withAttachment = serial % 50 == 7;
                sqlite3_bind_int(message, 7, withAttachment ? 1 : 0);
                // Serials 0, 33, ... 49,995 make 1,516 reactions in the large chat, which leaves
                // the 48,484 messages that readLargeConversation expects.
                sqlite3_bind_int(message, 8, serial % 33 == 0 ? 2000 : 0);
                sqlite3_step(message);
                sqlite3_reset(message);
                sqlite3_bind_int(join, 1, chat);
                sqlite3_step(join);
                sqlite3_reset(join);
                if (withAttachment) {
                    sqlite3_step(attachment);
                    sqlite3_reset(attachment);
                }
            }
        };
        for (int h = 0; h < 50; ++h)
            exec(db, "INSERT INTO handle (id, service) VALUES ('+33600000000', 'iMessage')");
        for (int c = 1; c <= smallChats + 1; ++c)
            exec(db, ("INSERT INTO chat (chat_identifier, display_name) VALUES ('chat" +
                      QByteArray::number(c) + "', 'Groupe " + QByteArray::number(c) + "')")
                         .constData());
        add(largeChat, largeChatSize);
        for (int c = 2; c <= smallChats + 1; ++c)
            add(c, smallChatSize);
        // sqlite3_close refuses to close a connection that still has unfinalized statements, so
        // these go first.
        sqlite3_finalize(message);
        sqlite3_finalize(join);
        sqlite3_finalize(attachment);
        exec(db, "COMMIT;");
        sqlite3_close(db);
        return file;
    }();
    return path;
}

void copyOnly(benchmark::State& state) {
    const QString path = database();
    for (auto _ : state) {
        // The callback returns at once without a query, so the time is that of withDatabase
        // itself.
        const auto done = MessagesReader::withDatabase(
            path, [](sqlite3*) -> std::expected<int, ConversationError> { return 0; });
        if (!done)
            state.SkipWithError("copy failed");
    }
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK(copyOnly)->Unit(benchmark::kMillisecond);

void listChats(benchmark::State& state) {
    const QString path = database();
    for (auto _ : state) {
        const auto chats = MessagesReader::listChats(path);
        if (!chats || chats->size() != smallChats + 1)
            state.SkipWithError("listing failed");
    }
}
BENCHMARK(listChats)->Unit(benchmark::kMillisecond);

void readLargeConversation(benchmark::State& state) {
    const QString path = database();
    qsizetype count = 0;
    for (auto _ : state) {
        const auto transcript = MessagesReader::messages(largeChat, "Groupe 1", path);
        if (!transcript || transcript->messages.size() != expectedLargeChatMessages)
            state.SkipWithError("reading failed");
        else
            count = transcript->messages.size();
    }
    state.counters["messages"] = double(count);
}
BENCHMARK(readLargeConversation)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
