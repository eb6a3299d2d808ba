#pragma once
// Window styling: a borderless, translucent top-level window whose rounded content fills the
// whole window (no title bar), movable by dragging its background and resizable from its
// edges and corners. Where the window manager offers it, moving and resizing go through the
// system (QWindow::startSystemMove/Resize); otherwise the window follows the pointer itself.
// With the title bar gone, the window draws its own close, minimise and maximise controls in
// its top-left corner, and a double click on the empty strip along its top maximises and
// restores it, as a title bar does.

class QWidget;

namespace WindowStyler {

// Width of the band along the window's border that resizes it.
inline constexpr int edgeWidth = 6;

// Height of the strip along the top where a double click maximises or restores the window.
inline constexpr int titleStripHeight = 44;

// Styles `window`; applying it again changes nothing more.
void apply(QWidget* window);

} // namespace WindowStyler
