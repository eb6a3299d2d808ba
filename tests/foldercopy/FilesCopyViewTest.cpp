/*
 * Shows FilesCopyView in a host window and checks what can be read and clicked on it. Labels and
 * buttons are looked up by object name through text() and button(), which pass over hidden ones,
 * so a result also tells whether that part of the page is showing. Some tests go through real
 * counts and copies in a temporary folder; others put a state straight into the model with
 * setStateForTesting to check wording, colours and layout with large numbers. Remembered folders
 * are written to Settings before the view is built when a test needs the page to start from them.
 */
#include "folder-copy/FilesCopyView.h"
#include "folder-copy/FilesCopyModel.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"
#include "shell/FerrolinApp.h"
#include "shell/look/ElidedLabel.h"
#include "shell/look/MintButton.h"
#include "shell/look/ProgressLine.h"
#include "shell/look/Theme.h"
#include "shell/shared/FileDialog.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using State = FilesCopyModel::State;

using namespace WidgetDriver;
using Host = PageHost;

namespace {

// Takes the place of the desktop's launcher: each call reports success without opening anything,
// and the addresses asked for are kept in order for the test to compare.
class Launcher : public Workspace::Launcher {
public:
    bool startDetached(const QString&, const QStringList&) override { return true; }
    bool openUrl(const QUrl& url) override {
        opened << url;
        return true;
    }
    bool showItems(const QList<QUrl>&) override { return true; }
    QList<QUrl> opened;
};

// Sets up the look before a test builds its widgets, and puts back what tests share through the
// process: the remembered folders, the interface language and the launcher.
class FilesCopyViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        FerrolinApp::setUpLook();
        Settings::remove("filesCopySource");
        Settings::remove("filesCopyDestination");
    }
    void TearDown() override {
        Settings::remove("filesCopySource");
        Settings::remove("filesCopyDestination");
        // Some tests change the language for the whole process, while others compare French texts
        // without choosing one.
        LanguageStore::shared().setLanguage(AppLanguage::automatic);
        // The launcher given by a test is a local of its body, already destroyed when this runs,
        // so the override has to be dropped before another test uses Workspace.
        Workspace::setLauncherForTesting(nullptr);
    }

    // Looks for an ElidedLabel first, then for a plain QLabel. Missing, hidden and blank labels
    // all give an empty string, which lets a test wait for a text to appear by polling until it is
    // not empty.
    static QString text(QWidget* view, const char* name) {
        if (auto* elided = view->findChild<ElidedLabel*>(name))
            return elided->isVisible() ? elided->text() : QString();
        auto* label = view->findChild<QLabel*>(name);
        if (!label || !label->isVisible())
            return {};
        return label->text();
    }
    // Null for a hidden button as well as a missing one, so a test for null asks whether the page
    // offers that action now.
    static MintButton* button(QWidget* view, const char* name) {
        auto* found = view->findChild<MintButton*>(name);
        return found && found->isVisible() ? found : nullptr;
    }
    static void click(QWidget* view, const char* name) {
        MintButton* found = button(view, name);
        // An ASSERT in a helper leaves only the helper: the test is marked failed but its next
        // lines still run.
        ASSERT_NE(found, nullptr) << name;
        // Aims at the middle of buttonRect(), not of the widget, whose area can be larger than the
        // button itself.
        QTest::mouseClick(found, Qt::LeftButton, {}, found->buttonRect().center());
        settle();
    }
    // The pictures are there to be looked at; no test here compares them with a reference.
    static void save(QWidget& host, const QString& name) {
        host.grab().save(TestEnv::outputFolder() + "/" + name + ".png");
    }
};

} // namespace

