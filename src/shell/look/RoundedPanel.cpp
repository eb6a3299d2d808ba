#include "shell/look/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(const QColor& fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill(fill), radius(radius) {}

void RoundedPanel::setFill(const QColor& color) {
    fill = color;
    update();
}

void RoundedPanel::setOutline(const QPen& pen) {
    outline = pen;
    update();
}

void RoundedPanel::setClipsContent(bool on) {
    clips = on;
    updateMask();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), radius, fill);
    if (outline.style() == Qt::NoPen)
        return;
    const qreal inset = outline.widthF() / 2;
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset,
                            radius - inset);
}

void RoundedPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void RoundedPanel::updateMask() {
    if (!clips) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void fillRounded(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
}
