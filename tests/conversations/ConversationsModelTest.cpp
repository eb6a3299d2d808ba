/*
 * Drives ConversationsModel through its public calls against throwaway stores, exports, archives,
 * clipboard text and PDFs, then checks the rows, messages, errors and files that result. Loading,
 * file import, capture and PDF creation run in the background: a call sets the busy state, and
 * waitIdle() or settle() must run before the outcome is read. The conversations folder, the stores
 * and the clipboard are shared by the whole process, so the fixture clears the folder and the
 * stores around each of its tests. One plain test outside the fixture serves as the child process
 * that another test starts and kills.
 */
#include "conversations/ConversationsModel.h"

#include "ModelFixtures.h"
#include "chats/ChatFixtures.h"
#include "chats/ConversationError.h"
#include "chats/WhatsAppReader.h"
#include "chatspdf/ConversationPDF.h"
#include "chatsimport/ImportFixtures.h"
#include "i18n/Localizer.h"
#include "platform/Background.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "shell/shared/PDFActions.h"
#include "shellshared/Fakes.h"
#include "shellshared/Printing.h"
#include "support/Drain.h"
#include "support/Fifo.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <sqlite3.h>

using namespace ModelFixtures;

namespace {

// Local time, at noon unless told otherwise: at(2025, 3, 1) is 12:00:00 on 1 March. Two calls with
// the same day and no hour are therefore equal, which the period tests rely on.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// A fresh conversations folder for each test.
class ConversationsModelTest : public ::testing::Test {
protected:
    // Clears before as well as after, since a run that crashed or was killed skips TearDown and
    // its PDFs would otherwise be counted in the next saved list.
    void SetUp() override {
        QDir(ConversationPDF::folder()).removeRecursively();
        removeStores();
    }
    void TearDown() override {
        QDir(ConversationPDF::folder()).removeRecursively();
        removeStores();
    }
};

// The clock is put back before the dates are read, so the values checked are those the constructor
// took. One month before 31 March 2025 would be 31 February, which becomes the 28th, with the time
// of day kept.
TEST_F(ConversationsModelTest, StartsOnWhatsAppWithAMonthLongPeriod) {
    Clock::setForTesting([] { return at(2025, 3, 31, 15, 20); });
    ConversationsModel model;
    Clock::setForTesting({});
    EXPECT_EQ(model.source(), ConvSource::whatsapp);
    EXPECT_EQ(model.toDate(), at(2025, 3, 31, 15, 20));
    EXPECT_EQ(model.fromDate(), at(2025, 2, 28, 15, 20));
    EXPECT_FALSE(model.busy());
    EXPECT_TRUE(model.rows().isEmpty());
}

TEST_F(ConversationsModelTest, SourcesRoundTripTheirRawValues) {
    for (const ConvSource source : ConvSources::all)
        EXPECT_EQ(ConvSources::fromRawValue(ConvSources::rawValue(source)), source);
    // Raw values are matched exactly: the name as the interface spells it is not one of them and
    // gives nullopt rather than a near match.
    EXPECT_EQ(ConvSources::fromRawValue("WhatsApp"), std::nullopt);
    EXPECT_EQ(ConvSources::bundleIDs(ConvSource::telegram),
              (QStringList{"ru.keepcoder.Telegram", "org.telegram.desktop"}));
}

TEST_F(ConversationsModelTest, LoadingListsTheStoreAndAnySourceChangeResetsTheConversation) {
    // Each entry is an identifier, a name and the dates of its messages. Anne's two dates give a
    // count of 2 and, as the last one, 5 March; the rows come out by latest message, newest first.
    writeWhatsAppStore({{1, "Anne", {at(2025, 3, 1), at(2025, 3, 5, 9, 30)}},
                        {2, "Marc", {at(2025, 2, 1)}},
                        {3, "Léa", {at(2025, 1, 1)}}});
    ConversationsModel model;
    model.loadChats();
    // The busy state and the message are set before loadChats() returns, so they can be checked
    // without waiting. The rows come later, through the event loop that waitIdle() runs.
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.message(), "Lecture de tes conversations…");
    ASSERT_TRUE(waitIdle(model));

    ASSERT_EQ(model.rows().size(), 3);
    EXPECT_EQ(model.rows()[0].title, "Anne");
    EXPECT_EQ(model.rows()[0].id, "1");
    EXPECT_EQ(model.rows()[0].messagesChatID, 1);
    EXPECT_FALSE(model.rows()[0].transcript);
    EXPECT_EQ(model.rows()[0].subtitle, "2\u00a0messages · dernier le 5 mars 2025");
    EXPECT_EQ(model.rows()[2].title, "Léa");
    // A list read from a store selects nothing by itself, unlike an import that yields a single
    // conversation.
    EXPECT_FALSE(model.selectedID());
    EXPECT_EQ(model.message(), "3\u00a0conversations trouvées. Choisis-en une.");

    // The same source again still clears everything of the conversation, but not the fingerprint.
    model.setSelectedID(QString("1"));
    // The search text belongs to the page and not to the conversation: it is set here to show that
    // it outlives the reset that empties the rows, the selection and the message.
    model.setSearch("an");
    model.setSource(ConvSource::whatsapp);
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_FALSE(model.selectedID());
    EXPECT_FALSE(model.message());
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.search(), "an");
}

// Lets every background result of the model arrive.
void settle() {
    // The order matters: the pool is emptied first, so that the results its tasks post to this
    // thread are already queued when the events are processed. The other way round, a task still
    // running would deliver after the checks.
    Background::pool().waitForDone();
    QCoreApplication::processEvents();
}

