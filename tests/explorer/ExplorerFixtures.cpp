/*
 * Describes a phone backup in memory, then writes it where the explorer looks for backups.
 * fullBackup gathers the entries, and takes the bytes of its two chat databases from helpers that
 * build real SQLite files in a temporary folder and read them back. A test can change the returned
 * description before write turns it into a folder named after the backup's id. resetBackups comes
 * first, since backups written by earlier tests stay in the shared folder until it runs.
 */
#include "ExplorerFixtures.h"

#include "ChatFixtures.h"
#include "photolibrary/MediaFixtures.h"
#include "platform/Paths.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace ExplorerFixtures {

namespace {

using File = SyntheticBackup::File;

// Fixed to UTC, so the dates do not depend on the time zone of the machine.
QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// A file that cannot be opened gives empty bytes and no error, so a failed database would show up
// only later, as an empty entry in the backup.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray messagesDatabase() {
    TestDir dir;
    const QString path = dir.filePath("sms.db");
    {
        FixtureDatabase db(path);
        db.exec(ChatFixtures::messagesSchema);
        db.exec("INSERT INTO chat (ROWID, chat_identifier, display_name) VALUES (1, 'chat1', 'Famille'), "
                "(2, '+33600000000', 'Léa Martin');");
        // Messages dates are counted in nanoseconds: an offset of 60 adds 60'000'000'000 to the
        // base, which puts the second message a minute after the first.
        const qint64 base = 700'000'000LL * 1'000'000'000LL;
        const QList<std::tuple<int, QString, qint64>> messages{
            {1, "Bonjour à tous", 0}, {1, "On mange à midi ?", 60}, {2, "Tu as les photos ?", 120}};
        for (const auto& [chat, text, offset] : messages) {
            db.run("INSERT INTO message (text, date, is_from_me, handle_id, cache_has_attachments, "
                   "associated_message_type) VALUES (?, ?, 0, 0, 0, 0)",
                   {text, base + offset * 1'000'000'000LL});
            // last_insert_rowid() is the message just added on this connection, so no other insert
            // may come between the two statements.
            db.run("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, last_insert_rowid())", {chat});
        }
        db.close();
    }
    return fileBytes(path);
}

QByteArray whatsAppStore() {
    TestDir dir;
    const QString path = dir.filePath("ChatStorage.sqlite");
    {
        FixtureDatabase db(path);
        // The date here is in seconds, not in nanoseconds as in the Messages database. The media
        // table stays empty, and the one message has no media item.
        db.exec(R"(
CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZPARTNERNAME TEXT, ZCONTACTJID TEXT, ZREMOVED INTEGER,
  ZSESSIONTYPE INTEGER);
CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, ZTITLE TEXT);
CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZCHATSESSION INTEGER, ZMESSAGEDATE TIMESTAMP, ZISFROMME INTEGER,
  ZTEXT VARCHAR, ZMESSAGETYPE INTEGER, ZPUSHNAME VARCHAR, ZMEDIAITEM INTEGER, ZFROMJID VARCHAR);
INSERT INTO ZWACHATSESSION VALUES (1, 'Club de foot', '33611@s.whatsapp.net', 0, 0);
INSERT INTO ZWAMESSAGE VALUES (1, 1, 700000000.0, 0, 'Match samedi', 0, NULL, NULL, NULL);
)");
        db.close();
    }
    return fileBytes(path);
}

} // namespace

void resetBackups() {
    // Deletes the whole tree, so Paths has to point into the test home before this is called. The
    // folder is made again at the end, empty.
    QDir(Paths::mobileSyncBackup()).removeRecursively();
    const QDir scratch(Paths::temporary());
    for (const QString& name : scratch.entryList({"Ferrolin-sauvegarde-*"}, QDir::Dirs | QDir::Hidden))
        QDir(scratch.filePath(name)).removeRecursively();
    QDir().mkpath(Paths::mobileSyncBackup());
}

