#include "duplicates/DuplicatesModel.h"
#include "DupFixtures.h"
#include "support/TestEnv.h"
#include "duplicates/IgnoreList.h"
#include "platform/Background.h"
#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "i18n/Localizer.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

namespace {

class DuplicatesModelTest : public ::testing::Test {
protected:
    void TearDown() override { Settings::remove("photoBackupFolder"); }

    // Scans `folder` and waits for the result.
    static void scanNow(DuplicatesModel& model, const QString& folder) {
        model.setFolder(folder);
        model.scan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.scanned(); }, 20'000));
    }

    static DupGroup group(std::initializer_list<std::pair<const char*, qint64>> files, bool tickCopies) {
        DupGroup made{QUuid::createUuid(), {}};
        int i = 0;
        for (const auto& [name, size] : files)
            made.items.append(
                {QUrl::fromLocalFile(QString("/p/") + name), size, QDateTime(), tickCopies && i++ > 0, {}});
        return made;
    }

    static QList<bool> ticks(const DupGroup& group) {
        QList<bool> list;
        for (const DupItem& item : group.items)
            list << item.trash;
        return list;
    }

    // Three exact groups (3, 2 and 2 files) and one similar group in a folder.
    static void fillFolder(TestDir& dir) {
        dir.createFile("a/one.mov", QByteArray(3000, 'a'));
        dir.createFile("b/one.mov", QByteArray(3000, 'a'));
        dir.createFile("c/deeper/one.mov", QByteArray(3000, 'a'));
        dir.createFile("a/two.mp4", QByteArray(2000, 'b'));
        dir.createFile("b/two.mp4", QByteArray(2000, 'b'));
        dir.createFile("a/three.mp4", QByteArray(1000, 'c'));
        dir.createFile("b/three.mp4", QByteArray(1000, 'c'));
        const QImage picture = DupFixtures::scene(11);
        dir.createFile("photos/big.jpg", DupFixtures::jpeg(picture, 95));
        dir.createFile("photos/small.jpg", DupFixtures::jpeg(DupFixtures::resized(picture, {320, 240}), 50));
    }
};

} // namespace

TEST_F(DuplicatesModelTest, StartsOnThePhotoBackupFolder) {
    EXPECT_EQ(DuplicatesModel().folder(), Paths::photoBackupDefault());
    Settings::setString("photoBackupFolder", "/media/photos");
    DuplicatesModel model;
    EXPECT_EQ(model.folder(), "/media/photos");
    EXPECT_FALSE(model.scanning());
    EXPECT_FALSE(model.scanned());
    EXPECT_EQ(model.shown(), 40);
    EXPECT_EQ(model.tab(), 0);
    EXPECT_FALSE(model.notice().has_value());
    Settings::setString("photoBackupFolder", "");
    EXPECT_EQ(DuplicatesModel().folder(), Paths::photoBackupDefault());
}

TEST_F(DuplicatesModelTest, AScanTicksEveryCopyButTheFirst) {
    TestDir dir;
    fillFolder(dir);
    DuplicatesModel model;
    model.setShown(120);
    QList<QString> progress;
    QObject::connect(&model, &DuplicatesModel::changed, [&] { progress << model.progressText(); });
    model.setFolder(dir.path());
    model.scan();
    EXPECT_TRUE(model.scanning());
    EXPECT_EQ(model.progressText(), "Démarrage…");
    EXPECT_EQ(model.shown(), 40);
    // A second request while scanning changes nothing.
    const quint64 revision = model.groupsRevision();
    model.scan();
    EXPECT_EQ(model.groupsRevision(), revision);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.scanned(); }, 20'000));
    EXPECT_FALSE(model.scanning());
    EXPECT_TRUE(progress.contains("Liste des fichiers…"));
    EXPECT_EQ(model.progressText(), "Terminé");
    EXPECT_DOUBLE_EQ(model.progressValue(), 1.0);

    ASSERT_EQ(model.exact().size(), 3);
    EXPECT_EQ(ticks(model.exact()[0]), (QList<bool>{false, true, true}));
    EXPECT_EQ(ticks(model.exact()[1]), (QList<bool>{false, true}));
    ASSERT_EQ(model.similar().size(), 1);
    EXPECT_EQ(ticks(model.similar()[0]), (QList<bool>{false, false}));
    EXPECT_EQ(model.tab(), 0);
    EXPECT_EQ(model.selectedCount(), 4);
    EXPECT_EQ(model.selectedBytes(), 2 * 3000 + 2000 + 1000);
    EXPECT_EQ(model.exactBytes(), model.selectedBytes());
}

