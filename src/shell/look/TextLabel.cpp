#include "shell/look/TextLabel.h"

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, bool wrap, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    setTextColor(label, color);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}