TEST_F(FilesCopyViewTest, AFirstVisitAsksForADestinationAndCountsNothing) {
    auto* view = new FilesCopyView;
    Host host(view);
    host.show();
    host.fit();
    EXPECT_EQ(text(view, "destinationCardPath"), "Pas encore choisi");
    EXPECT_EQ(button(view, "destinationCardButton")->text(), "Choisir");
    EXPECT_EQ(button(view, "sourceCardButton")->text(), "Changer");
    EXPECT_EQ(text(view, "statusMessage"), "Choisis d'abord un dossier de destination.");
    // Still Idle after being shown: without a destination the page does not start the count that a
    // remembered one sets off.
    EXPECT_EQ(view->model()->state(), State{FilesCopyModel::Idle{}});
    save(host, "filescopy-first-visit-fr");
}

// The page asks with its panels and hands a chosen folder to the model; a cancelled panel
// changes nothing.
TEST_F(FilesCopyViewTest, ThePanelsChooseTheFoldersAndACancelledOneChangesNothing) {
    TestDir dir;
    const QString source = dir.createFolder("src");
    const QString destination = dir.createFolder("dest");
    auto* view = new FilesCopyView;
    Host host(view);
    host.show();
    // One answer for each panel, used in the order the panels open: the source, the destination,
    // then an empty list, which is a cancelled panel.
    FileDialog::setNextAnswersForTesting({{source}, {destination}, {}});
    click(view, "sourceCardButton");
    EXPECT_EQ(view->model()->source(), source);
    click(view, "destinationCardButton");
    EXPECT_EQ(view->model()->destination(), destination);
    click(view, "destinationCardButton");
    // The cancelled panel gave no folder, and the earlier choice is still there rather than
    // cleared.
    EXPECT_EQ(view->model()->destination(), destination);
    EXPECT_EQ(Settings::stringValue("filesCopyDestination"), destination);
}

TEST_F(FilesCopyViewTest, ARememberedDestinationIsCountedAtOnceThenCopiedAndOpened) {
    TestDir dir;
    dir.createFile("src/a.txt", QByteArray(1500, 'a'));
    dir.createFile("src/Photos/b.jpg", QByteArray(2500, 'b'));
    // Same size as the source's a.txt but other bytes: size decides, so the run counts it as
    // already there and copies only b.jpg.
    dir.createFile("dest/a.txt", QByteArray(1500, 'x'));
    Settings::setString("filesCopySource", dir.filePath("src"));
    Settings::setString("filesCopyDestination", dir.filePath("dest"));
    Launcher launcher;
    // Set before the view exists, so that the later click on the open button is recorded instead
    // of reaching the desktop.
    Workspace::setLauncherForTesting(&launcher);

    auto* view = new FilesCopyView;
    Host host(view);
    host.show();
    // No button was clicked: showing the page with a remembered destination is what starts the
    // count.
    EXPECT_EQ(text(view, "statusMessage"), "Vérification du contenu…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text(view, "readySummary").isEmpty(); }, 5000));
    // 1500 and 2500 bytes make 4000, worded as 4 ko with a kilobyte of 1000 bytes. Both files are
    // counted, even the one the destination already has. The escape takes exactly four hex digits,
    // so the f after it belongs to the word.
    EXPECT_EQ(text(view, "readySummary"), "2\u00a0fichiers · 4\u00a0ko");
    EXPECT_EQ(text(view, "readyNote"), "Seules les nouveautés seront réellement copiées.");
    ASSERT_TRUE(button(view, "refreshButton"));
    host.fit();
    save(host, "filescopy-ready-fr");

    click(view, "copyButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text(view, "finishedSummary").isEmpty(); }, 5000));
    EXPECT_EQ(text(view, "finishedTitle"), "Terminé");
    // The singular is used for both counts, and the parts for downloads and failures are left out
    // when they are zero.
    EXPECT_EQ(text(view, "finishedSummary"), "1\u00a0copié, 1\u00a0déjà présent.");
    EXPECT_EQ(dir.read("dest/Photos/b.jpg"), QByteArray(2500, 'b'));
    host.fit();
    save(host, "filescopy-finished-fr");

    click(view, "openFolderButton");
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("dest"))});
    click(view, "restartButton");
    // Starting over leads back to the check button and Idle; the page does not count again until
    // asked.
    EXPECT_TRUE(button(view, "checkButton"));
    EXPECT_EQ(view->model()->state(), State{FilesCopyModel::Idle{}});
}