TEST_F(DuplicatesModelTest, OpensOnTheSimilarListWhenThereIsNoExactGroup) {
    TestDir similarOnly;
    const QImage picture = DupFixtures::scene(4);
    similarOnly.createFile("a.jpg", DupFixtures::jpeg(picture, 95));
    similarOnly.createFile("b.jpg", DupFixtures::jpeg(DupFixtures::resized(picture, {400, 300}), 60));
    DuplicatesModel model;
    scanNow(model, similarOnly.path());
    EXPECT_TRUE(model.exact().isEmpty());
    EXPECT_EQ(model.similar().size(), 1);
    EXPECT_EQ(model.tab(), 1);

    TestDir nothing;
    scanNow(model, nothing.path());
    EXPECT_TRUE(model.exact().isEmpty());
    EXPECT_TRUE(model.similar().isEmpty());
    EXPECT_EQ(model.tab(), 0);
}

// A folder that is not there, or a file in its place, is not scanned: the model says it is
// missing, rather than find no duplicate in it, until another folder is chosen.
TEST_F(DuplicatesModelTest, AMissingFolderIsNotScanned) {
    TestDir dir;
    dir.createFile("file.mov", "not a folder");
    for (const QString& folder : {dir.filePath("missing"), dir.filePath("file.mov"), QString()}) {
        DuplicatesModel model;
        model.setFolder(folder);
        model.scan();
        EXPECT_TRUE(model.folderMissing()) << folder.toStdString();
        EXPECT_FALSE(model.scanning());
        EXPECT_FALSE(model.scanned());
        model.setFolder(dir.path());
        EXPECT_FALSE(model.folderMissing());
        model.scan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.scanned(); }, 20'000));
        EXPECT_FALSE(model.folderMissing());
    }
}

TEST_F(DuplicatesModelTest, TicksKeepOneFileInEveryGroup) {
    TestDir dir;
    fillFolder(dir);
    DuplicatesModel model;
    scanNow(model, dir.path());
    const DupGroup exact = model.exact()[1]; // two files, the second ticked
    // The only unticked file stays unticked.
    model.toggle(true, exact.id, exact.items[0].id);
    EXPECT_EQ(ticks(model.exact()[1]), (QList<bool>{false, true}));
    // Unticking always works; then either file can be ticked.
    model.toggle(true, exact.id, exact.items[1].id);
    EXPECT_EQ(ticks(model.exact()[1]), (QList<bool>{false, false}));
    model.toggle(true, exact.id, exact.items[0].id);
    EXPECT_EQ(ticks(model.exact()[1]), (QList<bool>{true, false}));
    // A group or file that does not exist changes nothing; nor does the wrong list.
    model.toggle(true, QUuid::createUuid(), exact.items[1].id);
    model.toggle(false, exact.id, exact.items[1].id);
    model.toggle(true, exact.id, QUrl::fromLocalFile("/nowhere.jpg"));
    EXPECT_EQ(ticks(model.exact()[1]), (QList<bool>{true, false}));
}

TEST_F(DuplicatesModelTest, KeepBiggestAndClearingTouchOnlyTheSimilarList) {
    TestDir dir;
    fillFolder(dir);
    DuplicatesModel model;
    scanNow(model, dir.path());
    const DupGroup similar = model.similar()[0];
    const QList<bool> exactTicks = ticks(model.exact()[0]);
    model.keepBiggestEverywhere();
    // The bigger file (the high-quality JPEG) is kept.
    const auto& items = model.similar()[0].items;
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].trash, items[0].size < items[1].size);
    EXPECT_NE(items[0].trash, items[1].trash);
    EXPECT_EQ(ticks(model.exact()[0]), exactTicks);
    model.clearSimilarSelection();
    EXPECT_EQ(ticks(model.similar()[0]), (QList<bool>{false, false}));
    EXPECT_EQ(ticks(model.exact()[0]), exactTicks);
    model.keepBiggest(false, similar.id);
    EXPECT_EQ(model.selectedCount(), 5);
    EXPECT_GT(model.selectedBytes(), model.exactBytes());
}

