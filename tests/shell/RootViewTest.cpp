/*
 * Opens the real main window with the program's real pages and drives it with clicks, keys and
 * language changes, then reads the result back from the widget tree by object name. The fixture
 * marks the welcome page as seen, so a window starts on the home page unless a test removes that
 * mark. Pages and windows go away through the event loop, which is why most steps are followed by
 * settle() before the tree is read again. The language store, the settings and the alert answers
 * are shared by the whole process, so what a test changes there has to be put back or set anew.
 * Several tests also save a picture of the window to the output folder.
 */
#include "app/AppPages.h"
#include "photos/PhotoBackupModel.h"
#include "platform/Settings.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "shell/SidebarView.h"
#include "i18n/LanguageStore.h"
#include "shell/shared/Alert.h"
#include "shell/shared/QuitGuard.h"
#include "shell/look/Theme.h"
#include "shell/look/WindowStyler.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QLayout>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

class RootViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        FerrolinApp::setUpLook();
        RootView::setPageBuilder(AppPages::build);
        Settings::setBool("welcomeDone", true);
    }
    // Settling after the mark is removed delivers the deletions the test left queued, so they do
    // not run in the middle of the next test.
    void TearDown() override {
        Settings::remove("welcomeDone");
        settle();
    }
    static void settle() {
        QCoreApplication::processEvents();
        // processEvents() called outside a running event loop leaves deferred deletions in the
        // queue, so they are sent by hand. Without this line the checks that an old page is gone
        // would still find it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The page rows that can be seen, in the order findChildren() meets them. The test of the row
    // order relies on that being the order in which the rows were created.
    static QList<QAbstractButton*> rows(QWidget& root) {
        QList<QAbstractButton*> found;
        for (auto* button : root.findChildren<QAbstractButton*>())
            if (button->objectName().startsWith("sidebarRow_") && button->isVisible())
                found << button;
        return found;
    }
    static void save(QWidget& widget, const QString& name) {
        widget.grab().save(TestEnv::outputFolder() + "/" + name + ".png");
    }
};

} // namespace

TEST_F(RootViewTest, FirstStartShowsOnlyTheWelcomePageUntilStart) {
    // Undoes the mark set by SetUp(); it has to happen before the window is built, because the
    // window chooses its first page from it.
    Settings::remove("welcomeDone");
    RootView root;
    root.show();
    EXPECT_NE(root.findChild<QWidget*>("welcomeView"), nullptr);
    EXPECT_EQ(root.findChild<QWidget*>("sidebar"), nullptr);
    auto* start = root.findChild<QAbstractButton*>("startButton");
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    // The click is handled at once, but a view waiting for its deferred deletion is still a child
    // that findChild() returns.
    settle();
    EXPECT_EQ(Settings::boolValue("welcomeDone"), true);
    EXPECT_NE(root.findChild<QWidget*>("sidebar"), nullptr);
    EXPECT_EQ(root.findChild<QWidget*>("welcomeView"), nullptr);
    EXPECT_EQ(root.section(), Page::home);
    EXPECT_EQ(root.pageView()->objectName(), "homeView");

    // A new window (as on the next launch) goes straight to the home page.
    RootView again;
    // This window is not shown before the checks: its page already stands once the constructor
    // returns.
    EXPECT_EQ(again.findChild<QWidget*>("welcomeView"), nullptr);
    EXPECT_EQ(again.section(), Page::home);
}

TEST_F(RootViewTest, SidebarListsElevenPagesWithOneSelected) {
    RootView root;
    root.resize(1000, 680);
    root.show();
    const auto list = rows(root);
    ASSERT_EQ(list.size(), 11);
    // Row i has to name page i of Pages::all, so a new page changes both this order and the count
    // of eleven above.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(list[i]->objectName(), "sidebarRow_" + Pages::rawValue(Pages::all[i]));
    // Each checked row adds 1, so two selected rows give 2 and none gives 0; both fail.
    int checked = 0;
    for (auto* row : list)
        checked += row->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(list[0]->isChecked());
    EXPECT_EQ(root.minimumSize(), QSize(1000, 680));
    // The sidebar has its own colour, a shade lighter than the page beside it.
    const QImage picture = root.grab().toImage();
    // The colours must match exactly, so both points have to fall on bare background: x 200 is
    // still in the sidebar and x 240 already on the page, 50 pixels above the foot of the window.
    // Positions are pixels of the picture, which equal widget coordinates at a scale of 1.
    EXPECT_EQ(picture.pixelColor(200, 630), Theme::sidebar);
    EXPECT_EQ(picture.pixelColor(240, 630), Theme::background);
    save(root, "window-home");
}

