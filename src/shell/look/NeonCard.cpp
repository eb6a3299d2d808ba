/*
 * Draws a rounded, outlined card whose glow spills past the rectangle its layout gives it. Setting
 * the shape turns the blur into a margin through Glow::reach and hands that margin to OuterRoom
 * and to the outer layout. Painting reads the card's rectangle back from OuterRoom, so the drawn
 * card and the padded content agree on where the edge is.
 */
#include "shell/look/NeonCard.h"

#include "shell/look/Glow.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

NeonCard::NeonCard(QWidget* parent) : QWidget(parent), m_outer(new QVBoxLayout(this)), m_layout(new QVBoxLayout) {
    m_outer->addLayout(m_layout);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setShape(m_cornerRadius, m_padding, m_glowBlur);
}

NeonCard::NeonCard(const QString& objectName, int spacing, QWidget* parent) : NeonCard(parent) {
    setObjectName(objectName);
    m_layout->setSpacing(spacing);
}

void NeonCard::setShape(qreal radius, int newPadding, qreal blur) {
    m_cornerRadius = radius;
    m_padding = newPadding;
    m_glowBlur = blur;
    const int room = Glow::reach(m_glowBlur);
    OuterRoom::set(this, room);
    m_outer->setContentsMargins(room + m_padding, room + m_padding, room + m_padding, room + m_padding);
    update();
}

// The glow's room is computed from the blur in force now, so call this after setShape.
void NeonCard::setFixedCardWidth(int width) {
    setFixedWidth(width + 2 * Glow::reach(m_glowBlur));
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
    Glow::paint(painter, box, m_cornerRadius, glow, m_glowBlur, Glow::Under::hidden); // the card is opaque
    // The 1-point outline takes the outermost pixels of the card, so it stays crisp.
    painter.setPen(Qt::NoPen);
    painter.setBrush(pressed ? Theme::selected : Theme::card);
    painter.drawRoundedRect(box, m_cornerRadius, m_cornerRadius);
    painter.setPen(QPen(Theme::mint, 1.0));
    painter.setBrush(Qt::NoBrush);
    // A 1-point pen straddles its path, so the path moves in by half a point and the radius
    // shrinks alike: 20 becomes 19.5, which keeps the outline parallel to the fill's corners.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius - 0.5, m_cornerRadius - 0.5);
}