TEST_F(DuplicatesModelTest, TrashMovesTickedFilesOnceAndRecordsThem) {
    TestDir dir;
    fillFolder(dir);
    DuplicatesModel model;
    scanNow(model, dir.path());
    // The first group: a/one.mov kept, b/one.mov and c/deeper/one.mov ticked; one of them
    // disappears before the action.
    ASSERT_TRUE(QFile::remove(dir.filePath("c/deeper/one.mov")));
    // The smaller similar photo is also ticked.
    const DupGroup similar = model.similar()[0];
    model.keepBiggest(false, similar.id);
    const int ticked = model.selectedCount();
    ASSERT_EQ(ticked, 5);

    model.trashSelected();
    EXPECT_FALSE(QFile::exists(dir.filePath("b/one.mov")));
    EXPECT_TRUE(QFile::exists(Paths::applicationSupport() + "/Trash/files/one.mov"));
    EXPECT_FALSE(QFile::exists(dir.filePath("b/two.mp4")));
    EXPECT_TRUE(QFile::exists(dir.filePath("a/one.mov")));
    // The first group keeps its two remaining files, unticked; the other exact groups are gone,
    // and so is the similar group (one photo left).
    ASSERT_EQ(model.exact().size(), 1);
    EXPECT_EQ(model.exact()[0].items.size(), 2);
    EXPECT_EQ(ticks(model.exact()[0]), (QList<bool>{false, false}));
    EXPECT_TRUE(model.similar().isEmpty());
    EXPECT_EQ(model.selectedCount(), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("photos/big.jpg")));
    EXPECT_FALSE(QFile::exists(dir.filePath("photos/small.jpg")));
    ASSERT_TRUE(model.notice().has_value());
    EXPECT_TRUE(model.notice()->startsWith("4\u00a0fichiers mis à la corbeille\u00a0: "))
        << model.notice()->toStdString();
    EXPECT_TRUE(model.scanned());

    EXPECT_EQ(IgnoreList::read(dir.path()),
              (QStringList{"b/one.mov", "b/three.mp4", "b/two.mp4", "photos/small.jpg"}));
}

// Writes `bytes` over the file at `path` in place (the same inode), once the file system's clock
// has moved on from the file's last change, so that the change shows in its times.
bool rewriteInPlace(const QString& path, const QByteArray& bytes) {
    const auto before = FileIdentity::ofFile(path);
    if (!before)
        return false;
    const QString probe = path + ".clock";
    for (;;) {
        QFile touch(probe);
        if (!touch.open(QIODevice::WriteOnly) || touch.write("t") != 1)
            return false;
        touch.close();
        const auto now = FileIdentity::ofFile(probe);
        if (!now)
            return false;
        if (now->changed != before->changed)
            break;
    }
    QFile::remove(probe);
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.write(bytes) == bytes.size();
}

