#pragma once
// Wrapped text measured once. Qt lays a text out anew each time it is measured (itemizing,
// shaping, breaking lines), and while a window first shows its layouts ask every wrapped text
// its height many times over, at the same few widths. These answers are remembered.

#include <QFont>
#include <QRect>
#include <QString>

namespace TextMeasure {

// QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), flags, text), remembered for the
// thread that asks: the same font, text, width and flags give the same rectangle.
QRect boundingRect(const QFont& font, int width, int flags, const QString& text);

// QFontMetricsF(font).horizontalAdvance(text), remembered the same way.
qreal advance(const QFont& font, const QString& text);

} // namespace TextMeasure
