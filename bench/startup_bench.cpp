// Start-up time: from the start of the process to the first painted frame of the main window.
// Run it under a real display server (for example xvfb-run) or with QT_QPA_PLATFORM=offscreen.

#include "app/AppPages.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Milliseconds since the process started, from /proc/self/stat (field 22, in clock ticks).
double sinceProcessStart() {
    QFile stat("/proc/self/stat");
    QFile uptime("/proc/uptime");
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    return (up - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done) {
            done = true;
            QTimer::singleShot(0, [] {
                std::printf("first frame painted %.0f ms after process start\n", sinceProcessStart());
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }
    bool done = false;
};

} // namespace

int main(int argc, char** argv) {
    FerrolinApp app(argc, argv);
    RootView::setPageBuilder(AppPages::build);
    QWidget* window = FerrolinApp::openWindow();
    FirstPaint probe;
    window->installEventFilter(&probe);
    return app.exec();
}