// Just before the files move, every file of each group, kept or ticked, is checked again: a group
// with a file that another program deleted, replaced or rewrote since the scan keeps all its files
// (a kept one may now be the last copy, a ticked one holds what nobody compared) and is named in
// the notice; the other groups are trashed.
TEST_F(DuplicatesModelTest, AGroupWithAFileChangedSinceTheScanKeepsAllItsFiles) {
    TestDir dir;
    const auto replace = [](const QString& path, const QByteArray& bytes) {
        // Another file renamed over it: another inode.
        QFile file(path + ".new");
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        return ::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) ==
               0;
    };
    const struct {
        const char* name;
        std::function<bool(const QString& kept, const QString& copy)> change;
    } cases[] = {
        {"untouched.mov", [](const QString&, const QString&) { return true; }},
        {"deleted.mov", [](const QString& kept, const QString&) { return QFile::remove(kept); }},
        {"replaced.mov",
         [&](const QString& kept, const QString&) { return replace(kept, "replaced.mov bytes"); }},
        {"grown.mov",
         [](const QString& kept, const QString&) {
             QFile file(kept);
             return file.open(QIODevice::Append) && file.write(" and more") == 9;
         }},
        {"linked.mov",
         [](const QString& kept, const QString& copy) {
             // A symbolic link to the copy in place of the kept file.
             return QFile::remove(kept) && QFile::link(copy, kept);
         }},
        // The kept file rewritten in place at the same size: its copy may be the last one of
        // what it held.
        {"rewritten.mov",
         [](const QString& kept, const QString&) { return rewriteInPlace(kept, "REWRITTEN.mov bytes"); }},
        // The ticked copy is another photo now, of the same size or not.
        {"copyReplaced.mov",
         [&](const QString&, const QString& copy) {
             return replace(copy, "another photo, bigger than the scanned one");
         }},
        {"copyRewritten.mov",
         [](const QString&, const QString& copy) { return rewriteInPlace(copy, "COPYREWRITTEN.mov bytes"); }},
    };
    for (const auto& c : cases) {
        dir.createFile(QString("a/") + c.name, QByteArray(c.name) + " bytes");
        dir.createFile(QString("b/") + c.name, QByteArray(c.name) + " bytes");
    }
    DuplicatesModel model;
    scanNow(model, dir.path());
    ASSERT_EQ(model.exact().size(), int(std::size(cases)));
    for (const DupGroup& group : model.exact())
        ASSERT_EQ(ticks(group), (QList<bool>{false, true}));
    for (const auto& c : cases)
        ASSERT_TRUE(c.change(dir.filePath(QString("a/") + c.name), dir.filePath(QString("b/") + c.name)))
            << c.name;
    model.trashSelected();

    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString("b/") + c.name)), QString(c.name) != "untouched.mov")
            << c.name;
    ASSERT_TRUE(model.notice().has_value());
    const QString notice = *model.notice();
    EXPECT_TRUE(notice.startsWith(
        Localizer::plural("one:%@ fichier mis à la corbeille\u00a0: %@ récupérés. Tu peux le remettre depuis "
                          "la corbeille si besoin.|other:%@ fichiers mis à la corbeille\u00a0: %@ récupérés. "
                          "Tu peux les remettre depuis la corbeille si besoin.",
                          1, {"1", byteString(19)}) +
        " 7\u00a0groupes laissés tels quels\u00a0: certains de leurs fichiers ("))
        << notice.toStdString();
    for (const auto& c : cases)
        EXPECT_EQ(notice.contains(c.name), QString(c.name) != "untouched.mov") << c.name;
    EXPECT_EQ(IgnoreList::read(dir.path()), QStringList{"b/untouched.mov"});
    EXPECT_EQ(model.selectedCount(), 0);
}

TEST_F(DuplicatesModelTest, TheCopyKeptInOneListIsNeverTickedInTheOther) {
    TestDir dir;
    const QImage picture = DupFixtures::scene(5);
    const QByteArray original = DupFixtures::jpeg(DupFixtures::resized(picture, {320, 240}), 50);
    dir.createFile("a.jpg", original);
    dir.createFile("copies/a.jpg", original);
    // The bigger photo of the similar pair is the other one.
    dir.createFile("edited.jpg", DupFixtures::jpeg(picture, 95));
    DuplicatesModel model;
    scanNow(model, dir.path());
    ASSERT_EQ(model.exact().size(), 1);
    ASSERT_EQ(model.similar().size(), 1);
    ASSERT_EQ(model.exact()[0].items[0].id.fileName(), "a.jpg");
    const QUrl kept = model.exact()[0].items[0].id;

    // Keeping the biggest photo everywhere leaves the kept copy alone, and so does a tick.
    model.keepBiggestEverywhere();
    const DupGroup similar = model.similar()[0];
    for (const DupItem& item : similar.items)
        EXPECT_FALSE(item.trash) << item.id.toLocalFile().toStdString();
    model.toggle(false, similar.id, kept);
    EXPECT_EQ(model.selectedCount(), 1);

    // The other way: a file kept in the similar list cannot be ticked from the exact list.
    model.keepBiggest(false, similar.id); // edited.jpg kept, a.jpg refused
    for (const DupItem& item : similar.items)
        if (item.id != kept)
            model.toggle(false, similar.id, item.id); // edited.jpg ticked, a.jpg now the one kept
    const DupGroup exact = model.exact()[0];
    model.toggle(true, exact.id, exact.items[1].id); // untick copies/a.jpg
    model.toggle(true, exact.id, kept);
    EXPECT_FALSE(model.exact()[0].items[0].trash);

    model.trashSelected();
    EXPECT_TRUE(QFile::exists(dir.filePath("a.jpg")));
}

