#pragma once
// Empties a layout that a page fills again, from item `from` on (the items before it stay): its
// widgets are hidden and deleted once control returns to the event loop (the button being
// clicked may be one of them), its inner layouts emptied the same way.

class QLayout;
class QWidget;

void clearLayout(QLayout* layout, int from = 0);

// Takes one widget off the page at once and deletes it once control returns to the event loop,
// for the same reason. Does nothing to a null widget.
void discardLater(QWidget* widget);
