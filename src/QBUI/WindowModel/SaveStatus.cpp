#include "SaveStatus.h"

#include <algorithm>

namespace qb::ui {

SaveStatus& SaveStatus::shared()
{
    static SaveStatus status;
    return status;
}

SaveStatus::SaveStatus(Saver saver)
    : saver_(saver ? std::move(saver) : [](objectstore::ModelContext& context) { return context.save(); })
{
    retryTimer_.setInterval(defaultRetryInterval);
    connect(&retryTimer_, &QTimer::timeout, this, &SaveStatus::retryQuietly);
}

objectstore::StoreStatus SaveStatus::save(objectstore::ModelContext& context)
{
    if (!context.hasChanges())
        return {};
    objectstore::StoreStatus status = saver_(context);
    record(context, status);
    return status;
}

void SaveStatus::record(objectstore::ModelContext& context, const objectstore::StoreStatus& status)
{
    const auto found = std::find(unsaved_.begin(), unsaved_.end(), &context);
    if (status.ok()) {
        if (found != unsaved_.end())
            unsaved_.erase(found);
        clearIfAllSaved();
        return;
    }
    recordFailure(status.error().description());
    if (found == unsaved_.end())
        unsaved_.push_back(&context);
}

void SaveStatus::recordFailure(const QString& text)
{
    // Only the first failure after a clean state raises the alert.
    if (failure_.isEmpty())
        setShowsAlert(true);
    // A failure always has words, so that "failed" never reads as clean.
    setFailure(text.isEmpty() ? tr("The changes could not be written.") : text);
    // Tried again after a while, and again, until it is written.
    if (!retryTimer_.isActive())
        retryTimer_.start();
}

void SaveStatus::clearIfAllSaved()
{
    dropGoneOwners();
    if (!unsaved_.empty() || !held_.empty())
        return;
    setFailure(QString());
    retryTimer_.stop();
    // An alert still up would say that changes are not saved.
    setShowsAlert(false);
}

void SaveStatus::retryUnsaved()
{
    const std::vector<objectstore::ModelContext*> taken = std::exchange(unsaved_, {});
    const std::vector<Held> held = std::exchange(held_, {});
    setFailure(QString());
    setShowsAlert(false);
    retryTimer_.stop();
    // A failure is recorded again by save itself, and by the holder.
    for (objectstore::ModelContext* context : taken)
        (void)save(*context);
    for (const Held& each : held) {
        if (each.owner)
            each.retry();
    }
}

void SaveStatus::retryQuietly()
{
    const std::vector<objectstore::ModelContext*> taken = unsaved_;
    for (objectstore::ModelContext* context : taken) {
        // A context saved or forgotten meanwhile is left alone.
        if (std::find(unsaved_.begin(), unsaved_.end(), context) == unsaved_.end())
            continue;
        if (!context->hasChanges()) {
            std::erase(unsaved_, context);
            continue;
        }
        record(*context, saver_(*context));
    }
    dropGoneOwners();
    const std::vector<Held> held = held_;
    for (const Held& each : held) {
        if (each.owner)
            each.retry();
    }
    clearIfAllSaved();
}

bool SaveStatus::allSavedAfterRetry()
{
    retryUnsaved();
    return !hasFailures() && failure_.isEmpty();
}

void SaveStatus::holdUnsaved(QObject& owner, const QString& failure, std::function<void()> retry)
{
    dropGoneOwners();
    const auto found =
        std::find_if(held_.begin(), held_.end(), [&](const Held& each) { return each.owner == &owner; });
    if (found != held_.end())
        found->retry = std::move(retry);
    else
        held_.push_back({&owner, std::move(retry)});
    recordFailure(failure);
}

void SaveStatus::releaseUnsaved(QObject& owner)
{
    std::erase_if(held_, [&](const Held& each) { return each.owner == &owner; });
    clearIfAllSaved();
}

void SaveStatus::dropGoneOwners()
{
    std::erase_if(held_, [](const Held& each) { return each.owner.isNull(); });
}

std::chrono::milliseconds SaveStatus::retryInterval() const
{
    return retryTimer_.intervalAsDuration();
}

void SaveStatus::setRetryInterval(std::chrono::milliseconds interval)
{
    retryTimer_.setInterval(interval);
}

bool SaveStatus::isUnsaved(const objectstore::ModelContext& context) const
{
    return std::find(unsaved_.begin(), unsaved_.end(), &context) != unsaved_.end();
}

void SaveStatus::setShowsAlert(bool shows)
{
    if (showsAlert_ == shows)
        return;
    showsAlert_ = shows;
    Q_EMIT showsAlertChanged();
}

void SaveStatus::setFailure(const QString& failure)
{
    if (failure_ == failure)
        return;
    failure_ = failure;
    Q_EMIT failureChanged();
}

void SaveStatus::forget(objectstore::ModelContext& context)
{
    const auto before = unsaved_.size();
    std::erase(unsaved_, &context);
    dropGoneOwners();
    // The alert offers to save what is left; with the last unsaved context
    // gone there is nothing it could retry.
    if (unsaved_.empty() && held_.empty()) {
        setFailure(QString());
        retryTimer_.stop();
        if (before > 0)
            setShowsAlert(false);
    }
}

} // namespace qb::ui
