#include "DeferredTask.h"

#include <QTimer>

namespace qb::ui {
namespace {

// A timer may be let go from inside its own timeout (the work starts or
// cancels its task again): Qt must finish delivering the signal first.
void dropTimer(QTimer* timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->disconnect();
    timer->deleteLater();
}

} // namespace

DeferredTask::DeferredTask()
    : timer_(nullptr, &dropTimer)
{}

DeferredTask::~DeferredTask() = default;

void DeferredTask::start(std::chrono::milliseconds wait, QObject* owner, std::function<void()> work)
{
    Q_ASSERT(owner);
    cancel();
    owner_ = owner;
    work_ = std::move(work);
    timer_.reset(new QTimer);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
        // Take the work out first: it may start this task anew.
        std::function<void()> work = std::move(work_);
        const QPointer<QObject> owner = owner_;
        work_ = nullptr;
        owner_.clear();
        timer_.reset();
        if (owner && work)
            work();
    });
    timer_->start(wait);
}

void DeferredTask::cancel()
{
    timer_.reset();
    work_ = nullptr;
    owner_.clear();
}

bool DeferredTask::isPending() const
{
    return timer_ != nullptr;
}

} // namespace qb::ui
