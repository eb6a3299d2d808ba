#include "shell/look/MintButton.h"

#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int focusRoom = 4; // room beyond the button for its focus ring

QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

MintButton::MintButton(const QString& title, bool primary, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), primary(primary) {
    setText(title);
    setFont(Fonts::system(14, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::drawsItsOwn(this);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    OuterRoom::set(this, focusRoom);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void MintButton::setPrimary(bool value) {
    primary = value;
    update();
}

void MintButton::setShape(const QFont& titleFont, QMargins newPadding, qreal newRadius) {
    setFont(titleFont);
    padding = newPadding;
    radius = newRadius;
    updateGeometry();
    update();
}

QRect MintButton::buttonRect() const {
    return OuterRoom::inner(this);
}

QSize MintButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + padding.left() + padding.right() + 2 * focusRoom,
            metrics.height() + padding.top() + padding.bottom() + 2 * focusRoom};
}

QSize MintButton::minimumSizeHint() const {
    return sizeHint();
}

bool MintButton::hitButton(const QPoint& position) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(buttonRect()), radius, radius);
    return shape.contains(QPointF(position) + QPointF(0.5, 0.5));
}

void MintButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = buttonRect();
    const bool pressed = isDown();
    const bool hovered = underMouse() && isEnabled();

    QColor fill = primary ? Theme::mint : Theme::selected;
    if (pressed)
        fill = primary ? fill.darker(118) : mix(fill, Theme::mint, 0.16);
    else if (hovered)
        fill = primary ? mix(fill, Qt::white, 0.18) : mix(fill, Theme::mint, 0.08);
    if (!isEnabled())
        painter.setOpacity(0.45);

    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (!primary) {
        // A 1.5-point stroke centred on the edge: the inner half shows inside the shape.
        painter.setPen(QPen(Theme::mint, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);
    }

    painter.setFont(font());
    painter.setPen(primary ? Theme::onAccent : Theme::mint);
    painter.drawText(box, Qt::AlignCenter, text());

    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QColor ring = Theme::mint;
        ring.setAlphaF(0.7);
        painter.setOpacity(1.0);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2.5, radius + 2.5);
    }
}
