#include "conversations/PageWidgets.h"

#include <QPainter>
#include <QPainterPath>

namespace PageWidgets {

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wrap, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

} // namespace PageWidgets

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), full(text) {
    color = palette().color(QPalette::WindowText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (full == text)
        return;
    full = text;
    setToolTip(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& c) {
    color = c;
    update();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(full), metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(full, Qt::ElideMiddle, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

FilledButton::FilledButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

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
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

QSize FilledButton::minimumSizeHint() const {
    return {2 * horizontalPadding, QFontMetrics(font()).height() + 2 * verticalPadding};
}

void FilledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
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
