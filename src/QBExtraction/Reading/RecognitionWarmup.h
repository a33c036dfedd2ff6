#pragma once

#include <QLoggingCategory>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace qb::extraction {

Q_DECLARE_LOGGING_CATEGORY(lcTextRecognition)

// The once-per-process warm-up of text recognition: the first recognition
// after installing or updating is slow, so one recognition of a small drawn
// sample runs soon after launch. Readings of images wait for it; others ask
// whether it has ended. It never fails and never shows anything, and it
// ends after `cap` at the latest.
//
// Being ready says the first, slow load is over, not that every reader
// process has its engine loaded: the reader pool tracks that per process
// and warms a process before a reading's time-out starts. A process's
// warm-up answers once its page's engine is loaded; the engines its readings
// share a scan's lines out to go on loading in the background.
//
// Thread-safe; the warm-up runs on a thread of its own, and every caller of
// warmUp waits for that one run.
class RecognitionWarmup {
public:
    using Clock = std::chrono::steady_clock;
    // Runs the sample; must return by `deadline`. Failures are its own.
    using Sample = std::function<void(Clock::time_point deadline)>;

    static constexpr std::chrono::seconds defaultCap{240};

    // The process's warm-up, whose sample runs in a reader process.
    static RecognitionWarmup& shared();

    RecognitionWarmup(Sample sample, std::chrono::milliseconds cap);
    ~RecognitionWarmup();

    // True once the warm-up has ended, whether or not its sample succeeded.
    bool isReady() const;
    // Returns when the warm-up has ended, starting it if nobody has. Returns
    // false at once, without waiting further, when `cancel` becomes true.
    bool warmUp(const std::atomic_bool* cancel = nullptr);
    // How many warm-up runs were started: 0 or 1.
    int runsStarted() const;

    struct State; // shared with the run, which may outlive this object

private:
    std::shared_ptr<State> state_;
};

} // namespace qb::extraction
