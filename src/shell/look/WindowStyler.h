#pragma once
// Window styling: a borderless, translucent top-level window whose rounded content fills the
// whole window (no title bar), movable by dragging its background and resizable from its
// edges and corners. Where the window manager offers it, moving and resizing go through the
// system (QWindow::startSystemMove/Resize); otherwise the window follows the pointer itself.

class QWidget;

namespace WindowStyler {

// Width of the band along the window's border that resizes it.
inline constexpr int edgeWidth = 6;

// Styles `window`; applying it again changes nothing more.
void apply(QWidget* window);

} // namespace WindowStyler
