// Keyboard order on every page in the real window: Tab meets the page's controls in reading
// order, and the lists that hold a choice take focus and move with the arrow keys.
#include "RealWindowTest.h"
#include "shell/look/OuterRoom.h"
#include "support/ListKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Two controls whose tops differ by less than this stand on one row.
constexpr int rowTolerance = 8;

class TabOrderTest : public RealWindowTest {
protected:
    static bool tabStop(const QWidget* widget, const QWidget* page) {
        return page->isAncestorOf(widget) && widget->isVisibleTo(page) && widget->isEnabled() &&
               (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
    }
    // The page's tab stops in the order Tab meets them.
    static QList<QWidget*> tabStops(QWidget* page) {
        QList<QWidget*> stops;
        for (QWidget* widget = page->nextInFocusChain(); widget != page; widget = widget->nextInFocusChain())
            if (tabStop(widget, page))
                stops << widget;
        return stops;
    }
    // The widget and where it stands on the page.
    static std::string describe(QWidget* widget, QWidget* page) {
        const QPoint at = widget->mapTo(page, OuterRoom::inner(widget).topLeft());
        return RealWindowTest::describe(widget) + QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y()).toStdString();
    }
};

} // namespace

// Reading order: each control stands below the one before it, or on its row to its right, or
// starts a column to the right of it (the top of a page's second column follows the foot of its
// first).
TEST_F(TabOrderTest, TabFollowsReadingOrderOnEveryPage) {
    RootView root;
    root.resize(1000, 680);
    root.show();
    for (const Page page : Pages::all) {
        root.setSection(page);
        settle();
        QWidget* view = root.pageView();
        ASSERT_NE(view, nullptr);
        const QList<QWidget*> stops = tabStops(view);
        const auto box = [view](QWidget* widget) {
            const QRect inner = OuterRoom::inner(widget);
            return QRect(widget->mapTo(view, inner.topLeft()), inner.size());
        };
        for (qsizetype i = 1; i < stops.size(); ++i) {
            const QRect before = box(stops[i - 1]);
            const QRect now = box(stops[i]);
            const bool below = now.top() > before.top() + rowTolerance;
            const bool sameRow = std::abs(now.top() - before.top()) <= rowTolerance;
            const bool onRight = now.left() > before.left();
            const bool newColumn = now.left() >= before.right();
            EXPECT_TRUE(below || (sameRow && onRight) || newColumn)
                << Pages::rawValue(page).toStdString() << ": Tab goes from " << describe(stops[i - 1], view)
                << " to " << describe(stops[i], view);
        }
    }
}

// The lists of choices: focus reaches them, Down moves their current row, and that row shows it.
TEST_F(TabOrderTest, ChoiceListsMoveWithTheArrowKeys) {
    RootView root;
    root.resize(1000, 680);
    root.show();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    for (const Page page : Pages::all) {
        root.setSection(page);
        settle();
        for (QAbstractItemView* list : root.pageView()->findChildren<QAbstractItemView*>()) {
            if (!list->isVisible() || !list->model() || list->model()->rowCount() < 2)
                continue;
            ListKeys::expectKeyMovesTheDrawnItem(
                list, Pages::rawValue(page).toStdString() + ": " + list->objectName().toStdString());
        }
    }
    // The sidebar's page rows: Down moves focus to the next row.
    auto* print = root.findChild<QAbstractButton*>("sidebarRow_print");
    ASSERT_NE(print, nullptr);
    print->setFocus(Qt::TabFocusReason);
    QTest::keyClick(print, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), root.findChild<QAbstractButton*>("sidebarRow_explore"));
}
