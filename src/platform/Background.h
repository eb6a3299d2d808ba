#pragma once
// Background work that reports back on the main thread.
// The result reaches `done` only while `context` (usually a page model) still exists, so a
// model that was discarded drops the late results of its work.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Background {

// The threads of the program's long work. They are kept apart from Qt's global pool, which
// Qt's own painting and the parallel loops inside a piece of work use: a long copy or a build
// waiting on its parallel loop must never hold the threads those need.
QThreadPool& pool();

// Waits up to `msecs` (-1: without limit) until the pool has no queued or running work, and
// says whether it has none: what a caller uses to know that the work it started has ended.
bool waitForDone(int msecs = -1);

// Runs `fn` on a background thread of the program's pool.
template <class Fn>
void start(Fn fn) {
    (void)QtConcurrent::run(&pool(), std::move(fn));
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

// Runs `work` on the thread pool, then `done(result)` on the main thread while `context` lives.
template <class Work, class Done>
void run(QObject* context, Work work, Done done) {
    QPointer<QObject> guard(context);
    (void)QtConcurrent::run(&pool(), [guard, work = std::move(work), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            post(guard, [done = std::move(done)]() mutable { done(); });
        } else {
            auto result = std::make_shared<std::invoke_result_t<Work&>>(work());
            post(guard, [done = std::move(done), result]() mutable { done(std::move(*result)); });
        }
    });
}

} // namespace Background
