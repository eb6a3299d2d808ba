/*
 * Draws the explorer's small text and button widgets by hand. ElidedLabel and FillButton paint
 * from the text and colours they hold, measured with the same font they draw with. Their height is
 * fixed by that font, so a layout can only change the width of the one-line label.
 */
#include "explorer/ExplorerWidgets.h"

#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace ExplorerWidgets {

QLabel* label(const QString& text, const QFont& font, const QColor& color, const QString& name) {
    return textLabel(text, font, color, true, name);
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color) : m_text(text), m_color(color) {
    setFont(font);
    // Ignored lets the layout give the label any width, whatever its text needs; paintEvent then
    // shortens the text to the width it got.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()));
}

FillButton::FillButton(const QString& title, bool on, std::function<void()> action) : m_on(on) {
    setText(title);
    setFont(Fonts::system(14, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void FillButton::setOn(bool on) {
    m_on = on;
    update();
}

QSize FillButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A title 60 wide and 17 high gives a button of 96 by 37; paintEvent centres the title, which
    // spreads the padding evenly.
    return {metrics.horizontalAdvance(text()) + 36, metrics.height() + 20};
}

void FillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    QColor fill = m_on ? Theme::mint : Theme::selected;
    // Pressed is tested before hovered: the pointer is normally over a button held down, so the
    // other order would hide the pressed shade.
    if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lighter(112);
    painter.fillPath(shape, fill);
    painter.setPen(m_on ? Theme::onAccent : Theme::text);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace ExplorerWidgets