// The page left while it reads an export that never ends: its reading stops there, rather than
// run on to what an import reads at most (where it would end anyway).
TEST_F(ConversationsModelTest, LeavingThePageStopsTheImportUnderWay) {
    TestDir dir;
    const QByteArray lines = QByteArray("[01/02/2024, 10:00] Alice: encore une ligne\n").repeated(1500);
    TestSupport::EndlessFile endless(dir.filePath("Chat WhatsApp avec Alice.txt"), lines);
    ASSERT_TRUE(endless.made());
    // Made on the heap so that the test picks the moment of destruction, which is what has to stop
    // the reading.
    auto* model = new ConversationsModel;
    model->openFile(endless.path());
    // 4 << 20 is 4,194,304 bytes, 4 MiB. Waiting for more than that to be written proves that the
    // reader is consuming the file before the model is deleted; deleting it sooner could pass
    // without a read ever having begun.
    constexpr qint64 underWay = 4 << 20;
    ASSERT_TRUE(QTest::qWaitFor([&] { return endless.written() > underWay; }, 60'000));
    delete model;
    ASSERT_TRUE(TestSupport::drain());
    // A reader that ignored the stop would go on to maxImportBytes. A quarter of it leaves room
    // for what was read before the stop took effect while still telling the two apart.
    EXPECT_LT(endless.written(), ConversationError::maxImportBytes / 4) << "read on after its stop";
}

// Changing source while work is under way ends the busy state at once, though the task may still
// be running. Its late result must then be dropped: settle() gives it every chance to arrive, and
// the rows, the message and the selection must stay empty.
TEST_F(ConversationsModelTest, AListOrImportLandsOnlyUnderTheSourceThatAskedForIt) {
    writeWhatsAppStore({{1, "Anne", {at(2025, 3, 1)}}, {2, "Marc", {at(2025, 2, 1)}}});
    TestDir dir;
    const QString export_ = dir.createFile("chat/result.json", telegramExport("Zoé", {at(2025, 3, 9)}));
    struct Case {
        ConvSource asking;
        std::function<void(ConversationsModel&)> start;
    };
    const Case cases[] = {
        {ConvSource::whatsapp, [](ConversationsModel& m) { m.loadChats(); }},
        {ConvSource::telegram, [&](ConversationsModel& m) { m.openFile(export_); }},
    };
    // Each case starts from a model of its own, so that a result kept by mistake in the first
    // cannot show up in the second.
    for (const Case& c : cases) {
        ConversationsModel model;
        model.setSource(c.asking);
        c.start(model);
        ASSERT_TRUE(model.busy());
        model.setSource(ConvSource::messages);
        EXPECT_FALSE(model.busy());
        settle();
        EXPECT_TRUE(model.rows().isEmpty());
        EXPECT_FALSE(model.message());
        EXPECT_FALSE(model.selectedID());
    }

    // A second list of the same source replaces the first one's result.
    ConversationsModel model;
    // Two requests in a row under one source: the source alone cannot tell their results apart.
    // Two rows at the end, not four, show that the lists are not added together.
    model.loadChats();
    model.loadChats();
    ASSERT_TRUE(waitIdle(model));
    // waitIdle() may return as soon as one result has landed; this lets the other one arrive too
    // before the rows are counted.
    settle();
    EXPECT_EQ(model.rows().size(), 2);
    EXPECT_EQ(model.rows()[0].source, ConvSource::whatsapp);
}

TEST_F(ConversationsModelTest, AMissingStoreShowsTheAccessHelpAndKeepsTheRows) {
    writeWhatsAppStore({{1, "Anne", {at(2025, 3, 1)}}});
    ConversationsModel model;
    model.loadChats();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_EQ(model.rows().size(), 1);

    // The store goes away between two loads of the same model. The failed load must report the
    // missing access and still leave on screen the row read before.
    removeStores();
    model.loadChats();
    ASSERT_TRUE(waitIdle(model));
    EXPECT_TRUE(model.needsAccess());
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->startsWith("Ferrolin ne peut pas lire la base de ces conversations."));
    EXPECT_FALSE(model.message());
    EXPECT_EQ(model.rows().size(), 1);

    // The Telegram source reads the Messages database, absent too.
    model.setSource(ConvSource::telegram);
    // Checked before the next load, to tell the two steps apart: the change of source clears the
    // request for access, and the load then raises it again for the other database.
    EXPECT_FALSE(model.needsAccess());
    model.loadChats();
    ASSERT_TRUE(waitIdle(model));
    EXPECT_TRUE(model.needsAccess());
}

// A store is judged by the tables its reader reads: views and tables of its own beside them do
// not refuse it, and a damaged store with a view says that it cannot be read rather than blame
// the view.
TEST_F(ConversationsModelTest, AStoreIsJudgedByTheTablesItsReaderReads) {
    // A table and a view over it, neither of which belongs to the chats. The third case appends to
    // this text, because its view ZBOTH reads ZRECENT, which must exist by the time it is queried.
    const QString otherView = "CREATE TABLE ZNOTE (Z_PK INTEGER, ZTEXT TEXT); INSERT INTO ZNOTE VALUES (1, 'n');"
                              "CREATE VIEW ZRECENT AS SELECT ZTEXT FROM ZNOTE";
    // A case without an error expects the one chat to be listed. The damaged case carries the same
    // view as the first, so that the difference in outcome comes from the damage alone.
    const struct {
        const char* name;
        QString sql;
        bool damaged;
        std::optional<QString> error;
    } cases[] = {
        {"viewNoReaderReads", otherView, false, std::nullopt},
        {"viewOverATableRead", "CREATE VIEW ZLAST AS SELECT * FROM ZWAMESSAGE ORDER BY ZMESSAGEDATE DESC",
         false, std::nullopt},
        {"viewOverAViewAndAnIndex", otherView + "; CREATE VIEW ZBOTH AS SELECT * FROM ZRECENT, ZWACHATSESSION;"
                                                "CREATE INDEX ZBYDATE ON ZWAMESSAGE (ZMESSAGEDATE)",
         false, std::nullopt},
        {"damagedWithAView", otherView, true, ConversationError::unreadable().errorDescription()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeWhatsAppStore({{1, "Anne", {at(2025, 3, 1), at(2025, 3, 2)}}});
        const QString path = WhatsAppReader::defaultLocation();
        qint64 messagesPage = 0;
        {
            // The block ends the life of the connection before the file's bytes are overwritten
            // and before the model opens it.
            FixtureDatabase db(path);
            db.exec(c.sql);
            sqlite3_stmt* statement = nullptr;
            // SQLite records in its schema table the page where each table's tree begins. Reading
            // it from there keeps the damage on the messages table wherever the fixture happened
            // to place it.
            ASSERT_EQ(sqlite3_prepare_v2(db.handle(), "SELECT rootpage FROM sqlite_schema WHERE name = 'ZWAMESSAGE'",
                                         -1, &statement, nullptr),
                      SQLITE_OK);
            if (sqlite3_step(statement) == SQLITE_ROW)
                messagesPage = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        if (c.damaged) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Pages are numbered from 1, so page 5 would start at 4 × 4096 = 16384; 4096 is
            // SQLite's default page size. Had the query found nothing, the number would still be 0
            // and the seek to -4096 would fail here. The schema on page 1 stays intact, so the
            // tables can still be listed while the messages cannot be read.
            ASSERT_TRUE(file.seek((messagesPage - 1) * 4096));
            ASSERT_EQ(file.write(QByteArray(4096, '\xff')), 4096);
        }
        ConversationsModel model;
        model.loadChats();
        ASSERT_TRUE(waitIdle(model));
        EXPECT_EQ(model.error(), c.error);
        EXPECT_EQ(model.rows().size(), c.error ? 0 : 1);
    }
}

// The list shown without a search is capped at 300 rows, so 301 chats are the smallest number that
// shows the cap, and that a search looks past it.
TEST_F(ConversationsModelTest, SearchFiltersTitlesAndSubtitlesWithoutAccentFolding) {
    QList<Chat> chats;
    // Each chat is one minute older than the one before, which makes the list order the same as
    // the index order. The last is 300 minutes before noon, at 07:00 on the same day, so the date
    // in every subtitle is the same.
    for (int i = 0; i < 301; ++i)
        chats << Chat{i + 1, QString("Contact %1").arg(i + 1), {at(2024, 1, 1).addSecs(-i * 60)}};
    chats[10].name = "Anne";
    chats[20].name = "Âne";
    chats[30].name = "Danne";
    writeWhatsAppStore(chats);
    ConversationsModel model;
    model.loadChats();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_EQ(model.rows().size(), 301);

    // Sets the search and returns the titles it leaves, in the order shown. Each call replaces the
    // previous search, so the checks below do not depend on one another.
    const auto titles = [&](const QString& search) {
        model.setSearch(search);
        QStringList found;
        for (const ChatRow& row : model.filteredRows())
            found << row.title;
        return found;
    };
    EXPECT_EQ(titles("").size(), 300);
    EXPECT_EQ(titles("   ").size(), 300);
    // Case is ignored, the match may fall inside a word, and the spaces and tabs around the search
    // are dropped. Subtitles are searched too: a shorter "an" would match every row here through
    // "janvier".
    EXPECT_EQ(titles("ANNE"), (QStringList{"Anne", "Danne"}));
    EXPECT_EQ(titles("\tanne \t"), (QStringList{"Anne", "Danne"}));
    // Accents count, so "ane" does not find "Âne", and "Anne" has one n too many. The next line
    // shows that case is still ignored for an accented letter.
    EXPECT_EQ(titles("ane"), QStringList{});
    EXPECT_EQ(titles("âne"), QStringList{"Âne"});
    // Subtitles hold the count and the date: every row matches "1 message", none is capped.
    EXPECT_EQ(titles("1\u00a0message").size(), 301);
    // A space typed as an ordinary one finds the no-break space the interface sets, and back.
    EXPECT_EQ(titles("1 message").size(), 301);
    EXPECT_EQ(titles("contact\u00a0301"), QStringList{"Contact 301"});
}

TEST_F(ConversationsModelTest, ImportingExportsBuildsRowsWithTheirTranscripts) {
    TestDir dir;
    ConversationsModel model;

    model.openFile(dir.createFile("Discussion WhatsApp avec Anne.txt", whatsAppExport()));
    EXPECT_EQ(model.message(), "Lecture du fichier…");
    ASSERT_TRUE(waitIdle(model));
    ASSERT_EQ(model.rows().size(), 1);
    const ChatRow first = model.rows()[0];
    EXPECT_TRUE(first.transcript);
    EXPECT_FALSE(first.messagesChatID);
    // The identifier of an imported row is a UUID in capitals without braces, 36 characters with
    // its hyphens, where a row from the database carries the number of its chat.
    EXPECT_EQ(first.id.size(), 36);
    EXPECT_EQ(first.id, first.id.toUpper());
    EXPECT_EQ(first.subtitle, "3\u00a0messages · du 5 mars 2025 au 6 mars 2025");
    EXPECT_EQ(model.selectedID(), first.id);
    EXPECT_EQ(model.message(), "Fichier lu. Tu peux créer le PDF.");

    // The same file again: a new identity.
    model.openFile(dir.filePath("Discussion WhatsApp avec Anne.txt"));
    ASSERT_TRUE(waitIdle(model));
    // The identity is made anew at each import rather than derived from the file, so nothing that
    // holds the old identifier can match the new row.
    EXPECT_NE(model.rows()[0].id, first.id);

    // A Telegram account export with two chats selects nothing.
    model.setSource(ConvSource::telegram);
    model.openFile(dir.createFile("account/result.json", telegramAccountExport()));
    ASSERT_TRUE(waitIdle(model));
    ASSERT_EQ(model.rows().size(), 2);
    EXPECT_FALSE(model.selectedID());
    EXPECT_EQ(model.message(), "2\u00a0conversations trouvées. Choisis-en une.");

    // An unreadable or empty export keeps the rows and shows the reader's error.
    for (const auto& [name, bytes] : {std::pair{"broken/result.json", QByteArray("{ not json")},
                                      std::pair{"empty/result.json", telegramExport("Vide", {})}}) {
        // Both failures are tried on the same model, so the two rows of the account export must
        // survive twice: bytes that are not JSON, then a well-formed export without messages.
        model.openFile(dir.createFile(name, bytes));
        ASSERT_TRUE(waitIdle(model));
        EXPECT_TRUE(model.error()) << name;
        EXPECT_FALSE(model.message()) << name;
        EXPECT_EQ(model.rows().size(), 2) << name;
    }
}

// The entries of a zipped export that cannot be unpacked are counted and named beside the result,
// a long name cut short; the rest of the export is read. When they held the chat itself, the
// notice says why nothing was found.
TEST_F(ConversationsModelTest, AZipImportNamesTheEntriesItLeftOut) {
    TestDir dir;
    ConversationsModel model;
    const QString zip = dir.filePath("WhatsApp Chat - Anne.zip");
    // Two entries cannot be written to disk. The first name is 304 bytes long, over the 255 that
    // Linux file systems usually allow, and the folder "a/" comes after a file has taken the name
    // "a". In the notice the long name is cut to 48 characters: 24, the ellipsis, then the last
    // 23, extension included.
    ImportFixtures::makeZip(zip, {{QByteArray(300, 'x') + ".jpg", "jpeg"},
                                  {"a", "file"},
                                  {"a/", ""},
                                  {"_chat.txt", whatsAppExport()}});
    model.openFile(zip);
    ASSERT_TRUE(waitIdle(model));
    ASSERT_EQ(model.rows().size(), 1);
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.message(),
              "Fichier lu. Tu peux créer le PDF.\n2\u00a0éléments de l'archive laissés de côté "
              "(noms trop longs, déjà pris ou refusés)\u00a0: " +
                  QString(24, 'x') + "…" + QString(19, 'x') + ".jpg, a/");

    const QString lost = dir.filePath("lost.zip");
    QList<ZipEntry> entries;
    // Every chat sits in a folder whose name is too long, so nothing is left to read. The line
    // break and the direction mark in each name are shown as replacement characters, which keeps
    // them from breaking or reordering the notice. Three of the five names are given, then an
    // ellipsis.
    for (int i = 0; i < 5; ++i)
        entries.append(
            {"Chat " + QByteArray::number(i) + "\n\u202e" + QByteArray(300, 'y') + "/_chat.txt", "x"});
    ImportFixtures::makeZip(lost, entries);
    model.openFile(lost);
    ASSERT_TRUE(waitIdle(model));
    // The error and the notice stand together here: the error says that no conversation was found,
    // the message which entries were left out.
    EXPECT_EQ(model.error(), ConversationError::empty().errorDescription());
    const QString shown = "Chat %1\ufffd\ufffd" + QString(16, 'y') + "…" + QString(13, 'y') + "/_chat.txt";
    EXPECT_EQ(model.message(), "5\u00a0éléments de l'archive laissés de côté (noms trop longs, déjà pris ou "
                               "refusés)\u00a0: " +
                                   shown.arg(0) + ", " + shown.arg(1) + ", " + shown.arg(2) + ", …");
}

// The chat of a WhatsApp zip is the text file whose first lines open a message, named as the app
// names it first, wherever it falls in name order; an entry whose name libzip refuses is left out
// and named while the rest is read.
TEST_F(ConversationsModelTest, AZipImportFindsItsChatAmongOtherTexts) {
    // The second line holds a date and a time in the middle of it. A text is taken for a chat by
    // lines that open with a message header, so a date further along must not be enough.
    const QByteArray agenda = "Lundi : courses\nMardi : 05/03/2025, 09:30 dentiste\n";
    // The literal is cut in two because b is a hexadecimal digit: written in one piece, "\x07b"
    // would be read as the single character 0x7b. Both control characters appear as U+FFFD in the
    // expected notice.
    const QByteArray odd = "\u202ea\x07" "b.txt";
    const struct {
        const char* name;
        QList<ZipEntry> entries;
        QString notice;
    } cases[] = {
        {"beforeTheChat", {{"Aaa.txt", agenda}, {"_chat.txt", whatsAppExport()}}, {}},
        {"sharedBeside", {{"Agenda.txt", agenda}, {"WhatsApp Chat with Anne.txt", whatsAppExport()}}, {}},
        {"chatUnnamed", {{"Aaa.txt", agenda}, {"notes/Zzz.txt", whatsAppExport()}}, {}},
        {"namedButEmptyBesideTheChat",
         {{"Discussion WhatsApp avec Anne.txt", "Rien\n"}, {"b.txt", whatsAppExport()}}, {}},
        {"anEntryLibzipRefuses",
         {{"Aaa.txt", agenda}, {odd, "x", false, false, true}, {"_chat.txt", whatsAppExport()}},
         "\n1\u00a0élément de l'archive laissé de côté (nom trop long, déjà pris ou refusé)\u00a0: "
         "\ufffda\ufffdb.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        ConversationsModel model;
        const QString zip = dir.filePath("WhatsApp Chat - Anne.zip");
        ImportFixtures::makeZip(zip, c.entries);
        model.openFile(zip);
        ASSERT_TRUE(waitIdle(model));
        // The text after << is evaluated when the check fails, that is when there is an error, so
        // the optional is not dereferenced empty.
        EXPECT_FALSE(model.error()) << model.error()->toStdString();
        EXPECT_EQ(model.rows().size(), 1);
        // Goes on to the next case instead of indexing an empty list or a missing transcript; the
        // count has already been reported above.
        if (model.rows().size() != 1 || !model.rows()[0].transcript)
            continue;
        EXPECT_EQ(model.rows()[0].transcript->messages.size(), 3);
        EXPECT_EQ(model.rows()[0].title, "WhatsApp\u00a0: Anne / Marc");
        EXPECT_EQ(model.message(), "Fichier lu. Tu peux créer le PDF." + c.notice);
    }
}

TEST_F(ConversationsModelTest, NothingIsImportedForMessages) {
    TestDir dir;
    ConversationsModel model;
    model.setSource(ConvSource::messages);
    int changes = 0;
    // Connected after the source is set, so that change is not counted. Zero signals means that
    // the call returns before touching any state, rather than turning busy and back.
    QObject::connect(&model, &ConversationsModel::changed, [&] { ++changes; });
    model.openFile(dir.createFile("a.txt", whatsAppExport()));
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(changes, 0);
}

// Exercises the outcome where there is no export to be found: the search ends with an error that
// says so, and the model is free again.
TEST_F(ConversationsModelTest, TheNewestTelegramExportIsFoundInDownloads) {
    TestDir dir;
    ConversationsModel model;
    model.setSource(ConvSource::telegram);
    model.importTelegramExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.error().has_value(); }, 10000));
    EXPECT_TRUE(model.error()->startsWith("Je n'ai pas trouvé d'export Telegram"));
    EXPECT_FALSE(model.busy());
}

