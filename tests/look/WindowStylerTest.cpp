#include "LookTestSupport.h"

#include "shell/look/WindowStyler.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace LookTest;

namespace {

// Sends a left-button drag from `from` to `to` (in `target`'s coordinates) as the pointer
// would: press, move with the button held, release.
void drag(QWidget* target, QPoint from, QPoint to) {
    const QPoint globalFrom = target->mapToGlobal(from);
    const QPoint globalTo = target->mapToGlobal(to);
    QMouseEvent press(QEvent::MouseButtonPress, from, globalFrom, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, from + (to - from), globalTo, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, globalTo, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &release);
}

} // namespace

TEST(WindowStyler, FramelessTranslucentMovableAndResizable) {
    QWidget window;
    window.setMinimumSize(300, 200);
    WindowStyler::apply(&window);
    WindowStyler::apply(&window); // a second time adds nothing
    auto* content = new QLabel("contenu", &window);
    content->setGeometry(0, 0, 600, 400);
    window.setGeometry(100, 100, 600, 400);
    window.show();
    settle();
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));

    // Eight grips along the border, above content added after them.
    const QList<QWidget*> grips = window.findChildren<QWidget*>("windowGrip");
    ASSERT_EQ(grips.size(), 8);
    const int edge = WindowStyler::edgeWidth;
    EXPECT_EQ(window.childAt(window.width() - 2, 200)->objectName(), "windowGrip");
    EXPECT_EQ(window.childAt(300, 2)->objectName(), "windowGrip");
    EXPECT_EQ(window.childAt(300, 200), content);

    // A drag on the background moves the window (here without a window manager: by itself).
    drag(content, {300, 200}, {340, 230});
    EXPECT_EQ(window.pos(), QPoint(140, 130));

    // A drag on the right edge widens it, never below its minimum size.
    QWidget* right = window.childAt(window.width() - edge / 2, 200);
    drag(right, {1, 10}, {51, 10});
    EXPECT_EQ(window.size(), QSize(650, 400));
    QWidget* corner = window.childAt(window.width() - 1, window.height() - 1);
    drag(corner, {1, 1}, {-1000, -1000});
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_EQ(window.pos(), QPoint(140, 130));
}
