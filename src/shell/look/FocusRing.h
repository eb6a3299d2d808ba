#pragma once
// Keyboard focus for every button of the program. Most buttons are painted by hand and drew
// no focus at all: installed once on the application, this draws a mint ring around the
// button that holds keyboard focus (after the button's own painting, inside its rectangle, with
// a dark line within so that it shows on mint buttons too),
// and lets Return and Enter press a focused button as Space does. A widget that draws its own
// ring says so with the property drawsOwnFocusRing; check boxes get theirs from the style
// sheet and keep their own keys.

class QAbstractButton;
class QKeyEvent;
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

} // namespace FocusRing