TEST_F(FilesCopyViewTest, ARefusalShowsItsMessageAndRetryBringsBackTheCheck) {
    TestDir dir;
    Settings::setString("filesCopySource", dir.createFolder("src"));
    auto* view = new FilesCopyView;
    Host host(view);
    host.show();
    // This folder was not created: the refusal comes from where the path lies, not from what is on
    // disk.
    view->model()->setDestination(dir.filePath("src/inside"));
    settle();
    EXPECT_EQ(text(view, "statusMessage"),
              "La destination est à l'intérieur du dossier à copier. Choisis une destination ailleurs.");
    // Another refusal replaces the message.
    view->model()->setDestination(dir.filePath("src"));
    settle();
    EXPECT_EQ(
        text(view, "statusMessage"),
        "Le dossier à copier et le dossier de destination sont les mêmes. Choisis une autre destination.");
    // The button only clears the message and brings back the check. The two folders are still the
    // same, so checking again must end in the same refusal.
    click(view, "statusButton");
    ASSERT_TRUE(button(view, "checkButton"));
    click(view, "checkButton");
    EXPECT_EQ(
        text(view, "statusMessage"),
        "Le dossier à copier et le dossier de destination sont les mêmes. Choisis une autre destination.");
    EXPECT_EQ(button(view, "statusButton")->text(), "Réessayer");
}

// A source folder that is not there (Documents on a fresh account) is said so, with the panel to
// choose another, rather than counted as empty; the chosen one is then counted.
TEST_F(FilesCopyViewTest, AMissingSourceIsSaidAndAnotherCanBeChosen) {
    TestDir dir;
    // Only a path, with no folder made there, which is what sets this case apart from an empty
    // source.
    const QString missing = dir.filePath("Documents");
    Settings::setString("filesCopySource", missing);
    Settings::setString("filesCopyDestination", dir.createFolder("dest"));
    auto* view = new FilesCopyView;
    Host host(view);
    host.show();
    settle();
    view->model()->count();
    settle();
    // The state carries the path itself, which the page then puts at the end of its message.
    EXPECT_EQ(view->model()->state(), State{FilesCopyModel::Missing{missing}});
    EXPECT_EQ(text(view, "statusMessage"), "Le dossier à copier n'existe pas\u00a0: " + missing);
    // A run is refused as a count is: start() returns with nothing under way.
    view->model()->start();
    EXPECT_FALSE(view->model()->isRunning());
    save(host, "filescopy-missing-source-fr");

    const QString other = dir.createFolder("other");
    dir.createFile("other/a.txt", "a");
    FileDialog::setNextAnswersForTesting({{other}});
    // With a missing source the same status button has another role: it opens the panel for a new
    // folder, where after a refused pair it offers to retry.
    EXPECT_EQ(button(view, "statusButton")->text(), "Choisir un autre dossier");
    click(view, "statusButton");
    EXPECT_EQ(view->model()->source(), other);
    view->model()->count();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::holds_alternative<FilesCopyModel::Ready>(view->model()->state()); }));
    // One file holding one byte, so the count is that of the newly chosen folder.
    EXPECT_EQ(view->model()->state(), State{(FilesCopyModel::Ready{1, 1})});
}

