// Start-up time: from the start of the process to the first painted frame of the main window.
// Run it under a real display server (for example xvfb-run) or with QT_QPA_PLATFORM=offscreen,
// beside startup_minimal_bench, the same measure for a bare Qt Widgets window, e.g.
//   farm-bench -n 21 --vs build/bench/startup_minimal_bench -- build/bench/startup_bench
// Without either, both programs stop at once for want of a display, and a timing tool that does
// not look at their exit status reports how fast they fail: check that each prints its line.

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
