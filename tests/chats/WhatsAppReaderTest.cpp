#include "chats/WhatsAppReader.h"
#include "ChatFixtures.h"
#include "i18n/Localizer.h"
#include "platform/Paths.h"
#include "support/HostileTables.h"
#include "support/TestDir.h"

#include <QDir>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace {

QDateTime storeDate(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(978'307'200'000 + qint64(seconds * 1000));
}

struct Store {
    TestDir dir;
    QString path = dir.filePath("ChatStorage.sqlite");

    Store() {
        FixtureDatabase db(path);
        db.exec(R"(
CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZPARTNERNAME TEXT, ZCONTACTJID TEXT, ZREMOVED INTEGER,
  ZSESSIONTYPE INTEGER);
CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, ZTITLE TEXT);
CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZCHATSESSION INTEGER, ZMESSAGEDATE TIMESTAMP, ZISFROMME INTEGER,
  ZTEXT VARCHAR, ZMESSAGETYPE INTEGER, ZPUSHNAME VARCHAR, ZMEDIAITEM INTEGER, ZFROMJID VARCHAR);
INSERT INTO ZWACHATSESSION VALUES
  (1, 'Alice', '33611@s.whatsapp.net', NULL, NULL),
  (2, 'Supprimée', 'x@s.whatsapp.net', 1, 0),
  (3, 'Statuts', 'status@broadcast', 0, 3),
  (4, NULL, '33622@s.whatsapp.net', 0, 0),
  (5, '', NULL, 0, 1),
  (6, 'Sans messages', 'y@s.whatsapp.net', 0, 0);
INSERT INTO ZWAMEDIAITEM VALUES (1, 'rapport.pdf'), (2, NULL);
INSERT INTO ZWAMESSAGE VALUES
  (31, 2, 900.0, 0, 'caché', 0, NULL, NULL, NULL),
  (32, 3, 900.0, 0, 'statut', 0, NULL, NULL, NULL),
  (41, 4, 500.0, 0, 'quatre', 0, NULL, NULL, NULL),
  (51, 5, 400.0, 0, 'cinq', 0, NULL, NULL, NULL),
  (10, 1, 700000000.5, 0, '  Bonjour  ', 0, 'Ali', NULL, 'a@s'),
  (12, 1, 700000100, 1, NULL, 1, 'Moi-même', NULL, NULL),
  (11, 1, 700000100, 0, 'Vacances', 1, '', NULL, NULL),
  (13, 1, 700000200, 0, NULL, 2, NULL, NULL, NULL),
  (14, 1, 700000300, 0, NULL, 3, NULL, NULL, NULL),
  (15, 1, 700000400, 0, NULL, 4, NULL, NULL, NULL),
  (16, 1, 700000500, 0, NULL, 5, NULL, NULL, NULL),
  (17, 1, 700000600, 0, NULL, 8, NULL, 1, NULL),
  (18, 1, 700000700, 0, NULL, 8, NULL, 2, NULL),
  (19, 1, 700000800, 0, NULL, 14, NULL, NULL, NULL),
  (20, 1, 700000900, 0, 'encore là', 14, NULL, NULL, NULL),
  (21, 1, 700001000, 0, NULL, 15, NULL, NULL, NULL),
  (22, 1, 700001100, 0, '   ', 0, NULL, NULL, NULL),
  (23, 1, 700001200, 0, NULL, 7, NULL, NULL, NULL);
)");
    }
};

} // namespace

TEST(WhatsAppReader, ListsTheVisibleSessionsNewestFirst) {
    Store store;
    const auto chats = WhatsAppReader::listChats(store.path);
    ASSERT_TRUE(chats.has_value());
    ASSERT_EQ(chats->size(), 3);
    EXPECT_EQ((*chats)[0].id, 1);
    EXPECT_EQ((*chats)[0].title, "Alice");
    EXPECT_EQ((*chats)[0].count, 14);
    EXPECT_EQ((*chats)[0].last, storeDate(700001200));
    EXPECT_EQ((*chats)[1].title, "33622@s.whatsapp.net");
    EXPECT_EQ((*chats)[2].title, "Conversation");
    EXPECT_EQ((*chats)[2].last, storeDate(400));
}

TEST(WhatsAppReader, ReadsEveryMessageTypeInDateOrder) {
    Store store;
    const auto transcript = WhatsAppReader::messages(1, "Alice", store.path);
    ASSERT_TRUE(transcript.has_value());
    EXPECT_EQ(transcript->title, "WhatsApp\u00a0: Alice");
    const QList<std::pair<QString, QString>> expected = {
        {"Ali", "Bonjour"},
        {"Alice", "Vacances\n[photo]"}, // same date as the next one, smaller key first
        {"Moi", "[photo]"},
        {"Alice", "[vidéo]"},
        {"Alice", "[message vocal]"},
        {"Alice", "[contact]"},
        {"Alice", "[position]"},
        {"Alice", "[document : rapport.pdf]"},
        {"Alice", "[document]"},
        {"Alice", "[message supprimé]"},
        {"Alice", "encore là"},
        {"Alice", "[sticker]"},
    };
    ASSERT_EQ(transcript->messages.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(transcript->messages[i].sender, expected[i].first) << i;
        EXPECT_EQ(transcript->messages[i].text, expected[i].second) << i;
    }
    EXPECT_EQ(transcript->messages[0].date.toUTC(),
              QDateTime::fromString("2023-03-08T20:26:40.500Z", Qt::ISODateWithMs));
    EXPECT_EQ(transcript->messages[0].date.timeSpec(), Qt::LocalTime);

    const auto unknown = WhatsAppReader::messages(99, "Personne", store.path);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->messages.isEmpty());
}

