#include "platform/Background.h"
#include "support/Drain.h"

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <memory>
#include <vector>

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

// Holds every free thread of the pool with work that loops until it is stopped, so that the
// next jobs wait in the queue.
class HeldPool {
public:
    HeldPool() {
        const int threads = Background::pool().maxThreadCount() - Background::pool().activeThreadCount();
        std::latch allStarted(threads);
        for (int i = 0; i < threads; ++i)
            m_held.push_back(Background::start([&allStarted](const Background::Stop& stop) {
                allStarted.count_down();
                while (!stop.stopped())
                    QThread::yieldCurrentThread();
            }));
        allStarted.wait();
    }
    ~HeldPool() { release(); }
    void release() {
        for (Background::Job& job : m_held) {
            job.cancel();
            job.wait();
        }
        m_held.clear();
    }

private:
    std::vector<Background::Job> m_held;
};

TEST(BackgroundTest, WorkStoppedBeforeItStartsNeverRuns) {
    HeldPool held;
    std::atomic_int ran = 0;
    const auto count = [&ran](const Background::Stop&) { ++ran; };

    // Cancelled: taken off the queue at once; the answer tells that it never runs.
    Background::Job cancelled = Background::start(count);
    EXPECT_FALSE(cancelled.isFinished());
    EXPECT_TRUE(cancelled.cancel());
    EXPECT_TRUE(cancelled.isFinished());
    cancelled.wait();
    EXPECT_FALSE(cancelled.cancel()) << "only the first cancel keeps it from running";

    // Its stop set without a cancel: waiting takes it off the queue, and it finds itself stopped.
    Background::Job stopped = Background::start(count);
    stopped.stop().request();
    stopped.wait();
    EXPECT_TRUE(stopped.isFinished());

    // Not stopped: waiting runs it here rather than wait for a thread.
    Background::Job waited = Background::start(count);
    waited.wait();
    EXPECT_EQ(ran, 1);

    // An owner that goes stops its queued work, which never runs, and does not report.
    bool reported = false;
    {
        QObject owner;
        Background::Jobs jobs;
        for (int i = 0; i < 48; ++i)
            jobs.run(&owner, count, [&] { reported = true; });
    }
    held.release();
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(reported);
}

TEST(BackgroundTest, AnOwnerCancelsOneJobAndLearnsWhetherItWillReport) {
    QObject owner;
    Background::Jobs jobs;
    auto running = std::make_shared<Trace>();
    std::vector<int> reported;
    const Background::Stop first =
        jobs.run(&owner, loopUntilStopped(running), [&](int) { reported.push_back(1); });
    running->started.wait();
    {
        HeldPool held;
        const Background::Stop queued = jobs.run(
            &owner, [](const Background::Stop&) { return 2; }, [&](int) { reported.push_back(2); });
        EXPECT_TRUE(jobs.cancel(queued)) << "it had not started: no report comes";
        EXPECT_FALSE(jobs.cancel(first)) << "it runs: it reports what it has";
    }
    jobs.waitAll();
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_EQ(reported, std::vector<int>{1});
    EXPECT_FALSE(jobs.cancel(Background::Stop())) << "a stop of no job of the owner";
}

TEST(BackgroundTest, AnOwnerThatGoesLeavesWorkThatReadsNothingOfItToEndOnItsOwn) {
    // The work ignores its stop until the test lets it go, which happens only after the owner's
    // destructor has returned: an owner that waited for it would never return.
    auto letGo = std::make_shared<std::latch>(1);
    auto started = std::make_shared<std::latch>(1);
    auto ended = std::make_shared<std::atomic_bool>(false);
    bool reported = false;
    {
        QObject owner;
        Background::Jobs jobs;
        jobs.run(
            &owner,
            [letGo, started, ended](const Background::Stop& stop) {
                started->count_down();
                letGo->wait();
                *ended = true;
                return stop.stopped();
            },
            [&](bool) { reported = true; }, Background::Leaving::letFinish);
        started->wait();
    }
    EXPECT_FALSE(*ended);
    letGo->count_down();
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_TRUE(*ended);
    EXPECT_FALSE(reported) << "its result had no one to reach";
}

TEST(BackgroundTest, AnOwnerThatWaitsLongForItsWorkSaysWhichWork) {
    QStringList warnings;
    static QStringList* seen = nullptr;
    seen = &warnings;
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QByteArrayView(context.category) == "ferrolin.platform")
                seen->append(text);
        });
    {
        QObject owner;
        Background::Jobs jobs;
        std::latch started(1);
        jobs.start([&started](const Background::Stop&) {
            started.count_down();
            QThread::msleep(300); // looks at no stop
        });
        started.wait();
    }
    qInstallMessageHandler(before);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains("AnOwnerThatWaitsLongForItsWorkSaysWhichWork"))
        << warnings.first().toStdString();
}

TEST(BackgroundTest, ResultsReachTheOwnerAndFinishedJobsAreForgotten) {
    QObject owner;
    Background::Jobs jobs;
    std::vector<int> results;
    for (int i = 0; i < 3; ++i)
        jobs.run(
            &owner, [i](const Background::Stop&) { return i; }, [&](int value) { results.push_back(value); });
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

namespace {

qint64 residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096 / (1 << 20);
}

} // namespace

// Heavy work leaves its heap full of free pages behind a block still in use (scattered small
// blocks keep a heap's top, as a long session's do): once the pool is idle they go back to the
// system.
TEST(BackgroundTest, HeavyWorkGivesWhatItFreedBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory itself";
#endif
    std::unique_ptr<char[]> kept;
    qint64 peak = 0;
    const Background::Job job = Background::start([&](const Background::Stop&) {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 24 * 1024; ++i) {
            blocks.emplace_back(new char[4000]);
            std::memset(blocks.back().get(), 1, 4000);
        }
        kept.reset(new char[4000]);
        peak = residentMb();
        blocks.clear();
        QThread::msleep(Background::heavyWorkMs); // as long as heavy work lasts
    });
    // No time limit: on a loaded machine the trim alone can take seconds, and the work writes into
    // this function's locals until it returns.
    ASSERT_TRUE(Background::waitForDone());
    EXPECT_LT(residentMb(), peak - 64) << "peak " << peak << " MB";
}
