/*
 * Drives the whole space page through clicks and keys on widgets found by object name, and checks
 * both what is shown and what the page's SpaceModel holds. A test writes its files first, then
 * builds the page in a host and lets open() wait for both scans, so the files must be in place
 * before that. Large sizes take almost no disk space, as put() makes sparse files. The launcher,
 * alert answers, language and reduced motion are shared by the whole process, so TearDown() puts
 * them back for the next test.
 */
#include "SpaceFixture.h"

#include "platform/Workspace.h"
#include "shell/FerrolinApp.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "shell/look/ElidedLabel.h"
#include "shell/look/MintButton.h"
#include "shell/look/Motion.h"
#include "shell/look/Spinner.h"
#include "shell/shared/Alert.h"
#include "space/CaptureList.h"
#include "space/SpaceModel.h"
#include "space/SpaceView.h"
#include "space/SpaceWidgets.h"
#include "support/ListKeys.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace SpaceFixture;

using namespace WidgetDriver;
using Host = PageHost;

namespace {

// The result of save() is not checked: a picture that cannot be written does not fail the test.
void saveTo(QWidget& host, const QString& name) {
    host.grab().save(TestEnv::outputFolder() + "/" + name + ".png");
}

// Takes the place of the desktop's launcher so that no program starts: every request reports
// success, and the opened URLs are kept in order for the test to compare.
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

class SpaceViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        FerrolinApp::setUpLook();
        clearHome();
    }
    void TearDown() override {
        clearHome();
        LanguageStore::shared().setLanguage(AppLanguage::automatic);
        // The launcher is a local of the test body, so the pointer to it must not outlive that
        // test.
        Workspace::setLauncherForTesting(nullptr);
        Alert::setNextAnswersForTesting({});
        Motion::setReducedForTesting(std::nullopt);
    }

    // Opens the page and waits for both scans.
    static void open(SpaceView* view, Host& host) {
        host.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !view->model()->isLoadingDisk() && !view->model()->isLoadingCaptures(); }, 10000));
        // Fitted after the wait, so that it acts on the page with its results filled in.
        host.fit();
    }
    // False for a missing widget as well as a hidden one, so a misspelt name would satisfy
    // EXPECT_FALSE. A widget inside a hidden parent is not visible either.
    static bool shown(QWidget* view, const char* name) {
        auto* widget = view->findChild<QWidget*>(name);
        return widget && widget->isVisible();
    }
    // Empty when the label is missing or hidden, so comparing with a non-empty text also proves
    // that it is on screen.
    static QString text(QWidget* view, const char* name) {
        auto* label = view->findChild<QLabel*>(name);
        return label && label->isVisible() ? label->text() : QString();
    }
    static void click(QWidget* view, const char* name) {
        auto* button = view->findChild<QAbstractButton*>(name);
        ASSERT_TRUE(button && button->isVisible()) << name;
        // A MintButton gives its own button area, which need not be centred in the widget; other
        // buttons are clicked in the middle of their full rectangle.
        const QPoint centre = dynamic_cast<MintButton*>(button)
                                  ? static_cast<MintButton*>(button)->buttonRect().center()
                                  : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, centre);
        settle();
    }
    // Unlike text(), this reads the label whether or not the button is visible, but the button
    // must exist.
    static QString trashLabel(QWidget* view) {
        return view->findChild<QAbstractButton*>("trashButton")->text();
    }
    // A click on a capture row at `x` from its left edge, or on its "Ouvrir" button.
    static void clickRow(SpaceView* view, int row, std::optional<int> x) {
        auto* list = view->findChild<QListView*>("capturesList");
        // visualRect() answers in viewport coordinates, which is why the click below goes to the
        // viewport and not to the list. The "Ouvrir" button is no widget of its own, so its place
        // comes from the delegate.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QPoint at =
            x ? QPoint(rect.left() + *x, rect.top() + 10) : view->captureDelegate()->openRect(rect).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
};

} // namespace

