#include "shell/look/Wordmark.h"

#include "shell/i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Motion.h"
#include "shell/look/Theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTimeLine>

#include <cmath>

namespace {
constexpr int sidePad = 1; // antialiased edges of the first and last letter
}

Wordmark::Wordmark(qreal size, QFont::Weight weight, QWidget* parent)
    : QWidget(parent), font(Fonts::rounded(size, weight)), productName(Localizer::text("Ferrolin")) {
    setObjectName("wordmark");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QFontMetricsF metrics(font);
    letters.addText(QPointF(sidePad, metrics.ascent()), font, productName);

    // The clock ticks about as often as the band moves by one device pixel, between 10 and 30
    // times a second: the soft band shows no steps at 30 frames a second, and the small
    // wordmark of the sidebar needs fewer still.
    sheen = new QTimeLine(crossingMilliseconds, this);
    sheen->setEasingCurve(QEasingCurve::Linear);
    sheen->setLoopCount(0); // forever
    connect(sheen, &QTimeLine::valueChanged, this,
            [this](qreal progress) { setPhase(restingPhase + (finalPhase - restingPhase) * progress); });
}

bool Wordmark::isAnimating() const {
    return sheen->state() == QTimeLine::Running;
}

void Wordmark::adjustFrameRate() {
    const qreal pixelsPerCrossing = (finalPhase - restingPhase) * nameWidth() * devicePixelRatioF();
    const int interval = int(crossingMilliseconds / qMax<qreal>(1, pixelsPerCrossing));
    sheen->setUpdateInterval(qBound(33, interval, 100));
}

qreal Wordmark::nameWidth() const {
    return QFontMetricsF(font).horizontalAdvance(productName);
}

QSize Wordmark::sizeHint() const {
    const QFontMetricsF metrics(font);
    return {int(std::ceil(nameWidth())) + 2 * sidePad, int(std::ceil(metrics.height()))};
}

std::pair<qreal, qreal> Wordmark::band(qreal phase) const {
    const qreal width = nameWidth();
    const qreal left = sidePad + phase * width;
    return {left, left + width * 0.5};
}

void Wordmark::setPhase(qreal phase) {
    const auto [oldLeft, oldRight] = band(sheenPhase);
    const auto [newLeft, newRight] = band(phase);
    sheenPhase = phase;
    // Repaint the strip the band leaves and enters, where it touches the name.
    const qreal left = qMax<qreal>(0, qMin(oldLeft, newLeft));
    const qreal right = qMin<qreal>(width(), qMax(oldRight, newRight));
    if (right > left)
        update(QRect(int(std::floor(left)) - 1, 0, int(std::ceil(right - left)) + 2, height()));
}

void Wordmark::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // At start the setting is read after the first frame; until then the name rests, as it
    // would at the start of a crossing.
    Motion::whenKnown(this, [this](bool reduced) {
        if (!isVisible())
            return;
        if (reduced) {
            sheen->stop();
            setPhase(restingPhase);
            return;
        }
        adjustFrameRate();
        if (sheen->state() == QTimeLine::Paused)
            sheen->resume();
        else if (sheen->state() == QTimeLine::NotRunning)
            sheen->start();
    });
}

void Wordmark::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (sheen->state() == QTimeLine::Running)
        sheen->setPaused(true);
}

void Wordmark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The letters are filled as outlines, so the sheen covers exactly the same pixels.
    painter.setPen(Qt::NoPen);
    painter.fillPath(letters, Theme::text);

    const auto [left, right] = band(sheenPhase);
    if (right <= 0 || left >= width())
        return;
    QColor clear = Theme::mint;
    clear.setAlpha(0);
    QLinearGradient gradient(left, 0, right, 0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, Theme::mint);
    gradient.setColorAt(1, clear);
    painter.fillPath(letters, gradient);
}
