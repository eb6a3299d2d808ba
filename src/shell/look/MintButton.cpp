#include "shell/look/MintButton.h"

#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int focusRoom = 4; // room beyond the button for its focus ring

QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

QColor MintButton::fillColor() const {
    switch (shownKind) {
    case Kind::primary:
        return Theme::mint;
    case Kind::outlined:
    case Kind::plain:
        return Theme::selected;
    case Kind::coral:
        return Theme::coral;
    case Kind::custom:
        return customFill;
    }
    return Theme::mint;
}

QColor MintButton::textColor() const {
    switch (shownKind) {
    case Kind::primary:
    case Kind::coral:
        return Theme::onAccent;
    case Kind::outlined:
        return Theme::mint;
    case Kind::plain:
        return Theme::text;
    case Kind::custom:
        return customText;
    }
    return Theme::onAccent;
}

MintButton::MintButton(const QString& title, bool primary, std::function<void()> action, QWidget* parent)
    : MintButton(title, primary ? Kind::primary : Kind::outlined, std::move(action), parent) {}

MintButton::MintButton(const QString& title, Kind kind, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), shownKind(kind) {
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

void MintButton::setKind(Kind kind) {
    if (shownKind == kind)
        return;
    shownKind = kind;
    update();
}

void MintButton::setPrimary(bool value) {
    setKind(value ? Kind::primary : Kind::outlined);
}

void MintButton::setColors(const QColor& fill, const QColor& text) {
    customFill = fill;
    customText = text;
    shownKind = Kind::custom;
    update();
}

void MintButton::setFlexible(bool wrap) {
    flexible = true;
    wraps = wrap;
    QSizePolicy policy(QSizePolicy::Expanding, wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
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
    if (!flexible)
        return sizeHint();
    // A flexible button keeps room for a few characters of its title.
    const int least = wraps ? 40 : 0;
    return {padding.left() + padding.right() + least + 2 * focusRoom, sizeHint().height()};
}

int MintButton::heightForWidth(int width) const {
    if (!wraps)
        return sizeHint().height();
    const int room = std::max(1, width - padding.left() - padding.right() - 2 * focusRoom);
    const QRect title = QFontMetrics(font()).boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text());
    return title.height() + padding.top() + padding.bottom() + 2 * focusRoom;
}

void MintButton::keyPressEvent(QKeyEvent* event) {
    if (!FocusRing::pressOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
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

    // The dark fills take a touch of mint under the pointer; the bright ones lighten and darken.
    const bool dark = shownKind == Kind::outlined || shownKind == Kind::plain;
    QColor fill = fillColor();
    if (pressed)
        fill = dark ? mix(fill, Theme::mint, 0.16) : fill.darker(118);
    else if (hovered)
        fill = dark ? mix(fill, Theme::mint, 0.08) : mix(fill, Qt::white, 0.18);
    if (!isEnabled())
        painter.setOpacity(0.45);

    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (shownKind == Kind::outlined) {
        // A 1.5-point stroke centred on the edge: the inner half shows inside the shape.
        painter.setPen(QPen(Theme::mint, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);
    }

    painter.setFont(font());
    painter.setPen(textColor());
    const QRectF titleBox = box.marginsRemoved(QMarginsF(padding)).adjusted(-2, 0, 2, 0);
    if (wraps)
        painter.drawText(titleBox, Qt::AlignCenter | Qt::TextWordWrap, text());
    else
        painter.drawText(box, Qt::AlignCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, int(titleBox.width()) + 1));

    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QColor ring = Theme::mint;
        ring.setAlphaF(0.7);
        painter.setOpacity(1.0);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2.5, radius + 2.5);
    }
}

MintButton* namedButton(const QString& title, bool primary, const QString& objectName,
                        std::function<void()> action) {
    auto* button = new MintButton(title, primary, std::move(action));
    button->setObjectName(objectName);
    return button;
}
