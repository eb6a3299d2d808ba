/*
 * Draws the page's filled button and its on/off switch by hand, on top of QAbstractButton, which
 * supplies the clicking, the checked state and the keyboard handling. Each size hint is computed
 * from the font and the same measures that painting uses, so the two must change together. A font
 * change therefore asks the layout for a new size. The label helper just passes its arguments on
 * to textLabel.
 */
#include "conversations/PageWidgets.h"

#include <QEvent>

#include "shell/look/TextLabel.h"
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace PageWidgets {

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wrap,
              const QString& objectName) {
    return textLabel(text, font, color, wrap, objectName);
}

} // namespace PageWidgets

FilledButton::FilledButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Colours do not affect the size, so a repaint is enough. setShape() instead tells the layout,
// because the paddings feed both size hints.
void FilledButton::setColors(const QColor& f, const QColor& t) {
    fill = f;
    textColor = t;
    update();
}

void FilledButton::setShape(qreal r, int vertical, int horizontal) {
    radius = r;
    verticalPadding = vertical;
    horizontalPadding = horizontal;
    updateGeometry();
}

QSize FilledButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding,
            metrics.height() + 2 * verticalPadding};
}

// Leaves out the label's width, so a narrow layout may squeeze the button below its size hint.
// paintEvent() then shortens the text with an ellipsis.
QSize FilledButton::minimumSizeHint() const {
    return {2 * horizontalPadding, QFontMetrics(font()).height() + 2 * verticalPadding};
}

void FilledButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void FilledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Works on a copy so the stored colour stays as set. The first matching state wins: disabled,
    // then pressed, then hovered, so a pressed button darkens although the mouse is also over it.
    QColor f = fill;
    if (!isEnabled())
        f.setAlphaF(0.5);
    else if (isDown())
        f = f.darker(115);
    else if (underMouse())
        f = f.lighter(108);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, f);
    QColor t = textColor;
    if (!isEnabled())
        t.setAlphaF(0.6);
    painter.setPen(t);
    painter.setFont(font());
    painter.drawText(rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0), Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width() - 2 * horizontalPadding));
}

namespace {
constexpr int trackWidth = 38;
constexpr int trackHeight = 22;
constexpr int labelGap = 8;
} // namespace

SwitchButton::SwitchButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// The track starts at 1 and ends at 39, and the label begins 8 further, at 47. The hint is 48 plus
// the text width, which leaves 1 point spare on the right.
QSize SwitchButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {trackWidth + labelGap + metrics.horizontalAdvance(text()) + 2,
            std::max(trackHeight, metrics.height()) + 2};
}

void SwitchButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? QColor(92, 242, 196) : QColor(58, 64, 82));
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    // The knob is 18 across, with 2 points of track around it. It sits at x = 3 when off and at x
    // = 39 - 2 - 18 = 19 when on.
    const qreal knob = trackHeight - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(242, 244, 248));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(QRectF(track.right() + labelGap, 0, width() - track.right() - labelGap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}
