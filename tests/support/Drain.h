#pragma once
// Waiting for the program's background work in a test: until the background pool has no queued
// or running work and what that work posted to the main thread has run, so a test can check
// that something did not happen without sleeping a fixed time and hoping.

#include "platform/Background.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

namespace TestSupport {

// Runs the main thread's queue (work may wait on it) until the pool is idle, then delivers the
// results, the deletions they asked for and the work they started in turn. False when the
// work is still going after `timeoutMs`.
inline bool drain(int timeoutMs = 30000) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (!Background::waitForDone(5)) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (Background::waitForDone(0))
            return true;
    }
}

} // namespace TestSupport
