/*
 * Paints the size bar from a share fixed when the bar is made, so a new value needs a new bar.
 */
#include "space/SpaceWidgets.h"

#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QPainter>

namespace SpaceWidgets {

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
    // A corner radius of at most half the fill suits narrow shares: 1% of 200 pixels is 2 wide,
    // radius 1.
    if (filled > 0) {
        painter.setBrush(Theme::mint);
        painter.drawRoundedRect(QRectF(0, 0, filled, height()), qMin(4.0, filled / 2), 4);
    }
}

} // namespace SpaceWidgets
