/*
 * Sizes, paints and hit-tests a rounded push button whose kind picks its colours. The widget is
 * larger than the visible button by a margin on each side, and layout, painting and clicks all
 * start from buttonRect(), which leaves that margin out. Size questions go through
 * heightForWidthAt(), which measures the title in the same titleRoom() that painting uses, so the
 * height reported fits the lines drawn. Setters that change the measures call updateGeometry();
 * those that change only colours just repaint.
 */
#include "shell/look/MintButton.h"

#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/TextMeasure.h"
#include "shell/look/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int focusRoom = 4; // room beyond the button for its focus ring

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b, and red
// 0.2 to 1.0 at t = 0.25 gives 0.4. Keep t within 0 to 1, or channels can leave the range QColor
// accepts.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

QColor MintButton::fillColor() const {
    switch (m_shownKind) {
    case Kind::primary:
        return Theme::mint;
    case Kind::outlined:
    case Kind::plain:
        return Theme::selected;
    case Kind::coral:
        return Theme::coral;
    case Kind::custom:
        return m_customFill;
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new kind is not handled.
    return Theme::mint;
}

QColor MintButton::textColor() const {
    switch (m_shownKind) {
    case Kind::primary:
    case Kind::coral:
        return Theme::onAccent;
    case Kind::outlined:
        return Theme::mint;
    case Kind::plain:
        return Theme::text;
    case Kind::custom:
        return m_customText;
    }
    return Theme::onAccent;
}

MintButton::MintButton(const QString& title, bool primary, std::function<void()> action, QWidget* parent)
    : MintButton(title, primary ? Kind::primary : Kind::outlined, std::move(action), parent) {}

MintButton::MintButton(const QString& title, Kind kind, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_shownKind(kind) {
    setText(title);
    setFont(Fonts::system(14, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::drawsItsOwn(this);
    // Makes Qt repaint when the pointer enters or leaves, which the hover fill in paintEvent()
    // depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    OuterRoom::set(this, focusRoom);
    // The button owns the action; an empty one is allowed and makes a click do nothing beyond the
    // signal.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void MintButton::setKind(Kind kind) {
    if (m_shownKind == kind)
        return;
    m_shownKind = kind;
    update();
}

void MintButton::setPrimary(bool value) {
    setKind(value ? Kind::primary : Kind::outlined);
}

// Repaints without comparing first, since the colours may change while the kind is custom already.
void MintButton::setColors(const QColor& fill, const QColor& text) {
    m_customFill = fill;
    m_customText = text;
    m_shownKind = Kind::custom;
    update();
}

void MintButton::setFlexible(bool wrap) {
    m_flexible = true;
    m_wraps = wrap;
    // Without wrapping the height stays fixed and only the width follows the row; with it the
    // height depends on the width given.
    QSizePolicy policy(QSizePolicy::Expanding, wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

void MintButton::setShape(const QFont& titleFont, QMargins newPadding, qreal newRadius) {
    setFont(titleFont);
    m_padding = newPadding;
    m_radius = newRadius;
    updateGeometry();
    update();
}

QRect MintButton::buttonRect() const {
    return OuterRoom::inner(this);
}

QRect MintButton::titleRect() const {
    return titleRoom(buttonRect());
}

// The title's room in a button shape: inside the padding, with 2 points more a side for the
// glyphs that reach past their advance (italic ends, accents).
QRect MintButton::titleRoom(const QRect& button) const {
    // With the default padding, a button 120 wide leaves 120 - 36 + 4 = 88 for its title.
    return button.marginsRemoved(m_padding).adjusted(-2, 0, 2, 0);
}

int MintButton::titleHeight(int room) const {
    // A title on one line is as tall as its font, the design's button; one that wraps takes the
    // lines it is broken onto.
    const int line = QFontMetrics(font()).height();
    if (TextMeasure::advance(font(), text()) <= room)
        return line;
    // A button narrower than its padding gives a room of zero or less, so at least 1 is passed on
    // to the measurement.
    return std::max(line, TextMeasure::boundingRect(font(), std::max(1, room), Qt::TextWordWrap, text()).height());
}

QSize MintButton::sizeHint() const {
    // The advance rounded up: a title one fraction of a point wider than its room would wrap.
    const int title = int(std::ceil(TextMeasure::advance(font(), text())));
    // An advance of 60.2 counts as 61, giving 61 + 36 + 8 = 105 with the default padding.
    // heightForWidthAt(105) then finds a room of 65, so the title stays on one line.
    const int width = title + m_padding.left() + m_padding.right() + 2 * focusRoom;
    return {width, heightForWidthAt(width)};
}

QSize MintButton::minimumSizeHint() const {
    if (!m_flexible)
        return sizeHint();
    // A flexible button keeps room for a few characters of its title.
    const int least = m_wraps ? 40 : 0;
    return {m_padding.left() + m_padding.right() + least + 2 * focusRoom, sizeHint().height()};
}

int MintButton::heightForWidth(int width) const {
    // A title that does not wrap is shortened when painted, so its height must not grow at narrow
    // widths as heightForWidthAt() would make it.
    return m_wraps ? heightForWidthAt(width) : sizeHint().height();
}

int MintButton::heightForWidthAt(int width) const {
    // Only the width of this rectangle is used; its height is a placeholder.
    const QRect button(0, 0, width - 2 * focusRoom, 0);
    return titleHeight(titleRoom(button).width()) + m_padding.top() + m_padding.bottom() + 2 * focusRoom;
}

void MintButton::keyPressEvent(QKeyEvent* event) {
    // Keys that are not taken as a press here go to the base class, which handles Space.
    if (!FocusRing::pressOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}

bool MintButton::hitButton(const QPoint& position) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(buttonRect()), m_radius, m_radius);
    // Tests the centre of the pixel, not its top left corner. The focus margin and the cut-off
    // corners do not react to clicks.
    return shape.contains(QPointF(position) + QPointF(0.5, 0.5));
}

void MintButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = buttonRect();
    const bool pressed = isDown();
    const bool hovered = underMouse() && isEnabled();

    // The dark fills take a touch of mint under the pointer; the bright ones lighten and darken.
    const bool dark = m_shownKind == Kind::outlined || m_shownKind == Kind::plain;
    QColor fill = fillColor();
    // Pressed is tested first, as the pointer is usually over the button during a press.
    // darker(118) divides the brightness by 1.18.
    if (pressed)
        fill = dark ? mix(fill, Theme::mint, 0.16) : fill.darker(118);
    else if (hovered)
        fill = dark ? mix(fill, Theme::mint, 0.08) : mix(fill, Qt::white, 0.18);
    // Applies to all that is painted next, so fill, outline and title fade together.
    if (!isEnabled())
        painter.setOpacity(0.45);

    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, m_radius, m_radius);
    if (m_shownKind == Kind::outlined) {
        // A 1.5-point stroke centred on the edge: the inner half shows inside the shape.
        painter.setPen(QPen(Theme::mint, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the pen's width, with the radius reduced to match, the stroke covers
        // the outermost 1.5 points of the fill and stays parallel to its corners.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), m_radius - 0.75, m_radius - 0.75);
    }

    painter.setFont(font());
    painter.setPen(textColor());
    const QRect title = titleRect();
    // Wrapped lines must break at the width titleHeight() measured, so they use the title's
    // rectangle. A single line is shortened to that width but centred in the whole button.
    if (m_wraps)
        painter.drawText(title, Qt::AlignCenter | Qt::TextWordWrap, text());
    else
        painter.drawText(box, Qt::AlignCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, title.width()));

    // Qt sets this attribute on the window when focus moves by keyboard, so focus from a click
    // alone does not bring up the ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QColor ring = Theme::mint;
        ring.setAlphaF(0.7);
        painter.setOpacity(1.0);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-point pen centred 2.5 outside the button covers 1.5 to 3.5 beyond its edge, within
        // the 4 of focusRoom. A wider or farther ring needs more room, or the widget's edge clips
        // it.
        painter.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), m_radius + 2.5, m_radius + 2.5);
    }
}

MintButton* namedButton(const QString& title, bool primary, const QString& objectName,
                        std::function<void()> action) {
    // Created without a parent: the caller owns it until a layout or parent takes it.
    auto* button = new MintButton(title, primary, std::move(action));
    button->setObjectName(objectName);
    return button;
}