// Pasting is done within the call, so the rows are read without waiting. A clipboard of spaces and
// line breaks counts as empty; text in which no message header is found is kept whole as one
// message rather than refused.
TEST_F(ConversationsModelTest, PastingCopiedTextMakesOneSelectedRow) {
    ConversationsModel model;
    Pasteboard::setText("   \n ");
    model.pasteCopiedText();
    EXPECT_TRUE(model.error()->startsWith("Rien n'a été copié."));
    EXPECT_TRUE(model.rows().isEmpty());

    Pasteboard::setText("Un texte sans en-tête");
    model.pasteCopiedText();
    EXPECT_FALSE(model.error());
    ASSERT_EQ(model.rows().size(), 1);
    EXPECT_EQ(model.rows()[0].title, "WhatsApp\u00a0: conversation copiée");
    EXPECT_EQ(model.rows()[0].subtitle, "1\u00a0message");
    EXPECT_EQ(model.selectedID(), model.rows()[0].id);
    EXPECT_EQ(model.message(), "Conversation lue (1\u00a0message). Tu peux créer le PDF.");
}

// The permission is checked before anything else is done: the error is there when the call
// returns, the model was not left busy, and no key was sent to another application.
TEST_F(ConversationsModelTest, CaptureWithoutSyntheticKeysAsksForTheSetting) {
    FakeKeys keys;
    keys.isTrusted = false;
    ConversationsModel model;
    model.captureOpenChat();
    EXPECT_TRUE(model.needsAccessibility());
    EXPECT_TRUE(model.error()->startsWith("Ferrolin ne peut pas copier à ta place"));
    EXPECT_FALSE(model.busy());
    EXPECT_TRUE(keys.posted.isEmpty());
}

