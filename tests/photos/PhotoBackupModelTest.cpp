/*
 * Runs the photo backup model against a folder that plays the camera, from the search for a device
 * to the end of a copy. The copy tests build an ImportSetup, put files on the camera, call
 * connect() to reach the ready state, then run(), and compare the model's state with the files and
 * history left behind. The model works through the event loop, so results are waited for unless a
 * call must change the state at once. Settings, the copy history and the count of camera listings
 * are shared by the process, so tests clear them or measure from a baseline.
 */
#include "photos/PhotoBackupModel.h"
#include "CameraFixture.h"
#include "photos/CopyHistory.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UsbDeviceWatch.h"
#include "shell/shared/FileDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using Kind = PhotoBackupModel::State::Kind;

namespace {

// Mid-month and mid-morning, so the month folder is 2023-03 in whatever time zone the test runs.
// Two months later lands in 2023-05.
const QDateTime march(QDate(2023, 3, 15), QTime(10, 20, 30), Qt::UTC);

// The search waits are cut to fractions of a second, while a download keeps five seconds so that
// an ordinary copy does not time out. The timeout test lowers that last value itself.
PhotoBackupModel::Timing quick() {
    PhotoBackupModel::Timing timing;
    timing.giveUpSearchMs = 200;
    timing.restartMs = 50;
    timing.downloadTimeoutMs = 5000;
    return timing;
}

// Runs the event loop until the state has this kind, and returns true at once if it already has. A
// state that passes quickly can be missed between two checks; tests that care about one record the
// changed signal instead.
bool waitFor(PhotoBackupModel& model, Kind kind, int ms = 10000) {
    return QTest::qWaitFor([&] { return model.state().kind == kind; }, ms);
}

// A model on a photo backup folder of its own, with the camera plugged in and ready.
struct ImportSetup {
    CameraFixture camera;
    TestDir destination;
    std::unique_ptr<PhotoBackupModel> model;

    // An entry left by an earlier test with the same name, size and date would make a file count
    // as already copied, hence the reset. The folder is set here because connect() makes the model
    // later.
    ImportSetup() {
        CopyHistory::reset();
        Settings::setString("photoBackupFolder", destination.filePath("Photos"));
    }
    ~ImportSetup() {
        // The model goes first, so none is left to add to the history once it has been cleared.
        model.reset();
        Settings::remove("photoBackupFolder");
        CopyHistory::reset();
    }
    // The content is the same letter throughout, so files differ by name, size and date. The
    // returned path is that of the file on the camera, which lets a test delete or empty it after
    // the listing.
    QString put(const QString& name, qint64 size, const QDateTime& date,
                const QString& folder = "DCIM/100APPLE") {
        return camera.folder.createFile(folder + "/" + name, QByteArray(size, 'p'), date);
    }
    // Plugs the camera in and waits for the ready state.
    bool connect() {
        camera.plugIn();
        model = std::make_unique<PhotoBackupModel>();
        // Set before start(), so that the first search already uses the short waits.
        model->setTimingForTesting(quick());
        model->start();
        return waitFor(*model, Kind::ready);
    }
    // True means only that the copying is over, not that it succeeded: a begin() that fails at
    // once also returns true here, so callers compare the state afterwards. It can be called again
    // on a finished model without another connect().
    bool run() {
        model->begin();
        return QTest::qWaitFor([&] { return model->state().kind != Kind::copying; }, 20000);
    }
    QString copy(const QString& relative) const { return destination.filePath("Photos/" + relative); }
};

} // namespace

