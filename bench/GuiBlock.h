#pragma once

#include <chrono>
#include <functional>

namespace qb::bench {

// What one request cost the GUI thread: the time until its result was there
// and the longest stretch in which the thread's event loop could not run.
struct GuiMeasured {
    double seconds = 0;
    double longestBlockMs = 0;
    // The request call's own time (counted as a block too).
    double requestMs = 0;
    bool answered = false;
    // Stretches longer than a frame.
    int blocksOver16Ms = 0;
};

// Runs `request` on the GUI thread, then the thread's event loop until
// `done()` is true (or `limit` passes), ticking every millisecond: the
// longest gap between ticks is the longest the loop could not run.
GuiMeasured runUntil(const std::function<bool()>& done, const std::function<void()>& request,
                     std::chrono::milliseconds limit = std::chrono::minutes(1));

} // namespace qb::bench
