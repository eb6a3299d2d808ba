// Start-up time: from the start of the process to the first painted frame of the main window.
// bench/startup-desktop.sh times it beside startup_minimal_bench (the same measure for a bare Qt
// Widgets window) on a desktop as users have one: a display server that stays up, a compositing
// manager and a session bus; it times the first start (the welcome page) and a later one.
// By hand: under a display server or with QT_QPA_PLATFORM=offscreen, time each whole process,
// e.g. /usr/bin/time -f %e build/bench/startup_bench, several runs in turn with the bare window.
// Without either, both programs stop at once for want of a display, and a timing tool that does
// not look at their exit status reports how fast they fail: check that each prints its line.
// Under Xvfb without -noreset the server resets after each run, which adds the same time to
// both sides and makes the ratio look better than on a desktop.

#include "FirstPaint.h"

#include "app/AppPages.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"

int main(int argc, char** argv) {
    FerrolinApp app(argc, argv);
    RootView::setPageBuilder(AppPages::build);
    QWidget* window = FerrolinApp::openWindow();
    StartupProbe::FirstPaint probe;
    window->installEventFilter(&probe);
    return app.exec();
}
