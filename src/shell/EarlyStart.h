#pragma once
// Work the first window needs that does not wait for the window, done on two helper threads
// while the main thread is busy elsewhere: while the application object connects to the display,
// the interface language is worked out and the desktop's font configuration read; once it is
// made, Qt's list of the installed fonts and the fallback fonts of the two faces the window uses
// are filled in, and the first page's icons and the window's edge drawn, while the window's
// widgets are built. Each piece is shared with the main thread, which waits for a piece still
// being made rather than making it twice.

namespace EarlyStart {

// Starts the first helper and gives `argc` back, so that it can run ahead of the application
// object's constructor: `QApplication(EarlyStart::beforeApplication(argc), argv)`.
int& beforeApplication(int& argc);

// Starts the second helper; the application object must exist.
void afterApplication();

// Waits for both helpers to end; before the application object goes.
void finish();

} // namespace EarlyStart
