/*
 * Checks the home, soon and welcome pages as live widgets: a test builds a page, shows it, then
 * reads its geometry and texts back or sends it clicks and keys. Language, motion and settings
 * belong to the whole process, so the fixture sets the look up before each test and puts the rest
 * back after it. expectNothingCut and tileRows measure a page as it is laid out, so they come
 * after show() and, for a page in a Host, after fitHeight(). The language is set before the page
 * that should speak it is built.
 */
#include "LookTestSupport.h"

#include "platform/Settings.h"
#include "shell/HomeView.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "shell/SoonView.h"
#include "shell/WelcomeView.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "shell/look/Badge.h"
#include "shell/look/MintButton.h"
#include "shell/look/Motion.h"
#include "shell/look/NeonCard.h"
#include "shell/look/Wordmark.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace LookTest;

namespace {

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FerrolinApp::setUpLook();
        Motion::setReducedForTesting(true); // renderings without a band half-way
    }
    // Runs even when a test stopped at a failed ASSERT, so a language or setting does not leak
    // into the next test. nullopt ends the forced motion setting.
    void TearDown() override {
        LanguageStore::shared().setLanguage(AppLanguage::automatic);
        Motion::setReducedForTesting(std::nullopt);
        Settings::remove("welcomeDone");
        settle();
    }

    // Every label shows its whole text: as tall as its text needs at its width, and as wide as
    // its longest word.
    static void expectNothingCut(QWidget& page) {
        for (auto* label : page.findChildren<QLabel*>()) {
            // A hidden label may never have been laid out, so its size would say nothing about
            // what is shown.
            if (!label->isVisible())
                continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
        }
        for (auto* badge : page.findChildren<Badge*>()) {
            EXPECT_GE(badge->height(), badge->heightForWidth(badge->width())) << badge->text().toStdString();
            EXPECT_GE(badge->width(), badge->minimumSizeHint().width()) << badge->text().toStdString();
        }
    }

    // The tiles by rows, top to bottom and left to right.
    static std::vector<std::vector<QString>> tileRows(HomeView& home) {
        // Both maps are ordered by key, so walking them gives rows by y and tiles by x without a
        // sort. Rows are told apart by the exact y of the card's top: a tile one pixel lower would
        // form a row of its own.
        std::map<int, std::map<int, QString>> byRow;
        for (auto* tile : home.findChildren<NeonCard*>())
            if (tile->objectName().startsWith("homeTile_")) {
                // The card's corner is in the tile's own coordinates; mapping it to the page makes
                // the tiles comparable.
                const QPoint at = tile->mapTo(&home, tile->cardRect().topLeft());
                // "homeTile_" has nine characters, so "homeTile_print" becomes "print". Two cards
                // at one place would leave a single name, so an overlap shows as a missing tile.
                byRow[at.y()][at.x()] = tile->objectName().mid(9);
            }
        std::vector<std::vector<QString>> rows;
        for (const auto& [y, row] : byRow) {
            rows.emplace_back();
            for (const auto& [x, name] : row)
                rows.back().push_back(name);
        }
        return rows;
    }
};

} // namespace

TEST_F(PagesTest, HomeShowsSevenTilesInRowsOfTwoThreeAndTwo) {
    std::vector<Page> visited;
    auto* home = new HomeView([&](Page page) { visited.push_back(page); });
    Host host(home);
    host.show();
    host.fitHeight();

    const std::vector<std::vector<QString>> expected = {
        {"photoImport", "lighten"}, {"conversations", "print", "transfer"}, {"filesCopy", "vault"}};
    EXPECT_EQ(tileRows(*home), expected);

    // Tiles of a row share its width; the rows span the page.
    for (const char* name : {"homeTile_conversations", "homeTile_print", "homeTile_transfer"}) {
        auto* tile = home->findChild<NeonCard*>(name);
        // Cards are whole pixels wide while the share may be a fraction: 700 pixels for three
        // cards give 233.33 each, and cards of 233, 233 and 234 all stay within the 1.5 allowed.
        EXPECT_NEAR(tile->cardRect().width(), (home->width() - 2 * OuterRoom::pageRoom - 32) / 3.0, 1.5)
            << name;
    }

    // Three badges, each between its tile's title and description.
    const QList<Badge*> badges = home->findChildren<Badge*>();
    // Stops here on a wrong count, since badges.first() below needs a list that is not empty.
    ASSERT_EQ(badges.size(), 3);
    std::vector<QString> marked;
    for (Badge* badge : badges) {
        QWidget* tile = badge->parentWidget();
        marked.push_back(tile->objectName());
        auto* title = tile->findChild<QLabel*>("tileTitle");
        auto* description = tile->findChild<QLabel*>("tileDescription");
        // Positions are relative to each widget's parent, so the two comparisons hold only while
        // title, badge and description all sit directly in the tile.
        EXPECT_GT(badge->y(), title->geometry().bottom());
        EXPECT_LT(badge->geometry().bottom(), description->y());
    }
    // Sorted because the order of the children is not what is tested; the expected names are in
    // alphabetical order.
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked,
              (std::vector<QString>{"homeTile_conversations", "homeTile_lighten", "homeTile_transfer"}));
    // Comparing the text with its own capitals checks the case without tying the test to a wording
    // or a language.
    EXPECT_EQ(badges.first()->text(), badges.first()->text().toUpper());
    expectNothingCut(*home);
}

