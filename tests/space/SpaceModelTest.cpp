/*
 * Exercises SpaceModel without any page, against real files in the test home. Both loads return
 * while the work is still running, so a test starts one, waits for its loading flag to fall, and
 * then reads the results. Trashing is different: trashChecked() has moved the files and set the
 * message by the time it returns. Ticks are paths held apart from the capture list, which is why a
 * path that was never listed can be ticked.
 */
#include "SpaceFixture.h"

#include "platform/FileNames.h"
#include "space/SpaceModel.h"
#include "support/HostileNames.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace SpaceFixture;

namespace {

class SpaceModelTest : public ::testing::Test {
protected:
    void SetUp() override { clearHome(); }
    void TearDown() override { clearHome(); }

    // An ASSERT here ends only this helper and not the calling test, so callers check the number
    // of captures themselves before they go on.
    static void findCaptures(SpaceModel& model) {
        model.loadCaptures();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingCaptures(); }, 5000));
    }
};

} // namespace

TEST_F(SpaceModelTest, TheDiskScanRunsInTheBackgroundAndPublishesOnce) {
    put("Videos/film.mkv", 5000);
    put("notes.txt", 10);
    SpaceModel model;
    EXPECT_FALSE(model.hasScannedDisk());
    EXPECT_EQ(model.totalBytes(), 0);
    model.loadDiskBreakdown();
    EXPECT_TRUE(model.isLoadingDisk());
    // True from the start of the first scan, before any result, so it cannot stand for "finished";
    // isLoadingDisk() tells that.
    EXPECT_TRUE(model.hasScannedDisk());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingDisk(); }, 5000));
    ASSERT_EQ(model.diskEntries().size(), 2);
    EXPECT_EQ(model.diskEntries()[0].name, "Videos");
    EXPECT_EQ(model.diskEntries()[0].sizeBytes, 5000);
    EXPECT_GT(model.totalBytes(), 0);
}

TEST_F(SpaceModelTest, ASearchClearsTheMessageAndKeepsTheTicks) {
    const QString shot = put("Desktop/Screenshot 1.png", 10);
    SpaceModel model;
    findCaptures(model);
    ASSERT_EQ(model.captures().size(), 1);
    model.setChecked({shot, "/gone/Screenshot.png"});
    model.trashChecked();
    EXPECT_TRUE(model.message());
    model.setChecked({"/gone/Screenshot.png"});
    model.loadCaptures();
    // Checked before the wait: the message goes when the search starts, not when it ends.
    EXPECT_FALSE(model.message());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingCaptures(); }, 5000));
    EXPECT_EQ(model.checked(), QSet<QString>{"/gone/Screenshot.png"});
}

TEST_F(SpaceModelTest, MovesTheTickedCapturesToTheTrashAndCountsOnlyThoseMoved) {
    const QString a = put("Desktop/Screenshot a.png", 1'000'000, QDateTime(QDate(2024, 3, 3), QTime(9, 0)));
    const QString b = put("Desktop/Screenshot b.png", 1'000'000, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    const QString c = put("Desktop/Screenshot c.png", 7'000, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    const QString kept = put("Pictures/Screen Recording d.mov", 5, QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
    SpaceModel model;
    findCaptures(model);
    ASSERT_EQ(model.captures().size(), 4);
    model.setChecked({a, b, c});
    QFile::remove(c); // deleted meanwhile
    model.trashChecked();
    // a and b give 2 × 1,000,000 bytes, hence 2 Mo; the 7,000 bytes of c are left out along with
    // its file.
    EXPECT_EQ(model.message(), "2\u00a0fichiers envoyés à la Corbeille (2\u00a0Mo libérés).");
    EXPECT_FALSE(model.messageIsFailure());
    // c leaves the list too, though it was not moved, since its file is gone.
    ASSERT_EQ(model.captures().size(), 1);
    EXPECT_EQ(model.captures()[0].url, kept);
    EXPECT_TRUE(model.checked().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(QDir(Paths::home()).filePath(".local/share/Trash/files/Screenshot a.png")));

    // Nothing ticked: nothing moves, the list stays, the message says so.
    model.setChecked({"/not/listed.png"});
    model.trashChecked();
    EXPECT_EQ(model.message(), "0\u00a0fichier envoyé à la Corbeille (0\u00a0o libérés).");
    EXPECT_FALSE(model.messageIsFailure()); // nothing failed either
    EXPECT_EQ(model.captures().size(), 1);
    EXPECT_TRUE(model.checked().isEmpty());
}

namespace {

// Captures of every name go to the Trash, each with its record of where it was.
TEST_F(SpaceModelTest, MovesCapturesOfEveryNameToTheTrash) {
    const QString desktop = QDir(Paths::home()).filePath("Desktop");
    ASSERT_TRUE(QDir().mkpath(desktop));
    QList<QByteArray> captures;
    for (const QByteArray& name : HostileNames::names(".png")) {
        // A file name holds at most 255 bytes on common Linux file systems: 11 for the prefix and
        // 244 for the rest. Cutting from the left keeps the .png ending that makes it a capture.
        captures << "Screenshot " + (name.size() > 244 ? name.right(244) : name);
        ASSERT_TRUE(HostileNames::write(desktop, captures.last(), "png")) << HostileNames::printable(name);
    }
    SpaceModel model;
    findCaptures(model);
    ASSERT_EQ(model.captures().size(), captures.size());
    QSet<QString> all;
    for (const SpaceCaptureItem& item : model.captures())
        all.insert(item.url);
    model.setChecked(all);
    model.trashChecked();
    // Each file holds the 3 bytes "png", so 21 bytes means seven names; a change in their number
    // changes this total.
    EXPECT_EQ(model.message(),
              QString("%1\u00a0fichiers envoyés à la Corbeille (21\u00a0o libérés).").arg(captures.size()));
    EXPECT_TRUE(HostileNames::list(desktop).isEmpty());
    const QString trash = QDir(Paths::home()).filePath(".local/share/Trash");
    EXPECT_EQ(HostileNames::list(trash + "/files").size(), captures.size());
    for (const QByteArray& record : HostileNames::list(trash + "/info")) {
        // An unreadable record becomes empty text, which yields an empty name and fails the check
        // below rather than passing unseen.
        const QByteArray text = HostileNames::read(trash + "/info", record).value_or(QByteArray());
        const qsizetype at = text.indexOf("Path=") + 5;
        const QByteArray path = QByteArray::fromPercentEncoding(text.mid(at, text.indexOf('\n', at) - at));
        EXPECT_TRUE(captures.contains(path.mid(path.lastIndexOf('/') + 1))) << HostileNames::printable(path);
    }
}

} // namespace
