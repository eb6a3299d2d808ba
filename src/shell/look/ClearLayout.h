#pragma once
// Empties a layout that a page fills again: its widgets are hidden and deleted once control
// returns to the event loop (the button being clicked may be one of them), its inner layouts
// emptied the same way.

class QLayout;

void clearLayout(QLayout* layout);
