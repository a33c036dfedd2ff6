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
{}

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
        if (unsaved_.empty())
            setFailure(QString());
        return;
    }
    // Only the first failure after a clean state raises the alert.
    if (failure_.isEmpty())
        setShowsAlert(true);
    QString text = status.error().description();
    // A failure always has words, so that "failed" never reads as clean.
    setFailure(text.isEmpty() ? tr("The changes could not be written.") : text);
    if (found == unsaved_.end())
        unsaved_.push_back(&context);
}

void SaveStatus::retryUnsaved()
{
    const std::vector<objectstore::ModelContext*> taken = std::exchange(unsaved_, {});
    setFailure(QString());
    setShowsAlert(false);
    // A failure is recorded again by save itself.
    for (objectstore::ModelContext* context : taken)
        (void)save(*context);
}

bool SaveStatus::allSavedAfterRetry()
{
    retryUnsaved();
    return unsaved_.empty() && failure_.isEmpty();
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
    // The alert offers to save what is left; with the last unsaved context
    // gone there is nothing it could retry.
    if (unsaved_.empty()) {
        setFailure(QString());
        if (before > 0)
            setShowsAlert(false);
    }
}

} // namespace qb::ui