TEST_F(FilesCopyViewTest, TheProgressLineAndTheSummaryWordTheCounts) {
    auto* view = new FilesCopyView;
    Host host(view);
    host.show();
    // The first number is the count of files done, not the position of the current one, so the
    // first file of three is shown with 0.
    view->model()->setStateForTesting(FilesCopyModel::Copying{0, 3, "Photos/2023/IMG_0001.HEIC"});
    settle();
    EXPECT_EQ(text(view, "copyProgressLine"), "0\u00a0sur 3 · Photos/2023/IMG_0001.HEIC");
    EXPECT_TRUE(button(view, "stopButton"));
    view->model()->setStateForTesting(FilesCopyModel::Copying{2, 3, "b"});
    settle();
    // Two files done of three fill two thirds of the line; the tolerance is there because the
    // fraction is a floating-point number.
    EXPECT_NEAR(view->findChild<ProgressLine*>("copyProgress")->fraction(), 2.0 / 3, 1e-9);
    click(view, "stopButton");
    // No run exists here, as the state was put in by hand, so what is checked is that the click
    // raises the model's stop flag.
    EXPECT_TRUE(view->model()->isCancelled());

    // The third number is a share of the second and is worded inside it: 5 already there, 2 of
    // which were downloaded. It is not added to the total.
    EXPECT_EQ(
        FilesCopyView::finishedSummary({10, 5, 2, 1}),
        "10\u00a0copiés, 5\u00a0déjà présents (dont 2\u00a0téléchargés depuis le nuage) · 1\u00a0échec.");
    EXPECT_EQ(FilesCopyView::finishedSummary({10, 5, 0, 0}), "10\u00a0copiés, 5\u00a0déjà présents.");
}

