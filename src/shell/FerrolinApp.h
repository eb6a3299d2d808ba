#pragma once
// The application object: the dark look for every window, the daily update check, and the one
// kind of window (a RootView).

#include <QApplication>

class FerrolinApp : public QApplication {
    Q_OBJECT
public:
    FerrolinApp(int& argc, char** argv);

    // Opens a window showing a RootView. A few seconds after the first window's first frame, the
    // daily update check starts.
    static QWidget* openWindow();

    // Name, version and look, without the update check or a window; tests call it too.
    static void setUpLook();
};
