/*
 * Lays out the welcome page as one centred column: an animated picture, the titles, two feature
 * cards, the start button and the language menu. The picture runs by itself: showing it starts or
 * resumes a looping animation whose values go to setProgress, which requests a repaint of the
 * changed areas, and paintEvent draws from the positions stored there. Positions are computed in
 * the picture's own points, then shifted by the corner of the inner rectangle; the repaint areas
 * and the drawing must use the same shift.
 */
#include "shell/WelcomeView.h"

#include "shell/LanguageMenu.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Glow.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/look/Wordmark.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The picture's parts in points: the phone, the link with its dot, the computer, side by side.
constexpr QSizeF phoneSize(70, 124);
// The dot starts at the link's left end and stops short of its right one: 190 + 14 is 204 of 220
// points, which leaves 16.
constexpr qreal linkPadding = 14, linkWidth = 220, dotSize = 14, dotTravel = 190;
constexpr QSizeF macSize(180, 118);
// The 70 and 180 repeat the widths of phoneSize and macSize and must change with them; the sum is
// 498.
constexpr qreal pictureWidth = 70 + linkPadding * 2 + linkWidth + 180;
constexpr qreal pictureHeight = 124;
constexpr qreal floatDistance = 8, strokeWidth = 3, screenInset = 8;
// Beyond the layout rectangle: the float and half the outline's stroke.
constexpr int sideRoom = 2, verticalRoom = 10;

// Ease-in-out of the design: the cubic Bézier curve (0.42, 0) (0.58, 1).
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

void paintDevice(QPainter& painter, const QRectF& frame, qreal frameRadius, qreal screenRadius) {
    painter.setPen(QPen(Theme::mint, strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, frameRadius, frameRadius);
    QColor screen = Theme::mint;
    screen.setAlphaF(0.85);
    painter.setPen(Qt::NoPen);
    painter.setBrush(screen);
    // The screen sits 8 points inside the frame on each side, so the 70 by 124 phone gets one of
    // 54 by 108.
    const QRectF inner = frame.adjusted(screenInset, screenInset, -screenInset, -screenInset);
    painter.drawRoundedRect(inner, screenRadius, screenRadius);
}

} // namespace

WelcomePicture::WelcomePicture(QWidget* parent) : QWidget(parent) {
    setObjectName("welcomePicture");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    OuterRoom::set(this, sideRoom, verticalRoom, sideRoom, verticalRoom);

    auto* group = new QSequentialAnimationGroup(this);
    // One leg goes out and one comes back, so the value is the same where they meet and where the
    // endless loop restarts, and nothing jumps.
    for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}}) {
        auto* leg = new QVariantAnimation(group);
        leg->setStartValue(from);
        leg->setEndValue(to);
        leg->setDuration(legMilliseconds);
        leg->setEasingCurve(easeInOut());
        connect(leg, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setProgress(value.toReal()); });
        group->addAnimation(leg);
    }
    group->setLoopCount(-1);
    m_motion = group;
}

// As the argument goes from 0 to 1 the phone rises from 8 points below its middle place to 8
// above: its top is 8, 0 and -8 at 0, 0.5 and 1.
QRectF WelcomePicture::phoneRect(qreal at) {
    return QRectF(QPointF(0, floatDistance - 2 * floatDistance * at), phoneSize);
}

// Moves against the phone: the middle top is (124 - 118) / 2 = 3, so it goes from -5 at 0 to 11 at
// 1.
QRectF WelcomePicture::macRect(qreal at) {
    const qreal top = (pictureHeight - macSize.height()) / 2;
    return QRectF(QPointF(pictureWidth - macSize.width(), top - floatDistance + 2 * floatDistance * at),
                  macSize);
}

QRectF WelcomePicture::dotRect(qreal at) {
    const qreal left = phoneSize.width() + linkPadding + dotTravel * at;
    return QRectF(left, pictureHeight / 2 - dotSize / 2, dotSize, dotSize);
}

void WelcomePicture::setProgress(qreal value) {
    // Repaint only what moved by a noticeable amount: the parts that float move a few pixels a
    // second, the dot up to two pixels a frame.
    const qreal pixel = 1 / devicePixelRatioF();
    const QPointF origin = OuterRoom::inner(this).topLeft();
    QRegion dirty;
    // Covers both the old and the new place, so that the old drawing is erased too, and rounds
    // outward to whole pixels.
    auto mark = [&](QRectF before, QRectF after, qreal grow) {
        dirty += (before.united(after).adjusted(-grow, -grow, grow, grow).translated(origin)).toAlignedRect();
    };
    // Measured from the last painted value, so small steps add up until they show: at a pixel
    // ratio of 1 the devices need a change of 1/16, the dot one of 1/190.
    if (qAbs(2 * floatDistance * (value - m_painted)) >= pixel) {
        mark(phoneRect(m_painted), phoneRect(value), strokeWidth);
        mark(macRect(m_painted), macRect(value), strokeWidth);
        m_painted = value;
    }
    if (qAbs(dotTravel * (value - m_dotPainted)) >= pixel) {
        const qreal glow = Glow::reach(8) + 1;
        mark(dotRect(m_dotPainted), dotRect(value), glow);
        m_dotPainted = value;
    }
    m_progress = value;
    if (!dirty.isEmpty())
        update(dirty);
}

