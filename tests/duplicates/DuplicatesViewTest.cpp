/*
 * Drives the duplicates page with simulated clicks and checks the named widgets as well as the
 * model behind them. A test fills a temporary folder, stores its path in the photoBackupFolder
 * setting, builds a view or a whole window that reads it, starts a scan and waits for the model
 * before looking at anything. Settings, the interface language, the page builder and the queued
 * answers of alerts and folder panels outlive a single widget, so they must be set before the
 * widget or click that uses them. Several tests also save pictures of the window in different
 * languages for a person to look at.
 */
#include "duplicates/DuplicatesView.h"
#include "DupFixtures.h"
#include "app/AppPages.h"
#include "duplicates/DupGroupCard.h"
#include "duplicates/DupGroupList.h"
#include "duplicates/DupPathLabel.h"
#include "duplicates/DupThumb.h"
#include "duplicates/DupTileRow.h"
#include "duplicates/DuplicatesModel.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "photolibrary/MediaFixtures.h"
#include "platform/Settings.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "shell/look/Theme.h"
#include "shell/shared/Alert.h"
#include "shell/shared/FileDialog.h"
#include "support/LineStarts.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include <unistd.h>

namespace {

// The helpers are static and take the root widget, so the same calls work on a bare DuplicatesView
// and on a full RootView. They find widgets by object name: renaming one in the interface makes
// text() return an empty string and shown() return false here, with no error at build time.
class DuplicatesViewTest : public ::testing::Test {
protected:
    void SetUp() override { FerrolinApp::setUpLook(); }
    // Undoes the folder and language a test may have set, since both would carry over to the next
    // test. The welcomeDone setting is not covered: tests that set it remove it at their own end.
    void TearDown() override {
        Settings::remove("photoBackupFolder");
        LanguageStore::shared().setLanguage(AppLanguage::automatic);
        settle();
    }
    // Brings the widgets up to date after a change. Qt's processEvents() does not run
    // deleteLater() by itself when called outside an event loop, so deferred deletions are sent by
    // hand between two passes; without them replaced widgets would still be found by name. The
    // second pass handles what the deletions themselves posted.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Gives null when nothing has that name and type. Look a widget up again after a click that
    // may rebuild the page, rather than keep the old pointer.
    template <class T = QWidget> static T* child(QWidget& root, const char* name) {
        return root.findChild<T*>(name);
    }
    // False both for a widget that does not exist and for one that is hidden, itself or through a
    // parent. Use child() where the difference matters.
    static bool shown(QWidget& root, const char* name) {
        QWidget* found = root.findChild<QWidget*>(name);
        return found && found->isVisible();
    }
    // Tries a label first, then a button. An absent widget gives the same empty string as a widget
    // without text, so compare with the words expected.
    static QString text(QWidget& root, const char* name) {
        if (auto* label = root.findChild<QLabel*>(name))
            return label->text();
        if (auto* button = root.findChild<QAbstractButton*>(name))
            return button->text();
        return {};
    }
    // Clicks the middle of the button, then lets the page rebuild. If the click opens a question
    // or a folder panel, its answer must have been queued before.
    static void click(QWidget& root, const char* name) {
        auto* button = root.findChild<QAbstractButton*>(name);
        // A fatal assertion in a helper leaves only the helper: the failure is recorded, but the
        // calling test goes on.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }
    static void scanAndWait(QWidget& root) {
        click(root, "scanButton");
        // findChild() searches below the root and never returns the root itself, so a test that
        // passes the view directly needs this cast first.
        auto* view = qobject_cast<DuplicatesView*>(&root);
        if (!view)
            view = root.findChild<DuplicatesView*>();
        ASSERT_NE(view, nullptr);
        // Waiting this way keeps the event loop running, which lets the scan's result reach the
        // model; a plain sleep would block it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->scanned(); }, 20'000));
        settle();
    }
    // Waits until the pictures are loaded, so that a saved image shows them. It goes three rounds
    // because a repaint may ask for thumbnails that were not pending before. The result of the
    // wait is dropped on purpose: a slow thumbnail gives a poorer picture, not a failed test.
    static void waitForThumbnails(QWidget& root) {
        auto* thumbs = root.findChild<DupThumb*>();
        for (int i = 0; i < 3; ++i) {
            // Paints at once rather than at some later event, so that requests made while painting
            // are counted by the wait below.
            root.repaint();
            (void)QTest::qWaitFor([&] { return thumbs->pending() == 0; }, 10'000);
            settle();
        }
    }
    // The result is ignored: these pictures are there to be looked at, and failing to write one
    // does not fail the test.
    static void save(QWidget& widget, const QString& name) {
        widget.grab().save(TestEnv::outputFolder() + "/" + name + ".png");
    }

    // The real window, `size` large, on the duplicates page in `language`, the folder to analyse
    // made by realisticFolder().
    static std::unique_ptr<RootView> window(TestDir& dir, AppLanguage language, QSize size) {
        // Only a call with an empty folder makes the photos and sets the settings and page
        // builder. Later calls, one per language, reuse them. A test that adds files of its own
        // must therefore call window() first: with a file already there, no photo would be made
        // and the setting would not point to this folder.
        if (QDir(dir.path()).isEmpty()) {
            realisticFolder(dir);
            Settings::setString("photoBackupFolder", dir.path());
            RootView::setPageBuilder(AppPages::build);
            Settings::setBool("welcomeDone", true);
        }
        // Set before the window is built, so that its texts are made in this language from the
        // start.
        LanguageStore::shared().setLanguage(language);
        auto root = std::make_unique<RootView>();
        root->resize(size);
        root->show();
        root->setSection(Page::duplicates);
        settle();
        return root;
    }

    // Photos and videos as a phone leaves them: copies of the same shots in two folders, edited
    // versions, a video copied twice, and unrelated pictures.
    static void realisticFolder(TestDir& dir) {
        // Each shot is encoded once and the same bytes are written in two folders, which gives
        // three exact pairs: IMG_4201, IMG_4202 and IMG_4203, from scenes 10, 20 and 30.
        for (int seed = 1; seed <= 3; ++seed) {
            const QByteArray photo = DupFixtures::jpeg(DupFixtures::scene(seed * 10, {1200, 900}), 90);
            dir.createFile(QString("2024-07/IMG_%1.JPG").arg(4200 + seed), photo);
            dir.createFile(QString("Sauvegarde ancienne/2024-07/IMG_%1.JPG").arg(4200 + seed), photo);
        }
        // One scene at three sizes and qualities: the bytes differ but the picture is the same, so
        // the three files form the single similar group.
        const QImage beach = DupFixtures::scene(77, {1200, 900});
        dir.createFile("2024-08/IMG_5001.JPG", DupFixtures::jpeg(beach, 92));
        dir.createFile("2024-08/IMG_5001 (modifiée).JPG",
                       DupFixtures::jpeg(DupFixtures::resized(beach, {800, 600}), 70));
        dir.createFile("2024-08/IMG_5001-petite-version-pour-whatsapp.JPG",
                       DupFixtures::jpeg(DupFixtures::resized(beach, {480, 360}), 60));
        // A scene used nowhere else, which must stay out of both lists.
        dir.createFile("2024-08/IMG_5100.JPG", DupFixtures::jpeg(DupFixtures::scene(99, {1200, 900}), 90));
        MediaFixtures::writeVideo(dir.filePath("2024-08/IMG_5002.MP4"), 320, 240, 10, 0, std::nullopt);
        // QFile::copy() does not create the target's folder, so it has to exist first. The copied
        // video makes the fourth exact pair.
        dir.createFolder("Vidéos");
        QFile::copy(dir.filePath("2024-08/IMG_5002.MP4"), dir.filePath("Vidéos/IMG_5002.MP4"));
    }
};

} // namespace

TEST_F(DuplicatesViewTest, ANewPageShowsTheHeaderAndTheFolderCardOnly) {
    // Stored before the view exists, because the model takes its folder from this setting when it
    // is built. Nothing is scanned here, so the path does not need to exist.
    Settings::setString("photoBackupFolder", "/media/photos/Ferrolin");
    DuplicatesView view;
    view.resize(900, 700);
    view.show();
    settle();
    EXPECT_EQ(text(view, "duplicatesTitle"), "Doublons et photos similaires");
    EXPECT_TRUE(shown(view, "folderCard"));
    EXPECT_EQ(text(view, "scanButton"), "Analyser");
    EXPECT_FALSE(shown(view, "progressCard"));
    EXPECT_FALSE(shown(view, "noticeLabel"));
    EXPECT_FALSE(shown(view, "results"));
    EXPECT_FALSE(shown(view, "actionBar"));
    EXPECT_EQ(view.model()->folder(), "/media/photos/Ferrolin");
}

TEST_F(DuplicatesViewTest, AScanShowsTabsTicksAndTheActionBar) {
    TestDir dir;
    realisticFolder(dir);
    Settings::setString("photoBackupFolder", dir.path());
    DuplicatesView view;
    view.resize(1000, 900);
    view.show();
    settle();
    // Looked at before the event loop runs again: a small folder's scan may end in the first turn.
    auto* scan = view.findChild<QAbstractButton*>("scanButton");
    ASSERT_NE(scan, nullptr);
    QTest::mouseClick(scan, Qt::LeftButton, {}, scan->rect().center());
    EXPECT_EQ(text(view, "scanButton"), "Analyse en cours…");
    EXPECT_TRUE(shown(view, "progressCard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model()->scanned(); }, 20'000));
    settle();

    EXPECT_EQ(text(view, "scanButton"), "Analyser à nouveau");
    EXPECT_FALSE(shown(view, "progressCard"));
    // Three photo pairs and one video pair make 4 exact groups; the beach picture in three sizes
    // makes the 1 similar group.
    EXPECT_EQ(text(view, "exactTabButton"), "Doublons exacts (4)");
    EXPECT_EQ(text(view, "similarTabButton"), "Photos similaires (1)");
    EXPECT_TRUE(shown(view, "actionBar"));
    // Each of the four pairs has its second file ticked, and nothing is ticked in the similar
    // group: 4 in all.
    EXPECT_EQ(text(view, "selectedCountLabel"), "4\u00a0fichiers cochés");
    auto* list = child<DupGroupList>(view, "exactGroupList");
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->cards().isEmpty());
    DupGroupCard* first = list->cards().first();
    EXPECT_EQ(first->findChild<QLabel*>("groupTitle")->text(), "2\u00a0fichiers identiques");
    // Files in an exact group all have the same size, so there is no biggest one to keep.
    EXPECT_EQ(first->findChild<QAbstractButton*>("keepBiggestButton"), nullptr);
    EXPECT_TRUE(first->findChild<QLabel*>("groupRecoverable")->text().endsWith(" à récupérer"));

    // A click on the kept file changes nothing; on the ticked one, it unticks it.
    DupTileRow* tiles = first->tiles();
    QTest::mouseClick(tiles, Qt::LeftButton, {}, tiles->tileRect(0).center());
    settle();
    // Tile 0 is the only unticked file of its pair. Ticking it would leave no file to keep, so the
    // count stays at 4.
    EXPECT_EQ(view.model()->selectedCount(), 4);
    QTest::mouseClick(tiles, Qt::LeftButton, {}, tiles->tileRect(1).center());
    settle();
    EXPECT_EQ(text(view, "selectedCountLabel"), "3\u00a0fichiers cochés");
    // With both files of the pair unticked there is nothing to recover, and the label goes away
    // rather than show zero.
    EXPECT_FALSE(first->findChild<QLabel*>("groupRecoverable")->isVisible());

    // The similar tab: every card has its keep button; keeping the biggest everywhere ticks 2.
    click(view, "similarTabButton");
    EXPECT_EQ(view.model()->tab(), 1);
    auto* similar = child<DupGroupList>(view, "similarGroupList");
    ASSERT_NE(similar, nullptr);
    ASSERT_EQ(similar->cards().size(), 1);
    EXPECT_EQ(similar->cards()[0]->findChild<QLabel*>("groupTitle")->text(), "3\u00a0fichiers qui se ressemblent");
    EXPECT_NE(similar->cards()[0]->findChild<QAbstractButton*>("keepBiggestButton"), nullptr);
    click(view, "keepBiggestEverywhereButton");
    // The 3 ticks left in the exact list plus 2 of the 3 similar photos, the biggest being kept.
    EXPECT_EQ(view.model()->selectedCount(), 5);
    click(view, "clearSimilarButton");
    // Clearing takes back the 2 similar ticks only; the 3 of the exact list stay.
    EXPECT_EQ(view.model()->selectedCount(), 3);
    click(view, "exactTabButton");
    EXPECT_NE(child<QWidget>(view, "exactIntro"), nullptr);
}

TEST_F(DuplicatesViewTest, TheTrashWaitsForTheConfirmation) {
    TestDir dir;
    dir.createFile("a.mov", "same bytes");
    dir.createFile("copies/a.mov", "same bytes");
    Settings::setString("photoBackupFolder", dir.path());
    DuplicatesView view;
    view.resize(900, 700);
    view.show();
    settle();
    scanAndWait(view);

    // Answers are button positions: 1 declines here, as the file is still there afterwards, and 0
    // further down confirms.
    Alert::setNextAnswersForTesting({1});
    click(view, "trashButton");
    // The question counts the ticked files and what they free: one copy of "same bytes", which is
    // 10 bytes long.
    EXPECT_EQ(Alert::askedForTesting(), QStringList{"Mettre 1\u00a0fichier à la corbeille\u00a0?\nTu libères "
                                                    "10\u00a0o. Tu pourras les remettre depuis la "
                                                    "corbeille."});
    EXPECT_TRUE(QFile::exists(dir.filePath("copies/a.mov")));
    EXPECT_TRUE(shown(view, "actionBar"));

    Alert::setNextAnswersForTesting({0});
    click(view, "trashButton");
    EXPECT_FALSE(QFile::exists(dir.filePath("copies/a.mov")));
    EXPECT_FALSE(shown(view, "actionBar"));
    EXPECT_TRUE(shown(view, "noticeLabel"));
    EXPECT_TRUE(text(view, "noticeLabel")
                    .startsWith("1\u00a0fichier mis à la corbeille\u00a0: 10\u00a0o récupérés."));
    EXPECT_EQ(view.findChild<QLabel*>("noticeLabel")->palette().color(QPalette::WindowText), Theme::mint);
    // No group is left: the empty card shows under the notice.
    EXPECT_TRUE(shown(view, "emptyCard"));
    // Reads the raw file rather than the parsed list, to hold the exact text: paths relative to
    // the scanned folder, with the slash escaped. A JSON reader would hide that escape.
    EXPECT_EQ(dir.read(".Ferrolin-ignores.json"), R"(["copies\/a.mov"])");
}

TEST_F(DuplicatesViewTest, LongListsComeFortyGroupsAtATimeBuiltAsTheyScrollIntoView) {
    TestDir dir;
    for (int i = 0; i < 100; ++i) {
        // The letters repeat after 26 files, but the sizes run from 100 to 199, so no two pairs
        // share the same content and the scan finds exactly 100 groups.
        const QByteArray bytes(100 + i, char('a' + i % 26));
        dir.createFile(QString("a/%1.mov").arg(i), bytes);
        dir.createFile(QString("b/%1.mov").arg(i), bytes);
    }
    Settings::setString("photoBackupFolder", dir.path());
    DuplicatesView view;
    view.resize(900, 700);
    view.show();
    settle();
    scanAndWait(view);

    auto* list = child<DupGroupList>(view, "exactGroupList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->groupCount(), 40);
    EXPECT_LT(list->cards().size(), 40); // only those near the view
    // 100 groups less the 40 in the list.
    EXPECT_EQ(text(view, "showMoreButton"), "Afficher plus (60\u00a0groupes)");
    auto* scroll = child<QScrollArea>(view, "duplicatesScroll");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    // One jump to the end is enough for all 40 cards to exist, so those passed over on the way are
    // built too.
    EXPECT_EQ(list->cards().size(), 40);

    click(view, "showMoreButton");
    // Looked up again because the click may have replaced the list, which would leave the old
    // pointer dangling.
    list = child<DupGroupList>(view, "exactGroupList");
    EXPECT_EQ(list->groupCount(), 80);
    EXPECT_EQ(text(view, "showMoreButton"), "Afficher plus (20\u00a0groupes)");
    click(view, "showMoreButton");
    // Another 40 would make 120; the list stops at the 100 groups there are.
    EXPECT_EQ(child<DupGroupList>(view, "exactGroupList")->groupCount(), 100);
    // child() rather than shown(): the button must be gone, not just hidden.
    EXPECT_EQ(child<QWidget>(view, "showMoreButton"), nullptr);
    // The selected tab again: back to 40.
    click(view, "exactTabButton");
    EXPECT_EQ(view.model()->shown(), 40);
}

TEST_F(DuplicatesViewTest, AGroupWiderThanItsCardScrollsSideways) {
    TestDir dir;
    for (int i = 0; i < 8; ++i)
        dir.createFile(QString("copy-%1/clip.mov").arg(i), "same bytes");
    Settings::setString("photoBackupFolder", dir.path());
    DuplicatesView view;
    view.resize(700, 700);
    view.show();
    settle();
    scanAndWait(view);
    auto* card = child<DupGroupCard>(view, "groupCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>("groupTitle")->text(), "8\u00a0fichiers identiques");
    auto* tiles = card->findChild<QScrollArea*>("groupTilesScroll");
    // A maximum above zero means that the eight tiles are wider than the card's visible part, so
    // there is something to scroll to.
    EXPECT_GT(tiles->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(tiles->horizontalScrollBar()->isVisible());
}

TEST_F(DuplicatesViewTest, ChoosingAnotherFolderHidesTheResults) {
    TestDir dir;
    dir.createFile("a.mov", "same");
    dir.createFile("b/a.mov", "same");
    Settings::setString("photoBackupFolder", dir.path());
    DuplicatesView view;
    view.resize(900, 700);
    view.show();
    settle();
    scanAndWait(view);
    EXPECT_TRUE(shown(view, "results"));
    // A cancelled panel changes nothing; a chosen folder replaces the results.
    FileDialog::setNextAnswersForTesting({{}});
    click(view, "changeFolderButton");
    EXPECT_TRUE(shown(view, "results"));
    FileDialog::setNextAnswersForTesting({{dir.filePath("b")}});
    click(view, "changeFolderButton");
    EXPECT_FALSE(shown(view, "results"));
    // The wording of a page that has not been scanned, not "Analyser à nouveau": the old results
    // do not count for the new folder.
    EXPECT_EQ(text(view, "scanButton"), "Analyser");
}

// "Analyser" on a folder that is not there (the default one on a fresh account) says so and
// offers another, rather than report that it holds no duplicate; the folder chosen there is
// scanned. A group whose kept file went meanwhile is named under the trash action's outcome.
// Looked at in the smallest window, in French and in Russian.
TEST_F(DuplicatesViewTest, AMissingFolderIsSaidAndAnotherCanBeChosen) {
    TestDir dir;
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    for (const auto& [language, name] :
         {std::pair{AppLanguage::fr, "fr"}, std::pair{AppLanguage::ru, "ru"}}) {
        LanguageStore::shared().setLanguage(language);
        // Made again in each round, because the round before removed the first of these two files.
        dir.createFile("other/IMG_0001.MOV", "same");
        dir.createFile("other/copie/IMG_0001.MOV", "same");
        // This folder is never created, which is what makes the scan refuse it.
        Settings::setString("photoBackupFolder", dir.filePath("Ferrolin"));
        RootView root;
        root.resize(root.minimumSize());
        root.show();
        root.setSection(Page::duplicates);
        settle();
        auto* page = root.findChild<DuplicatesView*>();
        ASSERT_NE(page, nullptr);
        // Opening the page is not enough for the card to show; it appears once a scan is asked
        // for.
        EXPECT_FALSE(shown(root, "missingFolderCard"));
        click(root, "scanButton");
        settle();
        EXPECT_FALSE(page->model()->scanning());
        EXPECT_TRUE(shown(root, "missingFolderCard"));
        // The French sentence is the key and the expected text is its translation in the current
        // language, so one check serves both rounds.
        EXPECT_EQ(text(root, "missingFolderMessage"), Localizer::text("Le dossier à analyser n'existe pas."));
        EXPECT_EQ(text(root, "missingFolderButton"), Localizer::text("Choisir un autre dossier"));
        EXPECT_FALSE(shown(root, "emptyCard"));
        EXPECT_FALSE(shown(root, "results"));
        save(root, QString("duplicates-missing-folder-%1").arg(name));

        FileDialog::setNextAnswersForTesting({{dir.filePath("other")}});
        click(root, "missingFolderButton");
        EXPECT_EQ(page->model()->folder(), dir.filePath("other"));
        EXPECT_FALSE(shown(root, "missingFolderCard"));
        scanAndWait(root);
        ASSERT_EQ(page->model()->exact().size(), 1);

        // Removes the kept file after the scan. The ticked copy is now the last one, so confirming
        // the trash action must leave it in place.
        ASSERT_TRUE(QFile::remove(dir.filePath("other/IMG_0001.MOV")));
        Alert::setNextAnswersForTesting({0});
        click(root, "trashButton");
        settle();
        EXPECT_TRUE(QFile::exists(dir.filePath("other/copie/IMG_0001.MOV")));
        EXPECT_TRUE(shown(root, "noticeLabel"));
        // Nothing moved: the notice gives the reason alone, not "0 files moved to the Trash".
        EXPECT_EQ(text(root, "noticeLabel"),
                  Localizer::plural("one:%@ groupe laissé tel quel\u00a0: un de ses fichiers (%@) a changé "
                                    "ou disparu depuis l'analyse. Analyse à nouveau.|other:%@ groupes "
                                    "laissés tels quels\u00a0: certains de leurs fichiers (%@) ont changé ou "
                                    "disparu depuis l'analyse. Analyse à nouveau.",
                                    1, {"1", "IMG_0001.MOV"}));
        // ... in the failure colour.
        EXPECT_EQ(root.findChild<QLabel*>("noticeLabel")->palette().color(QPalette::WindowText),
                  Theme::coral);
        save(root, QString("duplicates-kept-file-gone-%1").arg(name));
    }
    Settings::remove("welcomeDone");
}

TEST_F(DuplicatesViewTest, ALongPathIsShortenedInItsMiddleToTwoLines) {
    // Twelve repeated folders make the path too long for two lines, while its start and its end
    // stay recognisable.
    const QString deep =
        "/media/disque-externe/" + QString("Sauvegardes photos de la famille/").repeated(12) + "Fin";
    Settings::setString("photoBackupFolder", deep);
    DuplicatesView view;
    view.resize(700, 600);
    view.show();
    settle();
    auto* path = child<DupPathLabel>(view, "folderPath");
    ASSERT_NE(path, nullptr);
    const QString shownText = path->shownText();
    EXPECT_TRUE(shownText.startsWith("/media/disque-externe/"));
    EXPECT_TRUE(shownText.endsWith("/Fin"));
    // The ellipsis character, put where the middle was cut out.
    EXPECT_TRUE(shownText.contains(QChar(0x2026)));
    EXPECT_EQ(path->height(), 2 * QFontMetrics(path->font()).lineSpacing());
    // Given far more room, the same label returns the path whole: only the text shown is
    // shortened, not the stored one.
    EXPECT_EQ(path->shown(100'000), deep);
}

TEST_F(DuplicatesViewTest, RendersInTheWindowInFrenchAndEnglish) {
    TestDir dir;
    for (const auto& [language, name] :
         {std::pair{AppLanguage::fr, "fr"}, std::pair{AppLanguage::en, "en"}}) {
        // The class name is needed: the variable being declared is also called window and already
        // hides the function in its own initialiser.
        const auto window = DuplicatesViewTest::window(dir, language, {1100, 820});
        RootView& root = *window;
        auto* page = root.findChild<DuplicatesView*>();
        ASSERT_NE(page, nullptr);
        save(root, QString("duplicates-new-%1").arg(name));
        click(root, "scanButton");
        // Taken without waiting for the scan, which scanAndWait() would do. click() runs the event
        // loop, so a quick scan may already be over in this picture; nothing is checked on it.
        save(root, QString("duplicates-scanning-%1").arg(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->model()->scanned(); }, 20'000));
        settle();
        waitForThumbnails(root);
        save(root, QString("duplicates-exact-%1").arg(name));
        // The action bar sits at the bottom of the page area, inside the window.
        QWidget* bar = root.findChild<QWidget*>("actionBar");
        ASSERT_TRUE(bar && bar->isVisible());
        // Converts the bar's bottom edge to window coordinates, where it may at most equal the
        // window's height.
        EXPECT_LE(bar->mapTo(&root, QPoint(0, bar->height())).y(), root.height());
        auto* scroll = root.findChild<QScrollArea*>("duplicatesScroll");
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        // Scrolling can bring new cards into view, with thumbnails of their own to load.
        waitForThumbnails(root);
        save(root, QString("duplicates-exact-end-%1").arg(name));
        click(root, "similarTabButton");
        waitForThumbnails(root);
        save(root, QString("duplicates-similar-%1").arg(name));
    }
    Settings::remove("welcomeDone");
}

// The similar photos in the smallest window, in French, German and Russian: every sentence of
// the tab keeps its punctuation on its line (French sets a no-break space before its colon).
TEST_F(DuplicatesViewTest, TheSimilarTabWrapsWholeSentencesInTheSmallestWindow) {
    TestDir dir;
    for (const auto& [language, name] : {std::pair{AppLanguage::fr, "fr"}, std::pair{AppLanguage::de, "de"},
                                         std::pair{AppLanguage::ru, "ru"}}) {
        const auto window = DuplicatesViewTest::window(dir, language, {1000, 680});
        RootView& root = *window;
        scanAndWait(root);
        click(root, "similarTabButton");
        waitForThumbnails(root);
        QLabel* intro = nullptr;
        // More than one label can carry this name, so the one on screen is picked instead of the
        // first found.
        for (QLabel* label : root.findChildren<QLabel*>("similarIntro"))
            if (label->isVisible())
                intro = label;
        ASSERT_NE(intro, nullptr) << name;
        EXPECT_EQ(intro->text(),
                  Localizer::text("Photos prises à la suite, versions modifiées, rafales… Clique sur "
                                  "une photo pour la garder ou la supprimer\u00a0: Ferrolin ne "
                                  "choisit jamais à ta place."))
            << name;
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisible())
                if (const auto line = LineStarts::strayPunctuation(*label))
                    ADD_FAILURE() << name << ": " << label->objectName().toStdString() << " has a line \""
                                  << line->toStdString() << "\"";
        // Nor at any narrower width the sentence may be given (a scroll bar, a longer list).
        for (int width = intro->width() / 2; width < intro->width(); ++width)
            if (const auto line = LineStarts::strayPunctuation(*intro, width)) {
                ADD_FAILURE() << name << " at " << width << ": a line \"" << line->toStdString() << "\"";
                // One width is enough to show the fault; the others would mostly repeat the same
                // message.
                break;
            }
        save(root, QString("duplicates-similar-1000x680-%1").arg(name));
    }
    Settings::remove("welcomeDone");
}

// A photo whose reader was stopped on it (40,000 scans, each walking the picture, take longer than
// a reader is given) is named with why beside the groups, in the smallest window, in French and
// German.
TEST_F(DuplicatesViewTest, APhotoNotReadIsNamedWithWhy) {
    TestDir dir;
    // The window itself is thrown away at once. The call has to come before the next file is
    // added, since window() fills only an empty folder.
    DuplicatesViewTest::window(dir, AppLanguage::fr, {1000, 680}); // makes the folder's photos
    dir.createFile("IMG_9000.JPG", MediaFixtures::emptyScansJpeg({2048, 2048}, 40'000));
    // The French round checks the whole reason; the German one only that a reason in brackets
    // follows the file's name.
    for (const auto& [language, name, why] :
         {std::tuple{AppLanguage::fr, "fr", "IMG_9000.JPG (demande trop de temps pour être lu)"},
          std::tuple{AppLanguage::de, "de", "IMG_9000.JPG ("}}) {
        const auto root = DuplicatesViewTest::window(dir, language, {1000, 680});
        scanAndWait(*root);
        waitForThumbnails(*root);
        ASSERT_TRUE(shown(*root, "unreadPhotosLabel")) << name;
        EXPECT_TRUE(text(*root, "unreadPhotosLabel").contains(QString::fromUtf8(why)))
            << text(*root, "unreadPhotosLabel").toStdString();
        // One photo that could not be read does not take away the groups found among the others.
        EXPECT_TRUE(shown(*root, "exactTabButton")) << name;
        save(*root, QString("duplicates-unread-photo-1000x680-%1").arg(name));
    }
}

// Folders that cannot be read are said, how many and which first, beside the groups found or
// instead of a page that says the folder holds no duplicates; in the smallest window, in French
// and German.
TEST_F(DuplicatesViewTest, UnreadableFoldersAreSaidBesideTheGroupsOrInsteadOfNone) {
    if (TestEnv::readsEveryFolder())
        GTEST_SKIP() << "this user reads every folder (tests/support/as-another-user.sh)";
    TestDir dir;
    DuplicatesViewTest::window(dir, AppLanguage::fr, {1000, 680}); // makes the folder's photos
    dir.createFile("Archives 2019/IMG_0001.MOV", "a video never compared");
    dir.createFile("Téléphone de Léa/IMG_0002.MOV", "another");
    // The files are created first, as nothing could be added afterwards. Without the read right
    // the folder cannot be listed; the next one can be listed, but without the execute right its
    // files cannot be reached. Both must count as not read.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("Archives 2019"), QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("Téléphone de Léa"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString twoFolders =
        "2\u00a0dossiers n'ont pas pu être lus (le premier\u00a0: «\u00a0Archives 2019\u00a0»)\u00a0: leurs "
        "fichiers n'ont pas été comparés. Change leurs autorisations pour les inclure.";
    for (const auto& [language, name] : {std::pair{AppLanguage::fr, "fr"}, std::pair{AppLanguage::de, "de"}}) {
        const auto root = DuplicatesViewTest::window(dir, language, {1000, 680});
        scanAndWait(*root);
        waitForThumbnails(*root);
        EXPECT_TRUE(shown(*root, "unreadFoldersLabel")) << name;
        if (language == AppLanguage::fr) {
            EXPECT_EQ(text(*root, "unreadFoldersLabel"), twoFolders);
        } else {
            // Only the start is compared in German: the count and the fact that folders could not
            // be read.
            EXPECT_TRUE(text(*root, "unreadFoldersLabel").startsWith("2\u00a0Ordner konnten nicht gelesen werden"))
                << text(*root, "unreadFoldersLabel").toStdString();
        }
        EXPECT_TRUE(shown(*root, "exactTabButton")) << name;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisible())
                if (const auto line = LineStarts::strayPunctuation(*label))
                    ADD_FAILURE() << name << ": " << label->objectName().toStdString() << " has a line \""
                                  << line->toStdString() << "\"";
        save(*root, QString("duplicates-unread-folders-1000x680-%1").arg(name));
    }
    // A folder whose every readable file is alone: not a folder without duplicates.
    TestDir lonely;
    lonely.createFile("IMG_0003.MOV", "alone");
    lonely.createFile("Privé/IMG_0004.MOV", "alone too");
    ASSERT_TRUE(QFile::setPermissions(lonely.filePath("Privé"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Set by hand because window() finds this folder already filled and leaves the setting alone.
    // The page builder and welcomeDone are still in place from the first call of this test.
    Settings::setString("photoBackupFolder", lonely.path());
    for (const auto& [language, name] : {std::pair{AppLanguage::fr, "fr"}, std::pair{AppLanguage::de, "de"}}) {
        const auto root = DuplicatesViewTest::window(dir, language, {1000, 680});
        scanAndWait(*root);
        EXPECT_TRUE(shown(*root, "emptyCard")) << name;
        // Not the plain statement that there are no duplicates: the sentence speaks only of the
        // files that could be read.
        EXPECT_EQ(text(*root, "emptyText"), Localizer::text("Aucun doublon parmi les fichiers qui ont pu être lus."));
        EXPECT_TRUE(shown(*root, "unreadFoldersLabel")) << name;
        if (language == AppLanguage::fr) {
            EXPECT_EQ(text(*root, "unreadFoldersLabel"),
                      "1\u00a0dossier n'a pas pu être lu («\u00a0Privé\u00a0»)\u00a0: ses fichiers n'ont pas été "
                      "comparés. Change ses autorisations pour les inclure.");
        }
        save(*root, QString("duplicates-unread-folders-none-1000x680-%1").arg(name));
    }
    Settings::remove("welcomeDone");
}

// Run without modules (see ferrolin_test): copies are still found, and the page says that the
// photos could not be compared, in the interface language, rather than that none look alike.
class WithoutModules : public DuplicatesViewTest {};

TEST_F(WithoutModules, ThePageSaysThePicturePartIsMissing) {
    TestDir dir;
    // Repeated letters, not real pictures: exact copies are found by their bytes, so the pair is
    // still expected without the part that reads photos.
    dir.createFile("2024-07/IMG_4201.JPG", QByteArray(5000, 'a'));
    dir.createFile("Sauvegarde/IMG_4201.JPG", QByteArray(5000, 'a'));
    dir.createFile("2024-08/IMG_5001.JPG", QByteArray(6000, 'b'));
    Settings::setString("photoBackupFolder", dir.path());
    LanguageStore::shared().setLanguage(AppLanguage::es);
    DuplicatesView view;
    view.resize(1000, 900);
    view.show();
    settle();
    scanAndWait(view);
    EXPECT_EQ(view.model()->exact().size(), 1);
    EXPECT_TRUE(shown(view, "missingPartLabel"));
    // Compares with the sentence the application builds itself; the fixed Spanish words on the
    // next line make sure that it really is translated.
    EXPECT_EQ(text(view, "missingPartLabel"), MissingPart::sentence(Unavailable::Part::pictures));
    EXPECT_TRUE(text(view, "missingPartLabel").contains("Vuelve a instalar Ferrolin"));
    save(view, "duplicates-sans-module-es");
}