TEST(WhatsAppReader, KeepsDocumentLabelsInEveryLanguage) {
    Store store;
    Localizer::setLanguage(AppLanguage::de);
    const auto transcript = WhatsAppReader::messages(1, "Alice", store.path);
    const QString me = Localizer::text("Moi");
    const QString photo = Localizer::text("[photo]");
    Localizer::setLanguage(AppLanguage::automatic);
    ASSERT_TRUE(transcript.has_value());
    EXPECT_EQ(transcript->messages[2].sender, me);
    EXPECT_EQ(transcript->messages[2].text, photo);
    EXPECT_EQ(transcript->messages[7].text, "[document : rapport.pdf]");
    EXPECT_EQ(transcript->messages[8].text, "[document]");
}

TEST(WhatsAppReader, RefusesAStoreOfAnotherLayout) {
    TestDir dir;
    const QString path = dir.filePath("ChatStorage.sqlite");
    {
        FixtureDatabase db(path);
        db.exec("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZNAME TEXT);");
    }
    const auto chats = WhatsAppReader::listChats(path);
    ASSERT_FALSE(chats.has_value());
    EXPECT_EQ(chats.error(), ConversationError::unreadable());
    const auto transcript = WhatsAppReader::messages(1, "x", path);
    ASSERT_FALSE(transcript.has_value());
    EXPECT_EQ(transcript.error(), ConversationError::unreadable());

    // Without a location: the Mac application's store, absent here.
    EXPECT_EQ(
        WhatsAppReader::defaultLocation(),
        QDir(Paths::home())
            .filePath("Library/Group Containers/group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"));
    const auto missing = WhatsAppReader::listChats();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), ConversationError::Kind::noAccess);
    EXPECT_TRUE(ChatFixtures::copyFolders().isEmpty());
}

// Where a table belongs, a view of an endless recursive query used to keep the reader stepping
// until memory ran out, and a virtual table reading its rows from a costly view (or from a view of
// parts each materialized into a temporary table) to run for minutes and fill gigabytes of
// temporary files. Only ordinary tables are read: each is refused, saying so, and the copy of the
// store goes.
TEST(WhatsAppReader, ReadsOnlyOrdinaryTables) {
    std::vector<std::pair<std::string, QByteArray>> cases = {
        {"endlessView",
         "ALTER TABLE ZWAMESSAGE RENAME TO ZREAL;"
         "CREATE VIEW ZWAMESSAGE AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
         "SELECT i AS Z_PK, 1 AS ZCHATSESSION, i AS ZMESSAGEDATE, 0 AS ZISFROMME, 'x' AS ZTEXT, "
         "0 AS ZMESSAGETYPE, NULL AS ZPUSHNAME, NULL AS ZMEDIAITEM, NULL AS ZFROMJID FROM n;"}};
    const QByteArrayList tables[] = {
        {"ZWAMESSAGE", "Z_PK", "ZCHATSESSION", "ZMESSAGEDATE", "ZISFROMME", "ZTEXT", "ZMESSAGETYPE",
         "ZPUSHNAME", "ZMEDIAITEM", "ZFROMJID"},
        {"ZWACHATSESSION", "Z_PK", "ZPARTNERNAME", "ZCONTACTJID", "ZREMOVED", "ZSESSIONTYPE"},
        {"ZWAMEDIAITEM", "Z_PK", "ZTITLE"},
    };
    for (const QByteArrayList& table : tables) {
        for (const auto& [name, sql] : HostileTables::replacing(table[0], table.mid(1)))
            cases.emplace_back(table[0].toStdString() + " " + name, sql);
    }
    const auto refused = std::unexpected(ConversationError::refused(OutsideBound::schema));
    for (const auto& [name, sql] : cases) {
        SCOPED_TRACE(name);
        Store store;
        FixtureDatabase(store.path).exec(QString::fromUtf8(sql));
        EXPECT_EQ(WhatsAppReader::listChats(store.path), refused);
        EXPECT_EQ(WhatsAppReader::messages(1, "Alice", store.path), refused);
        EXPECT_TRUE(ChatFixtures::copyFolders().isEmpty());
    }
}

