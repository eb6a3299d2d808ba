#include "platform/Background.h"

#include <mutex>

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

namespace {

std::mutex quitMutex;
std::vector<std::weak_ptr<std::atomic_bool>> quitWatched;

void stopWatched() {
    const std::lock_guard lock(quitMutex);
    for (const auto& watched : quitWatched)
        if (const auto flag = watched.lock())
            flag->store(true);
    quitWatched.clear();
}

} // namespace

void watchQuit(const Stop& stop) {
    static const bool connected = [] {
        auto* app = QCoreApplication::instance();
        if (app == nullptr)
            return false;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, stopWatched);
        return true;
    }();
    if (!connected)
        return;
    const std::lock_guard lock(quitMutex);
    std::erase_if(quitWatched, [](const auto& watched) { return watched.expired(); });
    quitWatched.push_back(stop.m_flag);
}

Stop Jobs::keep(Job job) {
    std::erase_if(m_jobs, [](const Job& kept) { return kept.isFinished(); });
    Stop stop = job.stop();
    m_jobs.push_back(std::move(job));
    return stop;
}

void Jobs::stopAll() {
    for (const Job& job : m_jobs)
        job.cancel();
    waitAll();
}

void Jobs::waitAll() {
    for (Job& job : m_jobs)
        job.wait();
    m_jobs.clear();
}

} // namespace Background
