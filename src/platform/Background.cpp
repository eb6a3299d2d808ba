#include "platform/Background.h"

#include "platform/BulkMemory.h"
#include "platform/PlatformLog.h"

#include <QElapsedTimer>

#include <cxxabi.h>

#include <cstdlib>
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

// An owner that waits longer than this on the main thread for its work to stop is logged: the
// window stood still that long.
constexpr qint64 slowStopMs = 30;

// The work's type as written in the code (a lambda names the function it was written in).
QString readable(const char* mangled) {
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && name != nullptr ? name : mangled);
    std::free(name);
    return text;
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

namespace detail {

namespace {

// Work that ran heavyWorkMs in all since the heaps were last trimmed has usually freed far more
// than the heaps keep for the next (a photo decoded whole, a parsed PDF).
std::atomic_int runningWork{0};
std::atomic<qint64> workSinceTrimMs{0};

void workEnded(qint64 tookMs) {
    workSinceTrimMs += tookMs;
    if (--runningWork > 0 || workSinceTrimMs.load() < heavyWorkMs)
        return;
    // Work an owner ran in its own thread while it waited: the trim waits for the pool's next.
    if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        return;
    workSinceTrimMs = 0;
    BulkMemory::giveBackFreed();
}

// The pool's handle on one piece of work. It holds the work until it has run (or was taken off
// the queue), then lets go of it before the work counts as ended, so that an owner that waited
// finds nothing of it left.
class Runnable final : public QRunnable {
public:
    Runnable(std::shared_ptr<JobState> state, std::function<void(const Stop&)> task)
        : m_state(std::move(state)), m_task(std::move(task)) {}

    void run() override {
        ++runningWork;
        QElapsedTimer clock;
        clock.start();
        if (m_state->begin())
            m_task(m_state->stop);
        m_task = nullptr;
        m_state->end();
        workEnded(clock.elapsed());
    }

private:
    std::shared_ptr<JobState> m_state;
    std::function<void(const Stop&)> m_task;
};

} // namespace

void enqueue(const std::shared_ptr<JobState>& state, std::function<void(const Stop&)> task) {
    auto* runnable = new Runnable(state, std::move(task)); // the pool deletes it once run
    {
        const std::lock_guard lock(state->m_mutex);
        state->m_queued = runnable;
    }
    pool().start(runnable);
}

bool JobState::begin() {
    const std::lock_guard lock(m_mutex);
    m_queued = nullptr; // the pool has let go of it
    if (m_phase != Phase::queued)
        return false; // cancelled while it waited
    m_phase = Phase::running;
    // Stopped before it started (the program quits): it ends without running.
    return !stop.stopped();
}

void JobState::end() {
    {
        const std::lock_guard lock(m_mutex);
        m_phase = Phase::ended;
    }
    m_ended.notify_all();
}

bool JobState::cancel() {
    stop.request();
    std::unique_lock lock(m_mutex);
    if (m_phase != Phase::queued)
        return false;
    m_phase = Phase::ended;
    // Still in the queue: taken off it. Already handed to a thread: begin() finds it ended.
    QRunnable* taken = m_queued != nullptr && pool().tryTake(m_queued) ? m_queued : nullptr;
    m_queued = nullptr;
    lock.unlock();
    delete taken; // what the work held goes here
    m_ended.notify_all();
    return true;
}

void JobState::wait() {
    std::unique_lock lock(m_mutex);
    if (m_phase == Phase::queued && m_queued != nullptr && pool().tryTake(m_queued)) {
        // Not started: it runs here rather than wait for a thread of the pool.
        const std::unique_ptr<QRunnable> taken(std::exchange(m_queued, nullptr));
        lock.unlock();
        taken->run();
        return;
    }
    m_ended.wait(lock, [this] { return m_phase == Phase::ended; });
}

bool JobState::isFinished() const {
    const std::lock_guard lock(m_mutex);
    return m_phase == Phase::ended;
}

} // namespace detail

Stop Jobs::keep(Job job, Leaving leaving) {
    std::erase_if(m_jobs, [](const Kept& kept) { return kept.job.isFinished(); });
    Stop stop = job.stop();
    m_jobs.push_back({std::move(job), leaving});
    return stop;
}

bool Jobs::cancel(const Stop& stop) {
    for (const Kept& kept : m_jobs)
        if (kept.job.stop() == stop)
            return kept.job.cancel();
    stop.request();
    return false;
}

void Jobs::stopAll() {
    for (const Kept& kept : m_jobs)
        (void)kept.job.cancel(); // what had not started never will: nothing waits for it
    QElapsedTimer clock;
    clock.start();
    qint64 longest = 0;
    const char* slowest = "";
    for (const Kept& kept : m_jobs) {
        if (kept.leaving == Leaving::letFinish)
            continue; // it reads nothing of the owner: it ends on its own
        const qint64 before = clock.elapsed();
        kept.job.wait();
        if (const qint64 took = clock.elapsed() - before; took > longest) {
            longest = took;
            slowest = kept.job.what();
        }
    }
    if (const qint64 waited = clock.elapsed(); waited > slowStopMs)
        qCWarning(lcPlatform).nospace()
            << "an owner waited " << waited << " ms for its work to stop; the slowest, " << longest
            << " ms: " << readable(slowest);
    m_jobs.clear();
}

void Jobs::waitAll() {
    for (const Kept& kept : m_jobs)
        kept.job.wait();
    m_jobs.clear();
}

} // namespace Background
