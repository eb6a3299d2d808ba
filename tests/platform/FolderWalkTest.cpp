#include "platform/FileNames.h"
#include "platform/FolderWalk.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace {

// The entries a walk gives, as "kind relative path", in its order.
QStringList walked(const QString& root, const std::function<FolderWalk::Step(const FolderWalk::Entry&)>& decide =
                                            [](const FolderWalk::Entry&) { return FolderWalk::Step::go; }) {
    QStringList seen;
    FolderWalk::walk(root, [&](const FolderWalk::Entry& entry) {
        const char* kind = entry.status.kind == FileStatus::Kind::directory ? "d "
                           : entry.status.kind == FileStatus::Kind::link    ? "l "
                                                                            : "f ";
        seen << kind + FileNames::shown(entry.relativePath());
        EXPECT_EQ(entry.path(), root + u'/' + entry.relativePath());
        EXPECT_TRUE(FileStatus::of(entry.path())) << "no file at " << FileNames::shown(entry.path()).toStdString();
        return decide(entry);
    });
    return seen;
}

} // namespace

// Depth first, names in order, every byte of a name kept; hidden entries neither listed nor
// entered, links listed as themselves and never followed.
TEST(FolderWalk, GivesEveryVisibleEntryByItsBytesInOrder) {
    TestDir dir;
    dir.createFile("b.jpg");
    dir.createFile("a/z.txt");
    dir.createFile(".cache/hidden.jpg");
    dir.createFile("a/.hidden.txt");
    ASSERT_TRUE(HostileNames::makeFolder(dir.path(), "dossier \xe9"));
    ASSERT_TRUE(HostileNames::write(dir.path() + "/a", "caf\xe9.jpg", "x"));
    ASSERT_TRUE(HostileNames::write(FileNames::decode(FileNames::encode(dir.path()) + "/dossier \xe9"), "c.jpg", "x"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path()).constData(), QFile::encodeName(dir.filePath("a/loop")).constData()), 0);
    ASSERT_EQ(::symlink("b.jpg", QFile::encodeName(dir.filePath("lien.jpg")).constData()), 0);

    EXPECT_EQ(walked(dir.path()), (QStringList{"d a", "f a/caf\uFFFD.jpg", "l a/loop", "f a/z.txt", "f b.jpg",
                                               "d dossier \uFFFD", "f dossier \uFFFD/c.jpg", "l lien.jpg"}));
    // A folder given through a link is walked as the folder; a file or nothing gives nothing.
    EXPECT_EQ(walked(dir.filePath("a/loop")).size(), 8);
    EXPECT_TRUE(walked(dir.filePath("b.jpg")).isEmpty());
    EXPECT_TRUE(walked(dir.filePath("absent")).isEmpty());
}

// The caller decides which folders to enter and when the walk ends; a stop request ends it too.
TEST(FolderWalk, EntersWhatTheCallerChoosesAndEndsWhenAsked) {
    TestDir dir;
    for (const char* file : {"a/1.txt", "a/2.txt", "b/1.txt", "c/1.txt"})
        dir.createFile(file);
    const auto skipB = [](const FolderWalk::Entry& entry) {
        return entry.name == u"b" ? FolderWalk::Step::skip : FolderWalk::Step::go;
    };
    EXPECT_EQ(walked(dir.path(), skipB), (QStringList{"d a", "f a/1.txt", "f a/2.txt", "d b", "d c", "f c/1.txt"}));

    int files = 0;
    EXPECT_FALSE(FolderWalk::walk(dir.path(), [&](const FolderWalk::Entry& entry) {
        files += entry.status.kind == FileStatus::Kind::regular;
        return files == 2 ? FolderWalk::Step::end : FolderWalk::Step::go;
    }));
    EXPECT_EQ(files, 2);

    std::atomic_bool stop = false;
    int visited = 0;
    EXPECT_FALSE(FolderWalk::walk(
        dir.path(),
        [&](const FolderWalk::Entry&) {
            stop = ++visited == 3;
            return FolderWalk::Step::go;
        },
        &stop));
    EXPECT_EQ(visited, 3);
    EXPECT_TRUE(FolderWalk::walk(dir.path(), [](const FolderWalk::Entry&) { return FolderWalk::Step::go; }));
}