// The counts the page words are grouped as the interface language groups them.
TEST_F(FilesCopyViewTest, CountsAreGroupedAsTheLanguageGroupsThem) {
    // The expected beginnings of two texts and the whole of the third, as UTF-8 bytes, which is
    // why they go through fromUtf8 before being compared.
    struct Case {
        AppLanguage language;
        const char* ready;    // before the size
        const char* progress; // before the file's name
        const char* finished;
    };
    // French groups digits with the narrow no-break space U+202F, English with a comma and German
    // with a point; the wider U+00A0 ties a number to the word after it in all three.
    const Case cases[] = {
        {AppLanguage::fr, "400\u202F000\u00A0fichiers · ", "1\u202F234\u00A0sur 400\u202F000 · ",
         "398\u202F765\u00A0copiés, 1\u202F234\u00A0déjà présents · 1\u00A0échec."},
        {AppLanguage::en, "400,000\u00A0files · ", "1,234\u00A0of 400,000 · ",
         "398,765\u00A0copied, 1,234\u00A0already there · 1\u00A0failed."},
        {AppLanguage::de, "400.000\u00A0Dateien · ", "1.234\u00A0von 400.000 · ",
         "398.765\u00A0kopiert, 1.234\u00A0bereits vorhanden · 1\u00A0fehlgeschlagen."},
    };
    for (const Case& c : cases) {
        // Set before the view is built, so each pass starts with a page made in its own language.
        LanguageStore::shared().setLanguage(c.language);
        SCOPED_TRACE(AppLanguages::rawValue(c.language).toStdString());
        auto* view = new FilesCopyView;
        Host host(view);
        host.show();
        view->model()->setStateForTesting(FilesCopyModel::Ready{400'000, 3'480'000'000});
        settle();
        // The size is worded by the same helper the test calls, so only the grouping of the file
        // count is fixed here. 3'480'000'000 bytes is also more than 32 bits can hold.
        EXPECT_EQ(text(view, "readySummary"), QString::fromUtf8(c.ready) + byteString(3'480'000'000));
        view->model()->setStateForTesting(FilesCopyModel::Copying{1234, 400'000, "IMG_4821.HEIC"});
        settle();
        EXPECT_EQ(text(view, "copyProgressLine"), QString::fromUtf8(c.progress) + "IMG_4821.HEIC");
        // The numbers add up to the 400,000 files of the run: 398,765 copied, 1,234 already there
        // and 1 failed.
        view->model()->setStateForTesting(FilesCopyModel::Finished{398'765, 1234, 0, 1});
        settle();
        EXPECT_EQ(text(view, "finishedSummary"), QString::fromUtf8(c.finished));
    }
}

// A run where no file got there (none copied, none already there, some failed) is a failure:
// its summary in the failure colour, no folder to open, « Recommencer » the main button. A run
// where some got there keeps the success's look, its failures named in the summary.
TEST_F(FilesCopyViewTest, ARunWhereNoFileGotThereIsShownAsAFailure) {
    TestDir dir;
    Settings::setString("filesCopyDestination", dir.createFolder("dest"));
    struct Case {
        FilesCopyModel::Finished counts;
        bool failed;
    };
    // Each row after the first breaks one part of the rule: a single copied file is enough among
    // 399,999 failures, so is a file already there, and a run with no failure at all is not a
    // failed one.
    const Case cases[] = {
        {{0, 0, 0, 400'000}, true},
        {{1, 0, 0, 399'999}, false},
        {{0, 3, 0, 1}, false}, // already there
        {{0, 0, 0, 0}, false}, // nothing to copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FilesCopyView::finishedSummary(c.counts).toStdString());
        auto* view = new FilesCopyView;
        Host host(view);
        host.show();
        // The counts are a Finished value, which turns into the State alternative of that type.
        view->model()->setStateForTesting(c.counts);
        settle();
        auto* summary = view->findChild<QLabel*>("finishedSummary");
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->palette().color(QPalette::WindowText), c.failed ? Theme::coral : Theme::muted);
        // button() gives null when the button is hidden, so the left side is true exactly when the
        // page offers no folder to open.
        EXPECT_EQ(button(view, "openFolderButton") == nullptr, c.failed);
        // Must stop the test here, since the next line reads through the pointer.
        ASSERT_NE(button(view, "restartButton"), nullptr);
        EXPECT_EQ(button(view, "restartButton")->isPrimary(), c.failed);
    }
}

TEST_F(FilesCopyViewTest, RendersEveryStateInTwoLanguages) {
    TestDir dir;
    Settings::setString("filesCopySource", dir.createFolder("iCloud Drive"));
    Settings::setString("filesCopyDestination", dir.createFolder("Clé USB/Sauvegarde"));
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::de, AppLanguage::ru}) {
        LanguageStore::shared().setLanguage(language);
        const QString code = AppLanguages::rawValue(language);
        // Built inside the loop, after the language is set: the failure message is translated when
        // this array is made, not when the page shows it.
        const std::pair<const char*, State> states[] = {
            {"ready", FilesCopyModel::Ready{1284, 3'480'000'000}},
            {"copying", FilesCopyModel::Copying{412, 1284, "Photos/2023/Vacances/IMG_4821.HEIC"}},
            {"finished", FilesCopyModel::Finished{10, 5, 2, 1}},
            {"finished-nothing", FilesCopyModel::Finished{0, 0, 0, 400'000}},
            {"failed",
             FilesCopyModel::Failed{Localizer::text("Ce dossier ne contient aucun fichier à copier.")}},
        };
        for (const auto& [name, state] : states) {
            // A new page for each state, so that no picture or measure depends on the state shown
            // before it.
            auto* view = new FilesCopyView;
            // The narrowest page (the smallest window) in Russian.
            Host host(view, language == AppLanguage::ru ? 775 : 760);
            host.show();
            settle();
            // Put in after the page is shown and settled, because showing it with a remembered
            // destination starts a count that sets states of its own.
            view->model()->setStateForTesting(state);
            host.fit();
            for (auto* label : view->findChildren<QLabel*>()) {
                if (label->isVisible() && label->wordWrap()) {
                    // A wrapped label needs heightForWidth() at its present width to show all its
                    // lines; with less, the end of the text would be cut off. Longer translations
                    // wrap onto more lines, hence the check in each language.
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << label->text().toStdString();
                }
            }
            // If the contents needed more width than the page was given, something would be
            // squeezed or pushed out of view.
            EXPECT_LE(view->minimumSizeHint().width(), view->width());
            // The state and the language make the file name, for example filescopy-copying-de.
            save(host, QString("filescopy-%1-%2").arg(name, code));
        }
    }
}