TEST_F(DuplicatesModelTest, AFileTickedInBothListsCountsAndGoesOnce) {
    TestDir dir;
    const QImage picture = DupFixtures::scene(5);
    const QByteArray original = DupFixtures::jpeg(picture, 95);
    dir.createFile("a.jpg", original);
    dir.createFile("copies/a.jpg", original);
    dir.createFile("edited.jpg", DupFixtures::jpeg(DupFixtures::resized(picture, {320, 240}), 50));
    DuplicatesModel model;
    scanNow(model, dir.path());
    ASSERT_EQ(model.similar().size(), 1);
    // Keep the copy rather than a.jpg: a.jpg is then ticked in both lists.
    const DupGroup exact = model.exact()[0];
    model.toggle(true, exact.id, exact.items[1].id);
    model.toggle(true, exact.id, exact.items[0].id);
    const QUrl a = exact.items[0].id;
    for (const DupItem& item : model.similar()[0].items)
        EXPECT_EQ(item.trash, item.id == a);
    EXPECT_EQ(model.selectedCount(), 1);
    EXPECT_EQ(model.selectedBytes(), exact.items[0].size);
    model.trashSelected();
    EXPECT_FALSE(QFile::exists(dir.filePath("a.jpg")));
    EXPECT_TRUE(QFile::exists(dir.filePath("copies/a.jpg")));
    EXPECT_TRUE(model.notice()->startsWith("1\u00a0fichier "));
}

TEST_F(DuplicatesModelTest, AHardLinkFreesNothingUntilItsLastLinkGoes) {
    TestDir dir;
    dir.createFile("a.mov", QByteArray(4000, 'a'));
    dir.createFile("b/copy.mov", QByteArray(4000, 'a'));
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("a.mov")), QFile::encodeName(dir.filePath("b/a.mov"))),
              0);
    DuplicatesModel model;
    scanNow(model, dir.path());
    // a.mov kept, the copy ticked; the second name of a.mov is not proposed.
    ASSERT_EQ(model.exact().size(), 1);
    ASSERT_EQ(ticks(model.exact()[0]), (QList<bool>{false, true}));
    EXPECT_EQ(model.exact()[0].recoverable(), 4000);
    // Keeping the copy instead: a.mov goes, but its other name keeps its bytes.
    const DupGroup group = model.exact()[0];
    model.toggle(true, group.id, group.items[1].id);
    model.toggle(true, group.id, group.items[0].id);
    EXPECT_EQ(model.selectedBytes(), 0);
    model.trashSelected();
    EXPECT_TRUE(model.notice()->startsWith("1\u00a0fichier mis à la corbeille\u00a0: " + byteString(0)))
        << model.notice()->toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("b/a.mov")));
    EXPECT_TRUE(QFile::exists(dir.filePath("b/copy.mov")));

    // Two names of one file are no copies.
    TestDir links;
    links.createFile("a.mov", QByteArray(4000, 'a'));
    ASSERT_EQ(::link(QFile::encodeName(links.filePath("a.mov")), QFile::encodeName(links.filePath("b.mov"))),
              0);
    scanNow(model, links.path());
    EXPECT_TRUE(model.exact().isEmpty());
}

