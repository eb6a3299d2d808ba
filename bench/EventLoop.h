#pragma once
// Running the event loop of a benchmark's main thread while the work it times lands there.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// Runs the event loop until `done` holds or `msecs` have passed; whether it holds.
inline bool runEventsUntil(const std::function<bool()>& done, int msecs) {
    const QDeadlineTimer deadline(msecs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
