// Every page in the real window at its smallest size, in every language: nothing is cut at the
// page's right edge, no wrapped line starts with punctuation, and every button shows keyboard
// focus.
#include "RealWindowTest.h"
#include "shell/look/MintButton.h"
#include "shell/look/OuterRoom.h"
#include "support/LineStarts.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

class PageLayoutTest : public RealWindowTest {
protected:
    void checkEveryPage(QSize size, std::initializer_list<AppLanguage> languages);

    // True when `widget` lies inside a scrolling area of the page itself, which shows the rest
    // of it by scrolling.
    static bool scrollsWithin(QWidget* widget, QWidget* page) {
        for (QWidget* up = widget->parentWidget(); up && up != page; up = up->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(up))
                return true;
        return false;
    }

    // Why the text of a label or button is cut inside its own widget, or nothing: narrower than
    // a line that does not wrap needs, or lower than the lines it wraps onto at its width.
    static std::optional<std::string> clipped(QWidget* widget) {
        // The look's button is measured where it draws its title: on one line shortened to its
        // title's room, or wrapped there and centred in its shape. Its size hint asks for the
        // room its focus ring takes beyond its shape, and Qt keeps a widget inside its parent,
        // so a button at its row's top or left edge loses those 4 points on that side: its shape
        // is that much smaller and the title's lines take from its padding, still inside it.
        // The hint alone would count that as a cut title.
        if (auto* button = qobject_cast<MintButton*>(widget)) {
            if (button->text().isEmpty())
                return std::nullopt;
            const QRect room = button->titleRect();
            if (!button->wraps()) {
                const qreal needed = QFontMetricsF(button->font()).horizontalAdvance(button->text());
                if (needed > room.width())
                    return "shortens its title: " + std::to_string(room.width()) + " wide, it needs " +
                           std::to_string(needed);
                return std::nullopt;
            }
            const int needed =
                QFontMetrics(button->font())
                    .boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, button->text())
                    .height();
            if (needed > button->buttonRect().height())
                return "is " + std::to_string(button->buttonRect().height()) +
                       " high, its title's lines need " + std::to_string(needed);
            return std::nullopt;
        }
        QString text;
        bool wraps = false;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            wraps = label->wordWrap();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            wraps = button->hasHeightForWidth();
        } else {
            return std::nullopt;
        }
        if (text.trimmed().isEmpty())
            return std::nullopt;
        const QSize hint = widget->sizeHint();
        if (!wraps && widget->width() < hint.width())
            return "is " + std::to_string(widget->width()) + " wide, its text needs " +
                   std::to_string(hint.width());
        const int needed =
            widget->hasHeightForWidth() ? widget->heightForWidth(widget->width()) : hint.height();
        if (widget->height() < needed)
            return "is " + std::to_string(widget->height()) + " high, its text needs " +
                   std::to_string(needed);
        return std::nullopt;
    }
};

} // namespace

// Every page of a window of `size` in each of `languages`.
void PageLayoutTest::checkEveryPage(QSize size, std::initializer_list<AppLanguage> languages) {
    {
        RootView root;
        root.resize(size);
        root.show();
        const QString suffix = size.width() > 1000 ? QStringLiteral("-large") : QString();
        for (const AppLanguage language : languages) {
            LanguageStore::shared().setLanguage(language);
            settle();
            const std::string code = AppLanguages::rawValue(language).toStdString();

            // The language menu at the foot of the sidebar is in view, not under the rows.
            auto* sidebar = root.findChild<QWidget*>("sidebar");
            auto* rows = root.findChild<QScrollArea*>("sidebarScroll");
            auto* menu = root.findChild<QWidget*>("languageMenu");
            ASSERT_TRUE(sidebar && rows && menu);
            const QRect menuBox(menu->mapTo(&root, QPoint(0, 0)), menu->size());
            const QRect rowsBox(rows->mapTo(&root, QPoint(0, 0)), rows->size());
            EXPECT_TRUE(menu->isVisible() && QRect(0, 0, root.width(), root.height()).contains(menuBox) &&
                        !menuBox.intersects(rowsBox))
                << code << ": the language menu is out of view";

            for (const Page page : Pages::all) {
                root.setSection(page);
                settle();
                QWidget* view = root.pageView();
                ASSERT_NE(view, nullptr);
                QWidget* viewport = root.findChild<QScrollArea*>("pageScroll")->viewport();
                const int right = viewport->width();
                for (QWidget* widget : view->findChildren<QWidget*>()) {
                    if (!widget->isVisible() || scrollsWithin(widget, view))
                        continue;
                    const QRect inner = OuterRoom::inner(widget);
                    const QRect box(widget->mapTo(viewport, inner.topLeft()), inner.size());
                    EXPECT_LE(box.right(), right - 1)
                        << code << " " << Pages::rawValue(page).toStdString() << ": " << describe(widget)
                        << " ends at " << box.right() << ", the page at " << right - 1;
                }
                // Nor is any text cut inside its own label or button, in the page or the sidebar.
                QList<QWidget*> shown = view->findChildren<QWidget*>();
                shown += sidebar->findChildren<QWidget*>();
                for (QWidget* widget : shown) {
                    if (!widget->isVisible())
                        continue;
                    if (const auto why = clipped(widget))
                        ADD_FAILURE() << code << " " << Pages::rawValue(page).toStdString() << ": "
                                      << describe(widget) << " " << *why;
                    // Nor does a wrapped line start with the colon or the quote mark of the line
                    // before.
                    if (auto* label = qobject_cast<QLabel*>(widget))
                        if (const auto line = LineStarts::strayPunctuation(*label))
                            ADD_FAILURE()
                                << code << " " << Pages::rawValue(page).toStdString() << ": "
                                << describe(widget) << " has a line \"" << line->toStdString() << "\"";
                }
                root.grab().save(TestEnv::outputFolder() + "/layout-" + Pages::rawValue(page) + "-" +
                                 AppLanguages::rawValue(language) + suffix + ".png");
            }
            root.setSection(Page::home);
            settle();
        }
    }
}

