#pragma once
// The edge of the rounded window, drawn above its content: the corners outside the rounded
// outline cleared, then a mint glow fading inwards and the mint outline.

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace WindowEdge {

inline constexpr qreal cornerRadius = 22;

// The window's rounded outline within `box`.
QPainterPath outline(const QRectF& box);

// Paints the edge of a window filling `window`. A window edge is drawn in nine parts from a
// small picture of it made once per device pixel ratio; the picture is drawn by paintWhole.
void paint(QPainter& painter, const QRectF& window);

// Draws that picture for `ratio` ahead, from any thread; the first window edge painted at that
// ratio then takes it instead of drawing it.
void prepare(qreal ratio);

// Clears the corners outside the outline (their antialiased rim partly).
void clearCorners(QPainter& painter, const QRectF& window);

// Paints the same edge by clearing and stroking the whole outline: every call costs strokes
// along the window's full length.
void paintWhole(QPainter& painter, const QRectF& window);

} // namespace WindowEdge
