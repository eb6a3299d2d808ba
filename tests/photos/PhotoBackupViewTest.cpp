/*
 * Checks the photo backup page and the library card through their widgets: labels and buttons are
 * found by object name, clicked, and compared with the model behind them. A PhotoBackupView
 * follows the model it is given and passes choices and clicks back to it, while the library card
 * has a model of its own that copies the pictures folder. Many tests also save an image of the
 * page for looking at. The language, settings, history and pretended free space are shared by the
 * process, so tests that change them set them back at the end. The WithoutModules tests need a run
 * in which the modules are absent.
 */
#include "photos/PhotoBackupView.h"
#include "CameraFixture.h"
#include "app/AppPages.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "look/LookTestSupport.h"
#include "photolibrary/PictureFolder.h"
#include "photos/CopyHistory.h"
#include "photos/PhotoWidgets.h"
#include "photos/PhotosLibraryCard.h"
#include "platform/UsbDeviceWatch.h"
#include "shell/RootView.h"
#include "shell/look/MintButton.h"
#include "shell/look/Switch.h"
#include "shell/look/Theme.h"
#include "shell/shared/Alert.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using Kind = PhotoBackupModel::State::Kind;

namespace {

const QDateTime march(QDate(2023, 3, 15), QTime(10, 20, 30), Qt::UTC);

// Shortens the two search waits and leaves the download limit at the model's own value.
PhotoBackupModel::Timing quick() {
    PhotoBackupModel::Timing timing;
    timing.giveUpSearchMs = 200;
    timing.restartMs = 50;
    return timing;
}

// A missing label gives a text such as "<no statusTitle>", so the failed comparison names the
// widget instead of crashing on a null pointer.
QString text(QWidget& page, const char* name) {
    auto* found = page.findChild<QLabel*>(name);
    return found ? found->text() : QString("<no %1>").arg(name);
}

// Looks for a MintButton unless another type is named. The result is null when no descendant has
// both the name and the type, which tests also use to check that a button is absent.
template <class T = MintButton> T* child(QWidget& page, const char* name) {
    return page.findChild<T*>(name);
}

bool waitFor(PhotoBackupModel& model, Kind kind) {
    return QTest::qWaitFor([&] { return model.state().kind == kind; }, 10000);
}

// Lends the page to a host 900 wide, saves the image and takes the page back, so the same page can
// be used and rendered again.
void render(QWidget* page, const QString& name) {
    LookTest::Host host(page, 900);
    host.show();
    host.fitHeight();
    LookTest::save(host, name);
    host.layout()->removeWidget(page);
    // A parent deletes its children. Without this, the host would destroy the page at the end of
    // this function although the caller still owns it.
    page->setParent(nullptr);
}

// Members are initialised in the order they are declared, so the setting is written once the
// destination exists and before the model is made. Moving the model above configured would make it
// read the folder too early.
struct PageSetup {
    CameraFixture camera;
    TestDir destination;
    // The model reads the folder when it is made.
    bool configured = [this] {
        CopyHistory::reset();
        Settings::setString("photoBackupFolder", destination.filePath("Photos"));
        return true;
    }();
    PhotoBackupModel model;
    PageSetup() {
        model.setTimingForTesting(quick());
        // The sizes add up to 15.2 million bytes, and to 3.2 million without the video, which are
        // the figures the page must show in decimal megabytes. The dates put the files in the
        // order of their numbers.
        camera.folder.createFile("DCIM/100APPLE/IMG_0001.JPG", QByteArray(2'400'000, 'a'), march);
        camera.folder.createFile("DCIM/100APPLE/IMG_0002.MOV", QByteArray(12'000'000, 'b'), march.addDays(3));
        camera.folder.createFile("DCIM/100APPLE/IMG_0003.PNG", QByteArray(800'000, 'c'), march.addMonths(1));
    }
    ~PageSetup() {
        Settings::remove("photoBackupFolder");
        CopyHistory::reset();
    }
};

} // namespace

TEST(PhotoBackupView, followsTheSearchToTheSelectionAndTheCopy) {
    PageSetup setup;
    // Making the page is enough to start the search; the test does not call start(). The page is
    // declared after the setup, so it goes before the model it refers to.
    auto page = std::make_unique<PhotoBackupView>(setup.model);
    EXPECT_EQ(text(*page, "statusTitle"), "Recherche de ton iPhone…");
    ASSERT_NE(child<ConnectionBadge>(*page, "connectionBadge"), nullptr);
    EXPECT_TRUE(child<ConnectionBadge>(*page, "connectionBadge")->pulses());

    ASSERT_TRUE(waitFor(setup.model, Kind::noDevice));
    EXPECT_EQ(text(*page, "statusTitle"), "Aucun iPhone trouvé");
    EXPECT_EQ(child<ConnectionBadge>(*page, "connectionBadge")->label(), "iPhone non branché");
    EXPECT_EQ(child(*page, "statusButton")->text(), "Actualiser");
    render(page.get(), "photos-page-nodevice-fr");

    setup.camera.plugIn();
    ASSERT_TRUE(waitFor(setup.model, Kind::ready));
    EXPECT_EQ(text(*page, "statusTitle"), "«\u00a0Directory Browse\u00a0» est prêt");
    EXPECT_EQ(child<ConnectionBadge>(*page, "connectionBadge")->label(), "iPhone branché");
    // The no-break spaces are part of the expected text, between a number and its unit as well as
    // inside the French quotation marks.
    EXPECT_EQ(text(*page, "selectionSummary"), "3\u00a0éléments · 15,2\u00a0Mo. Seules les nouveautés seront copiées.");

    // The click must reach the model and come back as a new summary: 2.4 + 0.8 = 3.2 MB.
    child<Switch>(*page, "videosSwitch")->click();
    EXPECT_FALSE(setup.model.includeVideos());
    EXPECT_EQ(text(*page, "selectionSummary"), "2\u00a0éléments · 3,2\u00a0Mo. Seules les nouveautés seront copiées.");
    auto* menu = child<QComboBox>(*page, "periodMenu");
    EXPECT_EQ(menu->count(), 5);
    EXPECT_EQ(menu->itemText(4), "Choisir les dates");
    EXPECT_TRUE(child<QWidget>(*page, "datesRow")->isHidden());
    // The last entry is the custom period, and choosing it brings up the row of dates.
    menu->setCurrentIndex(4);
    EXPECT_EQ(setup.model.period(), PhotoBackupModel::Period::custom);
    EXPECT_FALSE(child<QWidget>(*page, "datesRow")->isHidden());
    render(page.get(), "photos-page-selection-fr");

    // Videos are off and the period is custom at this point. Copying everything must put both
    // choices back first, or the counts below would not reach three.
    child(*page, "copyAllButton")->click();
    ASSERT_TRUE(waitFor(setup.model, Kind::finished));
    EXPECT_TRUE(setup.model.includeVideos());
    EXPECT_EQ(setup.model.period(), PhotoBackupModel::Period::all);
    EXPECT_EQ(text(*page, "statusTitle"), "Terminé");
    EXPECT_EQ(text(*page, "finishedCounts"), "3\u00a0copiés, 0\u00a0déjà présent, 0\u00a0échec.");
    // The hint belongs to runs with failures; the test that renders both languages expects it
    // after one.
    EXPECT_EQ(page->findChild<QLabel*>("finishedHint"), nullptr);
    render(page.get(), "photos-page-finished-fr");

    child(*page, "restartButton")->click();
    ASSERT_TRUE(waitFor(setup.model, Kind::ready));
}

TEST(PhotoBackupView, forgettingTheHistoryAsksFirst) {
    PageSetup setup;
    setup.camera.plugIn();
    PhotoBackupView page(setup.model);
    ASSERT_TRUE(waitFor(setup.model, Kind::ready));
    CopyHistory::record("kept");

    // The queued answer is the index of the button taken in the alert: 1 keeps the history, 0
    // forgets it. It must be queued before the click that raises the question.
    Alert::setNextAnswersForTesting({1});
    child(page, "forgetHistoryButton")->click();
    EXPECT_TRUE(CopyHistory::contains("kept"));
    Alert::setNextAnswersForTesting({0});
    child(page, "forgetHistoryButton")->click();
    EXPECT_FALSE(CopyHistory::contains("kept"));
    EXPECT_TRUE(Alert::askedForTesting().join(" ").contains("Oublier ce qui a déjà été copié\u00a0?"));
}

TEST(PhotoBackupView, theBadgeFollowsTheState) {
    using S = PhotoBackupModel::State;
    const struct {
        S state;
        QString label;
        QColor color;
        bool pulse;
    } cases[] = {
        {S::searching(), "Recherche…", Theme::mint, true},
        {S::connecting("x"), "Recherche…", Theme::mint, true},
        {S::noDevice(), "iPhone non branché", Theme::muted, false},
        {S::locked("x"), "iPhone verrouillé", Theme::coral, false},
        {S::ready("x", 3), "iPhone branché", Theme::mint, false},
        {S::ready("x", 0), "Connecté, mais rien à lire", Theme::coral, false},
        {S::failed("m"), "iPhone", Theme::muted, false},
    };
    for (const auto& c : cases) {
        // The look is worked out from the state alone, so no page or camera is needed. A ready
        // camera with no files gets the warning colour and a label of its own, unlike one with
        // three.
        const auto look = PhotoBackupView::badgeLook(c.state);
        EXPECT_EQ(look.label, c.label);
        EXPECT_EQ(look.color, c.color);
        EXPECT_EQ(look.pulse, c.pulse);
    }
    ConnectionBadge steady("checkmark.circle.fill", "iPhone branché", Theme::mint, false);
    // The level is a function of the time passed in, so the pulse can be checked at a chosen
    // instant without waiting. A steady badge stays at full level.
    EXPECT_DOUBLE_EQ(steady.level(0), 1.0);
    ConnectionBadge breathing("iphone", "Recherche…", Theme::mint, true);
    EXPECT_NEAR(breathing.level(978307200.0), 0.5, 1e-9);
}

TEST(PhotoBackupView, theLibraryCardCopiesThePicturesFolder) {
    PictureFolder pictures;
    // The host's own free space must not decide the outcome: pretend there is plenty.
    PhotosLibraryBackup::setAvailableBytesForTesting(std::optional<qint64>(100'000'000'000));
    PictureFolder::put("IMG_1000.JPG", "photo", march);
    PictureFolder::put("IMG_1001.JPG", "photo", march.addMonths(1));
    // A file sits where the folder for April has to go, so the second photo cannot be copied while
    // the one from March can. That gives one copied and one failed in a single run.
    PictureFolder::put("Ferrolin/2023-04", "in the way", std::nullopt);
    PhotosLibraryCard card;
    EXPECT_NE(card.findChild<QLabel*>("libraryText"), nullptr);
    child(card, "libraryStartButton")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return card.model().state().kind == PhotosLibraryBackup::State::Kind::finished; }, 10000));
    // The text holds the time at which the copy ended, so its beginning and its end are checked
    // separately.
    EXPECT_TRUE(text(card, "libraryText").startsWith("Terminé à "));
    EXPECT_TRUE(text(card, "libraryText").endsWith(". 1\u00a0copié, 0\u00a0déjà présent, 1\u00a0échec."));
    EXPECT_NE(card.findChild<QLabel*>("libraryFailureList"), nullptr);
    EXPECT_TRUE(text(card, "libraryLastError").startsWith("Dernier problème\u00a0: "));
    EXPECT_NE(child(card, "libraryRestartButton"), nullptr);
    {
        auto* shown = new QWidget;
        auto* layout = new QVBoxLayout(shown);
        layout->setContentsMargins(0, 0, 0, 0);
        // The card lives on the stack but needs a parent with a layout for the image.
        card.setParent(shown);
        layout->addWidget(&card);
        render(shown, "photos-library-card-failures-fr");
        // Must come before the delete below: the widget would otherwise delete the card as its
        // child, although the card is a local variable.
        card.setParent(nullptr);
        delete shown;
    }
    // The free space is looked at again on a restart: the first run passed with 100 billion bytes,
    // and one billion is too little.
    PhotosLibraryBackup::setAvailableBytesForTesting(std::optional<qint64>(1'000'000'000));
    child(card, "libraryRestartButton")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return card.model().state().kind == PhotosLibraryBackup::State::Kind::lowSpace; }, 10000));
    EXPECT_NE(child(card, "libraryRetryButton"), nullptr);
    // An empty value lifts the pretended figure for the tests that follow.
    PhotosLibraryBackup::setAvailableBytesForTesting(std::nullopt);
}

