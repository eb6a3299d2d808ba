#pragma once
// The start-up probes' measure: the time from the start of the process to the first painted frame
// of a window, printed once that frame is done, after which the program quits.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace StartupProbe {

// Milliseconds since the process started, from /proc/self/stat (field 22, in clock ticks).
inline double sinceProcessStart() {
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

// Installed on the window: prints the time at its first paint, then quits.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, [] {
                std::printf("first frame painted %.0f ms after process start\n", sinceProcessStart());
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }
    bool m_done = false;
};

} // namespace StartupProbe
