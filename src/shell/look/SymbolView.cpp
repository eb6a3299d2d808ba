#include "shell/look/SymbolView.h"

#include "shell/look/Icons.h"

#include <QPainter>

SymbolView::SymbolView(const QString& symbol, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), symbol(symbol), color(color), side(size) {
    setFixedSize(size, size);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, Icons::pixmap(symbol, color, side, devicePixelRatioF()));
}
