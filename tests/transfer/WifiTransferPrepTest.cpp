/*
 * Runs WifiTransferPrep::prepare on small folder trees built on disk, then compares the lists it
 * returns and the archives it leaves in the output folder. Archives are checked by unpacking them
 * again and listing what came out, and paths are compared with links resolved. The output folder
 * outlives a single call, so names and leftovers from one preparation can meet the next one, and a
 * test that needs an archive to be absent removes it first.
 */
#include "transfer/WifiTransferPrep.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/Zip.h"
#include "support/SmallDisk.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <thread>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Every path inside the archive, relative, sorted; folders end with "/".
QStringList contents(const QString& archive) {
    const auto unpacked = Zip::unpack(archive);
    // An archive that can't be unpacked gives a one-entry list that matches no expected contents,
    // so the comparison fails and prints the marker.
    if (!unpacked)
        return {"<unreadable>"};
    QStringList found;
    // Hidden is needed for entries such as ".cache", which would otherwise be missing from the
    // list without any error.
    QDirIterator it(unpacked->folder->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(unpacked->folder->path());
    while (it.hasNext()) {
        it.next();
        // The trailing slash tells an empty folder from a file of the same name.
        found << root.relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
    }
    // QDirIterator promises no order. Sorting compares character codes, so "Jour 2" comes before
    // "plage.jpg": capitals sort ahead of small letters.
    found.sort();
    return found;
}

// Where each file to serve lies: links resolved, as it was picked.
QStringList places(const QList<ServedFile>& files) {
    QStringList paths;
    for (const ServedFile& file : files)
        paths << file.path;
    return paths;
}

// Gives an empty string when nothing exists at the path, so an archive that was never written
// can't match, and a missing file has to be compared by its plain path.
QString real(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

TEST(WifiTransferPrep, FoldersBecomeArchivesInPickedOrder) {
    TestDir dir;
    const QString a = dir.createFile("a.txt", "A");
    dir.createFile("Vacances/plage.jpg", "jpeg");
    dir.createFile("Vacances/Jour 2/.cache", "h");
    const QString folder = dir.filePath("Vacances");
    const QString b = dir.createFile("b.pdf", "B");
    const QString gone = dir.filePath("gone.txt");

    // The same folder is picked twice, once with a trailing slash. Both picks must lead to one
    // Vacances.zip, listed at each of the two positions, and not to a second numbered archive.
    const auto result = WifiTransferPrep::prepare({a, folder + "/", b, gone, folder});
    const QString archive = QDir(WifiTransferPrep::outputFolder()).filePath("Vacances.zip");
    EXPECT_EQ(places(result.files), QStringList({real(a), real(archive), real(b), gone, real(archive)}));
    // Each is recorded as the file it was when picked; what was not there is never served.
    ASSERT_EQ(result.files.size(), 5);
    EXPECT_EQ(result.files[1].name, "Vacances.zip");
    // The recorded inode must be that of the archive now on disk, which ties the entry to the
    // finished zip and not to the picked folder.
    EXPECT_EQ(result.files[1].identity.inode, FileStatus::of(archive).value_or(FileStatus::Status{}).inode);
    EXPECT_TRUE(result.files[0].found && result.files[1].found && result.files[2].found);
    EXPECT_FALSE(result.files[3].found);
    EXPECT_TRUE(result.failed.isEmpty());
    EXPECT_TRUE(WifiTransferPrep::outputFolder().endsWith("/Ferrolin-Transfert"));
    EXPECT_EQ(contents(archive),
              QStringList({"Vacances/", "Vacances/Jour 2/", "Vacances/Jour 2/.cache", "Vacances/plage.jpg"}));
    // The picked files are served where they lie, never copied.
    const QStringList made = QDir(WifiTransferPrep::outputFolder()).entryList(QDir::Files);
    EXPECT_FALSE(made.contains("a.txt") || made.contains("b.pdf"));
}

TEST(WifiTransferPrep, FoldersOfTheSameNameKeepAnArchiveEach) {
    TestDir dir;
    dir.createFile("one/Docs/first.txt", "1");
    dir.createFile("two/Docs/second.txt", "2");
    const QStringList result =
        places(WifiTransferPrep::prepare({dir.filePath("one/Docs"), dir.filePath("two/Docs")}).files);
    const QDir out(WifiTransferPrep::outputFolder());
    EXPECT_EQ(result, QStringList({real(out.filePath("Docs.zip")), real(out.filePath("Docs 2.zip"))}));
    EXPECT_EQ(contents(out.filePath("Docs.zip")), QStringList({"Docs/", "Docs/first.txt"}));
    EXPECT_EQ(contents(out.filePath("Docs 2.zip")), QStringList({"Docs/", "Docs/second.txt"}));

    // A later preparation starts its names over and replaces the earlier archive.
    const QString empty = dir.createFolder("three/Docs");
    // An empty folder still gets an archive, holding just the folder's own entry.
    EXPECT_EQ(places(WifiTransferPrep::prepare({empty}).files),
              QStringList({real(out.filePath("Docs.zip"))}));
    EXPECT_EQ(contents(out.filePath("Docs.zip")), QStringList({"Docs/"}));
}

// A folder under the longest name a file may have still gets its archive, and two such folders
// keep their numbers apart.
TEST(WifiTransferPrep, FoldersOfTheLongestNameKeepAnArchiveEach) {
    TestDir dir;
    // Each é takes two bytes in UTF-8, so 127 of them and the "a" make 127 * 2 + 1 = 255.
    const QString longest = QString(127, u'\u00e9') + "a"; // 255 bytes
    dir.createFile("one/" + longest + "/first.txt", "1");
    dir.createFile("two/" + longest + "/second.txt", "2");
    const WifiTransferPrep::Prepared prepared =
        WifiTransferPrep::prepare({dir.filePath("one/" + longest), dir.filePath("two/" + longest)});
    // The message is evaluated only when the assertion fails, so first() is never called on an
    // empty list.
    ASSERT_TRUE(prepared.failed.isEmpty()) << prepared.failed.first().cause.toStdString();
    ASSERT_EQ(prepared.files.size(), 2);
    // ".zip" takes 4 of the 255 bytes and leaves 251: 125 é fill 250, and one more would need 252.
    // The cut falls between whole characters.
    EXPECT_EQ(prepared.files[0].name, QString(125, u'\u00e9') + ".zip");
    // " 2.zip" takes 6 bytes and leaves 249, so 124 é fit in 248. The number is kept and the name
    // gives way.
    EXPECT_EQ(prepared.files[1].name, QString(124, u'\u00e9') + " 2.zip");
    // Only the archive's own name is shortened; the folder inside keeps its full name.
    EXPECT_EQ(contents(prepared.files[0].path), QStringList({longest + "/", longest + "/first.txt"}));
    EXPECT_EQ(contents(prepared.files[1].path), QStringList({longest + "/", longest + "/second.txt"}));
}

TEST(WifiTransferPrep, UnreadableFolderIsReportedAsFailed) {
    if (TestEnv::readsEveryFolder())
        GTEST_SKIP() << "this user reads every folder, whatever its mode";
    TestDir dir;
    dir.createFile("Locked/inner/secret.txt", "s");
    const QString inner = dir.filePath("Locked/inner");
    // Without read and execute rights the inner folder can't be listed. Its parent still can, so
    // the failure comes from below the picked folder and must fail the whole pick.
    QFile::setPermissions(inner, QFile::WriteOwner);
    const auto result = WifiTransferPrep::prepare({dir.filePath("Locked")});
    EXPECT_TRUE(result.files.isEmpty());
    ASSERT_EQ(result.failed.size(), 1);
    EXPECT_EQ(result.failed.at(0).cause, "Ferrolin n'a pas la permission d'écrire ou de lire à cet endroit.");
    // Gives the owner full access again so that the folder can be listed and emptied.
    QFile::setPermissions(inner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(WifiTransferPrep, ArchivesGoToTheScratchFolderOnDisk) {
    EXPECT_TRUE(WifiTransferPrep::outputFolder().startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + "/Ferrolin/tmp/"));
}

TEST(WifiTransferPrep, FullDiskReportsTheFolderWithItsCause) {
    // While this 1 MiB disk is mounted, the output folder lies on it, as the check on disk.path()
    // below confirms.
    SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    TestDir dir;
    const QString photo = dir.createFile("photo.jpg", "j");
    // 3 MiB that compression can't shrink will not fit on the 1 MiB disk. Compressible data might
    // fit once zipped, and nothing would fail.
    dir.createFile("Films/clip.mov", incompressible(3 << 20));
    dir.createFile("Notes/a.txt", "a");
    // Notes is picked after Films, so its archive shows that the work goes on after a failure.
    const auto result = WifiTransferPrep::prepare({photo, dir.filePath("Films"), dir.filePath("Notes")});
    // The folder that does not fit is named with its cause in the interface language; the others pass.
    ASSERT_EQ(result.failed.size(), 1);
    EXPECT_EQ(result.failed.at(0).folder, dir.filePath("Films"));
    EXPECT_EQ(result.failed.at(0).cause, "Le disque est plein.");
    const QString notes = QDir(WifiTransferPrep::outputFolder()).filePath("Notes.zip");
    EXPECT_EQ(places(result.files), QStringList({real(photo), real(notes)}));
    EXPECT_TRUE(notes.startsWith(disk.path()));
    // No partial archive is left to be served.
    EXPECT_FALSE(QDir(WifiTransferPrep::outputFolder()).exists("Films.zip"));
}

// A stop request, set before the work or while it runs, ends it with no archive of it left.
TEST(WifiTransferPrep, StopEndsItWithNothingWritten) {
    TestDir dir;
    const QString photo = dir.createFile("photo.jpg", "j");
    dir.createFile("Premier/a.txt", "a");
    // 24 MiB of incompressible data keeps the second archive in the making long enough for the
    // stop to arrive meanwhile.
    dir.createFile("Second/film.mov", incompressible(24 << 20));
    const QDir output(WifiTransferPrep::outputFolder());
    // A leftover Premier.zip would make the watcher below request its stop at once, before the
    // first archive of this run is made.
    QFile::remove(output.filePath("Premier.zip"));
    QFile::remove(output.filePath("Second.zip"));
    const QStringList picked{photo, dir.filePath("Premier"), dir.filePath("Second")};

    Background::Stop before;
    before.request();
    const auto early = WifiTransferPrep::prepare(picked, before);
    EXPECT_TRUE(early.stopped);
    EXPECT_TRUE(early.files.isEmpty());
    EXPECT_FALSE(output.exists("Premier.zip"));

    // Stopped once the first archive is whole, while the second is being made.
    Background::Stop during;
    // prepare blocks this thread, so another one watches for the first archive and requests the
    // stop. It holds a reference to the stop, which must therefore outlive it: hence the join.
    std::thread watcher([&during, first = output.filePath("Premier.zip")] {
        while (!QFileInfo::exists(first))
            std::this_thread::yield();
        during.request();
    });
    const auto late = WifiTransferPrep::prepare(picked, during);
    watcher.join();
    EXPECT_TRUE(late.stopped);
    EXPECT_TRUE(late.files.isEmpty());
    // A stop is not a failure: the interrupted folder isn't reported.
    EXPECT_TRUE(late.failed.isEmpty());
    // The first archive was already whole, yet it goes too: a stopped preparation leaves none of
    // its archives.
    EXPECT_FALSE(output.exists("Premier.zip"));
    EXPECT_FALSE(output.exists("Second.zip"));
    EXPECT_TRUE(QFile::exists(photo)); // picked files are never touched
}

} // namespace