// At the smallest window and at a large one, the languages in two halves so that each run is short.
const std::initializer_list<AppLanguage> firstLanguages = {AppLanguage::fr, AppLanguage::en, AppLanguage::srLatn,
                                                           AppLanguage::srCyrl};
const std::initializer_list<AppLanguage> otherLanguages = {AppLanguage::de, AppLanguage::es, AppLanguage::it,
                                                           AppLanguage::pt, AppLanguage::ru};

TEST_F(PageLayoutTest, EveryPageFitsTheSmallestWindowInTheFirstLanguages) {
    checkEveryPage(QSize(1000, 680), firstLanguages);
}
TEST_F(PageLayoutTest, EveryPageFitsTheSmallestWindowInTheOtherLanguages) {
    checkEveryPage(QSize(1000, 680), otherLanguages);
}
TEST_F(PageLayoutTest, EveryPageFitsALargeWindowInTheFirstLanguages) {
    checkEveryPage(QSize(1680, 1000), firstLanguages);
}
TEST_F(PageLayoutTest, EveryPageFitsALargeWindowInTheOtherLanguages) {
    checkEveryPage(QSize(1680, 1000), otherLanguages);
}

TEST_F(PageLayoutTest, EveryButtonShowsKeyboardFocus) {
    RootView root;
    root.resize(1000, 680);
    root.show();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    for (const Page page : Pages::all) {
        root.setSection(page);
        settle();
        // How each button looks without focus, then Tab through the window once.
        std::map<QAbstractButton*, QImage> plain;
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        settle();
        for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
            if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus) &&
                !qobject_cast<QCheckBox*>(button))
                plain[button] = button->grab().toImage();
        std::set<QWidget*> seen;
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &root, Qt::Key_Tab);
            settle();
            QWidget* focused = QApplication::focusWidget();
            if (!focused || !seen.insert(focused).second)
                break;
            auto* button = qobject_cast<QAbstractButton*>(focused);
            if (!button || !plain.contains(button))
                continue;
            const QImage before = plain[button];
            const QImage now = button->grab().toImage();
            int changed = 0;
            for (int y = 0; y < before.height(); ++y)
                for (int x = 0; x < before.width(); ++x)
                    changed += before.pixel(x, y) != now.pixel(x, y);
            // A ring around the button changes at least about half its outline.
            EXPECT_GE(changed, button->width() + button->height())
                << Pages::rawValue(page).toStdString() << ": " << describe(button) << " draws no focus";
            plain.erase(button);
        }
        // Tab reaches every button; of an exclusive group, one, and the arrow keys move within it.
        for (const auto& [button, image] : plain)
            if (!button->group() || !button->group()->exclusive())
                ADD_FAILURE() << Pages::rawValue(page).toStdString() << ": Tab never reaches "
                              << describe(button);
        root.grab().save(TestEnv::outputFolder() + "/focus-" + Pages::rawValue(page) + ".png");
    }
}

TEST_F(PageLayoutTest, ReturnAndEnterPressAFocusedButton) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        RootView root;
        root.show();
        root.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        auto* row = root.findChild<QAbstractButton*>("sidebarRow_print");
        ASSERT_NE(row, nullptr);
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, key);
        settle();
        EXPECT_EQ(root.section(), Page::print) << key;
    }
    // The welcome page's start button too.
    Settings::remove("welcomeDone");
    RootView root;
    root.show();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    auto* start = root.findChild<QAbstractButton*>("startButton");
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::TabFocusReason);
    QTest::keyClick(start, Qt::Key_Return);
    settle();
    EXPECT_EQ(Settings::boolValue("welcomeDone"), true);
}
