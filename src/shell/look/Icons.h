#pragma once
// Symbol icons by the symbol names the pages use ("house", "printer", ...), drawn from the
// bundled SVG icon set in one colour.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace Icons {

// The icon for a symbol name, `size` device-independent pixels square, in `color`, at the
// given device pixel ratio, drawn once and then shared. A name without icon gives a null pixmap.
// From the main thread only, as any pixmap.
QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// The same as an image, which any thread may draw.
QImage image(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// Draws an icon ahead, from any thread: the first pixmap() call with the same arguments takes it
// instead of drawing it.
void prepare(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio);

// True when the symbol has an icon.
bool has(const QString& symbol);

} // namespace Icons
