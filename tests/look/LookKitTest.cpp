/*
 * Checks the app's drawn widgets by rendering them off screen and reading single pixels, and by
 * sending mouse and key events straight to them. Most tests build a widget, size it by hand or put
 * it in a Host window, call settle() so that layout and deletions are done, then compare geometry
 * and colours with Theme values. The wordmark tests share one process-wide setting, the reduced
 * motion override, which their fixture clears again after each test. Cached answers, such as
 * icons, label heights and text rectangles, are compared with the same thing worked out afresh.
 * Several tests also save pictures to the output folder for a person to look at.
 */
#include "LookTestSupport.h"

#include "shell/FerrolinApp.h"
#include "shell/look/Badge.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/ClearScrollArea.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/MintButton.h"
#include "shell/look/Motion.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/RoundedPanel.h"
#include "shell/look/TextLabel.h"
#include "shell/look/TextMeasure.h"
#include "shell/look/Theme.h"
#include "shell/look/Wordmark.h"
#include "platform/SystemSettings.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using namespace LookTest;

namespace {

// Paints onto a ground already filled with Theme::background. Leaving out DrawWindowBackground
// keeps the widget's own window background from covering that fill, so a pixel still equal to
// Theme::background is one nothing was painted on. The image has a ratio of 1, so widget
// coordinates can be used directly as pixel coordinates.
QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Theme::background);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

// Icons are drawn once and shared; a shared icon looks as a fresh drawing does, and another
// colour, size or ratio is another drawing.
TEST(Icons, SharedOncePerColourSizeAndRatio) {
    const QPixmap first = Icons::pixmap("globe", Theme::mint, 14, 2.0);
    ASSERT_FALSE(first.isNull());
    // Equal cache keys mean the same pixmap data is shared; comparing pixels would also pass for
    // two separate drawings.
    EXPECT_EQ(Icons::pixmap("globe", Theme::mint, 14, 2.0).cacheKey(), first.cacheKey());
    // QImage comparison also requires equal formats, so the pixmap's image is converted before it
    // is held against the fresh drawing.
    EXPECT_EQ(first.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              Icons::image("globe", Theme::mint, 14, 2.0));
    EXPECT_EQ(first.devicePixelRatio(), 2.0);
    // Each of these differs from the first in exactly one argument: colour, size, ratio, then
    // name. A cache key that left one out would return the first pixmap here.
    const QPixmap others[] = {Icons::pixmap("globe", Theme::coral, 14, 2.0), Icons::pixmap("globe", Theme::mint, 16, 2.0),
                              Icons::pixmap("globe", Theme::mint, 14, 1.0), Icons::pixmap("house", Theme::mint, 14, 2.0)};
    for (const QPixmap& other : others)
        EXPECT_NE(other.cacheKey(), first.cacheKey());
    EXPECT_NE(others[0].toImage(), first.toImage());
    // An unknown name gives a null pixmap, which callers can test for.
    EXPECT_TRUE(Icons::pixmap("no such symbol", Theme::mint, 14).isNull());

    // Drawn ahead on another thread, taken by the first pixmap, then shared as any other.
    std::thread ahead([] { Icons::prepare("printer", Theme::coral, 19, 1.5); });
    // Joined before the pixmap is asked for, so the drawing is finished and the two threads never
    // overlap here. The QPixmap itself is made on the main thread, where Qt requires it.
    ahead.join();
    const QPixmap prepared = Icons::pixmap("printer", Theme::coral, 19, 1.5);
    EXPECT_EQ(prepared.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              Icons::image("printer", Theme::coral, 19, 1.5));
    // A second request must give the same key: taking the prepared drawing has to leave a shared
    // pixmap behind, not use it up.
    EXPECT_EQ(Icons::pixmap("printer", Theme::coral, 19, 1.5).cacheKey(), prepared.cacheKey());
}

