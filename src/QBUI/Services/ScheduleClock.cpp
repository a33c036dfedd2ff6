/*
 * Supplies the system's version of the schedule clock, with Qt timers behind its callbacks. One
 * instance without state of its own serves all callers.
 */
#include "ScheduleClock.h"

#include <QTimer>

namespace qb::ui {

namespace {

class SystemClock final : public ScheduleClock {
public:
    foundation::Date now() const override { return foundation::Date::now(); }

    void singleShot(std::chrono::milliseconds delay, QObject* receiver, std::function<void()> action) override
    {
        QTimer::singleShot(delay, receiver, std::move(action));
    }

    std::unique_ptr<QObject> repeating(std::chrono::milliseconds interval, QObject* receiver,
                                       std::function<void()> action) override
    {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(interval);
        QObject::connect(timer.get(), &QTimer::timeout, receiver, std::move(action));
        timer->start();
        // The timer has no parent, so the caller's pointer is its only owner, and dropping it ends
        // the calls.
        return timer;
    }
};

} // namespace

ScheduleClock& ScheduleClock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace qb::ui
