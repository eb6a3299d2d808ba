#include "space/SpaceWidgets.h"

#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QPainter>

namespace SpaceWidgets {

Spinner::Spinner() {
    setFixedSize(20, 20);
    m_timer.setInterval(30);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent*) {
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor track = Theme::mint;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, 2.5));
    painter.drawEllipse(box);
    QPen arc(Theme::mint, 2.5);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

SizeBar::SizeBar(double fraction) : m_share(qBound(0.0, fraction, 1.0)) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SizeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track = Qt::white;
    track.setAlphaF(0.06);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    const double filled = width() * m_share;
    if (filled > 0) {
        painter.setBrush(Theme::mint);
        painter.drawRoundedRect(QRectF(0, 0, filled, height()), qMin(4.0, filled / 2), 4);
    }
}

} // namespace SpaceWidgets