bool WelcomePicture::isAnimating() const {
    return m_motion->state() == QAbstractAnimation::Running;
}

QSize WelcomePicture::sizeHint() const {
    return {int(pictureWidth) + 2 * sideRoom, int(pictureHeight) + 2 * verticalRoom};
}

// The first show starts the loop; later ones resume it where hideEvent paused it. A running loop
// is left alone.
void WelcomePicture::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_motion->state() == QAbstractAnimation::Paused)
        m_motion->resume();
    else if (m_motion->state() == QAbstractAnimation::Stopped)
        m_motion->start();
}

void WelcomePicture::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_motion->state() == QAbstractAnimation::Running)
        m_motion->pause();
}

void WelcomePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(OuterRoom::inner(this).topLeft());
    // Draws at m_painted, not m_progress: a repaint clipped to a few areas must match the pixels
    // left around them, which still show the painted position.
    paintDevice(painter, phoneRect(m_painted), 18, 12);

    const qreal linkLeft = phoneSize.width() + linkPadding;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 26)); // white at 0.1
    painter.drawRoundedRect(QRectF(linkLeft, pictureHeight / 2 - 1.5, linkWidth, 3), 1.5, 1.5);
    const QRectF dot = dotRect(m_dotPainted);
    // The glow goes first so that the dot is drawn over it.
    Glow::paint(painter, dot, dotSize / 2, Theme::coral, 8);
    painter.setBrush(Theme::coral);
    painter.drawEllipse(dot);

    paintDevice(painter, macRect(m_painted), 12, 6);
}

WelcomeView::WelcomeView(std::function<void()> start, QWidget* parent) : QWidget(parent) {
    setObjectName("welcomeView");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(26);
    // This stretch and the one at the end share the spare height, which keeps the column in the
    // middle.
    layout->addStretch();

    layout->addWidget(new WelcomePicture, 0, Qt::AlignHCenter);

    auto* title = new QVBoxLayout;
    title->setSpacing(10);
    title->addWidget(new Wordmark(58, QFont::ExtraBold), 0, Qt::AlignHCenter);
    auto* tagline = textLabel(Localizer::text("Tout votre iPhone, sur votre ordinateur."),
                              Fonts::rounded(22, QFont::Medium), Theme::mint);
    tagline->setAlignment(Qt::AlignHCenter);
    tagline->setObjectName("welcomeTagline");
    title->addWidget(tagline);
    auto* subtitle = textLabel(Localizer::text("Le pont entre votre iPhone et votre ordinateur"),
                               Fonts::system(15), Theme::muted);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setObjectName("welcomeSubtitle");
    title->addWidget(subtitle);
    layout->addLayout(title);

    auto* features = new QHBoxLayout;
    features->setSpacing(16);
    features->addStretch();
    NeonCard* first = feature(Localizer::text("Une conversation devient une preuve"),
                              Localizer::text("PDF daté, avec empreinte numérique. Introuvable ailleurs."));
    first->setObjectName("featureCard_1");
    // With an alignment, a card keeps its own height instead of being stretched to that of the
    // row.
    features->addWidget(first, 0, Qt::AlignVCenter);
    NeonCard* second = feature(Localizer::text("Photos allégées, lieu effacé"),
                               Localizer::text("Prêtes pour WhatsApp, sans montrer où vous êtes."));
    second->setObjectName("featureCard_2");
    features->addWidget(second, 0, Qt::AlignVCenter);
    features->addStretch();
    layout->addLayout(features);

    // The callback moves into the button's creation; the view keeps no copy, so start is not to be
    // used after this line.
    auto* button = namedButton(Localizer::text("Commencer"), true, "startButton", std::move(start));
    button->setShape(Fonts::rounded(17, QFont::Bold), QMargins(36, 16, 36, 16), 14);
    layout->addWidget(button, 0, Qt::AlignHCenter);

    layout->addWidget(new LanguageMenu(LanguageStore::shared()), 0, Qt::AlignHCenter);
    layout->addStretch();
}

NeonCard* WelcomeView::feature(const QString& title, const QString& description) {
    auto* card = new NeonCard;
    card->setShape(18, 18, 7);
    card->setFixedCardWidth(250);
    auto* stack = card->contentLayout();
    stack->setSpacing(6);
    auto* heading = textLabel(title, Fonts::rounded(15, QFont::DemiBold), Theme::text);
    // Both cards use the same inner names, so a search for one of these labels should begin at its
    // card, whose own name differs.
    heading->setObjectName("featureTitle");
    stack->addWidget(heading);
    auto* text = textLabel(description, Fonts::system(13), Theme::muted);
    text->setObjectName("featureDescription");
    stack->addWidget(text);
    return card;
}
