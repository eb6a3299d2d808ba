/*
 * Answers with the test clock when one is set, else the system's; one mutex lets threads read
 * while another swaps it.
 */
#include "platform/Clock.h"

#include <mutex>

namespace {
std::mutex clockMutex;
std::function<QDateTime()> testClock;
} // namespace

namespace Clock {

QDateTime now() {
    {
        std::lock_guard lock(clockMutex);
        // Called under clockMutex, which is not recursive: a test clock must not call back into
        // Clock.
        if (testClock)
            return testClock();
    }
    return QDateTime::currentDateTime();
}

double secondsSince1970() { return double(now().toMSecsSinceEpoch()) / 1000.0; }

void setForTesting(std::function<QDateTime()> clock) {
    std::lock_guard lock(clockMutex);
    testClock = std::move(clock);
}

} // namespace Clock