// From ordinary tables too, a store can have SQLite compute a message's text on each read, hand
// one long default text to every row stored before its column was added, join one long media
// title to every message, or join each of its rows to all the others by repeating keys that should
// be unique: from a file of a few KB or MB each used to yield gigabytes or millions of messages.
// Each is refused with the bound it met.
TEST(WhatsAppReader, TextsComputedOrRepeatedOnReadAreRefused) {
    const QString noText = "ALTER TABLE ZWAMESSAGE DROP COLUMN ZTEXT;";
    const auto manyRows = [](int rows) {
        return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               QString::number(rows) +
               ") INSERT INTO ZWAMESSAGE (ZCHATSESSION, ZMESSAGEDATE, ZISFROMME, ZMESSAGETYPE) "
               "SELECT 1, 700000000 + i, 0, 0 FROM n;";
    };
    const auto withDefault = [](qsizetype length) {
        return "ALTER TABLE ZWAMESSAGE ADD COLUMN ZTEXT VARCHAR DEFAULT '" + QString(length, u'y') + "';";
    };
    const auto titleOnEveryMessage = [&](int rows, int titleBytes) {
        return manyRows(rows) + "UPDATE ZWAMEDIAITEM SET ZTITLE = hex(zeroblob(" +
               QString::number(titleBytes / 2) +
               ")) WHERE Z_PK = 1;"
               "UPDATE ZWAMESSAGE SET ZMEDIAITEM = 1, ZMESSAGETYPE = 8 WHERE ZCHATSESSION = 1;";
    };
    // 2,000 media items and sessions under one key: each message joins all of them.
    const QString repeatedKeys =
        manyRows(2000) + "CREATE TABLE items (Z_PK INTEGER, ZTITLE TEXT); CREATE TABLE sessions (Z_PK "
                         "INTEGER, ZPARTNERNAME TEXT, "
                         "ZCONTACTJID TEXT, ZREMOVED INTEGER, ZSESSIONTYPE INTEGER);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                         "INSERT INTO items SELECT 1, 't' FROM n;"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                         "INSERT INTO sessions SELECT 1, 'Alice', NULL, 0, 0 FROM n;"
                         "DROP TABLE ZWAMEDIAITEM; ALTER TABLE items RENAME TO ZWAMEDIAITEM;"
                         "DROP TABLE ZWACHATSESSION; ALTER TABLE sessions RENAME TO ZWACHATSESSION;"
                         "UPDATE ZWAMESSAGE SET ZMEDIAITEM = 1;";
    const QString rowsRepeated =
        manyRows(2000) +
        "CREATE INDEX ZBYDATE ON ZWAMESSAGE (ZCHATSESSION, ZMESSAGEDATE, Z_PK);"
        "CREATE TABLE items (Z_PK INTEGER, ZTITLE TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO items SELECT 1, 't' FROM n;"
        "CREATE INDEX ZBYKEY ON items (Z_PK);"
        "DROP TABLE ZWAMEDIAITEM; ALTER TABLE items RENAME TO ZWAMEDIAITEM;"
        "UPDATE ZWAMESSAGE SET ZMEDIAITEM = 1;";
    const struct {
        const char* name;
        QString sql;
        OutsideBound bound;
        std::optional<OutsideBound> list; // the bound the chat list meets, when it meets one
    } cases[] = {
        {"computed",
         noText + "ALTER TABLE ZWAMESSAGE ADD COLUMN ZTEXT VARCHAR AS ('x' || hex(zeroblob(100000000)));",
         OutsideBound::schema, OutsideBound::schema},
        {"oneDefaultBeyondAnyValue", noText + withDefault(5 << 20), OutsideBound::valueLength,
         OutsideBound::valueLength},
        {"oneDefaultOnManyRows", noText + manyRows(200) + withDefault(1 << 20), OutsideBound::schema,
         OutsideBound::schema},
        {"oneTitleJoinedToManyMessages", titleOnEveryMessage(200, 1 << 20), OutsideBound::yield, std::nullopt},
        {"oneTitleJoinedAndSortedBeyondTheScratch", titleOnEveryMessage(80, 3'800'000), OutsideBound::scratch,
         std::nullopt},
        {"keysRepeatedAcrossTables", repeatedKeys, OutsideBound::work, OutsideBound::work},
        // Each message comes back 2,000 times, in the order an index keeps: the rows come at once,
        // a few steps each, and used to run on to five million before failing without a reason.
        {"rowsRepeatedInIndexOrder", rowsRepeated, OutsideBound::rows, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        FixtureDatabase(store.path).exec(c.sql);
        const auto refused = std::unexpected(ConversationError::refused(c.bound));
        EXPECT_EQ(WhatsAppReader::messages(1, "Alice", store.path), refused);
        if (c.list) {
            EXPECT_EQ(WhatsAppReader::listChats(store.path), std::unexpected(ConversationError::refused(*c.list)));
        }
        EXPECT_TRUE(ChatFixtures::copyFolders().isEmpty());
    }
}

// A reading asked to stop ends as stopped and leaves no copy of the store.
TEST(WhatsAppReader, ReadingsEndAtTheirStop) {
    const Store store;
    const std::atomic_bool stop = true;
    EXPECT_EQ(WhatsAppReader::listChats(store.path, &stop).error(), ConversationError::stopped());
    EXPECT_EQ(WhatsAppReader::messages(1, "Alice", store.path, &stop).error(), ConversationError::stopped());
    EXPECT_TRUE(ChatFixtures::copyFolders().isEmpty());
}