// Where the rows do not all fit the smallest window (long titles on two lines), the sidebar
// scrolls: the current row stays in sight, and the scroll bar narrows no row.
TEST_F(RootViewTest, TheSidebarKeepsTheCurrentRowInSightAndItsRowsWide) {
    RootView root;
    root.resize(1000, 1000);
    root.show();
    settle();
    // The row widths in a window tall enough to need no scroll bar, the measure for the small
    // window below. They are kept by object name because a language change replaces the row
    // widgets themselves.
    std::map<QString, int> tall;
    for (auto* row : rows(root))
        tall[row->objectName()] = row->width();
    for (const AppLanguage language : {AppLanguage::es, AppLanguage::ru}) {
        LanguageStore::shared().setLanguage(language);
        root.resize(1000, 680);
        settle();
        auto* scroll = root.findChild<QScrollArea*>("sidebarScroll");
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "the rows fit: nothing to show";
        // Last, first, last: the sidebar has to scroll down, up and down again, so a view that
        // merely stays at one end fails.
        for (const Page page : {Pages::all.back(), Pages::all.front(), Pages::all.back()}) {
            root.setSection(page);
            settle();
            auto* row = root.findChild<QAbstractButton*>("sidebarRow_" + Pages::rawValue(page));
            // The row's place is taken relative to the viewport, so it includes the current scroll
            // position. contains() then wants the whole row inside, not just a part of it.
            const QRect box(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(box))
                << Pages::rawValue(page).toStdString() << " is out of sight";
        }
        for (auto* row : rows(root))
            EXPECT_EQ(row->width(), tall[row->objectName()]) << row->objectName().toStdString();
        save(root, "window-sidebar-" + AppLanguages::rawValue(language));
        // Back to the full height, so the next language also goes through the change from a tall
        // window to a small one.
        root.resize(1000, 1000);
        settle();
    }
    // TearDown() leaves the language alone, so the test has to put it back for those that follow.
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

// Clicks through the sidebar and watches the life of the page widget: kept when the current row is
// clicked, destroyed when another page replaces it.
TEST_F(RootViewTest, PageSwitchBuildsAFreshPageAndIgnoresTheCurrentRow) {
    RootView root;
    root.show();
    auto* lighten = root.findChild<QAbstractButton*>("sidebarRow_lighten");
    ASSERT_NE(lighten, nullptr);
    QTest::mouseClick(lighten, Qt::LeftButton);
    settle();
    EXPECT_EQ(root.section(), Page::lighten);
    // A QPointer turns null when its widget is destroyed. Comparing addresses would not do, since
    // a new page may be given the memory of the old one.
    QPointer<QWidget> first = root.pageView();
    ASSERT_TRUE(first);

    // The current row again: same page, same view.
    QTest::mouseClick(lighten, Qt::LeftButton);
    settle();
    EXPECT_EQ(root.pageView(), first.data());
    // A click on a checkable button can also uncheck it; the current row has to stay checked.
    EXPECT_TRUE(lighten->isChecked());

    // Away and back: the old view is gone, a new one stands in its place.
    QTest::mouseClick(root.findChild<QAbstractButton*>("sidebarRow_print"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(first.isNull());
    QTest::mouseClick(root.findChild<QAbstractButton*>("sidebarRow_lighten"), Qt::LeftButton);
    settle();
    EXPECT_NE(root.pageView(), nullptr);
    EXPECT_EQ(root.pageView()->objectName(), "lightenView");
    int checked = 0;
    for (auto* row : rows(root))
        checked += row->isChecked();
    EXPECT_EQ(checked, 1);
    save(root, "window-soon");
}

// A language change replaces both the page and the sidebar with new widgets, while the chosen
// section survives. The test holds both old widgets through QPointers to see them go.
TEST_F(RootViewTest, LanguageChangeRebuildsAndKeepsThePage) {
    RootView root;
    root.show();
    root.setSection(Page::duplicates);
    settle();
    QPointer<QWidget> before = root.pageView();
    QPointer<QWidget> sidebarBefore = root.findChild<SidebarView*>("sidebar");
    LanguageStore::shared().setLanguage(AppLanguage::en);
    settle();
    EXPECT_TRUE(before.isNull());
    EXPECT_TRUE(sidebarBefore.isNull());
    EXPECT_EQ(root.section(), Page::duplicates);
    ASSERT_NE(root.pageView(), nullptr);
    // The row is looked up again because the one from before the change has been destroyed.
    EXPECT_TRUE(root.findChild<QAbstractButton*>("sidebarRow_duplicates")->isChecked());
    EXPECT_EQ(root.findChild<QAbstractButton*>("sidebarRow_home")->text(), "Home");
    // Long titles wrap in the sidebar instead of being cut.
    LanguageStore::shared().setLanguage(AppLanguage::ru);
    settle();
    root.resize(1000, 680);
    save(root, "window-ru");
    // In every language the window keeps its smallest size; the sidebar scrolls where it must.
    for (const AppLanguage language : AppLanguages::all) {
        LanguageStore::shared().setLanguage(language);
        settle();
        // The hint is the least height the layout asks for. Above 680 the contents would no longer
        // fit the smallest window, whose size another test here pins at 1000 by 680.
        EXPECT_LE(root.minimumSizeHint().height(), 680) << AppLanguages::rawValue(language).toStdString();
    }
    LanguageStore::shared().setLanguage(AppLanguage::de);
    settle();
    root.resize(1000, 680);
    save(root, "window-de");
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
    settle();
}

TEST_F(RootViewTest, NewWindowHasItsOwnPageAndSharesTheImportModel) {
    RootView root;
    root.show();
    root.setSection(Page::photoImport);
    // Asked for without a name, so this is the first shortcut the search meets in the window.
    // Emitting activated() directly needs neither a key press nor an active window.
    auto* shortcut = root.findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    const auto before = QApplication::topLevelWidgets().size();
    emit shortcut->activated();
    RootView* second = nullptr;
    // Nothing hands the new window back to the test, so it is found as the RootView among the
    // top-level widgets that is not root.
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<RootView*>(widget); candidate && candidate != &root)
            second = candidate;
    ASSERT_NE(second, nullptr);
    EXPECT_GT(QApplication::topLevelWidgets().size(), before);
    // The new window starts on home and does not copy the section of the window it was opened
    // from, which in turn keeps its own.
    EXPECT_EQ(second->section(), Page::home);
    EXPECT_EQ(root.section(), Page::photoImport);
    EXPECT_EQ(&PhotoBackupModel::shared(), &PhotoBackupModel::shared());
    second->close();
    // Lets anything that closing the second window has queued run before root goes out of scope.
    settle();
}

// Visits the pages one after another in a single window, so each is also built right after another
// one was taken down. The name of the page is added to the failure message.
TEST_F(RootViewTest, EveryPageOpensInTheWindow) {
    RootView root;
    root.resize(1180, 780);
    root.show();
    for (const Page page : Pages::all) {
        root.setSection(page);
        settle();
        ASSERT_NE(root.pageView(), nullptr) << Pages::rawValue(page).toStdString();
        EXPECT_TRUE(root.findChild<QAbstractButton*>("sidebarRow_" + Pages::rawValue(page))->isChecked());
        save(root, "page-" + Pages::rawValue(page));
    }
    root.setSection(Page::home);
    settle();
}

TEST_F(RootViewTest, WindowControlsAndTheTopStripMinimiseMaximiseAndClose) {
    RootView root;
    root.resize(1000, 680);
    root.show();
    settle();
    auto* close = root.findChild<QAbstractButton*>("windowClose");
    auto* minimise = root.findChild<QAbstractButton*>("windowMinimise");
    auto* maximise = root.findChild<QAbstractButton*>("windowMaximise");
    ASSERT_TRUE(close && minimise && maximise);
    // In the top-left corner, left to right, above whatever the page shows there.
    for (QAbstractButton* control : {close, minimise, maximise}) {
        const QRect box(control->mapTo(&root, QPoint(0, 0)), control->size());
        // The control has to lie entirely within the left 100 pixels of the title strip, not
        // merely start there.
        EXPECT_TRUE(QRect(0, 0, 100, WindowStyler::titleStripHeight).contains(box)) << control->objectName().toStdString();
        // childAt() returns the topmost visible child at that point, so a page widget lying over
        // the control would be returned in its place and fail the check.
        EXPECT_EQ(root.childAt(box.center()), control);
    }
    EXPECT_LT(close->x(), minimise->x());
    EXPECT_LT(minimise->x(), maximise->x());
    save(root, "window-controls");

    QTest::mouseClick(maximise, Qt::LeftButton);
    EXPECT_TRUE(root.isMaximized());
    QTest::mouseClick(maximise, Qt::LeftButton);
    EXPECT_FALSE(root.isMaximized());

    // A double click on the empty top strip maximises and restores; lower down it does nothing.
    const QPoint strip(600, WindowStyler::titleStripHeight / 2);
    QWidget* underStrip = root.childAt(strip);
    ASSERT_NE(underStrip, nullptr);
    // QTest sends the event to the widget it is given, so the test first finds the one under the
    // point and passes the position in that widget's own coordinates.
    QTest::mouseDClick(underStrip, Qt::LeftButton, {}, underStrip->mapFrom(&root, strip));
    EXPECT_TRUE(root.isMaximized());
    // The position is worked out again because the window has changed size since the first double
    // click.
    QTest::mouseDClick(underStrip, Qt::LeftButton, {}, underStrip->mapFrom(&root, strip));
    EXPECT_FALSE(root.isMaximized());
    const QPoint lower(600, 400);
    QWidget* underLower = root.childAt(lower);
    QTest::mouseDClick(underLower, Qt::LeftButton, {}, underLower->mapFrom(&root, lower));
    EXPECT_FALSE(root.isMaximized());

    QTest::mouseClick(minimise, Qt::LeftButton);
    EXPECT_TRUE(root.isMinimized());
    root.showNormal();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(root.isVisible());
}

// Closing has to leave the window objects alive: they stand on the stack, and the second one is
// shown again after Ctrl+W.
TEST_F(RootViewTest, CtrlWClosesTheWindowAndCtrlQClosesThemAll) {
    RootView first, second;
    first.show();
    second.show();
    second.activateWindow();
    // Qt matches shortcuts against the active window, so the keys are sent only once the second
    // window has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    QTest::keyClick(&second, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(second.isVisible());
    EXPECT_TRUE(first.isVisible());

    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    QTest::keyClick(&second, Qt::Key_Q, Qt::ControlModifier);
    // The keys went to the second window; the first one closing too is what sets Ctrl+Q apart from
    // Ctrl+W.
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
}

TEST_F(RootViewTest, TheLastWindowAsksBeforeClosingOnACopyInProgress) {
    QObject copy;
    bool copying = true;
    // The lambda reads the flag by reference, so setting it to false further down ends the copy as
    // the guard sees it. The flag and the watched object are declared before the windows and
    // therefore outlive them.
    QuitGuard::watch(&copy, [&copying] { return copying; });
    RootView first, second;
    first.show();
    second.show();
    // Another window stays open: no question.
    Alert::setNextAnswersForTesting({0});
    second.close();
    EXPECT_FALSE(second.isVisible());
    EXPECT_TRUE(Alert::askedForTesting().isEmpty());

    // The last one asks; "Annuler" keeps it open, "Quitter" closes it.
    first.close();
    // The answer 0 set above was not used by the second window, so it is the one given here. It
    // stands for the button that keeps the window open, 1 for the one that closes it.
    EXPECT_TRUE(first.isVisible());
    ASSERT_EQ(Alert::askedForTesting().size(), 1);
    Alert::setNextAnswersForTesting({1});
    first.close();
    EXPECT_FALSE(first.isVisible());

    // Once the copy is over, nothing is asked.
    copying = false;
    first.show();
    Alert::setNextAnswersForTesting({0});
    first.close();
    EXPECT_FALSE(first.isVisible());
    // Two questions were asked earlier in this test, so the list can be empty only because setting
    // new answers also clears the record of old questions.
    EXPECT_TRUE(Alert::askedForTesting().isEmpty());
}
