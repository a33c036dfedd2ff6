#include "RecognitionWarmup.h"

#include "ReaderPool.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qb::extraction {

Q_LOGGING_CATEGORY(lcTextRecognition, "com.marrowfen.Quillbin.TextRecognition", QtInfoMsg)

struct RecognitionWarmup::State {
    Sample sample;
    std::chrono::milliseconds cap;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool ready = false;
};

namespace {

// The run itself: the sample, bounded by the cap, then the log line with the
// whole seconds it took.
void run(const std::shared_ptr<RecognitionWarmup::State>& state);

} // namespace

RecognitionWarmup& RecognitionWarmup::shared()
{
    static RecognitionWarmup warmup(
        [](Clock::time_point deadline) {
            // Whether the sample was read does not matter: a failure is as
            // good as a success for being warm. Each reader process loads
            // its own engine; the pool warms the others as they are needed.
            (void)ReaderPool::shared().warmOne(deadline);
        },
        defaultCap);
    return warmup;
}

RecognitionWarmup::RecognitionWarmup(Sample sample, std::chrono::milliseconds cap)
    : state_(std::make_shared<State>())
{
    state_->sample = std::move(sample);
    state_->cap = cap;
}

RecognitionWarmup::~RecognitionWarmup() = default;

bool RecognitionWarmup::isReady() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ready;
}

int RecognitionWarmup::runsStarted() const
{
    std::lock_guard lock(state_->mutex);
    return state_->started ? 1 : 0;
}

bool RecognitionWarmup::warmUp(const std::atomic_bool* cancel)
{
    std::unique_lock lock(state_->mutex);
    if (state_->ready)
        return true;
    if (!state_->started) {
        state_->started = true;
        // Detached with a share of the state: the run may outlive this object
        // when the process ends during a warm-up.
        std::thread([state = state_] { run(state); }).detach();
    }
    if (!cancel) {
        state_->changed.wait(lock, [&] { return state_->ready; });
        return true;
    }
    while (!state_->ready) {
        if (cancel->load())
            return false;
        state_->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

namespace {

void run(const std::shared_ptr<RecognitionWarmup::State>& state)
{
    const auto start = RecognitionWarmup::Clock::now();
    state->sample(start + state->cap);
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(RecognitionWarmup::Clock::now() - start).count();
    qCInfo(lcTextRecognition, "text recognition ready after %lld s", seconds);
    {
        std::lock_guard lock(state->mutex);
        state->ready = true;
    }
    state->changed.notify_all();
}

} // namespace

} // namespace qb::extraction
