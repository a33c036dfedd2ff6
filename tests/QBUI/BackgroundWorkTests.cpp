#include "QBUI/Shared/BackgroundWork.h"

#include "WidgetApplication.h"

#include <QImage>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

// Holds every thread of `pool` until released.
class HeldPool {
public:
    explicit HeldPool(QThreadPool& pool)
        : pool_(pool)
        , threads_(pool.maxThreadCount())
    {
        for (int i = 0; i < threads_; ++i)
            pool_.start([this] {
                started_.release();
                release_.acquire();
            });
    }
    ~HeldPool() { release(); }
    bool allHeld() { return started_.tryAcquire(threads_, 20'000); }
    void release()
    {
        if (!std::exchange(released_, true))
            release_.release(threads_);
        pool_.waitForDone();
    }

private:
    QThreadPool& pool_;
    const int threads_;
    QSemaphore started_;
    QSemaphore release_;
    bool released_ = false;
};

// Qt scales and converts large pictures in parts on its global pool and
// waits for them; the window's background work never holds that pool.
TEST(BackgroundWork, runsOnAPoolOfItsOwnBesideQtsGlobalOne)
{
    testsupport::widgetApplication();
    ASSERT_NE(&BackgroundWork::pool(), QThreadPool::globalInstance());
    EXPECT_EQ(BackgroundWork::pool().maxThreadCount(), QThread::idealThreadCount());

    // Every global thread held: the work still runs and answers.
    {
        HeldPool global(*QThreadPool::globalInstance());
        ASSERT_TRUE(global.allHeld());
        QObject receiver;
        std::optional<int> answer;
        BackgroundWork::runInBackground(
            &receiver, 0, [] { return 42; }, [&](int value) { answer = value; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10'000));
        EXPECT_EQ(answer, 42);
    }

    // Every thread of the window's pool held: a picture is still scaled.
    HeldPool busy(BackgroundWork::pool());
    ASSERT_TRUE(busy.allHeld());
    std::atomic<bool> scaled = false;
    std::thread painter([&] {
        QImage picture(2400, 3200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QImage small = picture.scaled(600, 800, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled = small.width() == 600;
    });
    const bool inTime = QTest::qWaitFor([&] { return scaled.load(); }, 10'000);
    busy.release();
    painter.join();
    EXPECT_TRUE(inTime) << "the scaling waited for the window's background work";
}

} // namespace
} // namespace qb::ui
