#include "shell/look/Spinner.h"

#include "shell/look/Motion.h"

#include <QPainter>

Spinner::Spinner(int size, const QColor& color, QWidget* parent) : QWidget(parent), color(color) {
    setFixedSize(size, size);
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, this, [this] {
        angle = (angle + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    if (!Motion::reduced()) // with reduced motion the arc stands still
        timer.start();
}
void Spinner::hideEvent(QHideEvent*) { timer.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle * 16, 270 * 16);
}