SyntheticBackup fullBackup(bool encrypted) {
    SyntheticBackup backup(encrypted);
    backup.deviceName = "iPhone de Camille";
    const QByteArray photo = MediaFixtures::jpeg(MediaFixtures::cornerImage(400, 300));
    auto& files = backup.files;
    // The keychain test expects four photos from this backup: the two IMG_0001.JPG, the .heic and
    // the .MOV. It also relies on their order, the later .MOV first and this photo second, so a
    // new camera roll entry or another date here can break it.
    files.push_back(File{.path = "Media/DCIM/100APPLE/IMG_0001.JPG", .content = photo, .mtime = at(1'600'000'000)});
    files.push_back(File{.path = "Media/DCIM/100APPLE/IMG_0002.heic", .content = "not really", .mtime = at(1'600'000'000)});
    files.push_back(File{.path = "Media/DCIM/100APPLE/IMG_0003.MOV", .content = "movie", .mtime = at(1'700'000'000)});
    files.push_back(File{.path = "Media/DCIM/100APPLE/IMG_0003.AAE", .content = "<plist/>", .mtime = at(1'700'000'000)});
    // Same name and same bytes as the first photo, in another folder: only the path tells them
    // apart.
    files.push_back(File{.path = "Media/DCIM/101APPLE/IMG_0001.JPG", .content = photo, .mtime = std::nullopt});
    files.push_back(File{.path = "Media/PhotoData/thumb.jpg", .content = photo});
    // The path looks like the camera roll's but the domain is another, so this one is not among
    // the four photos.
    files.push_back(File{.domain = "MediaDomain", .path = "Media/DCIM/100APPLE/IMG_9999.JPG", .content = photo});
    files.push_back(File{.domain = "MediaDomain", .path = "Recordings/perdu.m4a", .content = "lost", .stored = false});
    files.push_back(File{.domain = "HomeDomain", .path = "Library/SMS/sms.db", .content = messagesDatabase()});
    files.push_back(File{.domain = "HomeDomain", .path = "Library/SMS/Attachments/ab/x.jpg", .content = photo});
    files.push_back(File{.domain = "HomeDomain", .path = "Library/Notes/n.db", .content = "notes"});
    files.push_back(File{.domain = "AppDomainGroup-group.net.whatsapp.WhatsApp.shared",
                         .path = "ChatStorage.sqlite",
                         .content = whatsAppStore()});
    // Plain text order puts IMG_10 before IMG_2, while an order that reads the numbers puts IMG_2
    // first.
    files.push_back(File{.domain = "AppDomain-com.example.notes", .path = "IMG_10.JPG", .content = "10"});
    files.push_back(File{.domain = "AppDomain-com.example.notes", .path = "IMG_2.JPG", .content = "2"});
    files.push_back(File{.domain = "AppDomain-com.example.notes", .path = "zz/inside.txt", .content = "in"});
    // Shares its file name with the Messages database, but sits in an app's domain and holds plain
    // text: the name alone does not identify the database.
    files.push_back(File{.domain = "AppDomain-com.example.notes", .path = "sms.db", .content = "not the messages"});
    // Joined to an extraction folder "out/app", this path would land in "out/evil.txt", beside the
    // folder. The next entry is an ordinary file of the same domain.
    files.push_back(File{.domain = "AppDomain-com.example.evil", .path = "../evil.txt", .content = "out"});
    files.push_back(File{.domain = "AppDomain-com.example.evil", .path = "fine.txt", .content = "fine"});
    files.push_back(File{.domain = "RootDomain", .path = "Library/Preferences/a.plist", .content = "a"});
    return backup;
}

// The id becomes the folder's name, so two backups written under one id share a folder.
PhoneBackup write(const SyntheticBackup& backup, const QString& id) {
    return backup.write(QDir(Paths::mobileSyncBackup()).filePath(id));
}

// The condition is called again and again while events are processed, so it should only look at
// state, and callbacks queued for this thread can run in between.
bool waitFor(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

} // namespace ExplorerFixtures