TEST(MintButton, ClickAnywhereOnItsRoundedShapeRunsTheActionOnce) {
    int runs = 0;
    MintButton button("Créer le PDF", true, [&] { ++runs; });
    button.resize(button.sizeHint());
    button.show();
    // The visible shape is smaller than the widget, which keeps room around it for the focus ring.
    // Points are therefore taken from this rectangle and not from the widget's own.
    const QRect shape = button.buttonRect();
    ASSERT_EQ(shape.height(), QFontMetrics(button.font()).height() + 20);

    // The padding around the title: left, right, top and bottom margins, and the centre.
    const QPoint inside[] = {{shape.left() + 4, shape.center().y()},
                             {shape.right() - 4, shape.center().y()},
                             {shape.center().x(), shape.top() + 2},
                             {shape.center().x(), shape.bottom() - 2},
                             shape.center()};
    for (const QPoint point : inside) {
        // Reset for each point, so that a count of 1 rules out both a missed click and an action
        // run twice.
        runs = 0;
        QTest::mouseClick(&button, Qt::LeftButton, {}, point);
        EXPECT_EQ(runs, 1) << point.x() << "," << point.y();
    }
    // Outside the rounded corner and in the room for the focus ring: nothing.
    runs = 0;
    // One pixel in from the corner of the rectangle is still inside the rectangle but outside the
    // rounded shape, so a hit test on the plain rectangle would fail here.
    QTest::mouseClick(&button, Qt::LeftButton, {}, shape.topLeft() + QPoint(1, 1));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, shape.center().y()));
    // The count covers both clicks above, so zero means that neither ran the action.
    EXPECT_EQ(runs, 0);

    // The keyboard too.
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(runs, 1);
}

TEST(MintButton, FilledAndOutlinedForms) {
    MintButton filled("Choisir", true, {});
    MintButton outlined("Choisir", false, {});
    for (MintButton* button : {&filled, &outlined})
        button->resize(button->sizeHint());
    const QImage f = render(filled);
    const QImage o = render(outlined);
    // Both buttons have the same title and size, and this one rectangle serves for both pictures,
    // so the two forms must lay out their shape alike.
    const QRect shape = filled.buttonRect();
    // A point of the padding, clear of the title and of the outline.
    const QPoint padding(shape.left() + 6, shape.center().y());
    EXPECT_TRUE(near(f.pixelColor(padding), Theme::mint));
    EXPECT_TRUE(near(o.pixelColor(padding), Theme::selected));
    // The outlined form's edge is mint; the filled one has no outline of another colour.
    const QPoint edge(shape.center().x(), shape.top());
    // Only a lower bound on green, since a thin outline may be blended with its surroundings on
    // the outermost row.
    EXPECT_GT(o.pixelColor(edge).green(), 150);
    // The wide tolerance of 40 allows for smoothing on the edge row, yet still rejects an outline
    // in a clearly different colour.
    EXPECT_TRUE(near(f.pixelColor(edge), Theme::mint, 40));
    f.save(TestEnv::outputFolder() + "/mintbutton-filled.png");
    o.save(TestEnv::outputFolder() + "/mintbutton-outlined.png");
}

TEST(MintButton, KeyboardFocusDrawsARingAroundIt) {
    QWidget window;
    auto* button = new MintButton("Choisir", false, {}, &window);
    button->resize(button->sizeHint());
    window.resize(button->size());
    window.show();
    settle();
    const QRect shape = button->buttonRect();
    const QPoint outside(shape.center().x(), shape.top() - 3); // in the room above the button
    // Taken before the focus moves: the point must be plain background first, or the brighter
    // green below would prove nothing about the ring.
    EXPECT_TRUE(near(render(*button).pixelColor(outside), Theme::background));
    button->setFocus(Qt::TabFocusReason);
    // Qt sets this mark on a window when the user moves about with the keyboard. The focus is
    // moved by code here, so the test sets the mark itself, and must do so before the next
    // rendering.
    window.setAttribute(Qt::WA_KeyboardFocusChange);
    EXPECT_GT(render(*button).pixelColor(outside).green(), 120);
}

