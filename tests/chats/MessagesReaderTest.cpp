/*
 * Runs the Messages reader against small databases written for each test: the current layout,
 * three older ones, a live one with a write-ahead log, and stores that must be refused. Most tests
 * fill a fixture, close it, then call the reader with the path, so that the rows are on disk and
 * no connection is left open. Results are compared as chat lists, transcripts or exact errors.
 * Many tests also check that no copy folder remains in the temporary folder, since the reader
 * works on a private copy.
 */
#include "chats/MessagesReader.h"
#include "ChatFixtures.h"
#include "platform/Paths.h"
#include "support/HostileTables.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using ChatFixtures::attributedBody;

namespace {

constexpr qint64 nanos = 1'000'000'000;
// Messages dates in nanoseconds since 2001, counted from this second.
constexpr qint64 base = 700'000'000;

QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// lstat does not follow a symbolic link, so a link put in place of the file would show its own
// mode. A failed call gives -1, which equals no mode a test expects.
int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The members are built in this order: the path needs the folder and the connection needs the
// path. They are destroyed in reverse, so the connection is closed before the folder object goes.
struct Fixture {
    TestDir dir;
    QString path = dir.filePath("chat.db");
    FixtureDatabase db{path};

    Fixture() { db.exec(ChatFixtures::messagesSchema); }

    // Adds one message and ties it to a chat. Columns left out of extra are filled up to five: {0,
    // 1} becomes {0, 1, 0, 0, NULL}, a received message of handle 1 with no attachment, no
    // reaction type and no archived body.
    void message(qint64 chat, const QVariant& text, qint64 seconds, QVariantList extra = {}) {
        // extra: is_from_me, handle_id, cache_has_attachments, associated_message_type, attributedBody
        while (extra.size() < 5)
            extra.append(extra.size() == 4 ? QVariant() : QVariant(0));
        db.run("INSERT INTO message (text, date, is_from_me, handle_id, cache_has_attachments, "
               "associated_message_type, attributedBody) VALUES (?, ?, ?, ?, ?, ?, ?)",
               {text, (base + seconds) * nanos, extra[0], extra[1], extra[2], extra[3], extra[4]});
        // last_insert_rowid() belongs to the connection and changes with the next insert, so this
        // must directly follow the message it joins.
        db.run("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, last_insert_rowid())", {chat});
    }
};

} // namespace

TEST(MessagesReader, ListsChatsNewestFirstWithTheirTitles) {
    Fixture f;
    f.db.exec(
        "INSERT INTO chat (ROWID, chat_identifier, display_name) VALUES "
        "(1, 'chat100', 'Famille'), (2, '+33600000000', ''), (3, NULL, NULL), (4, 'vide', 'Sans messages')");
    // The newest messages are at 30 s for chat 2, 20 s for chat 1 and 5 s for chat 3, which gives
    // the order 2, 1, 3. Chat 4 has no message and is left out, hence three entries.
    f.message(1, "Bonjour", 10);
    f.message(1, "Aimé « Bonjour »", 20, {0, 0, 0, 2000}); // a reaction still counts in the list
    f.message(2, "Salut", 30);
    f.message(3, "Coucou", 5);
    f.db.close();

    const auto chats = MessagesReader::listChats(f.path);
    ASSERT_TRUE(chats.has_value());
    ASSERT_EQ(chats->size(), 3);
    EXPECT_EQ((*chats)[0].id, 2);
    // An empty display name gives way to the identifier. Chat 3 has neither, and falls back to
    // "Conversation".
    EXPECT_EQ((*chats)[0].title, "+33600000000");
    EXPECT_EQ((*chats)[1].title, "Famille");
    EXPECT_EQ((*chats)[1].count, 2);
    // The date at 20 s is that of the reaction, so a reaction also moves its chat up the list.
    EXPECT_EQ((*chats)[1].last, MessagesReader::appleDate((base + 20) * nanos));
    EXPECT_EQ((*chats)[2].title, "Conversation");

    // Its only other message is a reaction: listed, yet nothing to read.
    const auto famille = MessagesReader::messages(1, "Famille", f.path);
    ASSERT_TRUE(famille.has_value());
    EXPECT_EQ(famille->messages.size(), 1);
}

