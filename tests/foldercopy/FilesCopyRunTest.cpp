// A whole run of the folder copy's engine: the stop flag read during the walk, files copied with
// their permissions and dates through the kernel's copy, and the program's quit signal wired
// once however many runs the page starts.

#include "folder-copy/FilesCopyEngine.h"
#include "folder-copy/FilesCopyModel.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using FilesCopyEngine::Totals;

struct stat statOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

TEST(FilesCopyRun, AStopBeforeTheRunEndsItsWalkWithNothingTouched) {
    TestDir dir;
    for (int i = 0; i < 50; ++i)
        dir.createFile(QString("src/a/%1.txt").arg(i), "x");
    const std::atomic_bool stop = true;
    int calls = 0;
    const auto totals = FilesCopyEngine::run(dir.filePath("src"), dir.filePath("dest"), stop,
                                             [&](qint64, qint64, const QString&) { ++calls; });
    EXPECT_EQ(totals, Totals{});
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("dest")));

    const std::atomic_bool go = false;
    EXPECT_EQ(FilesCopyEngine::run(dir.createFolder("empty"), dir.filePath("dest"), go, {}), std::nullopt);
}

TEST(FilesCopyRun, CopiesBytesModesAndDatesThenSkipsThemOnTheNextRun) {
    TestDir dir;
    // Larger than one read of the fallback path, and not a whole number of pages.
    QByteArray big(3 * 1024 * 1024 + 123, Qt::Uninitialized);
    QRandomGenerator random(3);
    for (char& c : big)
        c = char(random.bounded(256));
    const QDateTime old(QDate(2019, 5, 4), QTime(10, 30), Qt::UTC);
    const QString script = dir.createFile("src/deep/er/run.sh", "#!/bin/sh\n", old);
    ::chmod(QFile::encodeName(script).constData(), 0750);
    dir.createFile("src/deep/photo.jpg", big, old);
    dir.createFile("src/empty.txt");

    const std::atomic_bool stop = false;
    std::vector<qint64> done;
    const auto first = FilesCopyEngine::run(dir.filePath("src"), dir.filePath("dest"), stop,
                                            [&](qint64 i, qint64 total, const QString&) {
                                                done.push_back(i);
                                                EXPECT_EQ(total, 3);
                                            });
    EXPECT_EQ(first, (Totals{3, 0, 0, 0}));
    EXPECT_EQ(done, (std::vector<qint64>{0, 1, 2}));
    EXPECT_EQ(dir.read("dest/deep/photo.jpg"), big);
    EXPECT_EQ(statOf(dir.filePath("dest/deep/er/run.sh")).st_mode & 07777, 0750u);
    EXPECT_EQ(QFileInfo(dir.filePath("dest/deep/photo.jpg")).lastModified(), old);
    EXPECT_EQ(QFileInfo(dir.filePath("dest/deep/er/run.sh")).lastModified(), old);
    // No temporary file is left beside the copies.
    EXPECT_EQ(QDir(dir.filePath("dest/deep")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"photo.jpg"});

    // Again: what is there with its size stays, the empty file is copied again.
    EXPECT_EQ(FilesCopyEngine::run(dir.filePath("src"), dir.filePath("dest"), stop, {}),
              (Totals{1, 2, 0, 0}));
}

// Every visible name is copied as its bytes, in a folder of that name too; the hidden one is
// left out as every hidden item is.
TEST(FilesCopyRun, CopiesEveryNameAsItsBytes) {
    TestDir dir;
    const QString source = dir.createFolder("src");
    const QList<QByteArray> names = HostileNames::names(".txt");
    for (const QByteArray& name : names) {
        ASSERT_TRUE(HostileNames::write(source, name, name)) << HostileNames::printable(name);
        ASSERT_TRUE(HostileNames::makeFolder(source, "d" + name.left(254)));
        ASSERT_TRUE(HostileNames::write(HostileNames::path(source, "d" + name.left(254)), name, "inside"));
    }
    const QList<QByteArray> visible = HostileNames::visibleNames(".txt");
    const std::atomic_bool stop = false;
    const auto totals = FilesCopyEngine::run(source, dir.filePath("dest"), stop, {});
    EXPECT_EQ(totals, (Totals{qint64(visible.size() * 2), 0, 0, 0}));
    for (const QByteArray& name : visible) {
        EXPECT_EQ(HostileNames::read(dir.filePath("dest"), name), name) << HostileNames::printable(name);
        EXPECT_EQ(HostileNames::read(HostileNames::path(dir.filePath("dest"), "d" + name.left(254)), name),
                  "inside")
            << HostileNames::printable(name);
    }
    // Each visible file, and each folder with a visible file in it.
    EXPECT_EQ(HostileNames::list(dir.filePath("dest")).size(), visible.size() * 2);
}

// A helper that can see how many slots a signal has: QObject::receivers is protected, and naming
// it through a subclass gives a pointer to QObject's member that any QObject can be asked with.
class ReceiverCount : public QObject {
public:
    static int aboutToQuit() {
        constexpr auto receivers = &ReceiverCount::receivers;
        return (static_cast<QObject*>(qApp)->*receivers)(SIGNAL(aboutToQuit()));
    }
};

TEST(FilesCopyRun, RunsShareOneQuitConnectionThatStopsThem) {
    TestDir dir;
    dir.createFile("src/1.txt", "one");
    FilesCopyModel model;
    model.setSource(dir.filePath("src"));
    model.setDestination(dir.filePath("dest"));
    const auto finishedRun = [&] {
        model.start();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !model.isRunning() && std::holds_alternative<FilesCopyModel::Finished>(model.state());
            },
            10000));
    };
    finishedRun();
    const int connections = ReceiverCount::aboutToQuit();
    for (int i = 0; i < 3; ++i)
        finishedRun();
    EXPECT_EQ(ReceiverCount::aboutToQuit(), connections);
}

} // namespace