// A ticked path that has become the kept file since the scan (a hard link to it, a bind mount of
// the file alone) stays, whatever its name.
TEST_F(DuplicatesModelTest, AFileThatIsTheKeptFileStaysWhateverItsName) {
    TestDir dir;
    dir.createFile("a/IMG.mov", "same bytes");
    dir.createFile("b/IMG-copy.mov", "same bytes");
    DuplicatesModel model;
    scanNow(model, dir.path());
    ASSERT_EQ(model.exact().size(), 1);
    ASSERT_EQ(ticks(model.exact()[0]), (QList<bool>{false, true}));
    ASSERT_TRUE(QFile::remove(dir.filePath("b/IMG-copy.mov")));
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("a/IMG.mov")),
                     QFile::encodeName(dir.filePath("b/IMG-copy.mov"))),
              0);
    model.trashSelected();
    EXPECT_TRUE(QFile::exists(dir.filePath("b/IMG-copy.mov")));
    EXPECT_TRUE(model.notice()->startsWith("1\u00a0groupe laissé tel quel")) << model.notice()->toStdString();

    ASSERT_TRUE(QFile::remove(dir.filePath("b/IMG-copy.mov")));
    dir.createFile("b/IMG-copy.mov", "same bytes");
    scanNow(model, dir.path());
    ASSERT_EQ(model.exact().size(), 1);
    const DupFixtures::BindMount mount(dir.filePath("a/IMG.mov"), dir.filePath("b/IMG-copy.mov"));
    if (!mount.mounted)
        GTEST_SKIP() << "bind mounts need root";
    model.trashSelected();
    EXPECT_EQ(dir.read("a/IMG.mov"), "same bytes");
    EXPECT_TRUE(model.notice()->startsWith("1\u00a0groupe laissé tel quel")) << model.notice()->toStdString();
}

// Copies under every visible name go to the Trash, the name that is not UTF-8 included.
TEST_F(DuplicatesModelTest, TrashesCopiesOfEveryName) {
    TestDir dir;
    const QString a = dir.createFolder("a");
    const QString b = dir.createFolder("b/deeper");
    const QList<QByteArray> visible = HostileNames::visibleNames(".mov");
    for (const QByteArray& name : visible) {
        ASSERT_TRUE(HostileNames::write(a, name, "clip " + name)) << HostileNames::printable(name);
        ASSERT_TRUE(HostileNames::write(b, name, "clip " + name));
    }
    DuplicatesModel model;
    scanNow(model, dir.path());
    ASSERT_EQ(model.exact().size(), visible.size());
    model.trashSelected();
    EXPECT_TRUE(model.notice()->startsWith(QString::number(visible.size()) + "\u00a0fichier"))
        << model.notice()->toStdString();
    EXPECT_TRUE(HostileNames::list(b).isEmpty());
    EXPECT_EQ(HostileNames::list(a).size(), visible.size());
}

TEST_F(DuplicatesModelTest, APathThatReachesTheKeptFileStaysWhateverTheTicks) {
    TestDir dir;
    dir.createFile("a/IMG.mov", "same bytes");
    dir.createFile("b/IMG.mov", "same bytes");
    DuplicatesModel model;
    scanNow(model, dir.path());
    ASSERT_EQ(model.exact().size(), 1);
    // Between the scan and the trash action, b/ becomes a second way into a/.
    ASSERT_TRUE(QFile::remove(dir.filePath("b/IMG.mov")));
    const DupFixtures::BindMount mount(dir.filePath("a"), dir.filePath("b"));
    if (!mount.mounted)
        GTEST_SKIP() << "bind mounts need root";
    model.trashSelected();
    EXPECT_TRUE(QFile::exists(dir.filePath("a/IMG.mov")));
    EXPECT_TRUE(model.notice()->startsWith("1\u00a0groupe laissé tel quel")) << model.notice()->toStdString();
}

TEST_F(DuplicatesModelTest, ATrashActionThatMovesNothingStillWritesTheList) {
    TestDir dir;
    dir.createFile("a.mov", "same");
    dir.createFile("b/a.mov", "same");
    DuplicatesModel model;
    scanNow(model, dir.path());
    ASSERT_TRUE(QFile::remove(dir.filePath("b/a.mov")));
    model.trashSelected();
    EXPECT_EQ(model.notice(),
              "0\u00a0fichier mis à la corbeille\u00a0: 0\u00a0o récupérés. Tu peux le remettre depuis la "
              "corbeille si besoin.");
    EXPECT_EQ(ticks(model.exact()[0]), (QList<bool>{false, false}));
    EXPECT_EQ(dir.read(".Ferrolin-ignores.json"), "[]");
}

