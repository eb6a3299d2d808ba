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

// What of the shadow is painted: all of it, or only what lies outside the middle of the shape,
// for a shape drawn opaque over it afterwards (whose middle would hide the shadow's anyway).
enum class Under { painted, hidden };

// Paints the shadow of the rounded rectangle `shape` (corner `radius`) in `color` (its alpha
// is the shadow's opacity), blurred by `blur`, centred on the shape. The shape's own area is
// painted too unless `under` says the shape hides it: draw the shape over it.
void paint(QPainter& painter, const QRectF& shape, qreal radius, const QColor& color, qreal blur,
           Under under = Under::painted);

} // namespace Glow