TEST(MessagesReader, ReadsTextsBodiesAttachmentsAndSenders) {
    Fixture f;
    f.db.exec("INSERT INTO chat (ROWID, chat_identifier, display_name) VALUES (7, 'chat7', 'Amis');"
              "INSERT INTO handle (ROWID, id) VALUES (1, '+33611111111');"
              "INSERT INTO attachment (ROWID, transfer_name) VALUES (1, 'IMG_0001.HEIC'), (2, NULL), (3, "
              "'doc.pdf');");
    // 300 bytes do not fit a one-byte length, so row 5 goes through the form with 0x81 and 16
    // bits.
    const QByteArray longText(300, 'x');
    // The number at the end of each row is the ROWID SQLite gives it in a new table, counted by
    // insertion. The attachment joins further down rely on these numbers, so a row added in the
    // middle shifts them.
    f.message(7, "Bonjour", 50, {0, 1});                                      // 1
    f.message(7, "J'adore", 51, {0, 1, 0, 2000});                             // 2 reaction
    f.message(7, "Retiré", 52, {0, 1, 0, 3999});                              // 3 reaction
    f.message(7, QVariant(), 10, {1, 0, 0, 0, attributedBody("Salut 👋", 1)}); // 4 first by date
    f.message(7, "", 60, {0, 0, 0, 4000, attributedBody(longText, 3)});       // 5 no handle
    f.message(7, QVariant(), 70, {0, 1, 1});                                  // 6 attachment only
    f.message(7, QString("Regarde\uFFFC"), 80, {1, 0, 1});                    // 7 text + attachments
    f.message(7, QString(" \uFFFC \n"), 90, {0, 1});                          // 8 nothing left
    f.message(7, QVariant(), 95, {0, 1, 0, 0, QByteArray("garbage without a class name")}); // 9 nothing
    f.db.exec(
        "INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (6, 1), (7, 2), (7, 3)");
    f.db.close();

    const auto transcript = MessagesReader::messages(7, "Amis", f.path);
    ASSERT_TRUE(transcript.has_value());
    EXPECT_EQ(transcript->title, "Messages\u00a0: Amis");
    struct Expected {
        QString sender, text;
        qint64 seconds;
    };
    // Nine rows leave five messages, in date order. Types 2000 and 3999 are dropped as reactions
    // while 4000 is kept, and rows 8 and 9 have no text left. The sender is "Moi" for a sent
    // message, otherwise the handle, or the title passed in when there is no handle. Attachment 2
    // has no name and adds no line.
    const QList<Expected> expected = {
        {"Moi", "Salut 👋", 10},
        {"+33611111111", "Bonjour", 50},
        {"Amis", QString(longText), 60},
        {"+33611111111", "[pièce jointe\u00a0: IMG_0001.HEIC]", 70},
        {"Moi", "Regarde\n[pièce jointe\u00a0: doc.pdf]", 80},
    };
    ASSERT_EQ(transcript->messages.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const ChatMessage& message = transcript->messages[i];
        EXPECT_EQ(message.sender, expected[i].sender) << i;
        EXPECT_EQ(message.text, expected[i].text) << i;
        EXPECT_EQ(message.date, MessagesReader::appleDate((base + expected[i].seconds) * nanos)) << i;
        EXPECT_TRUE(message.images.isEmpty());
    }

    // A chat number that does not exist is no error: the transcript is there, with no messages.
    const auto unknown = MessagesReader::messages(999, "Personne", f.path);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->messages.isEmpty());
}

