// The yardstick of startup_bench: a bare Qt Widgets window of the same size, measured the same way
// (process start to first painted frame).

#include "FirstPaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1180, 780);
    StartupProbe::FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
