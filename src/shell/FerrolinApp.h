#pragma once
// The application object: the dark look for every window, the daily update check, and the one
// kind of window (a RootView).

#include <QApplication>

#include <functional>

class FerrolinApp : public QApplication {
    Q_OBJECT
public:
    // Starts the helpers that prepare the first window's language, fonts and pictures (EarlyStart).
    FerrolinApp(int& argc, char** argv);
    ~FerrolinApp() override;

    // Opens a window showing a RootView. A few seconds after the first window's first frame, the
    // daily update check starts.
    static QWidget* openWindow();

    // Runs `work` on the main thread once the first window has painted its first frame, in the
    // order given; at once when that frame is already painted. For what a start does that the
    // first frame does not need.
    static void afterFirstFrame(std::function<void()> work);

    // Name, version and look, without the update check or a window; tests call it too.
    static void setUpLook();
};
