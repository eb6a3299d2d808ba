#include "shell/look/NeonCard.h"

#include "shell/look/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int glow = 8; // room around the card for its glow
}

NeonCard::NeonCard(QWidget* parent) : QWidget(parent), layout(new QVBoxLayout) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(glow + 22, glow + 22, glow + 22, glow + 22);
    outer->addLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void NeonCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(glow, glow, -glow, -glow);
    for (int i = glow; i > 0; --i) {
        QColor halo = Theme::mint;
        halo.setAlphaF(0.28 * (1.0 - qreal(i) / (glow + 1)) / 3.0);
        painter.setPen(QPen(halo, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-i, -i, i, i), 20 + i, 20 + i);
    }
    painter.setPen(QPen(Theme::mint, 1.0));
    painter.setBrush(Theme::card);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
