#include "shell/look/Wordmark.h"

#include "i18n/Localizer.h"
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
    : QWidget(parent), m_font(Fonts::rounded(size, weight)), m_productName(Localizer::text("Ferrolin")) {
    setObjectName("wordmark");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The clock ticks about as often as the band moves by one device pixel, between 10 and 30
    // times a second: the soft band shows no steps at 30 frames a second, and the small
    // wordmark of the sidebar needs fewer still.
    m_sheen = new QTimeLine(crossingMilliseconds, this);
    m_sheen->setEasingCurve(QEasingCurve::Linear);
    m_sheen->setLoopCount(0); // forever
    connect(m_sheen, &QTimeLine::valueChanged, this,
            [this](qreal progress) { setPhase(restingPhase + (finalPhase - restingPhase) * progress); });
}

bool Wordmark::isAnimating() const {
    return m_sheen->state() == QTimeLine::Running;
}

void Wordmark::adjustFrameRate() {
    const qreal pixelsPerCrossing = (finalPhase - restingPhase) * nameWidth() * devicePixelRatioF();
    const int interval = int(crossingMilliseconds / qMax<qreal>(1, pixelsPerCrossing));
    m_sheen->setUpdateInterval(qBound(33, interval, 100));
}

const QPainterPath& Wordmark::letters() const {
    if (m_letters.isEmpty())
        m_letters.addText(QPointF(sidePad, QFontMetricsF(m_font).ascent()), m_font, m_productName);
    return m_letters;
}

qreal Wordmark::nameWidth() const {
    return QFontMetricsF(m_font).horizontalAdvance(m_productName);
}

QSize Wordmark::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    return {int(std::ceil(nameWidth())) + 2 * sidePad, int(std::ceil(metrics.height()))};
}

std::pair<qreal, qreal> Wordmark::band(qreal phase) const {
    const qreal width = nameWidth();
    const qreal left = sidePad + phase * width;
    return {left, left + width * 0.5};
}

void Wordmark::setPhase(qreal phase) {
    const auto [oldLeft, oldRight] = band(m_sheenPhase);
    const auto [newLeft, newRight] = band(phase);
    m_sheenPhase = phase;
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
            m_sheen->stop();
            setPhase(restingPhase);
            return;
        }
        adjustFrameRate();
        if (m_sheen->state() == QTimeLine::Paused)
            m_sheen->resume();
        else if (m_sheen->state() == QTimeLine::NotRunning)
            m_sheen->start();
    });
}

void Wordmark::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_sheen->state() == QTimeLine::Running)
        m_sheen->setPaused(true);
}

void Wordmark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The letters are filled as outlines, so the sheen covers exactly the same pixels.
    painter.setPen(Qt::NoPen);
    painter.fillPath(letters(), Theme::text);

    const auto [left, right] = band(m_sheenPhase);
    if (right <= 0 || left >= width())
        return;
    QColor clear = Theme::mint;
    clear.setAlpha(0);
    QLinearGradient gradient(left, 0, right, 0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, Theme::mint);
    gradient.setColorAt(1, clear);
    painter.fillPath(letters(), gradient);
}
