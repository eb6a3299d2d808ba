/*
 * Loads exported chats in each supported shape (text, JSON, HTML pages, folder, zip) and checks
 * what comes out. The import tests write an export into a TestDir, pass its path to
 * ConversationImport::load and compare titles, messages or the error. Those involving zips also
 * compare zipFolders() before and after, since an unpacked folder may outlive the load only while
 * a transcript holds it. The LatestTelegramExport tests work in Paths::downloads() instead, where
 * the answer depends on folder dates. WhatsAppParser is driven directly where a limit or a stop
 * has to be met in the middle of a reading.
 */
#include "chats/ConversationImport.h"
#include "chats/WhatsAppParser.h"
#include "i18n/Localizer.h"

#include "ImportFixtures.h"
#include "platform/Paths.h"
#include "support/SmallDisk.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

using namespace ImportFixtures;

namespace {

// The line has a date but no "name:" part, so it gives no participant and the title has to come
// from the file name, the folder name or the hint.
const QByteArray systemOnly = "[01/02/2024, 10:00] Messages and calls are end-to-end encrypted.\n";
// Two senders are enough to title the chat "Alice / Bob", so this title also shows which text file
// of an export was read.
const QByteArray twoPeople = "[01/02/2024, 10:00] Alice: hi\n[01/02/2024, 10:01] Bob: hello\n";

// Builds an export of one message. Keys of `extra` are merged over the defaults: a new key such as
// "photo" is added, while "text" would replace "x".
QByteArray telegramJson(const QString& name, const QJsonObject& extra = {}) {
    QJsonObject m{{"date", "2024-01-05T10:15:30"}, {"from", "A"}, {"text", "x"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return QJsonDocument(QJsonObject{{"name", name}, {"messages", QJsonArray{m}}}).toJson();
}

QByteArray htmlExport(const QString& name) {
    return htmlPage(name, {messageBlock("", "A", "x")});
}

QStringList titles(const QList<ChatTranscript>& transcripts) {
    QStringList list;
    for (const ChatTranscript& t : transcripts)
        list.append(t.title);
    return list;
}

TEST(ConversationImport, titlesTextExportsFromTheNameOrTheHint) {
    TestDir dir;
    const auto bob = ConversationImport::load(dir.createFile("Discussion WhatsApp avec Bob.txt", systemOnly));
    ASSERT_TRUE(bob);
    EXPECT_EQ(titles(*bob), QStringList{"WhatsApp\u00a0: Bob"});
    // Each prefix is tried once, in order.
    const auto nested = ConversationImport::load(
        dir.createFile("Chat WhatsApp avec Discussion WhatsApp avec Bob.txt", systemOnly));
    // Only the outer "Chat WhatsApp avec " is removed. What remains begins with another known
    // prefix, which stays in the title.
    EXPECT_EQ(titles(*nested), QStringList{"WhatsApp\u00a0: Discussion WhatsApp avec Bob"});
    // The hint wins over the file name "chat" and loses its prefix in the same way. The file has
    // no extension and is still read as text.
    EXPECT_EQ(titles(*ConversationImport::load(dir.createFile("chat", systemOnly), "WhatsApp Chat with Eve")),
              QStringList{"WhatsApp\u00a0: Eve"});
    // Participants name the chat whatever the file is called.
    EXPECT_EQ(titles(*ConversationImport::load(dir.createFile("x.log", twoPeople))),
              QStringList{"WhatsApp\u00a0: Alice / Bob"});
    // Invalid UTF-8 is replaced, not refused.
    const auto mangled = ConversationImport::load(dir.createFile("m.txt", "[01/02/2024, 10:00] A: caf\xe9"));
    ASSERT_TRUE(mangled);
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, which the end of the file cuts short
    // here. It becomes one U+FFFD, so the text has four characters.
    EXPECT_EQ(mangled->first().messages.first().text, QString("caf") + QChar(0xFFFD));

    EXPECT_EQ(ConversationImport::load(dir.createFile("none.txt", "nothing here")).error(),
              ConversationError::empty());
    EXPECT_EQ(ConversationImport::load(dir.filePath("missing.txt")).error().kind(),
              ConversationError::Kind::fileSystem);
}

TEST(ConversationImport, readsZippedWhatsAppExports) {
    TestDir dir;
    const QString chat = dir.filePath("WhatsApp Chat - Alice.zip");
    // `_chat.txt` is preferred to `notes.txt`: reading the latter would give the title "Alice /
    // Bob" instead of the name taken from the archive.
    makeZip(chat, {{"_chat.txt", systemOnly}, {"notes.txt", twoPeople}, {"00000012-PHOTO.jpg", "jpeg"}});
    const QStringList before = zipFolders();
    const auto alice = ConversationImport::load(chat, "ignored hint");
    ASSERT_TRUE(alice) << alice.error().errorDescription().toStdString();
    EXPECT_EQ(titles(*alice), QStringList{"WhatsApp\u00a0: Alice"});
    // A text transcript refers to no unpacked file, so it holds no folder and the unpacked copy
    // can go as soon as the load returns.
    EXPECT_EQ(alice->first().files, nullptr);
    EXPECT_EQ(zipFolders(), before); // nothing of it is needed any more

    const QString other = dir.filePath("export.zip");
    // Without a `_chat.txt`, another text file is read, even inside a sub-folder.
    makeZip(other, {{"Chat/notes.txt", twoPeople}});
    EXPECT_EQ(titles(*ConversationImport::load(other)), QStringList{"WhatsApp\u00a0: Alice / Bob"});

    const QString evil = dir.filePath("evil.zip");
    // The import succeeds in spite of an entry that climbs out of its folder and a link entry. The
    // title comes from the archive's name, as `_chat.txt` has no participant.
    makeZip(evil, {{"../evil.txt", twoPeople}, {"link.txt", "/etc/passwd", true}, {"_chat.txt", systemOnly}});
    const auto safe = ConversationImport::load(evil);
    ASSERT_TRUE(safe);
    EXPECT_EQ(titles(*safe), QStringList{"WhatsApp\u00a0: evil"});
    // This is where "../evil.txt" would land if it were written relative to an unpacking folder
    // directly under the temporary one.
    EXPECT_FALSE(QFileInfo::exists(QDir(Paths::temporary()).filePath("evil.txt")));

    EXPECT_EQ(ConversationImport::load(dir.createFile("broken.zip", "PK not really")).error(),
              ConversationError::unreadable());
    EXPECT_EQ(zipFolders(), before);
}

// Entries that cannot be unpacked as they are do not stop the import: the rest of the export is
// read and the caller learns which were left out.
TEST(ConversationImport, readsTheRestOfAZipWhoseEntriesCannotAllBeUnpacked) {
    TestDir dir;
    const QString chat = dir.filePath("WhatsApp Chat - Alice.zip");
    // The name is 304 bytes long, beyond the 255 that common file systems accept for one name.
    const QByteArray tooLong = QByteArray(300, 'x') + ".jpg";
    // "media" is unpacked first as a file, so the folder entry "media/" can no longer be created
    // under the same name.
    makeZip(chat, {{tooLong, "jpeg"}, {"media", "file"}, {"media/", ""}, {"_chat.txt", twoPeople}});
    Zip::LeftOut leftOut;
    const auto alice = ConversationImport::load(chat, std::nullopt, nullptr, &leftOut);
    ASSERT_TRUE(alice) << alice.error().errorDescription().toStdString();
    EXPECT_EQ(titles(*alice), QStringList{"WhatsApp\u00a0: Alice / Bob"});
    // The file "media" itself is unpacked and not counted. The two names left out come in the
    // order of the archive, and the overlong one is reported in full.
    EXPECT_EQ(leftOut.count, 2);
    EXPECT_EQ(leftOut.names, QStringList({QString(tooLong), "media/"}));

    // Anything but a zip leaves nothing out.
    ASSERT_TRUE(
        ConversationImport::load(dir.createFile("chat.txt", twoPeople), std::nullopt, nullptr, &leftOut));
    // `leftOut` still held the two entries of the zip when it was passed again, so this also
    // checks that a load resets it.
    EXPECT_EQ(leftOut, Zip::LeftOut{});
}

// A scratch folder that cannot hold the unpacked export says so in the interface language, with
// the system's reason, instead of the system's words alone.
TEST(ConversationImport, aZipThatCannotBeUnpackedSaysWhatFailed) {
    TestDir dir;
    const QString chat = dir.filePath("WhatsApp Chat - Alice.zip");
    // The video takes 2 MiB, twice the size of the disk mounted below, so unpacking has to run out
    // of space.
    makeZip(chat, {{"_chat.txt", twoPeople}, {"00000012-VIDEO.mp4", incompressible(2 << 20)}});
    SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const auto loaded = ConversationImport::load(chat);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), ConversationError::Kind::fileSystem);
    const QString text = loaded.error().errorDescription();
    EXPECT_TRUE(text.startsWith("Impossible de décompresser l'export dans le dossier temporaire\u00a0: "))
        << text.toStdString();
    // The reason is compared with strerror(ENOSPC) instead of a fixed text because its wording
    // depends on the system.
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << text.toStdString();
}

TEST(ConversationImport, keepsTheUnpackedPhotosOfAZippedTelegramExportWhileTheTranscriptLives) {
    TestDir dir;
    const QString archive = dir.filePath("Telegram.zip");
    // `result.json` is preferred to the page beside it, whose title would be "Ignored". The
    // photo's path is relative to the folder of `result.json`, not to the root of the archive.
    makeZip(archive, {{"ChatExport/result.json", telegramJson("Alice", {{"photo", "photos/p.jpg"}})},
                      {"ChatExport/photos/p.jpg", "jpeg"},
                      {"ChatExport/messages.html", htmlExport("Ignored")}});
    const QStringList before = zipFolders();
    auto transcripts = ConversationImport::load(archive);
    ASSERT_TRUE(transcripts);
    ASSERT_EQ(titles(*transcripts), QStringList{"Telegram\u00a0: Alice"});
    const QString image = transcripts->first().messages.first().images.value(0);
    ASSERT_FALSE(image.isEmpty());
    EXPECT_TRUE(image.contains("/Ferrolin-zip-"));
    // "jpeg" is four bytes long, so the size shows that the image path leads to the unpacked
    // entry.
    EXPECT_EQ(QFile(image).size(), 4);

    // Copying a transcript shares ownership of the folder through `files`. Clearing the list
    // leaves this copy as the last holder, and resetting its `files` then removes the folder from
    // disk.
    ChatTranscript copy = transcripts->first();
    transcripts->clear();
    EXPECT_TRUE(QFileInfo::exists(image)); // the copy still holds the folder
    copy.files.reset();
    EXPECT_FALSE(QFileInfo::exists(image));
    EXPECT_EQ(zipFolders(), before);
}

TEST(ConversationImport, choosesTheReaderOfAFolder) {
    TestDir dir;
    dir.createFile("both/result.json", telegramJson("Json"));
    dir.createFile("both/messages.html", htmlExport("Html"));
    EXPECT_EQ(titles(*ConversationImport::load(dir.filePath("both"))), QStringList{"Telegram\u00a0: Json"});

    // A folder whose name ends in ".zip" is walked, not unpacked; one export per folder of pages,
    // in the order of the folders' paths.
    dir.createFile("two.zip/b/messages.html", htmlExport("Second"));
    // Folder "a" is created after "b" but comes first in the result, so the order follows the
    // paths and not the creation. The hidden folder's JSON must not count, or it would add a chat
    // or replace the pages.
    dir.createFile("two.zip/a/messages.html", htmlExport("First"));
    dir.createFile("two.zip/.hidden/result.json", telegramJson("Hidden"));
    EXPECT_EQ(titles(*ConversationImport::load(dir.filePath("two.zip"))),
              (QStringList{"Telegram\u00a0: First", "Telegram\u00a0: Second"}));

    // Pages that give nothing fall back to a text export; the text's outcome is final.
    dir.createFile("fallback/messages.html", "<html>no messages</html>");
    dir.createFile("fallback/_chat.txt", systemOnly);
    dir.createFile("fallback/data.json", telegramJson("Json"));
    // The path ends in a slash, yet the title is still the folder's own name. The JSON file is not
    // used, since the text export comes before a JSON file of another name.
    EXPECT_EQ(titles(*ConversationImport::load(dir.filePath("fallback/"))),
              QStringList{"WhatsApp\u00a0: fallback"});
    dir.createFile("textFirst/notes.txt", "no header");
    dir.createFile("textFirst/data.json", telegramJson("Json"));
    // `notes.txt` has no message header, so the result is empty although `data.json` is a valid
    // export: once a text file is found, JSON is no longer tried.
    EXPECT_EQ(ConversationImport::load(dir.filePath("textFirst")).error(), ConversationError::empty());
    dir.createFile("jsonOnly/export/data.json", telegramJson("Other json"));
    // With neither pages nor text, a JSON file of any name is read, here one level down.
    EXPECT_EQ(titles(*ConversationImport::load(dir.filePath("jsonOnly"))),
              QStringList{"Telegram\u00a0: Other json"});

    dir.createFile("nothing/photo.jpg", "jpeg");
    dir.createFile("nothing/.result.json", telegramJson("Hidden"));
    EXPECT_EQ(ConversationImport::load(dir.filePath("nothing")).error(), ConversationError::empty());

    // A link to an export elsewhere is not followed.
    TestDir outside;
    outside.createFile("result.json", telegramJson("Outside"));
    dir.createFolder("linked");
    QFile::link(outside.filePath("result.json"), dir.filePath("linked/result.json"));
    EXPECT_EQ(ConversationImport::load(dir.filePath("linked")).error(), ConversationError::empty());
}

TEST(ConversationImport, readsTheHtmlPagesBesideAChosenPage) {
    TestDir dir;
    const auto page = [](const QString& text) { return htmlPage("Chat", {messageBlock("", "A", text)}); };
    dir.createFile("export/messages.html", page("one"));
    dir.createFile("export/messages2.html", page("two"));
    const QString third = dir.createFile("export/messages3.html", page("three"));
    // This name does not follow the "messages<number>.html" pattern, so its message must be absent
    // from the joined transcript.
    dir.createFile("export/other.html", page("not a page"));
    const auto transcripts = ConversationImport::load(third);
    ASSERT_TRUE(transcripts);
    QStringList texts;
    for (const ChatMessage& m : transcripts->first().messages)
        texts.append(m.text);
    EXPECT_EQ(texts, (QStringList{"one", "two", "three"}));

    const QString lone = dir.createFile("lone/chat.htm", page("alone"));
    // A chosen page whose name is outside the pattern is read by itself.
    EXPECT_EQ(ConversationImport::load(lone)->first().messages.first().text, "alone");
    EXPECT_EQ(ConversationImport::load(dir.createFile("empty/messages.html", "<html/>")).error(),
              ConversationError::empty());
}

TEST(ConversationImport, sortsPagesByTheNumberInTheirName) {
    // Sorting is by number, so 2 comes before 10, which a plain text sort would reverse. A name
    // without a number counts as page 1 and ties with `messages1.html`; the two keep their
    // incoming order.
    EXPECT_EQ(
        ConversationImport::sortedMessageFiles(
            {"/e/messages10.html", "/e/messages.html", "/e/messages2.html", "/e/messages1.html"}),
        (QStringList{"/e/messages.html", "/e/messages1.html", "/e/messages2.html", "/e/messages10.html"}));
    // A fraction sign or a non-ASCII digit makes no page number: page 1, in incoming order.
    EXPECT_EQ(ConversationImport::sortedMessageFiles(
                  {"/e/messages3.html", "/e/messages½.html", "/e/messages٢.html"}),
              (QStringList{"/e/messages½.html", "/e/messages٢.html", "/e/messages3.html"}));
}

// Gives each test an empty Downloads folder, deleted before and after so that nothing carries
// over. A test creates folders with folder(), puts files in them with file(), which needs the
// parent to exist already, and then calls latest(), which applies the recorded dates before
// searching.
class LatestTelegramExport : public testing::Test {
protected:
    void SetUp() override { QDir(Paths::downloads()).removeRecursively(); }
    void TearDown() override { QDir(Paths::downloads()).removeRecursively(); }

