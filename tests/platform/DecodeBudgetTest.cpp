#include "platform/DecodeBudget.h"
#include "support/Eventually.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using TestSupport::eventually;

// Reserves `bytes` on a thread of its own and holds them until `release` is fulfilled.
struct Holder {
    std::promise<void> release;
    std::future<bool> granted;
    std::thread thread;

    Holder(DecodeBudget& budget, qint64 bytes, const std::atomic_bool* stop = nullptr) {
        std::promise<bool> got;
        granted = got.get_future();
        thread =
            std::thread([&budget, bytes, stop, got = std::move(got), gone = release.get_future()]() mutable {
                auto reservation = budget.reserve(bytes, stop);
                got.set_value(reservation.has_value());
                gone.wait();
            });
    }
    bool isGranted() { return granted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    void finish() {
        release.set_value();
        thread.join();
    }
};

} // namespace

// Requests that do not fit beside what is held wait for it, in the order they came: the budget
// is never passed, a request larger than all of it runs alone, and the small ones behind it
// wait their turn rather than overtake it.
TEST(DecodeBudget, RequestsWaitForRoomInTheirOrder) {
    DecodeBudget budget(100);
    Holder first(budget, 60);
    ASSERT_TRUE(first.granted.get());

    Holder second(budget, 60);
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
    Holder huge(budget, 500);
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 2; }));
    Holder small(budget, 10); // would fit now, but comes after the others
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 3; }));
    EXPECT_FALSE(second.isGranted());
    EXPECT_FALSE(small.isGranted());

    first.finish();
    EXPECT_TRUE(second.granted.get());
    EXPECT_EQ(budget.held(), 60);
    EXPECT_FALSE(huge.isGranted());
    second.finish();
    EXPECT_TRUE(huge.granted.get());
    EXPECT_EQ(budget.held(), 500) << "alone";
    EXPECT_FALSE(small.isGranted());
    huge.finish();
    EXPECT_TRUE(small.granted.get());
    small.finish();

    EXPECT_EQ(budget.held(), 0);
    EXPECT_EQ(budget.highWater(), 500);
    EXPECT_EQ(budget.waits(), 3);
}

// A thread that holds a reservation gets a nested one at once, even past the budget: waiting
// there would wait for itself.
TEST(DecodeBudget, ANestedRequestNeverWaits) {
    DecodeBudget budget(100);
    {
        auto outer = budget.reserve(90);
        ASSERT_TRUE(outer);
        auto inner = budget.reserve(50);
        ASSERT_TRUE(inner);
        EXPECT_EQ(budget.held(), 140);
    }
    EXPECT_EQ(budget.held(), 0);
    EXPECT_EQ(budget.waits(), 0);
}

// A waiting request gives up once its stop flag is set, and the requests behind it go on.
TEST(DecodeBudget, AStoppedRequestLeavesTheLine) {
    DecodeBudget budget(100);
    Holder all(budget, 100);
    ASSERT_TRUE(all.granted.get());
    std::atomic_bool stop = false;
    Holder stopped(budget, 50, &stop);
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
    Holder next(budget, 50);
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 2; }));

    stop = true;
    EXPECT_FALSE(stopped.granted.get());
    EXPECT_EQ(budget.waiting(), 1);
    all.finish();
    EXPECT_TRUE(next.granted.get());
    EXPECT_EQ(budget.held(), 50);
    next.finish();
    stopped.finish();
    EXPECT_EQ(budget.held(), 0);
}

// A thread of Qt's global pool that waits for room lets the pool run other work meanwhile: the
// decode that holds the room may need the pool before it gives it back (Qt's image scaling
// spreads its work there and waits for it).
TEST(DecodeBudget, AWaitingPoolThreadLeavesThePoolToOthers) {
    DecodeBudget budget(100);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    auto held = budget.reserve(100);
    QFuture<bool> waiter = QtConcurrent::run(pool, [&budget] { return budget.reserve(10).has_value(); });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
    QFuture<int> other = QtConcurrent::run(pool, [] { return 42; });
    EXPECT_TRUE(eventually([&] { return other.isFinished(); }));
    held.reset();
    EXPECT_TRUE(waiter.result());
    EXPECT_EQ(other.result(), 42);
    pool->setMaxThreadCount(threads);
}
