#pragma once
// Background work that has an owner and reports back on the main thread.
// `run` and `start` hand back a `Job`: the owner (usually a page model) keeps it in its `Jobs`,
// which stop the work and wait for it when the owner goes. The work gets the job's `Stop` and
// checks it between two steps of every long loop. A result reaches `done` only while `context`
// still exists, so a model that was discarded never sees the late results of its work.

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Background {

// The threads of the program's long work. They are kept apart from Qt's global pool, which
// Qt's own painting and the parallel loops inside a piece of work use: a long copy or a build
// waiting on its parallel loop must never hold the threads those need.
QThreadPool& pool();

// Waits up to `msecs` (-1: without limit) until the pool has no queued or running work, and
// says whether it has none: what a caller uses to know that the work it started has ended.
bool waitForDone(int msecs = -1);

// The request to stop one piece of work, shared by its owner and the work: copies share one
// flag. The work asks `stopped()` between two steps and ends early when it is set.
class Stop {
public:
    Stop() : m_flag(std::make_shared<std::atomic_bool>(false)) {}

    bool stopped() const { return m_flag->load(std::memory_order_relaxed); }
    void request() const { m_flag->store(true, std::memory_order_relaxed); }
    // The flag itself, for engines that take a plain atomic flag.
    std::atomic_bool& flag() const { return *m_flag; }
    bool operator==(const Stop&) const = default;

private:
    friend void watchQuit(const Stop& stop);
    std::shared_ptr<std::atomic_bool> m_flag;
};

// Sets `stop` when the program quits, so `main` waiting for the pool does not wait for long
// work to end by itself. One connection serves every job.
void watchQuit(const Stop& stop);

// A handle on one piece of work on the pool: its stop request and its end.
class [[nodiscard]] Job {
public:
    Job() = default;
    Job(Stop stop, QFuture<void> future) : m_stop(std::move(stop)), m_future(std::move(future)) {}

    const Stop& stop() const { return m_stop; }
    void cancel() const { m_stop.request(); }
    // Waits until the work has returned (work that has not started is taken off the queue and
    // runs here, where it finds itself stopped if it was cancelled).
    void wait() { m_future.waitForFinished(); }
    bool isFinished() const { return m_future.isFinished(); }

private:
    Stop m_stop;
    QFuture<void> m_future;
};

namespace detail {

// Runs `task` on the pool. A task stopped before it started still runs, finds itself stopped at
// its first check and reports what it has, as its owner may wait for that report.
template <class Task>
Job launch(Task task) {
    Stop stop;
    watchQuit(stop);
    QFuture<void> future = QtConcurrent::run(&pool(), [stop, task = std::move(task)]() mutable { task(stop); });
    return Job(std::move(stop), std::move(future));
}

} // namespace detail

// Runs `fn(stop)` on a background thread of the program's pool.
template <class Fn>
    requires std::is_invocable_v<Fn&, const Stop&>
Job start(Fn fn) {
    return detail::launch([fn = std::move(fn)](const Stop& stop) mutable { fn(stop); });
}

// Runs `fn` on the main thread, unless `context` has been destroyed by then.
// Safe to call from any thread; the guard is only dereferenced on the main thread.
inline void post(QPointer<QObject> context, std::function<void()> fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context = std::move(context), fn = std::move(fn)] {
            if (context)
                fn();
        },
        Qt::QueuedConnection);
}

// Runs `work(stop)` on the thread pool, then `done(result)` on the main thread while `context`
// lives. Work that was stopped still returns (whatever it has), and `done` still gets it.
template <class Work, class Done>
    requires std::is_invocable_v<Work&, const Stop&>
Job run(QObject* context, Work work, Done done) {
    QPointer<QObject> guard(context);
    return detail::launch([guard, work = std::move(work), done = std::move(done)](const Stop& stop) mutable {
        using Result = std::invoke_result_t<Work&, const Stop&>;
        if constexpr (std::is_void_v<Result>) {
            work(stop);
            post(guard, [done = std::move(done)]() mutable { done(); });
        } else {
            auto result = std::make_shared<Result>(work(stop));
            post(guard, [done = std::move(done), result]() mutable { done(std::move(*result)); });
        }
    });
}

// The jobs of one owner. When it goes, it stops them all and waits for them, so no work of the
// owner runs once the owner's destructor has returned: declare it as the owner's last member.
class Jobs {
public:
    Jobs() = default;
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;
    ~Jobs() { stopAll(); }

    // Keeps `job` (and forgets those that have ended); gives back its stop request.
    Stop keep(Job job);
    // `Background::run` and `Background::start` with the job kept here.
    template <class Work, class Done>
    Stop run(QObject* context, Work work, Done done) {
        return keep(Background::run(context, std::move(work), std::move(done)));
    }
    template <class Fn>
    Stop start(Fn fn) {
        return keep(Background::start(std::move(fn)));
    }
    // Asks every job to stop and waits until each has returned.
    void stopAll();
    // Waits until every job has returned, without asking them to stop.
    void waitAll();

private:
    std::vector<Job> m_jobs;
};

} // namespace Background
