#include "shell/look/NeonCard.h"

#include "shell/look/Glow.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

NeonCard::NeonCard(QWidget* parent) : QWidget(parent), outer(new QVBoxLayout(this)), layout(new QVBoxLayout) {
    outer->addLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setShape(cornerRadius, padding, glowBlur);
}

NeonCard::NeonCard(const QString& objectName, int spacing, QWidget* parent) : NeonCard(parent) {
    setObjectName(objectName);
    layout->setSpacing(spacing);
}

void NeonCard::setShape(qreal radius, int newPadding, qreal blur) {
    cornerRadius = radius;
    padding = newPadding;
    glowBlur = blur;
    const int room = Glow::reach(glowBlur);
    OuterRoom::set(this, room);
    outer->setContentsMargins(room + padding, room + padding, room + padding, room + padding);
    update();
}

void NeonCard::setFixedCardWidth(int width) {
    setFixedWidth(width + 2 * Glow::reach(glowBlur));
}

QRect NeonCard::cardRect() const {
    return OuterRoom::inner(this);
}

void NeonCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, false, false);
}

void NeonCard::paintCard(QPainter& painter, bool highlighted, bool pressed) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = cardRect();
    QColor glow = Theme::mint;
    glow.setAlphaF(highlighted ? 0.45 : 0.28);
    Glow::paint(painter, box, cornerRadius, glow, glowBlur);
    // The 1-point outline takes the outermost pixels of the card, so it stays crisp.
    painter.setPen(Qt::NoPen);
    painter.setBrush(pressed ? Theme::selected : Theme::card);
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    painter.setPen(QPen(Theme::mint, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}
