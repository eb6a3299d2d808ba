#include "platform/PrivateFile.h"
#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "support/HostileNames.h"
#include "support/SmallDisk.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What stands at a name is never written over or through, be it a file or a link (one leading
// nowhere included: creating through it would make a file where the link points).
TEST(PrivateFile, RefusesANameThatIsTakenEvenByALink) {
    TestDir dir;
    const QString existing = dir.createFile("existing", "mine");
    const QString target = dir.filePath("elsewhere");
    struct Case {
        const char* name;
        std::function<bool(const QString&)> plant;
    };
    const Case cases[] = {
        {"a file", [&](const QString& at) { return QFile::copy(existing, at); }},
        {"a link to a file", [&](const QString& at) { return QFile::link(existing, at); }},
        {"a link leading nowhere", [&](const QString& at) { return QFile::link(target, at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString at = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(c.plant(at));
        const auto made = PrivateFile::create(at);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().code, EEXIST);
        EXPECT_EQ(PrivateFile::writeNew(at, "theirs").error().code, EEXIST);
    }
    EXPECT_EQ(contents(existing), "mine");
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(PrivateFile, WritesAFileForTheUserAloneAndKeepsItOnlyOnceClosed) {
    TestDir dir;
    const mode_t previous = ::umask(0); // the mode must not depend on the caller's mask
    const QString whole = dir.filePath("whole");
    ASSERT_TRUE(PrivateFile::writeNew(whole, "all of it", true));
    EXPECT_EQ(contents(whole), "all of it");
    EXPECT_EQ(modeOf(whole), 0600);

    QString unfinished;
    {
        auto file = PrivateFile::createIn(dir.path(), "part-", ".tmp");
        ASSERT_TRUE(file);
        unfinished = file->path();
        EXPECT_TRUE(QFileInfo(unfinished).fileName().startsWith("part-"));
        EXPECT_EQ(modeOf(unfinished), 0600);
        ASSERT_TRUE(file->write("half"));
    } // given up before close(): removed
    EXPECT_FALSE(QFileInfo::exists(unfinished));

    ::umask(022);
    const QString handedBack = dir.filePath("handed-back");
    auto ordinary = PrivateFile::create(handedBack, PrivateFile::Access::ordinary);
    ASSERT_TRUE(ordinary);
    ASSERT_TRUE(ordinary->close());
    EXPECT_EQ(modeOf(handedBack), 0644);
    ::umask(previous);
}

TEST(PrivateFile, ReplacingLeavesTheNewBytesWholeAndNothingBeside) {
    TestDir dir;
    const QString path = dir.createFile("index", "old");
    ASSERT_TRUE(PrivateFile::replace(path, "new bytes"));
    EXPECT_EQ(contents(path), "new bytes");
    EXPECT_EQ(modeOf(path), 0600);
    const QString fresh = dir.filePath("fresh");
    ASSERT_TRUE(PrivateFile::replace(fresh, "first"));
    EXPECT_EQ(contents(fresh), "first");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    const auto refused = PrivateFile::replace(dir.filePath("missing/index"), "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ENOENT);
}

// The working file beside a replaced one has a name of its own length, so every name a file may
// have can be replaced, by bytes or by a copy, and nothing stays beside it.
TEST(PrivateFile, ReplacesFilesOfEveryName) {
    TestDir dir;
    const QString source = dir.createFile("source.pdf", "copied bytes");
    QDir().mkpath(dir.filePath("out"));
    const QString folder = dir.filePath("out");
    for (const QByteArray& name : HostileNames::names()) {
        SCOPED_TRACE(HostileNames::printable(name));
        const QString path = HostileNames::path(folder, name);
        ASSERT_TRUE(PrivateFile::replace(path, "first"));
        ASSERT_TRUE(PrivateFile::replace(path, "second"));
        EXPECT_EQ(HostileNames::read(folder, name), QByteArray("second"));
        const auto copied = FileCopy::replaceWithCopy(source, path);
        ASSERT_TRUE(copied) << copied.error().code;
        EXPECT_EQ(HostileNames::read(folder, name), QByteArray("copied bytes"));
        EXPECT_EQ(HostileNames::list(folder), QList<QByteArray>{name});
        ASSERT_EQ(::unlink(FileNames::encode(path).constData()), 0);
    }
}

// A finished file takes a free name of any kind, and never one that something holds already.
TEST(PrivateFile, RenamesOnlyIntoFreeNames) {
    TestDir dir;
    const QByteArray working = FileNames::encode(dir.createFile("working", "new"));
    const QByteArray other = FileNames::encode(dir.createFile("other", "late"));
    for (const QByteArray& name : HostileNames::names()) {
        SCOPED_TRACE(HostileNames::printable(name));
        const QByteArray target = FileNames::encode(HostileNames::path(dir.path(), name));
        ASSERT_TRUE(FileCopy::renameWithoutReplacing(working, target));
        errno = 0;
        EXPECT_FALSE(FileCopy::renameWithoutReplacing(other, target));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(HostileNames::read(dir.path(), name), QByteArray("new"));
        EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(other)));
        ASSERT_TRUE(FileCopy::renameWithoutReplacing(target, working)); // back for the next name
    }
}

// A full disk is told as such, leaves no partial file, and a replaced file keeps its old bytes.
TEST(PrivateFile, AFullDiskReadsAsAFullDisk) {
    SmallDisk disk(256 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QByteArray tooLarge = incompressible(1 << 20);
    const QString path = QDir(disk.path()).filePath("copy");
    const auto written = PrivateFile::writeNew(path, tooLarge);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().diskFull());
    EXPECT_EQ(written.error().text(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_FALSE(QFileInfo::exists(path));

    const QString kept = QDir(disk.path()).filePath("kept");
    ASSERT_TRUE(PrivateFile::writeNew(kept, "old"));
    const auto replaced = PrivateFile::replace(kept, tooLarge);
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().diskFull());
    EXPECT_EQ(contents(kept), "old");
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept"});
}

} // namespace
