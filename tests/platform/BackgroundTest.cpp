#include "platform/Background.h"
#include "support/Drain.h"

#include <QObject>

#include <gtest/gtest.h>

#include <latch>

namespace {

// What one looping piece of work did, shared with the test.
struct Trace {
    std::latch started{1};
    std::atomic_int rounds{0};
    std::atomic_bool sawStop{false};
    std::atomic_bool returned{false};
};

// Loops until its stop is set, as long work does between two files.
auto loopUntilStopped(const std::shared_ptr<Trace>& trace) {
    return [trace](const Background::Stop& stop) {
        trace->started.count_down();
        while (!stop.stopped())
            ++trace->rounds;
        trace->sawStop = true;
        trace->returned = true;
        return trace->rounds.load();
    };
}

} // namespace

TEST(BackgroundTest, AnOwnerThatGoesStopsItsWorkAndWaitsForIt) {
    auto trace = std::make_shared<Trace>();
    bool done = false;
    {
        QObject owner;
        Background::Jobs jobs;
        jobs.run(&owner, loopUntilStopped(trace), [&](int) { done = true; });
        trace->started.wait();
        EXPECT_FALSE(trace->returned);
    } // the jobs go first, then the owner
    // The loop saw the flag, and returned before the destructor did.
    EXPECT_TRUE(trace->sawStop);
    EXPECT_TRUE(trace->returned);
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_FALSE(done); // its result had no one to reach
}

TEST(BackgroundTest, WorkCancelledBeforeItStartsFindsItselfStopped) {
    // Every thread of the pool is held, so the next job waits in the queue.
    const int threads = Background::pool().maxThreadCount();
    std::vector<Background::Job> held;
    std::latch allStarted(threads);
    for (int i = 0; i < threads; ++i)
        held.push_back(Background::start([&allStarted](const Background::Stop& stop) {
            allStarted.count_down();
            while (!stop.stopped()) {
            }
        }));
    allStarted.wait();

    std::atomic_bool sawStop = false;
    Background::Job queued =
        Background::start([&sawStop](const Background::Stop& stop) { sawStop = stop.stopped(); });
    queued.cancel();
    queued.wait(); // taken off the queue and run here
    EXPECT_TRUE(queued.isFinished());
    EXPECT_TRUE(sawStop);

    for (Background::Job& job : held) {
        job.cancel();
        job.wait();
    }
}

TEST(BackgroundTest, ResultsReachTheOwnerAndFinishedJobsAreForgotten) {
    QObject owner;
    Background::Jobs jobs;
    std::vector<int> results;
    for (int i = 0; i < 3; ++i)
        jobs.run(&owner, [i](const Background::Stop&) { return i; }, [&](int value) { results.push_back(value); });
    jobs.waitAll();
    ASSERT_TRUE(TestSupport::drain());
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<int>{0, 1, 2}));

    // A job kept by one owner and stopped on its own leaves the owner's other work alone.
    auto first = std::make_shared<Trace>();
    auto second = std::make_shared<Trace>();
    const Background::Stop stop = jobs.run(&owner, loopUntilStopped(first), [](int) {});
    jobs.run(&owner, loopUntilStopped(second), [](int) {});
    first->started.wait();
    second->started.wait();
    stop.request();
    while (!first->returned)
        QThread::yieldCurrentThread();
    EXPECT_FALSE(second->returned);
    jobs.stopAll();
    EXPECT_TRUE(second->returned);
}