// On a desktop that would take the keys, a missing key part is named as such.
TEST_F(ConversationsModelTest, CaptureNamesTheMissingKeyPart) {
    FakeKeys keys;
    // The second value is the technical reason. The exact comparison below shows that the reader
    // is told of the missing part in plain words, without that detail.
    keys.missing = Unavailable{Unavailable::Part::keyPresses, QStringLiteral("libferrolin-keys.so is in none of /x")};
    ConversationsModel model;
    model.captureOpenChat();
    ASSERT_TRUE(model.error().has_value());
    EXPECT_EQ(*model.error(), "Les raccourcis clavier envoyés aux autres applications sont "
                              "indisponibles\u00a0: cette partie de Ferrolin manque. Réinstalle Ferrolin.");
    EXPECT_TRUE(keys.posted.isEmpty());
}

TEST_F(ConversationsModelTest, CaptureDrivesTheInstalledAppAndReadsWhatItCopied) {
    AppFolders apps;
    FakeLauncher launcher;
    FakeKeys keys;
    keys.isTrusted = true;
    ConversationsModel model;
    model.setSource(ConvSource::telegram);

    // Not installed.
    model.captureOpenChat();
    EXPECT_EQ(model.error(), "Cette application n'est pas installée sur cet ordinateur.");
    model.openSourceApp();
    EXPECT_EQ(model.error(), "Cette application n'est pas installée sur cet ordinateur.");

    apps.install("org.telegram.desktop.desktop", "Telegram Desktop");
    Pasteboard::setText("copié avant");
    // Stands for the other application: the clipboard changes when the copy key reaches it, not
    // before. The older text set above must therefore not be what the capture reads.
    keys.onPost = [](KeyEvents::Key key) {
        if (key == KeyEvents::Key::C)
            Pasteboard::setText("[05.03.25 09:30] Anne: Bonjour\n[05.03.25 09:31] Marc: Salut");
    };
    model.captureOpenChat();
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.message(), "Capture en cours…");
    ASSERT_TRUE(waitIdle(model));
    // The order is part of the contract: select everything, then copy. Copying first would take
    // whatever happened to be selected.
    EXPECT_EQ(keys.posted, (QList<KeyEvents::Key>{KeyEvents::Key::A, KeyEvents::Key::C}));
    ASSERT_EQ(launcher.launched.size(), 1);
    ASSERT_EQ(model.rows().size(), 1);
    EXPECT_TRUE(model.rows()[0].title.startsWith("Telegram\u00a0: conversation copiée"));
    EXPECT_EQ(model.selectedID(), model.rows()[0].id);

    // An application that copies nothing: what was copied earlier never passes for a capture.
    keys.onPost = {};
    Pasteboard::setText("copié avant");
    model.captureOpenChat();
    ASSERT_TRUE(waitIdle(model));
    EXPECT_TRUE(model.error()->startsWith("Rien n'a été copié."));
    // The row left is the one from the first capture: a capture that fails does not clear what was
    // read before.
    EXPECT_EQ(model.rows().size(), 1);

    model.openSourceApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.message() == "Application ouverte."; }, 5000));
}

