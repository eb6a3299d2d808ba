/*
 * Drives FilesCopyModel without its page: a test chooses folders, starts a count or a run, then
 * compares the model's state with the expected alternative of State. Counts and runs report
 * through the changed signal, so after starting one a test usually spins the event loop in
 * statesUntil before it looks at the state and the disk. Refusals of a pair of folders are checked
 * with no wait, since they show as soon as the call returns. The model takes its first folders
 * from Settings when it is built, so the fixture clears both keys around each test.
 */
#include "folder-copy/FilesCopyModel.h"
#include "platform/CloudFiles.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shell/shared/FileDialog.h"
#include "support/Drain.h"
#include "support/TestDir.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using State = FilesCopyModel::State;

namespace {

class FilesCopyModelTest : public ::testing::Test {
protected:
    // Cleared before as well as after: a path left by anything run earlier would become the
    // starting folder of the next model built.
    void SetUp() override {
        Settings::remove("filesCopySource");
        Settings::remove("filesCopyDestination");
    }
    void TearDown() override {
        Settings::remove("filesCopySource");
        Settings::remove("filesCopyDestination");
        // The existence of this folder is enough to change the default source, so one made by a
        // test must not outlive it.
        QDir(CloudFiles::cloudDriveFolder()).removeRecursively();
        FileDialog::setNextAnswersForTesting({});
    }

    // Every state the model goes through until `done` holds.
    static std::vector<State> statesUntil(FilesCopyModel& model, const std::function<bool()>& done) {
        // One entry per changed signal, read while the signal is handled; the state held before
        // the call is not in the list.
        std::vector<State> seen;
        // The lambda writes to a local vector and the connection has no context object, so it must
        // be cut before returning, or a later signal would write to a vector that is gone.
        const auto connection =
            QObject::connect(&model, &FilesCopyModel::changed, [&] { seen.push_back(model.state()); });
        // Waiting runs the event loop, which is where the states arrive. After ten seconds the
        // test is marked failed but goes on with what was seen.
        EXPECT_TRUE(QTest::qWaitFor(done, 10000));
        QObject::disconnect(connection);
        return seen;
    }
    // A Finished state alone could belong to an earlier run; asking isRunning() too makes this
    // usable after a second start().
    static bool finished(const FilesCopyModel& model) {
        return !model.isRunning() && std::holds_alternative<FilesCopyModel::Finished>(model.state());
    }
};

} // namespace

TEST_F(FilesCopyModelTest, StartsFromTheCloudDriveOrTheDocumentsFolderOrWhatWasRemembered) {
    {
        FilesCopyModel model;
        EXPECT_EQ(model.source(), Paths::documents());
        EXPECT_FALSE(model.destination());
        EXPECT_EQ(model.state(), State{FilesCopyModel::Idle{}});
    }
    QDir().mkpath(CloudFiles::cloudDriveFolder());
    EXPECT_EQ(FilesCopyModel().source(), CloudFiles::cloudDriveFolder());
    // Remembered paths are taken as they are, even when they no longer exist.
    Settings::setString("filesCopySource", "/nowhere/source");
    Settings::setString("filesCopyDestination", "/nowhere/destination");
    // The cloud drive folder made above still exists here, so this also shows that a remembered
    // source wins over it.
    FilesCopyModel model;
    EXPECT_EQ(model.source(), "/nowhere/source");
    EXPECT_EQ(model.destination(), "/nowhere/destination");
}

TEST_F(FilesCopyModelTest, AChoiceIsRememberedAndShowsTheRefusalOfThePairAtOnce) {
    TestDir dir;
    const QString source = dir.createFolder("src");
    const QString inside = dir.createFolder("src/inside");
    const QString elsewhere = dir.createFolder("elsewhere");
    FilesCopyModel model;
    model.setSource(source);
    EXPECT_EQ(Settings::stringValue("filesCopySource"), source);
    model.setDestination(inside);
    EXPECT_EQ(
        model.state(),
        State{FilesCopyModel::Failed{
            "La destination est à l'intérieur du dossier à copier. Choisis une destination ailleurs."}});
    // An accepted pair clears the earlier refusal by itself, without reset().
    model.setDestination(elsewhere);
    EXPECT_EQ(model.state(), State{FilesCopyModel::Idle{}});
    EXPECT_EQ(Settings::stringValue("filesCopyDestination"), elsewhere);
}

