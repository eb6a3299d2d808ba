/*
 * Paints a capsule track and, over it, a capsule for the share done. Both setters end in one
 * clamped fraction, which the painting scales to the current width.
 */
#include "shell/look/ProgressLine.h"

#include "shell/look/Theme.h"

#include <QPainter>

#include <algorithm>

ProgressLine::ProgressLine(QWidget* parent) : QWidget(parent), m_track(Theme::selected) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(6);
}

void ProgressLine::setProgress(qint64 done, qint64 total) {
    setFraction(double(done) / double(std::max<qint64>(total, 1)));
}

void ProgressLine::setFraction(double fraction) {
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // Progress may be reported often; an unchanged share costs no repaint.
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

void ProgressLine::setTrackColor(const QColor& color) {
    m_track = color;
    update();
}

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(m_track);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (m_value > 0) {
        painter.setBrush(Theme::mint);
        // The filled part is never narrower than it is high: 1% of a 200-point line would be 2
        // points, but 6 are drawn, a full circle.
        painter.drawRoundedRect(QRectF(0, 0, std::max<qreal>(height(), width() * m_value), height()), radius,
                                radius);
    }
}