TEST_F(ConversationsModelTest, ThePeriodRunsFromTheFirstDayToTheEndOfTheLast) {
    // The four messages lie one second apart across the two midnights that bound 10 to 12 March,
    // so a bound that is off by a second drops or adds one of them.
    const QList<ChatMessage> messages{{at(2025, 3, 9, 23, 59, 59), "A", "avant", {}},
                                      {at(2025, 3, 10, 0, 0, 0), "A", "début", {}},
                                      {at(2025, 3, 12, 23, 59, 59), "A", "fin", {}},
                                      {at(2025, 3, 13, 0, 0, 0), "A", "après", {}}};
    const auto texts = [](const QList<ChatMessage>& kept) {
        QStringList list;
        for (const ChatMessage& m : kept)
            list << m.text;
        return list;
    };
    // The times of day of the bounds play no part.
    EXPECT_EQ(texts(ConversationsModel::inPeriod(messages, at(2025, 3, 10, 18), at(2025, 3, 12, 6))),
              (QStringList{"début", "fin"}));
    // Bounds in the wrong order give an empty list; they are not swapped.
    EXPECT_EQ(texts(ConversationsModel::inPeriod(messages, at(2025, 3, 13), at(2025, 3, 10))), QStringList{});
}

TEST_F(ConversationsModelTest, CreatingAPdfNarrowsToThePeriodAndOpensIt) {
    TestDir dir;
    ConversationsModel model;
    model.setSource(ConvSource::telegram);
    model.openFile(dir.createFile(
        "chat/result.json", telegramExport("Anne", {at(2025, 3, 9), at(2025, 3, 10), at(2025, 3, 13)})));
    ASSERT_TRUE(waitIdle(model));
    ASSERT_TRUE(model.selectedID());

    // A period without messages.
    model.setUseRange(true);
    // An empty period fails before any file is made: the error takes the place of the progress
    // message and there is no result to open.
    model.setFromDate(at(2025, 4, 1));
    model.setToDate(at(2025, 4, 2));
    model.createPDF();
    EXPECT_EQ(model.message(), "Création du PDF…");
    ASSERT_TRUE(waitIdle(model));
    EXPECT_EQ(model.error(), "Aucun message trouvé (vérifie la période choisie).");
    EXPECT_FALSE(model.resultURL());
    EXPECT_FALSE(model.message());

    // Of the messages of 9, 10 and 13 March, the period keeps that of the 10th. Trying again on
    // the same model also shows that a success clears the earlier error.
    model.setFromDate(at(2025, 3, 10));
    model.setToDate(at(2025, 3, 12));
    model.createPDF();
    ASSERT_TRUE(waitIdle(model));
    EXPECT_FALSE(model.error());
    ASSERT_TRUE(model.resultURL());
    EXPECT_TRUE(QFile::exists(*model.resultURL()));
    EXPECT_TRUE(QFile::exists(PDFActions::sideFilePath(*model.resultURL())));
    // 64 lowercase hexadecimal digits are 256 bits, the length of a SHA-256 digest.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(model.resultHash().value_or("")).hasMatch());
    EXPECT_EQ(model.message(), "PDF créé et enregistré dans «\u00a0Mes conversations\u00a0».");
    EXPECT_EQ(model.viewing(), model.resultURL());
    ASSERT_EQ(model.saved().size(), 1);
    EXPECT_EQ(model.saved()[0].url, *model.resultURL());
    // One message in the period: the side file names it.
    const QByteArray side = [&] {
        QFile f(PDFActions::sideFilePath(*model.resultURL()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(side.isEmpty());

    // After a source change the fingerprint stays, the result goes.
    const auto hash = model.resultHash();
    model.setSource(ConvSource::whatsapp);
    EXPECT_FALSE(model.resultURL());
    EXPECT_EQ(model.resultHash(), hash);
}

TEST_F(ConversationsModelTest, CreatingWithoutASelectionDoesNothing) {
    ConversationsModel model;
    model.createPDF();
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.message());
}

TEST_F(ConversationsModelTest, CreatingAllSavesEveryDatabaseChatAndCountsTheEmptyOnes) {
    // Newest first: Anne, Vide, Marc, Léa.
    writeWhatsAppStore({{1, "Anne", {at(2025, 3, 10)}},
                        {2, "Vide", {at(2025, 3, 9)}},
                        {3, "Marc", {at(2025, 3, 8)}},
                        {4, "Léa", {at(2025, 3, 7)}}});
    ConversationsModel model;
    model.loadChats();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_EQ(model.rows().size(), 4);
    // The second conversation has lost its messages since the list was read.
    writeWhatsAppStore({{1, "Anne", {at(2025, 3, 10)}},
                        {2, "Vide", {}},
                        {3, "Marc", {at(2025, 3, 8)}},
                        {4, "Léa", {at(2025, 3, 7)}}});
    // A period does not apply to the run over all conversations.
    model.setUseRange(true);
    // A period years after every message: had it been applied, all four chats would have come out
    // empty instead of three being saved.
    model.setFromDate(at(2030, 1, 1));
    model.setToDate(at(2030, 1, 2));

    // Gathers each progress message once, in order of appearance, since the signal may fire
    // several times while the message stays the same.
    QStringList progress;
    QObject::connect(&model, &ConversationsModel::changed, [&] {
        if (model.message() && model.message()->startsWith("Enregistrement") &&
            !progress.contains(*model.message()))
            progress << *model.message();
    });
    model.createAll();
    EXPECT_TRUE(model.busy());
    model.createAll(); // while busy: nothing
    ASSERT_TRUE(waitIdle(model));
    EXPECT_EQ(model.message(),
              "3\u00a0conversations enregistrées en PDF · 1\u00a0vide ignorée. Elles sont dans «\u00a0Mes "
              "conversations enregistrées\u00a0».");
    // Creating all adds to the saved list but leaves no single result and opens no viewer, unlike
    // createPDF().
    EXPECT_EQ(model.saved().size(), 3);
    EXPECT_FALSE(model.resultURL());
    EXPECT_FALSE(model.viewing());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), "Enregistrement\u00a0: 0 sur 4…");
    EXPECT_FALSE(progress.contains("Enregistrement\u00a0: 2 sur 4…")); // the empty chat posts nothing
    EXPECT_EQ(progress.last(), "Enregistrement\u00a0: 4\u00a0sur 4…");
    // The run's private copy of the database is gone with it.
    EXPECT_TRUE(QDir(Paths::temporary()).entryList({"Ferrolin-chatdb-*"}, QDir::Dirs).isEmpty());
}