TEST(NeonCard, SpansTheWidthOfferedWithContentAtTheLeadingEdge) {
    auto* card = new NeonCard;
    auto* narrow = new QLabel("Oui");
    card->contentLayout()->addWidget(narrow);
    // The host's layout takes the card as a child, so the card is deleted with the host, as the
    // label is with the card.
    Host host(card, 700);
    host.show();
    settle();
    const QRect inner = card->cardRect();
    // The host is 700 wide with margins of 40 on either side, which leaves 620 for the visible
    // card. The room for the glow must not come out of that width.
    EXPECT_EQ(inner.width(), 700 - 80);
    // The visible card, not the widget around it, has to start at the host's margins of 40 and 46.
    EXPECT_EQ(card->mapTo(&host, inner.topLeft()), QPoint(40, 46));
    EXPECT_EQ(narrow->mapTo(card, QPoint(0, 0)), inner.topLeft() + QPoint(22, 22));

    // The glow shows just outside the card; the card's own pixels are the card colour.
    const QImage image = render(host);
    const QPoint corner = card->mapTo(&host, inner.topLeft());
    // Three pixels above the top edge and 100 along it, well away from the rounded corner, so only
    // the glow can brighten this point.
    const QColor outside = image.pixelColor(corner.x() + 100, corner.y() - 3);
    EXPECT_GT(outside.green(), Theme::background.green() + 8);
    EXPECT_TRUE(near(image.pixelColor(corner.x() + 100, corner.y() + inner.height() / 2), Theme::card));
    save(host, "neoncard");
}

TEST(OuterRoom, AReservedPageShowsTheGlowOfACardAtItsEdgeWithoutMovingIt) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // With no margins of its own the page leaves the card no room for its glow, so that room has
    // to come from reservePage.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new NeonCard;
    layout->addWidget(card);
    OuterRoom::reservePage(page);
    // Were the room added a second time, the corner and width checked below would shift.
    OuterRoom::reservePage(page); // once is enough
    Host host(page, 500);
    host.show();
    settle();
    const QPoint corner = card->mapTo(&host, card->cardRect().topLeft());
    // These are the host's own margins: the reserved room extends outwards and leaves the visible
    // card where an unreserved layout would put it, 420 wide in a host of 500.
    EXPECT_EQ(corner, QPoint(40, 46));
    EXPECT_EQ(card->cardRect().width(), 500 - 80);
    const QColor left = render(host).pixelColor(corner.x() - 3, corner.y() + card->cardRect().height() / 2);
    EXPECT_GT(left.green(), Theme::background.green() + 8);
}

TEST(Badge, CoralCapsuleAroundItsText) {
    Badge badge("EXCLUSIF · LIEU EFFACÉ");
    badge.resize(badge.sizeHint());
    const QFontMetrics metrics(badge.font());
    // The text's advance plus 18 for both sides together; the tolerance of 2 absorbs rounding of
    // the text's width.
    EXPECT_NEAR(badge.width(), metrics.horizontalAdvance(badge.text()) + 18, 2);
    EXPECT_EQ(badge.height(), metrics.height() + 6);
    const QImage image = render(badge);
    EXPECT_TRUE(near(image.pixelColor(3, badge.height() / 2), Theme::coral));
}

// Holds what the wordmark tests share. A reduced motion override outlives the test that sets it,
// so it must be removed before the next one runs.
class WordmarkTest : public ::testing::Test {
protected:
    // An empty value removes the override, whereas false would force motion on.
    void TearDown() override { Motion::setReducedForTesting(std::nullopt); }

    // The greatest green excess over red among the pixels of the letters.
    static int mintInLetters(Wordmark& mark) {
        const QImage image = render(mark);
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Grey pixels give 0, since their green equals their red, and mint ones give a
                // clearly positive number. The maximum starts at 0, so pixels with more red than
                // green do not count.
                most = qMax(most, c.green() - c.red());
            }
        return most;
    }
};

