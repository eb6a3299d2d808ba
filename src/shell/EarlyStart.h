#pragma once
// Work the first window needs that does not wait for the window, done on two helper threads
// while the main thread is busy elsewhere: once the application object is made, Qt's list of the
// installed fonts and the fallback fonts of the two faces the window uses are filled in, and the
// first page's icons and the window's edge drawn, while the window's widgets are built; once the
// window is shown, the memory of its back buffer is backed while the display server maps the
// window. Each piece is shared with the main thread, which waits for a piece still being made
// rather than making it twice. Each helper saves about 5% of the time to the first frame
// (bench/startup-desktop.sh); reading the language and the font configuration ahead of the
// application object saved about 2% and was dropped.

class QWidget;

namespace EarlyStart {

// Starts the first helper; the application object must exist.
void afterApplication();

// Makes the back buffer of `window`, just shown, at its size now rather than at its first paint,
// and starts the second helper, which asks the system to back the buffer's memory in one go: the
// first paint then writes into memory already there instead of taking a page fault every 4 KiB
// (about a thousand for a window of 1180 x 780). Does nothing on a display whose back buffers
// are not made this way.
void afterShow(QWidget* window);

// Waits for the helpers to end; before the application object goes.
void finish();

} // namespace EarlyStart