TEST_F(PagesTest, ClickAnywhereOnATileGoesToItsPage) {
    const std::pair<const char*, Page> tiles[] = {
        {"photoImport", Page::photoImport}, {"lighten", Page::lighten},   {"conversations", Page::conversations},
        {"print", Page::print},   {"transfer", Page::transfer}, {"filesCopy", Page::filesCopy},
        {"vault", Page::vault}};
    std::vector<Page> visited;
    auto* home = new HomeView([&](Page page) { visited.push_back(page); });
    Host host(home);
    host.show();
    host.fitHeight();
    for (const auto& [name, page] : tiles) {
        auto* tile = home->findChild<NeonCard*>(QString("homeTile_") + name);
        ASSERT_NE(tile, nullptr) << name;
        const QRect card = tile->cardRect();
        // On the description, and on an empty corner of the card.
        auto* description = tile->findChild<QLabel*>("tileDescription");
        visited.clear();
        // The click is sent to the tile itself, not to the label under it, so both points are in
        // the tile's coordinates. This tests the tile's reaction to a position, not how a label
        // passes a click on.
        QTest::mouseClick(tile, Qt::LeftButton, {}, description->geometry().center());
        QTest::mouseClick(tile, Qt::LeftButton, {}, card.bottomRight() - QPoint(8, 8));
        // Two clicks must give exactly two visits: a click counted twice fails as well as one
        // ignored.
        EXPECT_EQ(visited, (std::vector<Page>{page, page})) << name;
    }
    // The keyboard: a focused tile goes to its page on Space or Return.
    visited.clear();
    auto* print = home->findChild<NeonCard*>("homeTile_print");
    print->setFocus();
    QTest::keyClick(print, Qt::Key_Space);
    QTest::keyClick(print, Qt::Key_Return);
    EXPECT_EQ(visited, (std::vector<Page>{Page::print, Page::print}));

    // The glow around a card is not part of it.
    visited.clear();
    auto* vault = home->findChild<NeonCard*>("homeTile_vault");
    // This click too is delivered straight to the tile, so only the tile's own check of the
    // position can turn it away.
    QTest::mouseClick(vault, Qt::LeftButton, {}, vault->cardRect().topLeft() - QPoint(4, 4));
    EXPECT_TRUE(visited.empty());
}

TEST_F(PagesTest, HomeKeepsEveryTextWholeInEveryLanguage) {
    for (const AppLanguage language : AppLanguages::all) {
        LanguageStore::shared().setLanguage(language);
        const QString name = AppLanguages::rawValue(language);
        // The narrowest page (the smallest window) and the page of the window's first size.
        for (const int width : {695 + 80, 1180 - 224 - 1}) {
            // A failure then names its language and width; the widths come to 775 (695 + 80) and
            // 955 (1180 - 224 - 1).
            SCOPED_TRACE(name.toStdString() + " " + std::to_string(width));
            auto* home = new HomeView([](Page) {});
            Host host(home, width);
            host.show();
            host.fitHeight();
            expectNothingCut(*home);
            if (language == AppLanguage::fr || language == AppLanguage::ru || language == AppLanguage::en)
                save(host, QString("home-%1-%2").arg(name).arg(width));
        }
    }
    // The whole window at its smallest size.
    LanguageStore::shared().setLanguage(AppLanguage::ru);
    // Stored before the window is built, like the language above; TearDown takes both back.
    Settings::setBool("welcomeDone", true);
    RootView root;
    root.resize(1000, 680);
    root.show();
    settle();
    save(root, "window-home-ru");
}

