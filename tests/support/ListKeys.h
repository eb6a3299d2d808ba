#pragma once
// The keyboard check of the pages' item views: a view that holds focus moves its current item
// with the arrow keys and draws that item apart, so that a person pressing Down sees where they
// are; the mark goes when focus leaves.

#include <QAbstractItemView>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace ListKeys {

// The item at `row` as the view draws it now.
inline QImage picture(QAbstractItemView* view, int row) {
    return view->viewport()->grab(view->visualRect(view->model()->index(row, 0))).toImage();
}

// With focus on `view` and its first item current, `key` makes the second item current; that
// item is then drawn otherwise than before, and as before once focus leaves the view.
inline void expectKeyMovesTheDrawnItem(QAbstractItemView* view, const std::string& name,
                                       Qt::Key key = Qt::Key_Down) {
    ASSERT_GE(view->model()->rowCount(), 2) << name;
    EXPECT_TRUE(view->focusPolicy() & Qt::TabFocus) << name << " takes no keyboard focus";
    view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window())) << name;
    view->setCurrentIndex(view->model()->index(0, 0));
    view->setFocus(Qt::TabFocusReason);
    const QImage plain = picture(view, 1);
    QTest::keyClick(view, key);
    EXPECT_EQ(view->currentIndex().row(), 1) << name << " does not move with the arrow key";
    EXPECT_NE(picture(view, 1), plain) << name << " does not draw its current item";
    view->clearFocus();
    EXPECT_EQ(picture(view, 1), plain) << name << " still marks its current item without focus";
}

} // namespace ListKeys
