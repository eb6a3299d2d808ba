/*
 * Paints a filled rounded rectangle with an optional outline, and can mask itself and its children
 * to the same shape. The mask is computed from the current size, so it is rebuilt on each resize
 * and whenever clipping is switched.
 */
#include "shell/look/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(const QColor& fill, qreal radius, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_radius(radius) {}

void RoundedPanel::setFill(const QColor& color) {
    m_fill = color;
    update();
}

void RoundedPanel::setOutline(const QPen& pen) {
    m_outline = pen;
    update();
}

void RoundedPanel::setClipsContent(bool on) {
    m_clips = on;
    updateMask();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), m_radius, m_fill);
    if (m_outline.style() == Qt::NoPen)
        return;
    // The pen is centred on its path, so half its width would fall outside the panel. A 2-point
    // pen on a radius of 12 is drawn 1 point in, with a radius of 11.
    const qreal inset = m_outline.widthF() / 2;
    painter.setPen(m_outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius - inset,
                            m_radius - inset);
}

void RoundedPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void RoundedPanel::updateMask() {
    if (!m_clips) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // A region is made of whole pixels, so the clipped edge is not antialiased as the painted fill
    // is.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void fillRounded(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
}
