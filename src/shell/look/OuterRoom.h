#pragma once
// Room a widget paints beyond the rectangle its layout gives it: a glow, a focus ring, a part
// of a picture that floats. Layouts place and size the inner rectangle, so spacings and
// alignments stay those of the design, while the widget itself reaches `room` further on
// every side. A parent clips its children, so a page holding such widgets at its edges needs
// room of its own (reservePage).

class QRect;
class QWidget;

namespace OuterRoom {

// How far beyond its cards a page must reach for their glows to show whole.
inline constexpr int pageRoom = 16;

// Makes `widget` reach `left`, `top`, `right` and `bottom` beyond its layout rectangle. Its
// size hints must include that room; layouts take it off again.
void set(QWidget* widget, int left, int top, int right, int bottom);
inline void set(QWidget* widget, int room) {
    set(widget, room, room, room, room);
}

// The rectangle the layout meant, in the widget's own coordinates.
QRect inner(const QWidget* widget);

// Lets `page` reach `room` beyond its layout rectangle while its own layout's margins grow by
// the same amount, so its content stays in place and its cards' glows are not cut at its
// edges. Doing it twice changes nothing, and neither does a page without a layout.
void reservePage(QWidget* page, int room = pageRoom);

} // namespace OuterRoom