TEST_F(FilesCopyModelTest, CountsTheSourceInTheBackground) {
    TestDir dir;
    // 3 bytes and 4 bytes in two visible files make Ready{2, 7}; the hidden file adds to neither
    // number.
    dir.createFile("src/a", "123");
    dir.createFile("src/sub/b", "4567");
    dir.createFile("src/.hidden", "ignored");
    FilesCopyModel model;
    model.setSource(dir.filePath("src"));
    model.count();
    EXPECT_EQ(model.state(), State{FilesCopyModel::Counting{}});
    statesUntil(model, [&] { return !std::holds_alternative<FilesCopyModel::Counting>(model.state()); });
    EXPECT_EQ(model.state(), State{(FilesCopyModel::Ready{2, 7})});

    // A count whose result arrives after another choice is dropped.
    model.count();
    // No event loop runs between count() and this choice, so the count's result is still to come.
    // Were it accepted after drain(), the state would be Ready{2, 7} for a folder no longer
    // chosen.
    model.setSource(dir.filePath("src/sub"));
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_EQ(model.state(), State{FilesCopyModel::Idle{}});
}

TEST_F(FilesCopyModelTest, ARunShowsEachFileThenItsCounts) {
    TestDir dir;
    dir.createFile("src/1.txt", "one");
    dir.createFile("src/2.txt", "two");
    dir.createFile("src/3.txt", "three");
    dir.createFile("dest/2.txt", "TWO"); // same size: already there
    FilesCopyModel model;
    model.start(); // no destination: nothing happens
    EXPECT_FALSE(model.isRunning());
    model.setSource(dir.filePath("src"));
    model.setDestination(dir.filePath("dest"));
    model.start();
    EXPECT_TRUE(model.isRunning());
    const std::vector<State> seen = statesUntil(model, [&] { return finished(model); });
    std::vector<qint64> done;
    for (const State& state : seen)
        if (const auto* copying = std::get_if<FilesCopyModel::Copying>(&state)) {
            done.push_back(copying->done);
            EXPECT_EQ(copying->total, 3);
        }
    // The number is that of the files dealt with before the current one, so three files give 0, 1,
    // 2 and not 3. The file already there is announced like the others.
    EXPECT_EQ(done, (std::vector<qint64>{0, 1, 2}));
    // In order: copied, already there, downloaded from the cloud, failed. "TWO" has the three
    // bytes of "two", so 2.txt is counted as there and keeps its content.
    EXPECT_EQ(model.state(), State{(FilesCopyModel::Finished{2, 1, 0, 0})});
    EXPECT_EQ(dir.read("dest/2.txt"), "TWO");

    // A second run finds everything there.
    model.start();
    statesUntil(model, [&] { return finished(model); });
    EXPECT_EQ(model.state(), State{(FilesCopyModel::Finished{0, 3, 0, 0})});
}

TEST_F(FilesCopyModelTest, AStoppedRunEndsWithTheCountsReached) {
    TestDir dir;
    for (int i = 0; i < 2000; ++i)
        dir.createFile(QString("src/%1.txt").arg(i), "x");
    FilesCopyModel model;
    model.setSource(dir.filePath("src"));
    model.setDestination(dir.filePath("dest"));
    model.start();
    // Cancelled before the event loop runs again, so the run is expected to end with no file
    // copied and the destination folder not even created.
    model.cancel();
    EXPECT_TRUE(model.isCancelled());
    statesUntil(model, [&] { return finished(model); });
    EXPECT_EQ(model.state(), State{(FilesCopyModel::Finished{0, 0, 0, 0})});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("dest")));

    // Stopped after the first file has started: that file finishes and counts.
    model.reset();
    // reset() also lowers the stop flag, which the cancelled run had left raised.
    EXPECT_FALSE(model.isCancelled());
    model.start();
    // The model is the context object, so this connection ends with it. It stays in place during
    // the wait below and cancels at the first Copying state.
    QObject::connect(&model, &FilesCopyModel::changed, &model, [&] {
        if (std::holds_alternative<FilesCopyModel::Copying>(model.state()))
            model.cancel();
    });
    statesUntil(model, [&] { return finished(model); });
    const auto& counts = std::get<FilesCopyModel::Finished>(model.state());
    // Bounds rather than an exact 1: the run does not wait for the signal to be handled, so more
    // files may be copied before the stop is seen.
    EXPECT_GE(counts.copied, 1);
    EXPECT_LT(counts.copied, 2000);
    EXPECT_EQ(QDir(dir.filePath("dest")).entryList(QDir::Files).size(), counts.copied);
}