TEST(PhotoBackupModel, findsNoDeviceThenTheCameraWhenItIsPluggedIn) {
    CameraFixture camera;
    camera.folder.createFile("DCIM/IMG_0001.JPG", "jpeg", march);
    PhotoBackupModel model;
    model.setTimingForTesting(quick());
    // Holds one entry per change of kind, so a repeated signal for the same kind adds nothing. It
    // catches the connecting state, which may be gone before waitFor() looks.
    QList<Kind> kinds;
    QObject listener; // the connection ends with this test
    QObject::connect(&model, &PhotoBackupModel::changed, &listener, [&] {
        if (kinds.isEmpty() || kinds.last() != model.state().kind)
            kinds.append(model.state().kind);
    });
    EXPECT_EQ(model.state(), PhotoBackupModel::State::searching());
    model.start();
    ASSERT_TRUE(waitFor(model, Kind::noDevice));

    camera.plugIn();
    ASSERT_TRUE(waitFor(model, Kind::ready));
    EXPECT_EQ(model.state(), PhotoBackupModel::State::ready("Directory Browse", 1));
    EXPECT_TRUE(kinds.contains(Kind::connecting));

    camera.unplug();
    ASSERT_TRUE(waitFor(model, Kind::noDevice));
}

// The cameras are listed when a page first opens and after a phone's or camera's USB notice, never
// by themselves, and only while a page shows the model; a page that opens again lists them only
// when a phone or a camera came or went meanwhile. The camera it opened stays for the next page.
TEST(PhotoBackupModel, looksForCamerasOnlyOnDeviceNoticesWhileAPageShowsIt) {
    CameraFixture camera;
    camera.folder.createFile("DCIM/IMG_0001.JPG", "jpeg", march);
    PhotoBackupModel model;
    model.setTimingForTesting(quick());
    QList<Kind> kinds;
    // Declared after the list, so destroyed before it: the connection is cut while the list still
    // exists.
    QObject listener;
    QObject::connect(&model, &PhotoBackupModel::changed, &listener,
                     [&] { kinds.append(model.state().kind); });
    // The count runs for the whole process, so looks are measured from this baseline.
    const int before = CameraDevices::detections();
    // Waits for the camera work to end, then delivers what it posted, so that a look still under
    // way is counted and its answer has reached the model.
    const auto looks = [&] {
        EXPECT_TRUE(CameraDevices::waitForIdle(10000));
        QCoreApplication::processEvents();
        return CameraDevices::detections() - before;
    };

    // A bare QObject is enough to play the page: watching lasts as long as the object given to
    // watchWhile() lives.
    auto page = std::make_unique<QObject>();
    model.watchWhile(page.get());
    ASSERT_TRUE(waitFor(model, Kind::noDevice));
    // Long enough for a browser on a timer to have looked again.
    QTest::qWait(CameraDevices::pollMilliseconds + CameraDevices::settleMilliseconds);
    EXPECT_EQ(looks(), 1);
    EXPECT_EQ(UsbDeviceWatch::active(), 1);

    camera.plugIn();
    ASSERT_TRUE(waitFor(model, Kind::ready));
    EXPECT_EQ(looks(), 2);

    // The page goes: nothing watches, a device notice lists nothing, the camera stays open.
    page.reset();
    EXPECT_FALSE(model.isWatching());
    EXPECT_EQ(UsbDeviceWatch::active(), 0);
    UsbDeviceWatch::announceForTesting();
    EXPECT_EQ(looks(), 2);
    EXPECT_EQ(model.state().kind, Kind::ready);

    // Nothing came or went: the next page does not look; the camera, still there, is not opened
    // again.
    kinds.clear();
    page = std::make_unique<QObject>();
    model.watchWhile(page.get());
    EXPECT_EQ(looks(), 2);
    EXPECT_EQ(model.state().kind, Kind::ready);
    EXPECT_FALSE(kinds.contains(Kind::connecting));

    // Unplugged while no page shows it: the next page's look finds it gone.
    page.reset();
    camera.unplug();
    page = std::make_unique<QObject>();
    model.watchWhile(page.get());
    ASSERT_TRUE(waitFor(model, Kind::noDevice));
    // The three looks are the first page's opening, the plugging in, and this opening after the
    // camera had left.
    EXPECT_EQ(looks(), 3);

    // A search planned by a retry does not start once the page has gone.
    model.restart();
    page.reset();
    // Four times the 50 ms restart delay, so a search that was still planned would have started by
    // now.
    QTest::qWait(quick().restartMs * 4);
    EXPECT_EQ(UsbDeviceWatch::active(), 0);
    EXPECT_EQ(looks(), 3);
}