TEST(MessagesReader, ReadsTheStoredDateForms) {
    struct Case {
        qint64 value;
        const char* utc;
    };
    // The size of the number decides its unit. 800,000,000 counts seconds since 2001, while
    // 1,700,000,000 counts them since 1970. Above 100,000,000,000 the value is in nanoseconds:
    // 100,000,000,001 is 100 seconds and one nanosecond, thus 00:01:40. Negative values count back
    // from 2001.
    const Case cases[] = {
        {0, "2001-01-01T00:00:00.000Z"},
        {700'000'000'000'000'000, "2023-03-08T20:26:40.000Z"},
        {1'700'000'000, "2023-11-14T22:13:20.000Z"}, // seconds since 1970: since 2001 it would be 2054
        {800'000'000, "2026-05-09T06:13:20.000Z"},
        {100'000'000'001, "2001-01-01T00:01:40.000Z"}, // just above the limit: nanoseconds
        {100'000'000'000, "5169-11-16T09:46:40.000Z"}, // at the limit: seconds since 2001
        {-1'500'000'000, "1953-06-20T21:20:00.000Z"},
    };
    for (const Case& c : cases) {
        const QDateTime date = MessagesReader::appleDate(c.value);
        // Compared in UTC so that the result does not depend on the zone of the machine; the local
        // form is checked separately.
        EXPECT_EQ(date.toUTC(), utc(c.utc)) << c.value;
        EXPECT_EQ(date.timeSpec(), Qt::LocalTime);
    }
}

TEST(MessagesReader, DecodesTheTextOfAnArchivedBody) {
    EXPECT_EQ(MessagesReader::decodeAttributedBody(attributedBody("Bonjour à tous", 1)), "Bonjour à tous");
    EXPECT_EQ(MessagesReader::decodeAttributedBody(attributedBody(QByteArray(300, 'a'), 3)),
              QString(300, 'a'));
    EXPECT_EQ(MessagesReader::decodeAttributedBody(attributedBody("quatre octets", 5)), "quatre octets");

    QByteArray truncated = attributedBody(QByteArray(40, 'b'), 1);
    // Six bytes close the archive and one more belongs to the text: the length still says 40 but
    // only 39 bytes follow.
    truncated.chop(6 + 1); // the length now runs past the end
    // A well-formed start of 23 bytes: ten of filler, the class name, then the five bytes before
    // the length. What is appended to it is read as the length and the text.
    const QByteArray head = QByteArray("0123456789NSString") + QByteArray("\x01\x02\x03\x04\x05", 5);
    const std::optional<QString> none;
    EXPECT_EQ(MessagesReader::decodeAttributedBody(truncated), none);
    // The literal is cut in two because "\x03ab" would be read as one long hexadecimal escape.
    EXPECT_EQ(MessagesReader::decodeAttributedBody("NSString\x01\x02\x03\x04\x05\x03"
                                                   "ab"),
              none);                                                            // < 17 bytes
    EXPECT_EQ(MessagesReader::decodeAttributedBody(QByteArray(64, 'z')), none); // no class name
    EXPECT_EQ(MessagesReader::decodeAttributedBody(head + QByteArray(1, '\0') + "padding"), none); // length 0
    EXPECT_EQ(MessagesReader::decodeAttributedBody(head + "\x81\x05"), none);         // 0x81 cut short
    EXPECT_EQ(MessagesReader::decodeAttributedBody(head + "\x82\x05\x00\x00"), none); // 0x82 cut short
    // The length of 2 is right here. The fault is in the text: 0xC3 opens a two-byte character and
    // 0x28 cannot continue it.
    EXPECT_EQ(MessagesReader::decodeAttributedBody(head + "\x02\xc3\x28"), none);     // not UTF-8
    EXPECT_EQ(MessagesReader::decodeAttributedBody(head), none);                      // nothing after
}

TEST(MessagesReader, ReadsTheNewestMessagesFromALiveLogAndLeavesTheSourceAlone) {
    TestDir dir;
    const QString path = dir.filePath("chat.db");
    // This connection stays open through the whole test. Closing the last connection of a database
    // in WAL mode normally checkpoints the log and deletes it, and nothing would be left to test.
    FixtureDatabase writer(path);
    writer.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    writer.exec(ChatFixtures::messagesSchema);
    writer.exec("INSERT INTO chat (ROWID, display_name) VALUES (1, 'Live');");
    writer.run("INSERT INTO message (text, date) VALUES ('ancien', ?)", {base * nanos});
    // The checkpoint moves the first message into the main file and empties the log, so that what
    // the log holds afterwards is the second message and its join.
    writer.exec("INSERT INTO chat_message_join VALUES (1, 1); PRAGMA wal_checkpoint(TRUNCATE);");
    // Newer rows stay in the log: the connection is kept open and never checkpoints.
    writer.run("INSERT INTO message (text, date) VALUES ('nouveau', ?)", {(base + 60) * nanos});
    writer.exec("INSERT INTO chat_message_join VALUES (1, 2)");
    // Guards the premise: with an empty log the test would pass without showing that the log is
    // read.
    ASSERT_GT(QFileInfo(path + "-wal").size(), 0);

    // The shared-memory file is included because merely opening the database in place can change
    // it.
    const QStringList files = {path, path + "-wal", path + "-shm"};
    QList<QByteArray> before;
    for (const QString& file : files)
        before.append(ChatFixtures::fileDigest(file));

    const auto chats = MessagesReader::listChats(path);
    ASSERT_TRUE(chats.has_value());
    ASSERT_EQ(chats->size(), 1);
    // A count of 2 is reached only with the log; the main file alone would give 1.
    EXPECT_EQ(chats->front().count, 2);
    const auto transcript = MessagesReader::messages(1, "Live", path);
    ASSERT_TRUE(transcript.has_value());
    ASSERT_EQ(transcript->messages.size(), 2);
    EXPECT_EQ(transcript->messages[1].text, "nouveau");

    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(ChatFixtures::fileDigest(files[i]), before[i]) << files[i].toStdString();
    EXPECT_TRUE(ChatFixtures::copyFolders().isEmpty());
}

TEST(MessagesReader, ReportsWhatCannotBeRead) {
    TestDir dir;
    const QString notSqlite = dir.createFile("notes.db", QByteArray(4096, 'n'));
    const QString otherLayout = dir.filePath("other.db");
    {
        // The inner scope closes the connection before the reader opens the file.
        FixtureDatabase db(otherLayout);
        db.exec("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT);");
    }
    // A message text SQLite computes on each read used to yield 200 MB a row.
    const QString computed = dir.filePath("computed.db");
    {
        FixtureDatabase db(computed);
        db.exec(ChatFixtures::messagesSchema);
        // The row goes in first and the column is replaced afterwards. An added generated column
        // is virtual, so its value is not stored but worked out on each read: hex doubles
        // 100,000,000 bytes into 200,000,000 characters from a tiny file.
        db.exec("INSERT INTO chat (ROWID, chat_identifier) VALUES (1, 'a');"
                "INSERT INTO message (ROWID, date) VALUES (1, 1);"
                "INSERT INTO chat_message_join VALUES (1, 1);"
                "ALTER TABLE message DROP COLUMN text;"
                "ALTER TABLE message ADD COLUMN text TEXT AS ('x' || hex(zeroblob(100000000)));");
    }
    const QString folder = dir.createFolder("folder.db");
    const QString dangling = dir.filePath("dangling.db");
    // The link itself exists and only its target does not. It is expected as unreadable, unlike a
    // path with nothing there, which reports the system's "no such file" text.
    ASSERT_EQ(::symlink("nowhere.db", QFile::encodeName(dangling).constData()), 0);
    const QString missing = dir.filePath("missing.db");

    const ConversationError unreadable = ConversationError::unreadable();
    const ConversationError noFile =
        ConversationError::noAccess(QString::fromLocal8Bit(std::strerror(ENOENT)));
    const ConversationError notPlain = ConversationError::refused(OutsideBound::schema);
    // Listing and reading must fail with the same error for each path, so neither entry point can
    // skip a check the other makes.
    for (const auto& [path, error] :
         {std::pair{notSqlite, unreadable}, std::pair{otherLayout, unreadable}, std::pair{computed, notPlain},
          std::pair{folder, unreadable}, std::pair{dangling, unreadable}, std::pair{missing, noFile}}) {
        const auto chats = MessagesReader::listChats(path);
        ASSERT_FALSE(chats.has_value()) << path.toStdString();
        EXPECT_EQ(chats.error(), error) << path.toStdString();
        const auto transcript = MessagesReader::messages(1, "x", path);
        ASSERT_FALSE(transcript.has_value());
        EXPECT_EQ(transcript.error(), error);
    }

    // Mode 0 must be reported as a refusal by the system, with its EACCES text, and not as an
    // unreadable format: that would hide from the user that a permission is missing.
    if (!TestEnv::readsEveryFolder()) { // else modes do not bind this user
        const QString locked = dir.createFile("locked.db", QByteArray(1024, 'l'));
        ::chmod(QFile::encodeName(locked).constData(), 0);
        const auto chats = MessagesReader::listChats(locked);
        ASSERT_FALSE(chats.has_value());
        EXPECT_EQ(chats.error(), ConversationError::noAccess(QString::fromLocal8Bit(std::strerror(EACCES))));
    }
    EXPECT_TRUE(ChatFixtures::copyFolders().isEmpty());
}

// A view or a virtual table where a table of the store belongs (one reading its rows from a
// costly view, or from parts each materialized into a temporary table) is refused before any of
// it runs, and the refusal says so.
TEST(MessagesReader, ReadsOnlyOrdinaryTables) {
    // The rowid of a virtual table over a view is the view's own.
    const QByteArrayList tables[] = {
        {"message", "text", "attributedBody", "date", "is_from_me", "handle_id", "cache_has_attachments",
         "associated_message_type"},
        {"chat_message_join", "chat_id", "message_id"},
        {"chat", "chat_identifier", "display_name"},
        {"handle", "id"},
    };
    const auto refused = std::unexpected(ConversationError::refused(OutsideBound::schema));
    for (const QByteArrayList& table : tables) {
        // The first entry is the table to replace and mid(1) gives its columns, which the
        // replacement has to offer under the same names.
        for (const auto& [name, sql] : HostileTables::replacing(table[0], table.mid(1))) {
            SCOPED_TRACE(table[0].toStdString() + " " + name);
            Fixture f;
            f.db.exec("INSERT INTO chat (ROWID, display_name) VALUES (1, 'A')");
            f.message(1, "un", 1);
            // Runs after the ordinary rows are in: the store is valid up to this point, and the
            // refusal can be put down to the replacement.
            f.db.exec(QString::fromUtf8(sql));
            f.db.close();
            EXPECT_EQ(MessagesReader::listChats(f.path), refused);
            EXPECT_EQ(MessagesReader::messages(1, "A", f.path), refused);
            // messageCount returns an optional without a reason, so only the absence of a number
            // can be checked.
            EXPECT_FALSE(MessagesReader::messageCount(f.path).has_value());
            EXPECT_TRUE(ChatFixtures::copyFolders().isEmpty());
        }
    }
}

// Ordinary tables can still repeat keys that should be unique, so that a store of a hundred KB
// joins each of its rows to all the others, or join one long handle to every message of a sort:
// the reading stops at the bound it meets and says which.
TEST(MessagesReader, JoinsBeyondWhatTheFileHoldsAreRefused) {
    // 2,000 messages all numbered 1, each joined 2,000 times to chat 1.
    const QString repeatedKeys =
        "DROP TABLE message;"
        "CREATE TABLE message (ROWID INTEGER, text TEXT, attributedBody BLOB, date INTEGER, is_from_me "
        "INTEGER, "
        "handle_id INTEGER, cache_has_attachments INTEGER, associated_message_type INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO message (ROWID, text, date) SELECT 1, 'x', i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO chat_message_join SELECT 1, 1 FROM n;";
    // 80 messages of one handle whose name is just under the longest value: 300 MB to sort.
    const QString longHandle = "INSERT INTO handle (ROWID, id) VALUES (1, hex(zeroblob(1900000)));"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
                               "INSERT INTO message (text, date, handle_id) SELECT 'x', i, 1 FROM n;"
                               "INSERT INTO chat_message_join SELECT 1, ROWID FROM message;";
    // In the first case ROWID is declared as a plain column and may repeat, so 2,000 messages meet
    // 2,000 joins: 4,000,000 rows from a small file. In the second, hex turns 1,900,000 bytes into
    // a name of 3,800,000 characters, and 80 messages carrying it make 304 MB to sort.
    const struct {
        const char* name;
        QString sql;
        OutsideBound bound;
        std::optional<OutsideBound> list; // the bound the chat list meets, when it meets one
    } cases[] = {
        {"keysRepeated", repeatedKeys, OutsideBound::work, OutsideBound::work},
        {"oneHandleSortedBeyondTheScratch", longHandle, OutsideBound::scratch, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.db.exec("INSERT INTO chat (ROWID, display_name) VALUES (1, 'A');" + c.sql);
        f.db.close();
        const auto refused = std::unexpected(ConversationError::refused(c.bound));
        EXPECT_EQ(MessagesReader::messages(1, "A", f.path), refused);
        // For the long handle nothing is asked of the chat list here, neither success nor failure.
        if (c.list) {
            EXPECT_EQ(MessagesReader::listChats(f.path), std::unexpected(ConversationError::refused(*c.list)));
        }
        EXPECT_TRUE(ChatFixtures::copyFolders().isEmpty());
    }
}

TEST(MessagesReader, ReadsTheOlderLayouts) {
    struct Layout {
        const char* name;
        const char* schema;
        const char* rows;
        // Identifiers of chats made up from older layouts start from a different base for each
        // layout, so they tell the reader where to look again. Group 4 becomes 1,000,000,004. For
        // addresses and handles the number added is the lowest ROWID among the messages, 5 and 9;
        // handle 2 does not appear in it.
        qint64 firstID;
    };
    // The three stores hold the same conversation: a received text with spaces around it, a sent
    // one, and a third that is blank, NULL or empty. That is why one set of checks serves them
    // all. Where there is no is_from_me column, flags 3 marks the sent message and 2 the received
    // ones.
    const Layout layouts[] = {
        {"groups",
         "CREATE TABLE msg_group (ROWID INTEGER PRIMARY KEY);"
         "CREATE TABLE group_member (group_id INTEGER, address TEXT);"
         "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, date INTEGER, flags INTEGER, text TEXT, address "
         "TEXT, "
         "group_id INTEGER);",
         "INSERT INTO msg_group VALUES (4);"
         "INSERT INTO group_member VALUES (4, '+33622222222');"
         "INSERT INTO message VALUES (1, 300000000, 2, ' Coucou ', '+33622222222', 4);"
         "INSERT INTO message VALUES (2, 300000060, 3, 'Salut', NULL, 4);"
         "INSERT INTO message VALUES (3, 300000120, 2, '   ', '+33622222222', 4);",
         1'000'000'004},
        {"addresses",
         "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, date INTEGER, flags INTEGER, text TEXT, address "
         "TEXT);",
         "INSERT INTO message VALUES (5, 300000000, 2, ' Coucou ', '+33622222222');"
         "INSERT INTO message VALUES (6, 300000060, 3, 'Salut', '+33622222222');"
         "INSERT INTO message VALUES (8, 300000120, 2, NULL, '+33622222222');",
         2'000'000'005},
        {"handles",
         "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);"
         "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, date INTEGER, is_from_me INTEGER, text TEXT, "
         "handle_id INTEGER);",
         "INSERT INTO handle VALUES (2, '+33622222222');"
         "INSERT INTO message VALUES (9, 300000000, 0, ' Coucou ', 2);"
         "INSERT INTO message VALUES (10, 300000060, 1, 'Salut', 2);"
         "INSERT INTO message VALUES (11, 300000120, 0, '', 2);",
         3'000'000'009},
    };
    // Old databases have no chat table at all; later ones may keep it empty.
    for (const bool emptyChatTables : {false, true}) {
        // Each layout runs twice, six runs in all. With the chat tables present but empty, the
        // reader must still turn to the older tables instead of reporting no conversation.
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(layout.name) + (emptyChatTables ? " with empty chat tables" : ""));
            TestDir dir;
            const QString path = dir.filePath("sms.db");
            {
                FixtureDatabase db(path);
                db.exec(layout.schema);
                if (emptyChatTables)
                    db.exec("CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, chat_identifier TEXT, "
                            "display_name TEXT);"
                            "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);");
                db.exec(layout.rows);
            }
            const auto chats = MessagesReader::listChats(path);
            ASSERT_TRUE(chats.has_value());
            ASSERT_EQ(chats->size(), 1);
            EXPECT_EQ(chats->front().id, layout.firstID);
            EXPECT_EQ(chats->front().title, "+33622222222");
            // The list counts the third message and takes its date, while the transcript below
            // drops it for want of text and keeps two.
            EXPECT_EQ(chats->front().count, 3);
            EXPECT_EQ(chats->front().last, MessagesReader::appleDate(300000120));

            const auto transcript = MessagesReader::messages(layout.firstID, "Ancien", path);
            ASSERT_TRUE(transcript.has_value());
            EXPECT_EQ(transcript->title, "Messages\u00a0: Ancien");
            ASSERT_EQ(transcript->messages.size(), 2);
            EXPECT_EQ(transcript->messages[0].sender, "+33622222222");
            // The stored text is " Coucou ", so the spaces around it are trimmed.
            EXPECT_EQ(transcript->messages[0].text, "Coucou");
            EXPECT_EQ(transcript->messages[0].date, MessagesReader::appleDate(300000000));
            EXPECT_EQ(transcript->messages[1].sender, "Moi");
        }
    }
}

TEST(MessagesReader, WorksOnAPrivateCopyThatGoesAway) {
    Fixture f;
    f.db.exec("INSERT INTO chat (ROWID, display_name) VALUES (1, 'A')");
    f.message(1, "un", 1);
    f.message(1, "deux", 2);
    f.db.close();

    // Filled inside the callback and looked at after the call, to show that the folder existed
    // during the reading and is gone once it ends.
    QString firstFolder;
    const auto result =
        MessagesReader::withDatabase(f.path, [&](sqlite3* db) -> std::expected<int, ConversationError> {
            // Asks SQLite for the file behind the connection, which shows where the callback is
            // really reading.
            const QString copy = QString::fromUtf8(sqlite3_db_filename(db, "main"));
            firstFolder = QFileInfo(copy).absolutePath();
            EXPECT_EQ(QFileInfo(copy).fileName(), "chat.db");
            EXPECT_TRUE(QFileInfo(firstFolder).fileName().startsWith("Ferrolin-chatdb-"));
            EXPECT_EQ(QFileInfo(firstFolder).absolutePath(),
                      QFileInfo(Paths::temporary()).absoluteFilePath());
            // 0700 and 0600 leave the copied messages to their owner alone, since the temporary
            // folder holds a full copy of a private conversation.
            EXPECT_EQ(modeOf(firstFolder), 0700);
            EXPECT_EQ(modeOf(copy), 0600);
            // A second call at the same time gets a folder of its own, and its failure passes through.
            const auto inner = MessagesReader::withDatabase(
                f.path, [&](sqlite3* other) -> std::expected<int, ConversationError> {
                    EXPECT_NE(QFileInfo(QString::fromUtf8(sqlite3_db_filename(other, "main"))).absolutePath(),
                              firstFolder);
                    return std::unexpected(ConversationError::empty());
                });
            // The inner call fails while the outer one is still at work. Its error comes back
            // unchanged and its cleanup must not touch the outer folder.
            EXPECT_EQ(inner, std::unexpected(ConversationError::empty()));
            return 42;
        });
    // The callback's own value comes back through the call, so a reader can return whatever type
    // it needs.
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
    EXPECT_TRUE(ChatFixtures::copyFolders().isEmpty());

    EXPECT_EQ(MessagesReader::messageCount(f.path), 2);
    EXPECT_EQ(MessagesReader::messageCount(f.path + ".missing"), std::nullopt);
}

TEST(MessagesReader, ReadsTheMacDatabaseInTheHomeFolderByDefault) {
    const QString path = QDir(Paths::home()).filePath("Library/Messages/chat.db");
    // Fatal, because the rest of the test writes to this path and then deletes it. If the default
    // were elsewhere, the calls below would read another file.
    ASSERT_EQ(MessagesReader::defaultLocation(), path);
    // Has to come before the file is created: this first call covers a home folder without a
    // Messages database.
    const auto missing = MessagesReader::listChats();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), ConversationError::Kind::noAccess);

    // mkpath creates the missing parent folders, which sqlite3_open would not do by itself.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        FixtureDatabase db(path);
        db.exec(ChatFixtures::messagesSchema);
        db.exec("INSERT INTO chat (ROWID, display_name) VALUES (3, 'Maison');"
                "INSERT INTO message (ROWID, text, date) VALUES (1, 'ici', 0);"
                "INSERT INTO chat_message_join VALUES (3, 1);");
    }
    const auto chats = MessagesReader::listChats();
    // Removed before the assertions, since a failed one leaves the test at once and the file would
    // stay in the home folder, where the first call of a later run expects none.
    QFile::remove(path);
    ASSERT_TRUE(chats.has_value());
    ASSERT_EQ(chats->size(), 1);
    EXPECT_EQ(chats->front().title, "Maison");
}
