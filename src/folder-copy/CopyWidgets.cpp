#include "folder-copy/CopyWidgets.h"

#include "shell/look/Icons.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QPainter>

namespace CopyWidgets {

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wrap) {
    return textLabel(text, font, color, wrap);
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color) : full(text) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    elide();
}

void ElidedLabel::setFullText(const QString& text) {
    full = text;
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full), fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    setText(fontMetrics().elidedText(full, Qt::ElideMiddle, qMax(0, width())));
}

ProgressLine::ProgressLine() {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressLine::setProgress(qint64 newValue, qint64 newMaximum) {
    value = newValue;
    maximum = qMax<qint64>(1, newMaximum);
    update();
}

double ProgressLine::fraction() const {
    return qBound(0.0, double(value) / double(maximum), 1.0);
}

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track = Qt::white;
    track.setAlphaF(0.08);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), 3, 3);
    const double filled = width() * fraction();
    if (filled > 0) {
        painter.setBrush(Theme::mint);
        painter.drawRoundedRect(QRectF(0, 0, filled, height()), 3, 3);
    }
}

} // namespace CopyWidgets