TEST(PhotoBackupModel, aDeviceThatFailsToOpenIsLocked) {
    CameraFixture camera;
    // The device is listed, but its path leads to a folder that does not exist, so opening it
    // fails. The model must keep the name it was listed under.
    CameraDevices::setDetectedForTesting(
        QList<CameraDeviceInfo>{{"Directory Browse", "disk:" + camera.folder.filePath("gone")}});
    PhotoBackupModel model;
    model.setTimingForTesting(quick());
    model.start();
    ASSERT_TRUE(waitFor(model, Kind::locked));
    EXPECT_EQ(model.state().name, "Directory Browse");
}

TEST(PhotoBackupModel, restartWithoutADeviceSearchesAgain) {
    CameraFixture camera;
    PhotoBackupModel model;
    model.setTimingForTesting(quick());
    model.start();
    ASSERT_TRUE(waitFor(model, Kind::noDevice));
    model.restart();
    // The state changes inside restart() itself. The wait below therefore cannot be satisfied by
    // the earlier noDevice state.
    EXPECT_EQ(model.state().kind, Kind::searching);
    ASSERT_TRUE(waitFor(model, Kind::noDevice));
}

TEST(PhotoBackupModel, copiesIntoMonthFoldersAndSkipsWhatWasCopiedBefore) {
    ImportSetup setup;
    setup.put("IMG_0001.JPG", 300, march);
    setup.put("IMG_0002.MOV", 500, march.addMonths(2));
    ASSERT_TRUE(setup.connect());
    // The pair is the number of files and their bytes: 300 + 500 = 800.
    EXPECT_EQ(setup.model->selectionSummary(), std::make_pair(qint64(2), qint64(800)));

    ASSERT_TRUE(setup.run());
    EXPECT_EQ(setup.model->state(), PhotoBackupModel::State::finished(2, 0));
    const QFileInfo photo(setup.copy("2023-03/IMG_0001.JPG"));
    ASSERT_TRUE(photo.isFile());
    EXPECT_EQ(photo.size(), 300);
    // The copy carries the date of the file on the camera, not the time of the copy.
    EXPECT_EQ(photo.lastModified().toUTC(), march);
    EXPECT_TRUE(QFileInfo(setup.copy("2023-05/IMG_0002.MOV")).isFile());
    EXPECT_FALSE(setup.model->stoppedByUser());

    // The history skips a copy even once it was deleted.
    QFile::remove(setup.copy("2023-03/IMG_0001.JPG"));
    ASSERT_TRUE(setup.run());
    EXPECT_EQ(setup.model->state(), PhotoBackupModel::State::finished(0, 2));
    EXPECT_FALSE(QFileInfo::exists(setup.copy("2023-03/IMG_0001.JPG")));

    // Without the history, a file present with its size is recorded, the missing one copied.
    CopyHistory::reset();
    ASSERT_TRUE(setup.run());
    // IMG_0002.MOV is still in 2023-05 with its 500 bytes, so it counts as present; IMG_0001.JPG
    // was deleted above and is copied again.
    EXPECT_EQ(setup.model->state(), PhotoBackupModel::State::finished(1, 1));
    // Reloading first makes the check cover what was stored, not just what is in memory.
    CopyHistory::reloadForTesting();
    EXPECT_TRUE(
        CopyHistory::contains(CopyHistory::key("Directory Browse", "IMG_0002.MOV", 500, march.addMonths(2))));
}

