#pragma once

#include "QBUI/Services/ScheduleClock.h"

#include <QPointer>

#include <atomic>
#include <map>
#include <memory>

namespace qb::testsupport {

// A clock whose time moves only when the test says: advancing it runs every
// timer that falls due meanwhile, in time order, at its own moment.
class ManualClock final : public ui::ScheduleClock {
public:
    explicit ManualClock(foundation::Date start)
        : now_(start.timeIntervalSinceReferenceDate())
    {}

    foundation::Date now() const override { return foundation::Date(now_.load()); }

    void singleShot(std::chrono::milliseconds delay, QObject* receiver, std::function<void()> action) override
    {
        schedule(now_ + seconds(delay), {QPointer<QObject>(receiver), std::move(action), {}, 0});
    }

    std::unique_ptr<QObject> repeating(std::chrono::milliseconds interval, QObject* receiver,
                                       std::function<void()> action) override
    {
        auto timer = std::make_unique<QObject>();
        schedule(now_ + seconds(interval), {QPointer<QObject>(receiver), std::move(action),
                                            QPointer<QObject>(timer.get()), seconds(interval)});
        return timer;
    }

    // Moves the time on by `by`, firing what falls due on the way.
    void advance(std::chrono::milliseconds by)
    {
        const double end = now_ + seconds(by);
        while (!timers_.empty() && timers_.begin()->first <= end) {
            auto node = timers_.extract(timers_.begin());
            now_ = node.key();
            Timer& timer = node.mapped();
            const bool repeats = timer.interval > 0;
            if (repeats && !timer.owner)
                continue; // stopped
            if (!timer.receiver)
                continue;
            timer.action();
            if (repeats && timer.owner && timer.receiver)
                schedule(node.key() + timer.interval, std::move(timer));
        }
        now_ = end;
    }

    // Timers still waiting, stopped repeating ones left out.
    int pending() const
    {
        int count = 0;
        for (const auto& [at, timer] : timers_)
            count += timer.receiver && (timer.interval == 0 || timer.owner) ? 1 : 0;
        return count;
    }

private:
    struct Timer {
        QPointer<QObject> receiver;
        std::function<void()> action;
        QPointer<QObject> owner; // repeating timers only
        double interval = 0;
    };

    static double seconds(std::chrono::milliseconds span)
    {
        return static_cast<double>(span.count()) / 1000.0;
    }
    void schedule(double at, Timer timer) { timers_.emplace(at, std::move(timer)); }

    std::atomic<double> now_;
    std::multimap<double, Timer> timers_;
};

} // namespace qb::testsupport
