#pragma once
// Background work that has an owner and reports back on the main thread.
// `run` and `start` hand back a `Job`: the owner (usually a page model) keeps it in its `Jobs`,
// which stop the work when the owner goes. The work gets the job's `Stop` and checks it between
// two steps of every long loop. A result reaches `done` only while `context` still exists, so a
// model that was discarded never sees the late results of its work.
//
// Work that was stopped before it started never runs (and its `done` is not called). When the
// owner goes, it waits on the main thread only for the running work that reads the owner itself;
// work that holds copies of all it reads is left to end on its own, off the main thread.

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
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

// Once the pool's work has run this long in all and the pool has nothing left to run, the memory
// the work freed goes back to the system, so that a long session does not keep the heaps of its
// heaviest job.
inline constexpr qint64 heavyWorkMs = 100;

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

// Whether a plain flag, as engines take it (none: never stopped), is set.
inline bool stopped(const std::atomic_bool* flag) {
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// Sets `stop` when the program quits, so `main` waiting for the pool does not wait for long
// work to end by itself. One connection serves every job.
void watchQuit(const Stop& stop);

// What an owner that goes does with one of its jobs still running, once it has asked it to stop.
enum class Leaving {
    // The work reads the owner (its members, through `this`): the owner waits until it returns.
    wait,
    // The work holds copies of everything it reads and reaches the owner only through `done` or
    // `post` with a guard: it ends on its own off the main thread, its results dropped.
    letFinish,
};

namespace detail {

class JobState;
// Puts `task` on the pool behind a runnable of our own, so that it can be taken off the queue.
void enqueue(const std::shared_ptr<JobState>& state, std::function<void(const Stop&)> task);

// Where one piece of work stands, shared by its handles and the runnable the pool holds.
class JobState {
public:
    JobState(Stop stop, const char* what) : stop(std::move(stop)), what(what) {}

    // Called on the pool's thread before the work: false when it is not to run, because it was
    // cancelled or stopped first.
    bool begin();
    // Called once the work has returned, or instead of it.
    void end();
    // Asks the work to stop; true when this kept it from starting, so that it never will.
    bool cancel();
    // Waits until the work has returned. Work still queued is taken off the queue and runs here.
    void wait();
    bool isFinished() const;

    const Stop stop;
    const char* const what; // the type of the work, named in the log of slow stops

private:
    friend void enqueue(const std::shared_ptr<JobState>& state, std::function<void(const Stop&)> task);
    enum class Phase { queued, running, ended };

    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    Phase m_phase = Phase::queued;
    QRunnable* m_queued = nullptr; // the pool's runnable while the work waits in the queue
};

} // namespace detail

// A handle on one piece of work on the pool: its stop request and its end.
class [[nodiscard]] Job {
public:
    Job() = default;
    explicit Job(std::shared_ptr<detail::JobState> state) : m_state(std::move(state)) {}

    // The stop request of the work (a fresh one for an empty handle).
    Stop stop() const { return m_state ? m_state->stop : Stop(); }
    // Asks the work to stop. Work that has not started is taken off the queue and never runs:
    // then the answer is true, and the work's `done` is never called.
    bool cancel() const { return m_state && m_state->cancel(); }
    // Waits until the work has returned (work that has not started is taken off the queue and
    // runs here, unless it was stopped).
    void wait() const {
        if (m_state)
            m_state->wait();
    }
    bool isFinished() const { return !m_state || m_state->isFinished(); }
    // The type of the work, for the log.
    const char* what() const { return m_state ? m_state->what : ""; }

private:
    std::shared_ptr<detail::JobState> m_state;
};

namespace detail {

// Runs `task` on the pool, unless it is stopped before it starts.
template <class Task>
Job launch(const char* what, Task task) {
    Stop stop;
    watchQuit(stop);
    auto state = std::make_shared<JobState>(stop, what);
    enqueue(state, std::function<void(const Stop&)>(std::move(task)));
    return Job(std::move(state));
}

} // namespace detail

// Runs `fn(stop)` on a background thread of the program's pool.
template <class Fn>
    requires std::is_invocable_v<Fn&, const Stop&>
Job start(Fn fn) {
    return detail::launch(typeid(Fn).name(), [fn = std::move(fn)](const Stop& stop) mutable { fn(stop); });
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
// lives. Work stopped while it runs still returns (whatever it has), and `done` still gets it;
// work stopped before it started never runs, and `done` is not called.
template <class Work, class Done>
    requires std::is_invocable_v<Work&, const Stop&>
Job run(QObject* context, Work work, Done done) {
    QPointer<QObject> guard(context);
    auto task = [guard, work = std::move(work), done = std::move(done)](const Stop& stop) mutable {
        using Result = std::invoke_result_t<Work&, const Stop&>;
        if constexpr (std::is_void_v<Result>) {
            work(stop);
            post(guard, [done = std::move(done)]() mutable { done(); });
        } else {
            auto result = std::make_shared<Result>(work(stop));
            post(guard, [done = std::move(done), result]() mutable { done(std::move(*result)); });
        }
    };
    return detail::launch(typeid(Work).name(), std::move(task));
}

// The jobs of one owner. When it goes, it stops them all; it waits for those that read the owner
// (`Leaving::wait`), so that no such work runs once the owner's destructor has returned: declare
// it as the owner's last member.
class Jobs {
public:
    Jobs() = default;
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;
    ~Jobs() { stopAll(); }

    // Keeps `job` (and forgets those that have ended); gives back its stop request.
    Stop keep(Job job, Leaving leaving = Leaving::wait);
    // `Background::run` and `Background::start` with the job kept here.
    template <class Work, class Done>
    Stop run(QObject* context, Work work, Done done, Leaving leaving = Leaving::wait) {
        return keep(Background::run(context, std::move(work), std::move(done)), leaving);
    }
    template <class Fn>
    Stop start(Fn fn, Leaving leaving = Leaving::wait) {
        return keep(Background::start(std::move(fn)), leaving);
    }
    // Asks the job of this stop request to stop; true when it had not started, so that it never
    // will and its `done` is never called (the owner then ends what it started for it).
    bool cancel(const Stop& stop);
    // Asks every job to stop and waits until each one that reads the owner has returned.
    void stopAll();
    // Waits until every job has returned, without asking them to stop.
    void waitAll();

private:
    struct Kept {
        Job job;
        Leaving leaving;
    };
    std::vector<Kept> m_jobs;
};

} // namespace Background
