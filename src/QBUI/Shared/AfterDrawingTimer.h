#pragma once

#include <QTimer>

namespace qb::ui {

// A single-shot timer for work done a step a turn, whose next step waits
// for the window: startAfterDrawing() starts it once the window has drawn
// what it was asked to draw so far. Qt posts a window's drawing at low
// priority; the start is posted after it, so the timers that fell due
// while the window drew (the window's own, its animations) time out before
// this one does. start() starts it at once, as any timer, and gives up a
// start waiting for the window.
//
// GUI thread only, as the window it waits for.
class AfterDrawingTimer : public QTimer {
    Q_OBJECT

public:
    explicit AfterDrawingTimer(QObject* parent = nullptr);

    void startAfterDrawing();
    // Hides QTimer::start(), to give up the start waiting.
    void start();
    // Started, or waiting for the window to start.
    bool isPending() const { return isActive() || waiting_; }
    // Stops it, a start waiting for the window too.
    void cancel();

protected:
    bool event(QEvent* event) override;

private:
    bool waiting_ = false;
};

} // namespace qb::ui