// The desktop's own answer, read in the background: a wordmark shown before it rests, then
// follows it; a caller whose object is gone hears nothing; once known, callers hear at once.
TEST_F(WordmarkTest, FollowsTheDesktopsAnswerOnceReadInTheBackground) {
    Wordmark mark(58, QFont::ExtraBold);
    mark.resize(mark.sizeHint());
    std::optional<bool> heard;
    bool goneHeard = false;
    {
        // This object dies at the end of the block, before the background read is asked for. The
        // flag lives outside, so a late call would be seen in it.
        QObject gone;
        Motion::whenKnown(&gone, [&](bool) { goneHeard = true; });
        goneHeard = false; // heard at once when an earlier test had the setting read already
    }
    mark.show();
    // Registered before the read is started, so the answer cannot arrive unheard. If the setting
    // is already known, the call comes at once and the wait below ends immediately.
    Motion::whenKnown(&mark, [&](bool reduced) { heard = reduced; });
    Motion::readInBackground();
    // Waiting runs the event loop, which lets the answer from the background reach this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.has_value(); }, 10000));
    EXPECT_FALSE(goneHeard);
    const bool desktop = SystemSettings::reducedMotion();
    EXPECT_EQ(*heard, desktop);
    EXPECT_EQ(mark.isAnimating(), !desktop);

    // No events are processed between this call and the check, so the callback has to run inside
    // whenKnown itself.
    bool atOnce = false;
    Motion::whenKnown(&mark, [&](bool) { atOnce = true; });
    EXPECT_TRUE(atOnce);
}

TEST_F(WordmarkTest, StaticWhenTheDesktopAsksForReducedMotion) {
    Motion::setReducedForTesting(true);
    Wordmark mark(58, QFont::ExtraBold);
    mark.resize(mark.sizeHint());
    mark.show();
    // Shown, a moving wordmark is animating at once (see the next test); this one never starts.
    EXPECT_FALSE(mark.isAnimating());
    // Gives a start that was merely queued by show() the chance to happen, so that the second
    // check catches it too.
    QCoreApplication::processEvents();
    EXPECT_FALSE(mark.isAnimating());
    EXPECT_EQ(mark.phase(), Wordmark::restingPhase);
    EXPECT_LE(mintInLetters(mark), 10); // plain Theme::text, no band
}

TEST_F(WordmarkTest, SheenCrossesTheNameEverySevenSeconds) {
    Motion::setReducedForTesting(false);
    Wordmark mark(58, QFont::ExtraBold);
    EXPECT_EQ(mark.name(), "Ferrolin");
    mark.resize(mark.sizeHint());
    mark.show();
    EXPECT_TRUE(mark.isAnimating());
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(300);
    // Linear: 1.7 widths in 7 seconds.
    const qreal expected = Wordmark::restingPhase + 1.7 * clock.elapsed() / 7000.0;
    EXPECT_GT(mark.phase(), Wordmark::restingPhase);
    // A tolerance of 0.05 widths equals about 206 ms of travel, which covers the gap between
    // show() and the clock's start and the time since the last animation step.
    EXPECT_NEAR(mark.phase(), expected, 0.05);

    // Hidden, it stops; shown again, it goes on.
    mark.hide();
    EXPECT_FALSE(mark.isAnimating());
    mark.show();
    EXPECT_TRUE(mark.isAnimating());
}

TEST_F(WordmarkTest, BandShowsOnlyInsideTheLetters) {
    Motion::setReducedForTesting(true);
    Wordmark plain(58, QFont::ExtraBold);
    plain.resize(plain.sizeHint());
    // The resting picture serves as a map of the letters: pixels exactly equal to the background
    // lie outside them, while smoothed edge pixels count as letters.
    const QImage letters = render(plain);

    Motion::setReducedForTesting(false);
    Wordmark mark(58, QFont::ExtraBold);
    mark.resize(mark.sizeHint());
    mark.show();
    // Over the first letters after about 1.7 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark.phase() > -0.2; }, 4000));
    const QImage image = render(mark);
    ASSERT_EQ(image.size(), letters.size());
    int mintPixels = 0, touchedOutside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for a pixel that is clearly greener than it is red, and 0 otherwise.
            mintPixels += c.green() - c.red() > 40;
            // Counts a pixel that was background at rest and has now moved by more than 2 in some
            // component. The sizes checked above must match for the two pictures to be compared
            // point by point.
            touchedOutside += letters.pixelColor(x, y) == Theme::background && !near(c, Theme::background, 2);
        }
    // Without this, a picture taken while no band was over the letters would pass the next check
    // for nothing.
    EXPECT_GT(mintPixels, 50);
    EXPECT_EQ(touchedOutside, 0);
    image.save(TestEnv::outputFolder() + "/wordmark-sheen.png");
}

