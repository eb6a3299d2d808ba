#include "platform/Background.h"

namespace Background {

QThreadPool& pool() {
    static QThreadPool* threads = [] {
        auto* made = new QThreadPool; // lives for the whole run
        made->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return made;
    }();
    return *threads;
}

bool waitForDone(int msecs) {
    return pool().waitForDone(msecs);
}

} // namespace Background