    // A folder of Downloads, dated `age` days ago.
    QString folder(const QString& relative, int age) {
        const QString path = QDir(Paths::downloads()).filePath(relative);
        // Missing parents are created too, but only the path asked for is recorded. After
        // folder("Archives/a/b/c", 3), "a" and "b" keep their creation date.
        QDir().mkpath(path);
        m_dates.append({path, QDateTime::currentDateTime().addDays(-age)});
        return path;
    }
    void file(const QString& relative) {
        // The file stays empty: the search is expected to recognise an export by its file name
        // without reading it.
        QFile f(QDir(Paths::downloads()).filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Dates are set last: creating entries inside a folder changes its date.
    std::optional<QString> latest() {
        // All dates are applied again on each call, because files and folders added since the last
        // one have changed the dates of their parents.
        for (const auto& [path, date] : m_dates)
            setModified(path, date);
        return ConversationImport::latestTelegramExport();
    }

    QList<std::pair<QString, QDateTime>> m_dates;
};

TEST_F(LatestTelegramExport, findsTheNewestFolderHoldingAnExport) {
    EXPECT_FALSE(latest());
    folder("Vacances", 1);
    const QString older = folder("ChatExport_2024-01-01", 5);
    file("ChatExport_2024-01-01/messages.html");
    // "Vacances" is newer but holds no export, so the five-day-old folder wins.
    EXPECT_EQ(latest(), older);

    const QString deep = folder("Archives", 3);
    folder("Archives/a/b/c", 3);
    file("Archives/a/b/c/result.json");
    // The export lies three levels down, yet the answer is the folder directly in Downloads. At 3
    // days it is newer than the previous find at 5.
    EXPECT_EQ(latest(), deep);

    // Inside a "Telegram…" folder its sub-folders are candidates of their own.
    folder("Telegram Desktop", 10);
    const QString inner = folder("Telegram Desktop/ChatExport_2024-02-01", 2);
    file("Telegram Desktop/ChatExport_2024-02-01/result.json");
    // The outer folder is 10 days old and would lose to "Archives" at 3. The sub-folder, judged by
    // its own 2 days, wins.
    EXPECT_EQ(latest(), inner);
}

TEST_F(LatestTelegramExport, looksNoDeeperThanThreeLevelsNorIntoAssetFolders) {
    // One level deeper than "Archives/a/b/c", which is still found.
    folder("TooDeep/a/b/c/d", 1);
    file("TooDeep/a/b/c/d/result.json");
    // Depth is no obstacle here, with only two levels: the export is passed over because it lies
    // under "photos".
    folder("Assets/photos/x", 1);
    file("Assets/photos/x/result.json");
    EXPECT_FALSE(latest());
}

TEST_F(LatestTelegramExport, checksOnlyTheFortyNewestCandidates) {
    for (int i = 0; i < 40; ++i)
        folder(QString("Dossier %1").arg(i), 1);
    // At 2 days, this folder comes 41st, behind forty folders of 1 day, and is not looked into
    // even though it is the only one with an export.
    folder("Export", 2);
    file("Export/result.json");
    EXPECT_FALSE(latest());
    QDir(QDir(Paths::downloads()).filePath("Dossier 0")).removeRecursively();
    // The entry of "Dossier 0" goes as well, or latest() would try to date a folder that no longer
    // exists. With 39 newer folders left, "Export" is the 40th and is checked.
    m_dates.removeFirst();
    EXPECT_EQ(latest(), QDir(Paths::downloads()).filePath("Export"));
}

} // namespace

// A text export is read line by line, and what an import keeps is bounded: a file larger than an
// import reads is refused before it is read (a sparse file costs no disk here), and so is a
// conversation with more messages than an import keeps, with both numbers in the text.
TEST(ConversationImport, refusesExportsBeyondWhatAnImportKeeps) {
    TestDir dir;
    // The three names lead to the text, JSON and HTML readers, so the size limit is checked for
    // each.
    for (const char* name : {"huge.txt", "result.json", "messages.html"}) {
        QFile huge(dir.filePath(name));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(ConversationError::maxImportBytes + 1));
        huge.close();
        const auto refused = ConversationImport::load(huge.fileName());
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error(), ConversationError::tooLarge()) << name;
        QFile::remove(huge.fileName());
    }
    // A zip bomb is refused before it is unpacked, and says so in the same words.
    const QString bomb = dir.filePath("bomb.zip");
    ImportFixtures::makeZip(bomb, {{"_chat.txt", QByteArray(80 << 20, '\0')}});
    EXPECT_EQ(ConversationImport::load(bomb).error(), ConversationError::tooLarge());