TEST_F(PagesTest, SoonViewShowsTheTranslatedTitleAboveTheCard) {
    for (const auto language : {AppLanguage::fr, AppLanguage::en}) {
        LanguageStore::shared().setLanguage(language);
        auto* soon = new SoonView(Page::duplicates);
        Host host(soon);
        host.show();
        host.fitHeight();
        auto* title = soon->findChild<QLabel*>("soonTitle");
        auto* text = soon->findChild<QLabel*>("soonText");
        ASSERT_TRUE(title && text);
        // The expected texts come from the same lookups the program offers, so the checks hold in
        // both languages; the French title is also compared with its literal wording below.
        EXPECT_EQ(title->text(), Pages::title(Page::duplicates));
        EXPECT_EQ(text->text(), Localizer::text("Cette partie arrive bientôt."));
        // The text may lie deeper than the title, inside the card, so its top is mapped to the
        // page before the two are compared.
        EXPECT_LT(title->geometry().bottom(), text->mapTo(soon, QPoint(0, 0)).y());
        if (language == AppLanguage::fr) {
            EXPECT_EQ(title->text(), "Doublons");
            save(host, "soon-fr");
        }
    }
}

TEST_F(PagesTest, WelcomeStartButtonCallsStartOnce) {
    int started = 0;
    WelcomeView welcome([&] { ++started; });
    welcome.resize(1180, 780);
    welcome.show();
    settle();
    auto* button = welcome.findChild<MintButton*>("startButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), Localizer::text("Commencer"));
    EXPECT_TRUE(button->isPrimary());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->buttonRect().topLeft() + QPoint(10, 10));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(welcome.findChild<Wordmark*>()->name(), "Ferrolin");
}

TEST_F(PagesTest, WelcomePictureFloatsAndTheDotTravels) {
    WelcomeView welcome([] {});
    welcome.resize(1180, 780);
    // No settle() here, unlike in the other tests: the phase must still be 0 below, and an
    // animation moves on only when events are handled.
    welcome.show();
    auto* picture = welcome.findChild<WelcomePicture*>("welcomePicture");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isAnimating()); // whatever the reduced-motion setting
    EXPECT_EQ(picture->phase(), 0);
    // Ease-in-out, on the animation's own clock (however late the frames come): slower than an
    // even pace in the first half of the 2.4 seconds, faster in the second.
    const auto* leg = picture->findChild<QVariantAnimation*>();
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->duration(), 2400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->phase() > 0; }));
    // The share of the time gone by, which is the phase an even pace would give. At 600 ms it is
    // 0.25 and the eased phase must be lower; at 1800 ms it is 0.75 and the phase must be higher.
    const qreal even = qreal(leg->currentTime()) / leg->duration();
    if (even < 0.5)
        EXPECT_LT(picture->phase(), even);
    else
        EXPECT_GT(picture->phase(), even);
    // Hiding the page must stop the animation, so that no frames are computed for a picture nobody
    // sees.
    welcome.hide();
    EXPECT_FALSE(picture->isAnimating());
}

TEST_F(PagesTest, WelcomeFitsTheSmallestWindowInEveryLanguage) {
    for (const AppLanguage language : AppLanguages::all) {
        LanguageStore::shared().setLanguage(language);
        const QString name = AppLanguages::rawValue(language);
        SCOPED_TRACE(name.toStdString());
        WelcomeView welcome([] {});
        // Shown without a Host, the page fills its own background from its palette.
        welcome.setAutoFillBackground(true);
        welcome.resize(1000, 680);
        welcome.show();
        settle();
        expectNothingCut(welcome);
        for (auto* child : welcome.findChildren<QWidget*>()) {
            // Geometry is relative to the parent, so only direct children can be compared with the
            // page's rectangle; deeper ones would be measured from another origin.
            if (child->isVisible() && child->parentWidget() == &welcome) {
                EXPECT_TRUE(welcome.rect().contains(child->geometry())) << child->objectName().toStdString();
            }
        }
        if (language == AppLanguage::fr || language == AppLanguage::en || language == AppLanguage::ru)
            save(welcome, QString("welcome-%1").arg(name));
    }
}
