#pragma once
// A picture drawn over a rectangle of any size in nine parts: its four corners keep their size,
// its edges stretch along the rectangle's sides and its middle fills the rest. The glows of
// cards and the window's edge are drawn this way from one small picture each.

#include <QRectF>
#include <QSizeF>

class QPainter;
class QPixmap;

namespace NinePatch {

enum class Parts { all, frame /* corners and edges */, corners };

// Draws `tile` over `target`. `corner` is the logical size of each corner part; the tile's
// middle (between the corners) stretches. The tile's device pixel ratio is the painter's.
void paint(QPainter& painter, const QRectF& target, const QPixmap& tile, QSizeF corner, Parts parts = Parts::all);

} // namespace NinePatch