    const QString text = ConversationError::tooLarge().errorDescription();
    EXPECT_TRUE(text.contains(byteString(ConversationError::maxImportBytes))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLocale(QLocale::French).toString(ConversationError::maxImportMessages)))
        << text.toStdString();

    WhatsAppParser::LineReader reader;
    // The limit is lowered to 2 so that a few lines reach it. It counts messages and not lines:
    // "more of one" continues the first message and is accepted, and the fourth line is refused
    // because it would open a third message.
    reader.maxMessages = 2;
    EXPECT_TRUE(reader.addLine(u"[01/02/2024, 10:00] A: one"));
    EXPECT_TRUE(reader.addLine(u"more of one"));
    EXPECT_TRUE(reader.addLine(u"[01/02/2024, 10:01] B: two"));
    EXPECT_FALSE(reader.addLine(u"[01/02/2024, 10:02] A: three"));
}

// Lines cut across read chunks, carriage returns before line feeds and invalid bytes come out
// as when the whole text is parsed at once.
TEST(ConversationImport, readsLargeTextExportsInChunksAsAWhole) {
    TestDir dir;
    QByteArray bytes;
    // Every third message, starting with 0, ends in a bare line feed and continues on a second
    // line holding U+2028, which must not split it, and a lone invalid byte. The others end in
    // "\r\n". The varying lengths let a chunk boundary fall at different places in a line.
    for (int i = 0; i < 60'000; ++i)
        bytes += QByteArray("[01/02/2024, 10:00] ") + (i % 2 ? "Alice" : "Bob") + ": message " +
                 QByteArray::number(i) + (i % 3 ? "\r\n" : "\nsuite \xe2\x80\xa8 caf\xe9\n");
    ASSERT_GT(bytes.size(), 2 << 20);
    const auto loaded = ConversationImport::load(dir.createFile("Chat WhatsApp avec Bob.txt", bytes));
    ASSERT_TRUE(loaded);
    // The reference decodes all the bytes in one go, so a character or line ending mishandled at a
    // chunk boundary would show up as a difference.
    const auto whole = WhatsAppParser::parse(QString::fromUtf8(bytes), "Bob");
    ASSERT_TRUE(whole);
    // This has to stop the test on a mismatch, because the loop below indexes both lists up to the
    // size of the reference.
    ASSERT_EQ(loaded->first().messages.size(), whole->messages.size());
    for (qsizetype i = 0; i < whole->messages.size(); ++i) {
        EXPECT_EQ(loaded->first().messages[i].text, whole->messages[i].text) << i;
        EXPECT_EQ(loaded->first().messages[i].sender, whole->messages[i].sender) << i;
    }
}

// An import asked to stop ends as stopped whatever it reads, and leaves nothing unpacked.
TEST(ConversationImport, endsAtItsStopLeavingNothingUnpacked) {
    TestDir dir;
    const QString zip = dir.filePath("WhatsApp Chat - Alice.zip");
    makeZip(zip, {{"_chat.txt", twoPeople}, {"00000012-PHOTO.jpg", "jpeg"}});
    dir.createFile("folder/_chat.txt", twoPeople);
    // One path for each kind of input: text, JSON, page, folder and zip.
    const QStringList exports{dir.createFile("chat.txt", twoPeople),
                              dir.createFile("result.json", telegramJson("A")),
                              dir.createFile("html/messages.html", htmlExport("A")),
                              dir.filePath("folder"),
                              zip};
    const QStringList before = zipFolders();
    const std::atomic_bool stop = true;
    for (const QString& path : exports) {
        // Each export is first loaded without a stop, so the failure that follows can only come
        // from the flag.
        ASSERT_TRUE(ConversationImport::load(path)) << path.toStdString();
        const auto stopped = ConversationImport::load(path, std::nullopt, &stop);
        ASSERT_FALSE(stopped) << path.toStdString();
        EXPECT_EQ(stopped.error(), ConversationError::stopped()) << path.toStdString();
    }
    EXPECT_EQ(zipFolders(), before);

    // The lines already read are not turned into messages either.
    WhatsAppParser::LineReader reader;
    // Each line opens a message of its own, so finish() has 5,000 of them to build when it meets
    // the flag, which is already set.
    for (int i = 0; i < 5000; ++i)
        reader.addLine(u"[01/02/2024, 10:00] A: one");
    EXPECT_FALSE(reader.finish("A", &stop));
}
