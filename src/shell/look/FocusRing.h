#pragma once
// Keyboard focus for every button of the program. Most buttons are painted by hand and drew
// no focus at all: installed once on the application, this draws a mint ring around the
// button that holds keyboard focus (after the button's own painting, inside its rectangle, with
// a dark line within so that it shows on mint buttons too),
// and lets Return and Enter press a focused button as Space does. A widget that draws its own
// ring says so with the property drawsOwnFocusRing; check boxes get theirs from the
// look's style and keep their own keys. Item views ring their current item the same way, drawn by
// their delegates.

#include <QtGlobal>

class QAbstractButton;
class QAbstractItemView;
class QKeyEvent;
class QPainter;
class QRectF;
class QStyleOption;
class QWidget;

namespace FocusRing {

// Installs the ring and the keys on the application; installing again changes nothing.
void install();

// Marks `widget` as drawing its own focus ring.
void drawsItsOwn(QWidget* widget);

// Presses `button` when `key` is Return or Enter without a modifier; true when it did. The look
// kit's buttons call it from their own key handling, so they answer these keys with or without
// the application-wide filter.
bool pressOnEnter(QAbstractButton* button, const QKeyEvent* key);

// True when `widget` should show a focus ring now: it has focus, and focus last moved in its
// window by the keyboard.
bool shows(const QWidget* widget);

// Draws the ring on `area`, rounded by `radius`: for the items that views draw themselves.
void paint(QPainter* painter, const QRectF& area, qreal radius);

// Makes `view` show where the keyboard is: a key pressed in it counts as keyboard use, as Tab
// does, so that its delegate, asking itemShows(), rings the current item from then on.
void ringCurrentItem(QAbstractItemView* view);

// True when a delegate should ring the item that `option` describes: the view's current item,
// while the view has focus and focus last moved by the keyboard.
bool itemShows(const QStyleOption& option);

} // namespace FocusRing