TEST(PhotoBackupModel, aNameTakenByAnotherFileGetsThePosition) {
    ImportSetup setup;
    // Dated a day earlier, this file is copied first, which puts IMG_0042.JPG at position 1,
    // counted from zero. That is the number in IMG_0042-1.JPG.
    setup.put("IMG_0001.JPG", 10, march.addDays(-1));
    setup.put("IMG_0042.JPG", 300, march);
    QDir().mkpath(setup.copy("2023-03"));
    QFile mine(setup.copy("2023-03/IMG_0042.JPG"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    // These 12 bytes differ from the 300 on the camera, so the file cannot pass for an earlier
    // copy and its name counts as taken.
    mine.write("not the same");
    mine.close();
    // The name with the position is taken too (a history forgotten earlier): never replaced.
    QFile positional(setup.copy("2023-03/IMG_0042-1.JPG"));
    ASSERT_TRUE(positional.open(QIODevice::WriteOnly));
    positional.write("older copy");
    positional.close();
    // An empty leftover of an earlier failed download is replaced.
    QFile(setup.copy("2023-03/IMG_0001.JPG")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(setup.connect());

    ASSERT_TRUE(setup.run());
    EXPECT_EQ(setup.model->state(), PhotoBackupModel::State::finished(2, 0));
    EXPECT_EQ(QFileInfo(setup.copy("2023-03/IMG_0001.JPG")).size(), 10);
    EXPECT_EQ(QFileInfo(setup.copy("2023-03/IMG_0042-1.JPG")).size(), 10);
    // IMG_0042.JPG and IMG_0042-1.JPG are both taken by other content, so the 300 bytes go to a
    // further suffix, -2.
    EXPECT_EQ(QFileInfo(setup.copy("2023-03/IMG_0042-1-2.JPG")).size(), 300);
    QFile again(setup.copy("2023-03/IMG_0042.JPG"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "not the same");
}

TEST(PhotoBackupModel, failuresAreCountedAndWrittenToTheFailureList) {
    ImportSetup setup;
    const QString gone = setup.put("IMG_0001.JPG", 300, march);
    const QString emptied = setup.put("IMG_0002.JPG", 20, march.addSecs(60));
    setup.put("IMG_0003.JPG", 30, march.addSecs(120));
    ASSERT_TRUE(setup.connect());
    // Both files are spoiled after the listing, so the model still expects 300 and 20 bytes. One
    // download then fails outright and the other brings nothing.
    QFile::remove(gone);
    QFile(emptied).open(QIODevice::WriteOnly | QIODevice::Truncate);

    ASSERT_TRUE(setup.run());
    // The third file is still copied: a failure does not end the run, and it appears in
    // failedCount() rather than in these two figures.
    EXPECT_EQ(setup.model->state(), PhotoBackupModel::State::finished(1, 0));
    EXPECT_EQ(setup.model->failedCount(), 2);
    EXPECT_EQ(setup.model->lastError(), "fichier reçu vide (IMG_0002.JPG)");
    EXPECT_FALSE(QFileInfo::exists(setup.copy("2023-03/IMG_0002.JPG")));

    QFile list(setup.copy("Ferrolin-echecs.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(list.readAll()).split('\n');
    // Two failures give exactly two pieces, so the list has no line break at its end.
    ASSERT_EQ(lines.size(), 2);
    const QStringList first = lines[0].split('\t');
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0], "IMG_0001.JPG");
    EXPECT_EQ(first[1], "300 octets");
    EXPECT_EQ(first[2], "2023-03-15 10:20:30 +0000");
    EXPECT_EQ(first[3], "image/jpeg");
    // The last field is an error code here. toInt() gives 0 for text that is not a number, so this
    // also checks that a number was written.
    EXPECT_LT(first[4].toInt(), 0);
    // The size is the one listed before the file was emptied, and the time is march plus 60
    // seconds.
    EXPECT_EQ(lines[1], "IMG_0002.JPG\t20 octets\t2023-03-15 10:21:30 +0000\timage/jpeg\tvide");
    list.close();

    // A run without failures leaves the list alone.
    ASSERT_TRUE(setup.run());
    EXPECT_EQ(setup.model->failedCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(setup.copy("Ferrolin-echecs.txt")));
}

TEST(PhotoBackupModel, theSelectionFollowsKindsAndPeriods) {
    ImportSetup setup;
    Clock::setForTesting([] { return QDateTime(QDate(2024, 6, 20), QTime(12, 0), Qt::UTC); });
    // The sizes are powers of two, so a sum tells which files were chosen: 11 is 1 + 2 + 8, the
    // three photos, and 6 is 2 + 4, May and June. The undated file counts only when the period is
    // all.
    setup.put("old.JPG", 1, QDateTime(QDate(2023, 12, 31), QTime(12, 0), Qt::UTC));
    setup.put("may.JPG", 2, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    setup.put("june.MOV", 4, QDateTime(QDate(2024, 6, 10), QTime(12, 0), Qt::UTC));
    setup.put("undated.PNG", 8, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    ASSERT_TRUE(setup.connect());
    PhotoBackupModel& model = *setup.model;
    using P = PhotoBackupModel::Period;
    const struct {
        P period;
        bool photos, videos;
        qint64 bytes;
    } cases[] = {
        {P::all, true, true, 15},     {P::all, true, false, 11},  {P::all, false, true, 4},
        {P::all, false, false, 0},    {P::last30, true, true, 4}, {P::last90, true, true, 6},
        {P::thisYear, true, true, 6},
    };
    for (const auto& c : cases) {
        model.setPeriod(c.period);
        model.setIncludePhotos(c.photos);
        model.setIncludeVideos(c.videos);
        EXPECT_EQ(model.selectionSummary().second, c.bytes)
            << PhotoBackupModel::rawValue(c.period).toStdString();
    }
    model.setIncludePhotos(true);
    model.setIncludeVideos(true);
    model.setPeriod(P::custom);
    // The start has a later hour than the end, yet may.JPG, taken at noon, is chosen: the days
    // count, not the hours.
    model.setFromDate(QDateTime(QDate(2024, 5, 1), QTime(23, 0)));
    model.setToDate(QDateTime(QDate(2024, 5, 1), QTime(1, 0)));
    EXPECT_EQ(model.selectionSummary().second, 2);
    model.setFromDate(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
    // A start after the end selects nothing, and begin() then fails at once instead of finishing
    // with zero files.
    EXPECT_EQ(model.selectionSummary().first, 0);
    model.begin();
    EXPECT_EQ(model.state(), PhotoBackupModel::State::failed("Rien ne correspond à ta sélection."));
    Clock::setForTesting({});
}

TEST(PhotoBackupModel, undatedFilesGoFirstIntoThisMonth) {
    ImportSetup setup;
    setup.put("b.JPG", 3, march);
    setup.put("a.JPG", 3, march.addYears(-1));
    // Names, order of creation and dates all disagree, so the expected order can only come from
    // the dates, with the undated file ahead of 2022 and 2023.
    setup.put("c.JPG", 3, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), "DCIM/101APPLE");
    ASSERT_TRUE(setup.connect());
    QStringList order;
    QObject listener; // the connection ends with this test
    QObject::connect(setup.model.get(), &PhotoBackupModel::changed, &listener, [&] {
        const auto& state = setup.model->state();
        // Several signals can arrive for one file, so a name is kept the first time it shows.
        if (state.kind == Kind::copying && !order.contains(state.name))
            order.append(state.name);
    });
    ASSERT_TRUE(setup.run());
    EXPECT_EQ(order, (QStringList{"c.JPG", "a.JPG", "b.JPG"}));
    EXPECT_TRUE(QFileInfo::exists(setup.copy(Clock::now().toString("yyyy-MM") + "/c.JPG")));
}

TEST(PhotoBackupModel, stoppingEndsAfterTheCurrentFile) {
    ImportSetup setup;
    for (int i = 0; i < 5; ++i)
        setup.put(QString("IMG_%1.JPG").arg(i), 100, march.addSecs(i));
    ASSERT_TRUE(setup.connect());
    bool stopped = false;
    QObject listener; // the connection ends with this test
    QObject::connect(setup.model.get(), &PhotoBackupModel::changed, &listener, [&] {
        if (!stopped && setup.model->state().kind == Kind::copying && setup.model->state().done == 1) {
            // Set before cancel(), because a change announced from within that call would enter
            // this lambda again.
            stopped = true;
            setup.model->cancel();
            EXPECT_EQ(setup.model->state().name, "Arrêt en cours… (fin du fichier en cours)");
        }
    });
    ASSERT_TRUE(setup.run());
    // One file was done and IMG_1.JPG was under way when the stop came. That file is finished and
    // recorded, and the other three are left alone.
    EXPECT_EQ(setup.model->state(), PhotoBackupModel::State::finished(2, 0));
    EXPECT_TRUE(setup.model->stoppedByUser());
    CopyHistory::reloadForTesting();
    EXPECT_TRUE(
        CopyHistory::contains(CopyHistory::key("Directory Browse", "IMG_1.JPG", 100, march.addSecs(1))));
}

TEST(PhotoBackupModel, aChosenFolderIsRememberedAndACancelledPanelChangesNothing) {
    Settings::remove("photoBackupFolder");
    PhotoBackupModel model;
    EXPECT_EQ(model.destination(), Paths::photoBackupDefault());
    model.setFolder(QString()); // a cancelled panel
    EXPECT_EQ(model.destination(), Paths::photoBackupDefault());
    // The default folder is not stored as if it had been chosen.
    EXPECT_FALSE(Settings::stringValue("photoBackupFolder"));
    model.setFolder("/media/disque/Photos");
    EXPECT_EQ(model.destination(), "/media/disque/Photos");
    // A new model has nothing but the setting to learn the folder from.
    EXPECT_EQ(PhotoBackupModel().destination(), "/media/disque/Photos");
    Settings::remove("photoBackupFolder");
}

TEST(PhotoBackupModel, aFolderThatCannotBeMadeFailsTheRun) {
    ImportSetup setup;
    setup.put("IMG_0001.JPG", 3, march);
    // A plain file bears the folder's name, so the folder cannot be made. begin() reports this
    // before it returns, so no wait is needed.
    setup.destination.createFile("Photos", "a file in the way");
    ASSERT_TRUE(setup.connect());
    setup.model->begin();
    EXPECT_EQ(setup.model->state(),
              PhotoBackupModel::State::failed("Impossible de créer le dossier de destination."));
}

TEST(PhotoBackupModel, aDownloadThatTakesTooLongFailsAndItsLateAnswerIsIgnored) {
    ImportSetup setup;
    // Large enough to take longer than the 1 ms allowed below. The 5-byte file may or may not
    // arrive in time, so the test fixes only the sum of copied and failed files, 2.
    setup.put("IMG_0001.JPG", 64 * 1024 * 1024, march);
    setup.put("IMG_0002.JPG", 5, march.addSecs(60));
    ASSERT_TRUE(setup.connect());
    PhotoBackupModel::Timing timing = quick();
    timing.downloadTimeoutMs = 1;
    setup.model->setTimingForTesting(timing);
    ASSERT_TRUE(setup.run());
    EXPECT_GE(setup.model->failedCount(), 1);
    EXPECT_EQ(setup.model->state().done + setup.model->failedCount(), 2);
    EXPECT_EQ(setup.model->lastError(), "Ferrolin -1 : délai dépassé");
    CopyHistory::reloadForTesting();
    // The late answer must not record the file, or a later run would skip a photo that was never
    // kept.
    EXPECT_FALSE(
        CopyHistory::contains(CopyHistory::key("Directory Browse", "IMG_0001.JPG", 64 * 1024 * 1024, march)));
    // Nothing half-written is left under the file's name or beside it, once the camera is done.
    ASSERT_TRUE(CameraDevices::waitForIdle(60'000));
    // Hidden files must be asked for, since the temporary names begin with a dot and a plain
    // listing leaves them out.
    for (const QFileInfo& file : QDir(setup.copy("2023-03")).entryInfoList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(file.fileName().startsWith(".ferrolin-download-")) << file.fileName().toStdString();
}
