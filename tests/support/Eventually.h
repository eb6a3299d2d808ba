#pragma once
// Waiting in a test for another thread to reach a state that it shows (a request in a queue, a
// counter), without sleeping a fixed time and hoping.

#include <QDeadlineTimer>

#include <thread>

namespace TestSupport {

// Until `condition` holds (true) or `timeoutMs` pass (false).
template <class Condition> bool eventually(Condition condition, int timeoutMs = 10'000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace TestSupport
