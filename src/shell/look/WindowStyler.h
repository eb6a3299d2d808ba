#pragma once
// Window styling: a borderless, translucent top-level window whose rounded content fills the
// whole window, movable by dragging its background and resizable from its edges.

class QWidget;

namespace WindowStyler {

void apply(QWidget* window);

} // namespace WindowStyler
