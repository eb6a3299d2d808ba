/*
 * Shows one tinted icon, fetched at each paint for the widget's current pixel ratio, so it suits
 * whichever screen it is on.
 */
#include "shell/look/SymbolView.h"

#include "shell/look/Icons.h"

#include <QPainter>

SymbolView::SymbolView(const QString& symbol, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_side(size) {
    setFixedSize(size, size);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, Icons::pixmap(m_symbol, m_color, m_side, devicePixelRatioF()));
}