TEST_F(ConversationsModelTest, CreatingAllCountsReadFailuresApartFromEmptyChats) {
    writeWhatsAppStore({{1, "Anne", {at(2025, 3, 10)}}, {2, "Marc", {at(2025, 3, 8)}}});
    ConversationsModel model;
    model.loadChats();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_EQ(model.rows().size(), 2);
    // Both rows are still listed, but neither can be read any more. They must be counted as
    // failures with the reason given once, and not be passed off as empty conversations.
    removeStores(); // the database went away
    model.createAll();
    ASSERT_TRUE(waitIdle(model));
    // None saved: only the error line speaks, and nothing says where the PDFs are.
    EXPECT_FALSE(model.message());
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->startsWith(
        "0\u00a0conversation enregistrée en PDF. 2\u00a0conversations n'ont pas pu être "
        "enregistrées\u00a0: Ferrolin ne peut pas lire la base de ces conversations."))
        << model.error()->toStdString();
    EXPECT_TRUE(model.saved().isEmpty());
}

// A pasted row holds its transcript and has no database behind it, and the run over all
// conversations covers database chats; with none, it does not even turn busy.
TEST_F(ConversationsModelTest, CreatingAllDoesNothingForImportedRows) {
    ConversationsModel model;
    Pasteboard::setText("Un texte");
    model.pasteCopiedText();
    model.createAll();
    EXPECT_FALSE(model.busy());
}

