/*
 * Checks that a warm-up runs its sample once, however many callers ask, and that it counts as
 * ready when the sample ends, whatever the outcome. HeldSample blocks inside the sample until a
 * test releases it, so a test can look at the state in mid-run. The usual order is start threads,
 * wait until running, assert, release, join. The other tests use samples that return at once.
 */
#include "QBExtraction/Reading/RecognitionWarmup.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using qb::extraction::RecognitionWarmup;
using namespace std::chrono_literals;

namespace {

// A sample that runs until the test lets it go, counting its runs.
struct HeldSample {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int runs = 0;

    RecognitionWarmup::Sample sample()
    {
        // The lambda keeps a pointer to this object, so each test declares held before warmup and
        // thus destroys it after.
        return [this](RecognitionWarmup::Clock::time_point) {
            std::unique_lock lock(mutex);
            ++runs;
            changed.notify_all();
            // Waiting gives up the mutex, which lets release() take it. The flag stays true, so a
            // release that comes before the wait is not lost.
            changed.wait(lock, [&] { return released; });
        };
    }
    void waitUntilRunning()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return runs > 0; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

QStringList logged;
void keepMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QByteArray(context.category) == "com.marrowfen.Quillbin.TextRecognition")
        logged.append(message);
}

} // namespace

TEST(RecognitionWarmup, ConcurrentCallersShareOneRunAndAllReturnWhenItEnds)
{
    HeldSample held;
    RecognitionWarmup warmup(held.sample(), 240s);
    EXPECT_FALSE(warmup.isReady());
    std::thread first([&] { EXPECT_TRUE(warmup.warmUp()); });
    std::thread second([&] { EXPECT_TRUE(warmup.warmUp()); });
    held.waitUntilRunning();
    EXPECT_FALSE(warmup.isReady());
    held.release();
    first.join();
    second.join();
    EXPECT_TRUE(warmup.isReady());
    EXPECT_EQ(held.runs, 1);
    EXPECT_EQ(warmup.runsStarted(), 1);

    // Once warm, a call returns at once and starts nothing.
    EXPECT_TRUE(warmup.warmUp());
    EXPECT_EQ(held.runs, 1);
}

TEST(RecognitionWarmup, AFailingSampleStillEndsTheWarmUpAndIsLogged)
{
    logged.clear();
    // The handler is process-wide, so the previous one is put back before the assertions.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    RecognitionWarmup warmup([](RecognitionWarmup::Clock::time_point) { /* recognition failed quietly */ },
                             240s);
    EXPECT_TRUE(warmup.warmUp());
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warmup.isReady());
    EXPECT_EQ(logged, QStringList{QStringLiteral("text recognition ready after 0 s")});
}

TEST(RecognitionWarmup, TheSampleIsGivenTheCapAsItsDeadline)
{
    RecognitionWarmup::Clock::time_point given;
    const auto before = RecognitionWarmup::Clock::now();
    RecognitionWarmup warmup([&](RecognitionWarmup::Clock::time_point deadline) { given = deadline; }, 240s);
    warmup.warmUp();
    // The clock is read before construction, so the deadline cannot be less than 240 s later; the
    // upper bound leaves one second for delay.
    EXPECT_GE(given - before, 240s);
    EXPECT_LT(given - before, 241s);
}

TEST(RecognitionWarmup, ACancelledWaitReturnsWithoutTheWarmUpEnding)
{
    HeldSample held;
    RecognitionWarmup warmup(held.sample(), 240s);
    std::atomic_bool cancel{false};
    std::thread waiter([&] { EXPECT_FALSE(warmup.warmUp(&cancel)); });
    // Cancelling only once the sample runs makes sure that a wait on a live run is cut short.
    held.waitUntilRunning();
    cancel = true;
    waiter.join();
    EXPECT_FALSE(warmup.isReady());
    // The cancelled caller left the run unfinished; releasing it lets the last call succeed.
    held.release();
    EXPECT_TRUE(warmup.warmUp());
}
