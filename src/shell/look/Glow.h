#pragma once
// The soft coloured shadow of a rounded rectangle (the mint glow of cards, the coral glow of
// the welcome picture's dot). Each shadow shape is blurred once and kept; painting stretches
// its edges, so any size of rectangle costs nine small pixmap draws.

#include <QColor>
#include <QRectF>

class QPainter;

namespace Glow {

// How far the shadow of the given blur radius reaches beyond its shape, in device-independent
// pixels. The blur radius is that of the design (a Gaussian of half that deviation).
int reach(qreal blur);

// Paints the shadow of the rounded rectangle `shape` (corner `radius`) in `color` (its alpha
// is the shadow's opacity), blurred by `blur`, centred on the shape. The shape's own area is
// painted too: draw the shape over it.
void paint(QPainter& painter, const QRectF& shape, qreal radius, const QColor& color, qreal blur);

} // namespace Glow