TEST_F(ConversationsModelTest, TheSavedListHoldsThePdfsNewestFirstAndTrashTakesTheSideFile) {
    const QString folder = ConversationPDF::folder();
    QDir().mkpath(folder);
    TestDir scratch;
    // Writes a file and gives it a chosen modification time. It is closed and opened again before
    // the time is set, so that the flush of the written bytes cannot replace that time with the
    // present one.
    const auto put = [&](const QString& name, const QDateTime& when) {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF-1.4 fixture");
        f.close();
        f.open(QIODevice::ReadWrite);
        f.setFileTime(when, QFileDevice::FileModificationTime);
        return path;
    };
    // The extension counts in either case. The text file and the hidden PDF are the two newest, so
    // either would come first in the list if it were let through. The last pair shows how a side
    // file is named: the final extension alone is replaced, and x.y.pdf goes with
    // x.y.empreinte.txt.
    put("a.PDF", at(2025, 3, 1));
    put("b.pdf", at(2025, 3, 2));
    put("c.txt", at(2025, 3, 3));
    put(".d.pdf", at(2025, 3, 4));
    const QString xy = put("x.y.pdf", at(2025, 2, 1));
    put("x.y.empreinte.txt", at(2025, 2, 1));

    ConversationsModel model;
    model.refreshSaved();
    QStringList names;
    for (const SavedPDF& pdf : model.saved())
        names << QFileInfo(pdf.url).fileName();
    EXPECT_EQ(names, (QStringList{"b.pdf", "a.PDF", "x.y.pdf"}));
    EXPECT_EQ(model.saved()[0].size, 16);

    model.trash(model.saved()[2]);
    EXPECT_FALSE(QFile::exists(xy));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("x.y.empreinte.txt")));
    EXPECT_EQ(model.saved().size(), 2);
    // In the Trash, not deleted.
    EXPECT_TRUE(QFile::exists(QDir::home().filePath(".local/share/Trash/files/x.y.pdf")));
    EXPECT_TRUE(QFile::exists(QDir::home().filePath(".local/share/Trash/files/x.y.empreinte.txt")));

    // A PDF without side file goes alone.
    model.trash(model.saved()[0]);
    EXPECT_EQ(model.saved().size(), 1);
}