// A run where no file got there is a failure: its counts in the failure colour, no folder to open,
// « Recommencer » the main button. Looked at in French and German.
TEST(PhotoBackupView, aRunWhereNoFileGotThereIsShownAsAFailure) {
    for (const auto& [language, code] :
         {std::pair{AppLanguage::fr, "fr"}, std::pair{AppLanguage::de, "de"}}) {
        // Set before the page is made, so that its texts are built in this language. The setup is
        // made anew on each pass, which also clears the history of the previous one.
        LanguageStore::shared().setLanguage(language);
        PageSetup setup;
        setup.camera.plugIn();
        auto page = std::make_unique<PhotoBackupView>(setup.model);
        ASSERT_TRUE(waitFor(setup.model, Kind::ready));
        // The files go after the listing, so the model still tries all three and each download
        // fails.
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.MOV", "IMG_0003.PNG"})
            ASSERT_TRUE(QFile::remove(setup.camera.folder.filePath(QString("DCIM/100APPLE/") + name)));
        child(*page, "copyChoiceButton")->click();
        ASSERT_TRUE(waitFor(setup.model, Kind::finished));
        // The run still ends as finished, with nothing copied and nothing skipped. It is the page
        // that shows it as a failure, from the counts.
        EXPECT_EQ(setup.model.state(), PhotoBackupModel::State::finished(0, 0));
        EXPECT_EQ(setup.model.failedCount(), 3);
        auto* counts = page->findChild<QLabel*>("finishedCounts");
        ASSERT_NE(counts, nullptr);
        EXPECT_EQ(counts->palette().color(QPalette::WindowText), Theme::coral);
        EXPECT_EQ(child(*page, "openFolderButton"), nullptr);
        ASSERT_NE(child(*page, "restartButton"), nullptr);
        EXPECT_TRUE(child(*page, "restartButton")->isPrimary());
        render(page.get(), QStringLiteral("photos-page-nothing-copied-") + code);
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

TEST(PhotoBackupView, rendersInFrenchAndEnglish) {
    for (const auto language : {AppLanguage::fr, AppLanguage::en}) {
        LanguageStore::shared().setLanguage(language);
        const QString code = language == AppLanguage::fr ? "fr" : "en";
        PageSetup setup;
        // A finished run with failures, beside a finished library copy.
        setup.camera.plugIn();
        auto page = std::make_unique<PhotoBackupView>(setup.model);
        ASSERT_TRUE(waitFor(setup.model, Kind::ready));
        // Removed once the camera is ready, so the file is still in the selection and its download
        // fails: two copied, one failed.
        QFile::remove(setup.camera.folder.filePath("DCIM/100APPLE/IMG_0002.MOV"));
        bool rendered = false;
        // Connected after the page was built, so the page has already updated its line when this
        // runs: Qt calls slots in the order they were connected. The page is also the context, so
        // the connection ends with it.
        QObject::connect(&setup.model, &PhotoBackupModel::changed, page.get(), [&] {
            // With one file done, the second by date is under way, IMG_0002.MOV. The flag keeps
            // the image to the first such signal, as others may follow with the same count.
            if (!rendered && setup.model.state().kind == Kind::copying && setup.model.state().done == 1) {
                rendered = true;
                EXPECT_EQ(text(*page, "copyLine"),
                          language == AppLanguage::fr ? "1\u00a0sur 3 · IMG_0002.MOV" : "1\u00a0of 3 · IMG_0002.MOV");
                render(page.get(), "photos-page-copying-" + code);
            }
        });
        child(*page, "copyChoiceButton")->click();
        ASSERT_TRUE(waitFor(setup.model, Kind::finished));
        EXPECT_EQ(setup.model.state(), PhotoBackupModel::State::finished(2, 0));
        EXPECT_EQ(setup.model.failedCount(), 1);
        EXPECT_NE(page->findChild<QLabel*>("finishedHint"), nullptr);
        render(page.get(), "photos-page-failures-" + code);

        setup.model.restart();
        ASSERT_TRUE(waitFor(setup.model, Kind::ready));
        render(page.get(), "photos-page-selection-" + code);
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

TEST(PhotoBackupView, theWindowShowsThePageOnTheSharedModel) {
    // Not plugged in, so the shared model cannot reach the ready state whatever an earlier search
    // found.
    CameraFixture camera;
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    {
        // The inner block ends the window before the setting is removed.
        RootView root;
        root.show();
        root.setSection(Page::photoImport);
        auto* page = root.findChild<PhotoBackupView*>("photoBackupView");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(text(*page, "pageTitle"), "Sauvegarde photos et vidéos");
        EXPECT_NE(PhotoBackupModel::shared().state().kind, Kind::ready);
        // The window's page uses the shared model, so the test reads that one instead of making
        // its own.
        EXPECT_TRUE(PhotoBackupModel::shared().isWatching());
        // The page may outlive this call by some turns of the event loop, so its end is waited for
        // before the watching is checked.
        root.setSection(Page::home);
        // Leaving the page ends the watching for devices.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return root.findChild<PhotoBackupView*>("photoBackupView") == nullptr; }));
        EXPECT_FALSE(PhotoBackupModel::shared().isWatching());
        EXPECT_EQ(UsbDeviceWatch::active(), 0);
    }
    Settings::remove("welcomeDone");
}

// Run without modules (see ferrolin_test): with no camera part the page says which part is
// missing, never that no iPhone is connected; trying again says it again.
TEST(WithoutModules, thePageSaysTheCameraPartIsMissing) {
    PhotoBackupModel model;
    model.setTimingForTesting(quick());
    auto page = std::make_unique<PhotoBackupView>(model);
    ASSERT_TRUE(waitFor(model, Kind::failed));
    // Passed through Localizer so that the comparison holds in the interface language in use.
    const QString sentence = Localizer::text("L'accès à l'iPhone comme appareil photo est "
                                             "indisponible\u00a0: cette partie de Ferrolin manque. "
                                             "Réinstalle Ferrolin.");
    EXPECT_EQ(text(*page, "statusMessage"), sentence);
    render(page.get(), "photos-page-sans-module-fr");

    child(*page, "statusButton")->click();
    // The click leaves the failed state at once, so the wait below is for a second failure and not
    // the first one still standing.
    EXPECT_NE(model.state().kind, Kind::failed);
    ASSERT_TRUE(waitFor(model, Kind::failed));
    EXPECT_EQ(text(*page, "statusMessage"), sentence);
}

// Run without modules: a photo and a video of the library cannot be dated, so neither is copied
// into a month folder nor recorded; the card counts them as failed and names both missing parts,
// in the interface language. Looked at in the smallest window, in French and in German.
TEST(WithoutModules, theLibraryCopyNamesThePartsThatDateItsFiles) {
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    PhotosLibraryBackup::setAvailableBytesForTesting(std::optional<qint64>(100'000'000'000));
    for (const auto& [language, code] :
         {std::pair{AppLanguage::fr, "fr"}, std::pair{AppLanguage::de, "de"}}) {
        LanguageStore::shared().setLanguage(language);
        // A new pictures folder on each pass, so the second language does not start from what the
        // first one left.
        PictureFolder pictures;
        PictureFolder::put("IMG_1000.JPG", "photo", march);
        PictureFolder::put("clip.mp4", "video", march.addDays(1));
        RootView root;
        // The smallest window leaves the least room for the two sentences about the missing parts,
        // so this is where a bad layout would show.
        root.resize(root.minimumSize());
        root.show();
        root.setSection(Page::photoImport);
        // Found by its type, since the window builds the card itself.
        auto* card = root.findChild<PhotosLibraryCard*>();
        ASSERT_NE(card, nullptr);
        child(*card, "libraryStartButton")->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return card->model().state().kind == PhotosLibraryBackup::State::Kind::finished; }, 10000));
        EXPECT_EQ(card->model().state().copied, 0);
        EXPECT_EQ(card->model().state().failed, 2);
        // Nothing copied: the summary is a failure's.
        ASSERT_NE(card->findChild<QLabel*>("libraryText"), nullptr);
        EXPECT_EQ(card->findChild<QLabel*>("libraryText")->palette().color(QPalette::WindowText),
                  Theme::coral);
        // One photo and one video failed for different reasons, so the last problem joins both
        // sentences with a space, pictures first.
        EXPECT_EQ(text(*card, "libraryLastError"),
                  Localizer::text("Dernier problème\u00a0: %@",
                                  {MissingPart::sentence(Unavailable::Part::pictures) + ' ' +
                                   MissingPart::sentence(Unavailable::Part::videos)}));
        // No folder was chosen, so the copy goes to the default place. Hidden entries and files
        // are not listed here, which leaves the month folders, and there must be none.
        QDir backup(Paths::photoBackupDefault());
        EXPECT_EQ(backup.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        // The index is written even when nothing was copied. It must then be an empty object,
        // since a recorded file would be taken for copied on the next run.
        QFile index(backup.filePath(".Ferrolin-photos.json"));
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        EXPECT_EQ(index.readAll(), "{}");
        // The rebuilt card's rows are laid out over a few turns of the event loop.
        for (int turn = 0; turn < 3; ++turn)
            LookTest::settle();
        LookTest::save(root, QStringLiteral("photos-library-sans-modules-") + code);
    }
    // The three settings changed above belong to the process, so they are put back for the tests
    // that follow.
    PhotosLibraryBackup::setAvailableBytesForTesting(std::nullopt);
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
    Settings::remove("welcomeDone");
}