TEST_F(DuplicatesModelTest, AnotherFolderDropsTheResultsButNotTheNotice) {
    TestDir dir;
    dir.createFile("a.mov", "same");
    dir.createFile("b/a.mov", "same");
    DuplicatesModel model;
    scanNow(model, dir.path());
    model.trashSelected();
    ASSERT_TRUE(model.notice().has_value());

    model.setFolder(dir.filePath("b"));
    EXPECT_EQ(model.folder(), dir.filePath("b"));
    EXPECT_FALSE(model.scanned());
    EXPECT_TRUE(model.exact().isEmpty());
    EXPECT_TRUE(model.notice().has_value());
}

TEST_F(DuplicatesModelTest, TheListGoesToTheFolderTheGroupsCameFrom) {
    TestDir dir;
    dir.createFile("scanned/a.mov", "same");
    dir.createFile("scanned/b/a.mov", "same");
    dir.createFolder("other");
    DuplicatesModel model;
    model.setFolder(dir.filePath("scanned"));
    model.scan();
    // Another folder chosen while the scan runs: its result still comes.
    model.setFolder(dir.filePath("other"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.scanned(); }, 20'000));
    ASSERT_EQ(model.exact().size(), 1);
    model.trashSelected();
    EXPECT_EQ(IgnoreList::read(dir.filePath("scanned")), QStringList{"b/a.mov"});
    EXPECT_FALSE(QFile::exists(dir.filePath("other/.Ferrolin-ignores.json")));
}

TEST_F(DuplicatesModelTest, ADiscardedModelStopsItsScan) {
    TestDir dir;
    // Two sparse files of 64 GB that agree in their samples: read whole, they would keep the
    // scan busy for minutes.
    for (const QString& name : {QString("a.mov"), QString("b/a.mov")}) {
        dir.createFile(name);
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(64LL * 1024 * 1024 * 1024));
    }
    auto model = std::make_unique<DuplicatesModel>();
    model->setFolder(dir.path());
    model->scan();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->progressText().startsWith("Comparaison exacte"); }, 20'000));
    model.reset();
    // The scan stops between two blocks; its late reports and result find no model.
    EXPECT_TRUE(QTest::qWaitFor([] { return Background::pool().activeThreadCount() == 0; }, 20'000));
}

// A folder the user may not read, or may list but not enter, is said so, in the interface
// language, and never taken for a folder without duplicates.
TEST_F(DuplicatesModelTest, AFolderThatCannotBeReadIsSaidSo) {
    if (TestEnv::readsEveryFolder())
        GTEST_SKIP() << "this user reads every folder (tests/support/as-another-user.sh)";
    const std::pair<const char*, QFileDevice::Permissions> modes[] = {
        {"no right to list", QFileDevice::WriteOwner},
        {"listed but not entered", QFileDevice::ReadOwner | QFileDevice::WriteOwner},
    };
    for (const auto& [what, permissions] : modes) {
        SCOPED_TRACE(what);
        TestDir dir;
        const QString locked = dir.createFolder("Verrouillé");
        dir.createFile("Verrouillé/a.mov", "same");
        dir.createFile("Verrouillé/b.mov", "same");
        ASSERT_TRUE(QFile::setPermissions(locked, permissions));
        DuplicatesModel model;
        model.setFolder(locked);
        model.scan();
        EXPECT_FALSE(model.scanning());
        EXPECT_FALSE(model.scanned());
        EXPECT_FALSE(model.folderMissing());
        EXPECT_EQ(
            model.notice(),
            "Le dossier «\u00a0Verrouillé\u00a0» ne peut pas être lu\u00a0: tu n'as pas le droit d'en voir le "
            "contenu. Choisis-en un autre ou change ses autorisations.");
    }
}