namespace {

// Undoes the sRGB curve for each channel, then weights the results by how bright the eye finds
// them. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(QColor c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the colours does not matter, as the lighter one is always put on top. Equal colours
// give 1, and black against white gives 1.05 / 0.05 = 21. The added 0.05 also prevents a division
// by zero.
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

TEST(CheckBox, ItsBoxStandsOutOnACard) {
    // Installs the application's look first, because the indicator's place and drawing are then
    // asked of the style in force.
    FerrolinApp::setUpLook();
    for (const bool ticked : {false, true}) {
        NeonCard card;
        auto* box = new QCheckBox("Écrire le nom du fichier sous chaque photo");
        box->setChecked(ticked);
        card.contentLayout()->addWidget(box);
        card.resize(420, 120);
        card.show();
        settle();
        QStyleOptionButton option;
        // Fills in size and state common to widgets but not whether the box is ticked; that is
        // enough here, as the option is used only to find the indicator's rectangle.
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage picture = box->grab().toImage();
        // Keeps the strongest contrast found in the indicator, so a thin outline is enough to pass
        // even when the inside of an empty box has the card's colour.
        double best = 0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                best = qMax(best, contrast(picture.pixelColor(x, y), Theme::card));
        EXPECT_GE(best, 3.0) << (ticked ? "ticked" : "unticked");
        save(card, ticked ? "checkbox-ticked" : "checkbox");
    }
}

TEST(RoundedPanel, FillsItsRoundedShapeAndDrawsItsOutlineInside) {
    RoundedPanel panel(Theme::selected, 10);
    panel.resize(80, 40);
    const QImage plain = render(panel);
    EXPECT_TRUE(near(plain.pixelColor(40, 20), Theme::selected));
    EXPECT_TRUE(
        near(plain.pixelColor(40, 0), Theme::selected)); // the straight edge is filled to the last row
    EXPECT_TRUE(near(plain.pixelColor(0, 0), Theme::background)); // the corner is cut

    panel.setOutline(QPen(Theme::mint, 2));
    const QImage outlined = render(panel);
    // Rows 0 and 39 are the first and last of a panel 40 high. Both must be mint, so the outline
    // is drawn within the widget's bounds, and the middle must keep its fill.
    EXPECT_TRUE(near(outlined.pixelColor(40, 0), Theme::mint));
    EXPECT_TRUE(near(outlined.pixelColor(40, 39), Theme::mint));
    EXPECT_TRUE(near(outlined.pixelColor(40, 20), Theme::selected));
}

TEST(RoundedPanel, AClippingPanelCutsWhatItHoldsAtItsCorners) {
    RoundedPanel panel(Qt::transparent, 10);
    panel.resize(60, 60);
    auto* inside = new QWidget(&panel);
    inside->setAutoFillBackground(true);
    QPalette palette = inside->palette();
    palette.setColor(QPalette::Window, Theme::coral);
    inside->setPalette(palette);
    // The child covers the whole panel, square corners included, so only the panel's mask can cut
    // it.
    inside->setGeometry(panel.rect());
    // Shown before it is resized below, because Qt holds back the resize event of a hidden widget
    // until it is shown.
    panel.show();
    panel.setClipsContent(true);
    EXPECT_FALSE(panel.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(panel.mask().contains(QPoint(30, 2)));
    // Growing the panel moves the cut corners with it.
    panel.resize(100, 60);
    // This point lies beyond the old width of 60, so it is in the mask only if the mask was
    // rebuilt for the new size. The new corner at x = 99 must be cut in its turn.
    EXPECT_TRUE(panel.mask().contains(QPoint(80, 30)));
    EXPECT_FALSE(panel.mask().contains(QPoint(99, 0)));
    panel.setClipsContent(false);
    // An empty region is how Qt reports that a widget has no mask.
    EXPECT_TRUE(panel.mask().isEmpty());
}

TEST(ClearScrollArea, ShowsItsContentWithoutABackgroundOfItsOwn) {
    auto* content = new QWidget;
    QScrollArea* area = clearScrollArea(content, "list", Qt::ScrollBarAlwaysOff);
    // The area has no parent, so the test owns it; the content belongs to the area and goes with
    // it.
    std::unique_ptr<QScrollArea> owner(area);
    EXPECT_EQ(area->widget(), content);
    EXPECT_EQ(area->objectName(), "list");
    // QScrollArea::setWidget turns the content's background on: it must be off again.
    EXPECT_FALSE(content->autoFillBackground());
    EXPECT_FALSE(area->viewport()->autoFillBackground());
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(DiscardLater, LeavesThePageAtOnceAndIsDeletedOnceControlReturns) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* block = new QWidget;
    layout->addWidget(block);
    page.show();
    // A QPointer turns null when its object is deleted, which lets the test tell "removed from the
    // page" from "destroyed".
    QPointer<QWidget> watched(block);
    discardLater(block);
    EXPECT_EQ(layout->count(), 0);
    // The block must have lost its parent as well as its place in the layout, since a search of
    // the page no longer finds it.
    EXPECT_TRUE(page.findChildren<QWidget*>().isEmpty());
    ASSERT_TRUE(watched); // still alive while the current event runs
    // settle() also sends the pending deferred deletions; processing events alone would leave the
    // block alive here.
    settle();
    EXPECT_FALSE(watched);
    discardLater(nullptr); // nothing to do
}

// A page's label remembers its heights by width; whatever changes, it answers as a plain label
// set up the same way does, at every width asked again.
TEST(TextLabel, AWrappedLabelAnswersAsAPlainLabelAfterEveryChange) {
    const QString longText = QStringLiteral("Un seul clic. Seules les nouveautés sont copiées, sans doublons.");
    const QFont font = Fonts::system(13);
    std::unique_ptr<QLabel> ours(textLabel(longText, font, Theme::text));
    QLabel plain(longText);
    plain.setFont(font);
    plain.setTextFormat(Qt::PlainText);
    plain.setWordWrap(true);

    // The changes add up: each is applied to the labels as the previous one left them, so the
    // margin is tested with the long text in the larger font. They go through QLabel's own
    // setters, which are not virtual, so the remembering label has to notice changes made through
    // the base class.
    const std::vector<std::pair<const char*, std::function<void(QLabel&)>>> changes = {
        {"as made", [](QLabel&) {}},
        {"new text", [](QLabel& label) { label.setText(QStringLiteral("Court.")); }},
        {"longer text", [&](QLabel& label) { label.setText(longText + ' ' + longText); }},
        {"larger font", [](QLabel& label) { label.setFont(Fonts::system(22)); }},
        {"margin", [](QLabel& label) { label.setMargin(9); }},
        {"indent", [](QLabel& label) { label.setIndent(30); }},
        {"contents margins", [](QLabel& label) { label.setContentsMargins(4, 12, 40, 2); }},
        {"one line", [](QLabel& label) { label.setWordWrap(false); }},
    };
    for (const auto& [what, change] : changes) {
        change(*ours);
        change(plain);
        // The widths 150 and 151 are neighbours on purpose: a memory that lumped close widths
        // together could then give itself away.
        for (int round = 0; round < 2; ++round) // the second round is answered from memory
            for (const int width : {60, 150, 151, 400, 900})
                EXPECT_EQ(ours->heightForWidth(width), plain.heightForWidth(width)) << what << " at " << width;
    }
}

TEST(TextMeasure, RemembersTheSameRectangleAsTheFontsMetrics) {
    const QString text = QStringLiteral("Les nouveautés exclusives sont marquées en corail.");
    for (const QFont& font : {Fonts::system(11, QFont::Bold), Fonts::system(14), Fonts::rounded(30, QFont::Bold)})
        for (const int width : {40, 120, 2000})
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(TextMeasure::boundingRect(font, width, Qt::TextWordWrap, text),
                          QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text));
                EXPECT_EQ(TextMeasure::advance(font, text), QFontMetricsF(font).horizontalAdvance(text));
            }
}