TEST_F(FilesCopyModelTest, ARunStopsWhenTheModelGoes) {
    TestDir dir;
    for (int i = 0; i < 2000; ++i)
        dir.createFile(QString("src/%1.txt").arg(i), "x");
    auto model = std::make_unique<FilesCopyModel>();
    model->setSource(dir.filePath("src"));
    model->setDestination(dir.filePath("dest"));
    model->start();
    // The model must go while files are being copied; destroying it earlier would only test a stop
    // during the walk.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::holds_alternative<FilesCopyModel::Copying>(model->state()); }, 10000));
    // This is the unique_ptr's reset(), which destroys the model, not the model's own reset().
    model.reset();
    // The destructor does not wait for the run, which ends on its own after the file under way.
    const auto copied = [&] { return QDir(dir.filePath("dest")).entryList(QDir::Files).size(); };
    const qsizetype atDestruction = copied();
    EXPECT_LT(atDestruction, 2000);
    ASSERT_TRUE(TestSupport::drain());
    // One more than at destruction, for the file that was being copied at that moment.
    EXPECT_LE(copied(), atDestruction + 1);
}

TEST_F(FilesCopyModelTest, RefusedPairsAndEmptySourcesEndInAMessage) {
    TestDir dir;
    dir.createFolder("empty/sub");
    FilesCopyModel model;
    model.setSource(dir.filePath("empty"));
    model.setDestination(dir.filePath("dest"));
    model.start();
    // Waits on isRunning() alone, because this run ends in Failed and finished() would hold out
    // for Finished until the timeout.
    statesUntil(model, [&] { return !model.isRunning(); });
    EXPECT_EQ(model.state(), State{FilesCopyModel::Failed{"Ce dossier ne contient aucun fichier à copier."}});
    // Counting an empty source gives zero files.
    model.count();
    statesUntil(model, [&] { return std::holds_alternative<FilesCopyModel::Ready>(model.state()); });
    EXPECT_EQ(model.state(), State{(FilesCopyModel::Ready{0, 0})});

    model.setDestination(dir.filePath("empty"));
    // Choosing the same folder twice already shows a refusal; reset() removes it, so that the
    // Failed below comes from count() itself, and after the next reset() from start().
    model.reset();
    model.count();
    EXPECT_TRUE(std::holds_alternative<FilesCopyModel::Failed>(model.state()));
    model.reset();
    model.start();
    EXPECT_FALSE(model.isRunning());
    EXPECT_TRUE(std::holds_alternative<FilesCopyModel::Failed>(model.state()));
}

TEST_F(FilesCopyModelTest, AnotherChoiceDuringARunKeepsTheRunOnItsFolders) {
    TestDir dir;
    for (int i = 0; i < 30; ++i)
        dir.createFile(QString("src/%1.txt").arg(i), "x");
    dir.createFolder("other");
    FilesCopyModel model;
    model.setSource(dir.filePath("src"));
    model.setDestination(dir.filePath("dest"));
    model.start();
    // The new choice is saved at once, but the run keeps the folders it was started with: all 30
    // files land in dest and other stays empty.
    model.setDestination(dir.filePath("other"));
    EXPECT_EQ(Settings::stringValue("filesCopyDestination"), dir.filePath("other"));
    statesUntil(model, [&] { return finished(model); });
    EXPECT_EQ(QDir(dir.filePath("dest")).entryList(QDir::Files).size(), 30);
    EXPECT_TRUE(QDir(dir.filePath("other")).isEmpty());
}
