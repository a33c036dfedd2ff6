#pragma once

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace qb::ui {

// One kind of deferred work of a window model (the search, the save, the
// missing-bills recount): at most one pending task, which runs once after
// its wait. Starting it again cancels the pending task first, so a burst of
// starts runs the work once, one wait after the last start.
//
// The task holds its owner weakly: when the wait ends the work runs only if
// the task was not cancelled and the owner still exists. The waits use Qt's
// precise timers, on the monotonic clock.
//
// GUI thread only (the thread of the owner). Not copyable: it is a handle.
class DeferredTask {
public:
    DeferredTask();
    ~DeferredTask();
    DeferredTask(const DeferredTask&) = delete;
    DeferredTask& operator=(const DeferredTask&) = delete;

    // Cancels the pending task, then runs `work` after `wait` unless it is
    // cancelled before or `owner` is gone by then. `work` may start this task
    // again. Requires: `owner` is not null.
    void start(std::chrono::milliseconds wait, QObject* owner, std::function<void()> work);
    // The pending task, if any, never runs.
    void cancel();
    bool isPending() const;

private:
    std::unique_ptr<QTimer, void (*)(QTimer*)> timer_;
    QPointer<QObject> owner_;
    std::function<void()> work_;
};

} // namespace qb::ui
