#pragma once

#include "Platform/Foundation/Date.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace qb::ui {

// The time that schedules of the services run by: the date, and timers that
// call back on the GUI thread. The system's runs on QTimer and the wall
// clock; a test gives one whose time it moves itself, so that an hour's
// schedule is checked without waiting.
class ScheduleClock {
public:
    virtual ~ScheduleClock() = default;

    // The current date; any thread.
    virtual foundation::Date now() const = 0;
    // Calls `action` once, after `delay`, unless `receiver` is gone by then.
    virtual void singleShot(std::chrono::milliseconds delay, QObject* receiver,
                            std::function<void()> action) = 0;
    // Calls `action` every `interval` for as long as the returned timer lives
    // and `receiver` does.
    virtual std::unique_ptr<QObject> repeating(std::chrono::milliseconds interval, QObject* receiver,
                                               std::function<void()> action) = 0;

    static ScheduleClock& system();
};

} // namespace qb::ui