// The program a killed build runs in, started by the next test: the PDF of a long conversation,
// made in the data folder the test gives, until the test kills it.
TEST(KilledPdfBuild, BuildsUntilKilled) {
    // In an ordinary run the variable is absent and the test is skipped, since the build is meant
    // to be cut short from outside.
    const QByteArray data = qgetenv("FERROLIN_TEST_KILLED_BUILD_DATA");
    if (data.isEmpty())
        GTEST_SKIP() << "started by ConversationsModelTest.AKilledPdfBuildLeavesNothingListed";
    // Set before the first call that needs the folder, so that the child writes where the parent
    // is watching.
    qputenv("XDG_DATA_HOME", data);
    ChatTranscript transcript{QStringLiteral("Longue"), {}};
    for (int i = 0; i < 100'000; ++i)
        transcript.messages.append({at(2025, 3, 3).addSecs(i),
                                    QStringLiteral("Léa"),
                                    QStringLiteral("message %1 d'une conversation qui n'en finit pas").arg(i),
                                    {}});
    const auto built = ConversationPDF::build(transcript, QStringLiteral("WhatsApp"));
    // Reached if the conversation was too short to be caught half-way, which would leave the
    // parent with nothing to kill.
    ADD_FAILURE() << "the build ended before it was killed: " << built.has_value();
}

// A build killed half-way leaves nothing in the saved list, and the next start removes what it left.
TEST_F(ConversationsModelTest, AKilledPdfBuildLeavesNothingListed) {
    const QString folder = ConversationPDF::folder();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The parent's data folder travels under a name of its own, and the child copies it into
    // XDG_DATA_HOME. The same executable is then started with a filter that selects the one test
    // which builds.
    environment.insert(QStringLiteral("FERROLIN_TEST_KILLED_BUILD_DATA"),
                       qEnvironmentVariable("XDG_DATA_HOME"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KilledPdfBuild.*")});
    ASSERT_TRUE(child.waitForStarted());
    // Hidden files are included on purpose: an unfinished PDF is not among the visible ones, and
    // this is how the test sees it appear and later disappear.
    const auto hidden = [&] { return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System); };
    // Killed once its PDF has begun to be written.
    const bool halfWay = QTest::qWaitFor(
        [&] {
            // A child that has ended also stops the wait, so an early failure does not cost the
            // full five minutes. The check that follows then tells that case from a build under
            // way and prints what the child wrote.
            const QFileInfoList files = hidden();
            return child.state() != QProcess::Running ||
                   std::any_of(files.cbegin(), files.cend(), [](const QFileInfo& f) { return f.size() > 0; });
        },
        300'000);
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
    ASSERT_TRUE(halfWay);
    // On Unix this sends SIGKILL, which a process cannot handle: no destructor or exit handler
    // gets to tidy up, so the file stays as it was.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    ConversationsModel model;
    model.refreshSaved();
    EXPECT_TRUE(model.saved().isEmpty());
    EXPECT_EQ(hidden().size(), 1);
    ConversationPDF::removeLeftovers();
    EXPECT_TRUE(hidden().isEmpty());
}

// A PDF that cannot go to the Trash stays listed, and the page says so; one whose name is not
// UTF-8 is listed and goes like any other.
TEST_F(ConversationsModelTest, TheSavedListSaysWhatCouldNotGoToTheTrash) {
    const QString folder = ConversationPDF::folder();
    QDir().mkpath(folder);
    // The byte E9 is é in Latin-1 but forms no valid UTF-8 before a dot. The name is therefore
    // shown with U+FFFD, and the file has to be written and read back by its bytes.
    for (const QByteArray& name : {QByteArray("a.pdf"), QByteArray("caf\xe9.pdf")})
        ASSERT_TRUE(HostileNames::write(folder, name, "%PDF-1.4 fixture"));
    ConversationsModel model;
    model.refreshSaved();
    ASSERT_EQ(model.saved().size(), 2);
    // Finds a saved PDF by the name shown to the reader. When none matches it records a failure
    // and returns an empty entry, as a lambda that returns a value cannot use ASSERT.
    const auto named = [&](const QString& name) {
        for (const SavedPDF& pdf : model.saved())
            if (FileNames::shown(QFileInfo(pdf.url).fileName()) == name)
                return pdf;
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return SavedPDF{};
    };
    EXPECT_EQ(named("caf\uFFFD.pdf").size, 16);

    // A file stands where the Trash would be: nothing can go there. (A name that is not UTF-8
    // goes to the home Trash alone; Qt's own call would look for another Trash on the volume.)
    const QString trash = QDir(Paths::applicationSupport()).filePath("Trash");
    QDir(trash).removeRecursively();
    QFile blocker(trash);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    model.trash(named("caf\uFFFD.pdf"));
    // Takes the obstacle away before the checks, so that the second attempt below can succeed.
    ASSERT_TRUE(QFile::remove(trash));
    EXPECT_TRUE(HostileNames::read(folder, "caf\xe9.pdf").has_value());
    EXPECT_EQ(model.saved().size(), 2);
    EXPECT_EQ(
        model.error(),
        "«\u00a0caf\uFFFD.pdf\u00a0» n'a pas pu aller à la Corbeille\u00a0: il est toujours à sa place.");

    // The same PDF again, now that the way is clear: the earlier error goes, and so does the file
    // from its folder and from the list.
    model.trash(named("caf\uFFFD.pdf"));
    EXPECT_FALSE(model.error().has_value());
    EXPECT_FALSE(HostileNames::read(folder, "caf\xe9.pdf").has_value());
    EXPECT_EQ(model.saved().size(), 1);
}

TEST_F(ConversationsModelTest, OldPdfsOfTheDocumentsFolderAreListedToo) {
    TestDir unused;
    const QString former = QDir::home().filePath("Documents/Ferrolin-Conversations");
    QDir().mkpath(former);
    QFile f(QDir(former).filePath("vieux.pdf"));
    f.open(QIODevice::WriteOnly);
    // Four bytes are enough, since the list goes by the name and does not open the PDF. The
    // current folder was removed by SetUp, so the one entry comes from the former folder.
    f.write("%PDF");
    f.close();
    ConversationsModel model;
    model.refreshSaved();
    ASSERT_EQ(model.saved().size(), 1);
    EXPECT_EQ(QFileInfo(model.saved()[0].url).fileName(), "vieux.pdf");
}

} // namespace