// The captures list shows where the keyboard is: Down moves its current row, which wears the ring.
TEST_F(SpaceViewTest, TheCapturesListRingsTheRowTheKeyboardIsOn) {
    // Two captures, so that Down has another row to move to.
    put("Desktop/Screenshot 2024-03-02.png", 2000, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    put("Desktop/Screenshot 2024-03-01.png", 2000, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    auto* view = new SpaceView;
    Host host(view);
    open(view, host);
    auto* list = view->findChild<QListView*>("capturesList");
    ASSERT_NE(list, nullptr);
    ListKeys::expectKeyMovesTheDrawnItem(list, "capturesList");
    list->setFocus(Qt::TabFocusReason);
    saveTo(host, "space-captures-keyboard");
}

TEST_F(SpaceViewTest, TheDiskCardShowsTheTenLargestWithBarsInProportion) {
    put("Films/a.mkv", 4'000'000'000);
    put("Music/b.flac", 1'000'000'000);
    // Sizes run from 1000 to 1009. After the two folders, file9.bin takes row 2 and file2.bin row
    // 9, which leaves file1.bin and file0.bin out.
    for (int i = 0; i < 10; ++i)
        put(QString("file%1.bin").arg(i), 1000 + i);
    auto* view = new SpaceView;
    Host host(view);
    EXPECT_FALSE(shown(view, "diskCapacity")); // nothing scanned yet
    open(view, host);
    EXPECT_TRUE(shown(view, "diskCapacity"));
    EXPECT_TRUE(text(view, "diskCapacity").contains(" utilisés sur "));
    EXPECT_TRUE(shown(view, "diskNote"));
    // The model keeps all twelve entries, two folders and ten files; only the card stops at ten.
    EXPECT_EQ(view->model()->diskEntries().size(), 12);
    QList<QWidget*> rows;
    // Looks for twelve names although ten are expected, so that a row too many is caught.
    for (int i = 0; i < 12; ++i)
        if (auto* row = view->findChild<QWidget*>(QString("diskRow_%1").arg(i)))
            rows << row;
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0]->findChild<ElidedLabel*>("diskRowName")->text(), "Films");
    EXPECT_EQ(rows[0]->findChild<QLabel*>("diskRowSize")->text(), "4\u00a0Go");
    EXPECT_DOUBLE_EQ(
        dynamic_cast<SpaceWidgets::SizeBar*>(rows[0]->findChild<QWidget*>("diskRowBar"))->fraction(), 1.0);
    // Bars are measured against the largest entry, not the disk's capacity: 1,000,000,000 /
    // 4,000,000,000 = 0.25.
    EXPECT_DOUBLE_EQ(
        dynamic_cast<SpaceWidgets::SizeBar*>(rows[1]->findChild<QWidget*>("diskRowBar"))->fraction(), 0.25);
    // The last shown row is the tenth largest: file2.bin of the ten small files.
    EXPECT_EQ(rows[9]->findChild<ElidedLabel*>("diskRowName")->text(), "file2.bin");
    saveTo(host, "space-disk");

    // A refresh shows the waiting row in place of the rows and the note; the capacity stays.
    // (Checked before the event loop can deliver the new scan.) Its spinner keeps still when the
    // desktop asks for reduced motion.
    Motion::setReducedForTesting(true);
    // Clicked directly, not through the click() helper, whose settle() could let the scan finish
    // before the waiting row is checked.
    view->findChild<QAbstractButton*>("diskRefresh")->click();
    EXPECT_TRUE(shown(view, "diskWaiting"));
    const Spinner* spinner = nullptr;
    for (const QWidget* child : view->findChild<QWidget*>("diskWaiting")->findChildren<QWidget*>())
        if (const auto* kit = dynamic_cast<const Spinner*>(child))
            spinner = kit;
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(spinner->isTurning());
    EXPECT_FALSE(shown(view, "diskList"));
    EXPECT_FALSE(shown(view, "diskNote"));
    EXPECT_TRUE(shown(view, "diskCapacity"));
    // Lets the scan end before the page goes away and TearDown() clears the files it reads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model()->isLoadingDisk(); }, 10000));
}

TEST_F(SpaceViewTest, RowsTickAndOpenAndTheTrashIsConfirmedFirst) {
    const QString first =
        put("Desktop/Screenshot 2024-03-02.png", 2000, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    const QString second =
        put("Downloads/Screen Recording 2024-03-01.mov", 3000, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    // Declared before the host, so it is destroyed after it and stays valid as long as the page is
    // shown.
    Launcher launcher;
    Workspace::setLauncherForTesting(&launcher);
    auto* view = new SpaceView;
    Host host(view);
    open(view, host);
    EXPECT_EQ(text(view, "capturesSummary"), "2\u00a0fichiers · 5\u00a0ko au total");
    EXPECT_EQ(trashLabel(view), "Mettre à la Corbeille (0)");
    EXPECT_FALSE(view->findChild<QAbstractButton*>("trashButton")->isEnabled());

    // The empty middle of a row ticks it; its "Ouvrir" opens the file and leaves the tick.
    clickRow(view, 0, 300);
    EXPECT_EQ(view->model()->checked(), QSet<QString>{first});
    clickRow(view, 0, std::nullopt);
    // Exactly one URL: the earlier click that ticked the row opened nothing.
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(first)});
    EXPECT_EQ(view->model()->checked(), QSet<QString>{first});
    // The left end of the row toggles the same tick, so this click takes it off again.
    clickRow(view, 0, 12);
    EXPECT_TRUE(view->model()->checked().isEmpty());

    click(view, "checkAll");
    EXPECT_EQ(trashLabel(view), "Mettre à la Corbeille (2)");
    click(view, "uncheckAll");
    EXPECT_EQ(trashLabel(view), "Mettre à la Corbeille (0)");
    click(view, "checkAll");
    host.fit();
    saveTo(host, "space-captures-ticked");

    // "Annuler" leaves everything as it was.
    Alert::setNextAnswersForTesting({1});
    // The answer is queued before the click because the question is asked and answered within it.
    // Here 1 stands for "Annuler" and 0, further down, for the confirmation.
    click(view, "trashButton");
    EXPECT_EQ(Alert::askedForTesting(),
              QStringList{"Mettre à la Corbeille\u00a0?\nLes fichiers cochés seront envoyés à la Corbeille, "
                          "récupérables normalement jusqu'à ce qu'elle soit vidée."});
    // The request is taken back after a refusal, so the next click on the button can ask again.
    EXPECT_FALSE(view->model()->showTrashConfirm());
    EXPECT_EQ(view->model()->captures().size(), 2);
    EXPECT_EQ(view->model()->checked().size(), 2);

    Alert::setNextAnswersForTesting({0});
    click(view, "trashButton");
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    // The message outlives the list: the summary, rows and actions give way to the empty text,
    // while the result of the move stays readable.
    EXPECT_EQ(text(view, "capturesMessage"), "2\u00a0fichiers envoyés à la Corbeille (5\u00a0ko libérés).");
    EXPECT_EQ(text(view, "capturesEmpty"), "Aucune capture ni enregistrement trouvé.");
    EXPECT_FALSE(shown(view, "capturesSummary"));
    EXPECT_FALSE(shown(view, "capturesList"));
    EXPECT_FALSE(shown(view, "capturesActions"));
}

TEST_F(SpaceViewTest, ALongCapturesListScrollsWithinItsHeight) {
    // One minute apart, so that no two captures share a date and their order is settled.
    for (int i = 0; i < 30; ++i)
        put(QString("Pictures/Screenshot %1.png").arg(i, 2, 10, QChar('0')), 100 + i,
            QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i * 60));
    auto* view = new SpaceView;
    Host host(view);
    open(view, host);
    auto* list = view->findChild<QListView*>("capturesList");
    EXPECT_EQ(list->height(), SpaceView::captureListHeight);
    EXPECT_EQ(list->model()->rowCount(), 30);
    list->scrollToBottom();
    settle();
    // A maximum above zero means the rows need more room than the fixed height gives, so the list
    // scrolls instead of growing.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->model()->index(29, 0))));
}

TEST_F(SpaceViewTest, RendersInTwoLanguages) {
    put("Films/Vacances 2023.mkv", 12'400'000'000);
    put("Photos/export.zip", 3'100'000'000);
    put("Musique/album.flac", 800'000'000);
    put("Documents/rapport.pdf", 2'400'000);
    put("Desktop/Capture d’écran 2024-03-01 à 10.15.00.png", 1'840'000,
        QDateTime(QDate(2024, 3, 1), QTime(10, 15)));
    put("Desktop/Enregistrement de l’écran 2024-02-12 à 18.02.41.mov", 48'200'000,
        QDateTime(QDate(2024, 2, 12), QTime(18, 2)));
    put("Downloads/Screenshot 2023-11-30 at 09.41.12.png", 920'000,
        QDateTime(QDate(2023, 11, 30), QTime(9, 41)));
    // The narrowest page (the smallest window) and a wider one.
    for (const auto& [language, width] : {std::pair{AppLanguage::fr, 960}, std::pair{AppLanguage::ru, 775},
                                          std::pair{AppLanguage::de, 775}}) {
        // Set before the page is built, so that its texts are made in this language from the
        // start.
        LanguageStore::shared().setLanguage(language);
        auto* view = new SpaceView;
        Host host(view, width);
        open(view, host);
        const auto& captures = view->model()->captures();
        ASSERT_EQ(captures.size(), 3);
        // One tick among three, so that the picture shows both states of a row.
        view->model()->setChecked({captures[1].url});
        host.fit();
        for (auto* label : view->findChildren<QLabel*>()) {
            if (label->isVisible() && label->wordWrap()) {
                // A wrapped label lower than the height its text needs at this width would be cut
                // off; longer translations show this first.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().toStdString();
            }
        }
        if (language == AppLanguage::fr) {
            // Medium date and short time in the interface's locale.
            EXPECT_EQ(view->captureDelegate()->dateText(QDateTime(QDate(2024, 3, 1), QTime(10, 15))),
                      "1 mars 2024, 10:15");
        }
        // The page must not ask for more width than it was given, or its content would not fit the
        // narrowest window.
        EXPECT_LE(view->minimumSizeHint().width(), view->width());
        saveTo(host, QString("space-%1-%2").arg(AppLanguages::rawValue(language)).arg(width));
    }
}
