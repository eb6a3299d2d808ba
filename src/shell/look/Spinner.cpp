/*
 * Turns an arc with a timer that runs between the show and hide events: 30 degrees every 50 ms, a
 * full turn in 600 ms.
 */
#include "shell/look/Spinner.h"

#include "shell/look/Motion.h"

#include <QPainter>

Spinner::Spinner(int size, const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
    setFixedSize(size, size);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    if (!Motion::reduced()) // with reduced motion the arc stands still
        m_timer.start();
}
void Spinner::hideEvent(QHideEvent*) { m_timer.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise; the minus sign makes the
    // growing angle turn clockwise.
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
}