// Scroll bars are thin: a rounded handle 2 pixels in from every side, at least 32 long, no
// arrow buttons (a click at either end turns a page), brighter under the pointer.
TEST(LookStyle, ScrollBarsAreAThinHandleWithoutArrows) {
    FerrolinApp::setUpLook();
    QScrollArea area;
    area.resize(300, 200);
    auto* content = new QWidget;
    // Larger than the area in both directions, so both scroll bars appear.
    content->resize(600, 90000);
    area.setWidget(content);
    area.show();
    settle();
    QScrollBar* bar = area.verticalScrollBar();
    EXPECT_EQ(bar->width(), 10);
    EXPECT_EQ(area.horizontalScrollBar()->height(), 10);

    // Built by hand from the bar's public values, as the bar's own function for filling it is
    // protected.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.sliderPosition = bar->sliderPosition();
    QStyle* style = bar->style();
    // Holds the option by reference, so changes made to it further down move the rectangles this
    // returns.
    const auto part = [&](QStyle::SubControl sc) { return style->subControlRect(QStyle::CC_ScrollBar, &option, sc, bar); };
    EXPECT_TRUE(part(QStyle::SC_ScrollBarAddLine).isEmpty());
    EXPECT_TRUE(part(QStyle::SC_ScrollBarSubLine).isEmpty());
    const QRect handle = part(QStyle::SC_ScrollBarSlider);
    // A true proportion would be under one pixel, as not quite 200 of 90000 points are visible, so
    // the least length of 32 applies. Its width is the bar's 10 less 2 on either side.
    EXPECT_EQ(handle, QRect(2, 2, 6, 32)); // at the top, the least length for so long a page

    const int pageStep = bar->pageStep();
    // Four pixels from the bottom is far below the handle, which ends at 34. The value goes from 0
    // to exactly one page; an arrow button there would have moved it by a single step.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, bar->height() - 4));
    EXPECT_EQ(bar->value(), pageStep);

    // The handle's colour, over the page, without and with the pointer on it.
    const auto handleColour = [&](bool hovered) {
        // Read again because the click moved the bar. The bounds matter for the last check, where
        // the option's range is 0 to 0 while the bar itself still stands one page down.
        option.sliderPosition = qBound(option.minimum, bar->sliderPosition(), option.maximum);
        option.state = QStyle::State_Enabled | (hovered ? QStyle::State_MouseOver : QStyle::State_None);
        option.activeSubControls = hovered ? QStyle::SC_ScrollBarSlider : QStyle::SC_None;
        QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Theme::background);
        QPainter painter(&image);
        style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
        painter.end();
        // Found again for the position just set, so that the sampled pixel is always on the
        // handle.
        const QRect at = part(QStyle::SC_ScrollBarSlider);
        return image.pixelColor(at.center());
    };
    const QColor quiet = handleColour(false);
    const QColor lit = handleColour(true);
    EXPECT_GT(quiet.lightness(), Theme::background.lightness());
    EXPECT_GT(lit.lightness(), quiet.lightness());

    // A bar shown with nothing to scroll (a view that always shows its bar) is one whole handle.
    option.minimum = option.maximum = 0;
    EXPECT_EQ(part(QStyle::SC_ScrollBarSlider), part(QStyle::SC_ScrollBarGroove));
    EXPECT_EQ(handleColour(false), quiet);
}
