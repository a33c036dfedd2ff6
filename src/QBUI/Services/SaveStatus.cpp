/*
 * Saves contexts and remembers those whose save failed, along with one failure text and whether
 * the alert shows. save() passes each outcome to record(), which adds or removes the context, and
 * the retry methods send the remembered ones through save() again. Contexts are held as bare
 * pointers, so forget() must be called before one is destroyed.
 */
#include "SaveStatus.h"

#include <algorithm>

namespace qb::ui {

SaveStatus& SaveStatus::shared()
{
    static SaveStatus status;
    return status;
}

SaveStatus::SaveStatus(Saver saver)
    : m_saver(saver ? std::move(saver) : [](objectstore::ModelContext& context) { return context.save(); })
{}

objectstore::StoreStatus SaveStatus::save(objectstore::ModelContext& context)
{
    if (!context.hasChanges())
        return {};
    objectstore::StoreStatus status = m_saver(context);
    record(context, status);
    return status;
}

void SaveStatus::record(objectstore::ModelContext& context, const objectstore::StoreStatus& status)
{
    const auto found = std::find(m_unsaved.begin(), m_unsaved.end(), &context);
    if (status.ok()) {
        if (found != m_unsaved.end())
            m_unsaved.erase(found);
        // With two unsaved contexts, the success of one leaves the text standing, since the
        // other's changes are still not written.
        if (m_unsaved.empty())
            setFailure(QString());
        return;
    }
    // Only the first failure after a clean state raises the alert.
    if (m_failure.isEmpty())
        setShowsAlert(true);
    QString text = status.error().description();
    // A failure always has words, so that "failed" never reads as clean.
    setFailure(text.isEmpty() ? tr("The changes could not be written.") : text);
    if (found == m_unsaved.end())
        m_unsaved.push_back(&context);
}

void SaveStatus::retryUnsaved()
{
    // The list is taken out first because save() changes it through record() during the loop.
    // Clearing the text as well makes a repeated failure count as the first one, so the alert is
    // raised again.
    const std::vector<objectstore::ModelContext*> taken = std::exchange(m_unsaved, {});
    setFailure(QString());
    setShowsAlert(false);
    for (objectstore::ModelContext* context : taken)
        save(*context);
}

bool SaveStatus::allSavedAfterRetry()
{
    retryUnsaved();
    return m_unsaved.empty() && m_failure.isEmpty();
}

bool SaveStatus::isUnsaved(const objectstore::ModelContext& context) const
{
    return std::find(m_unsaved.begin(), m_unsaved.end(), &context) != m_unsaved.end();
}

void SaveStatus::setShowsAlert(bool shows)
{
    if (m_showsAlert == shows)
        return;
    m_showsAlert = shows;
    Q_EMIT showsAlertChanged();
}

void SaveStatus::setFailure(const QString& failure)
{
    if (m_failure == failure)
        return;
    m_failure = failure;
    Q_EMIT failureChanged();
}

void SaveStatus::forget(objectstore::ModelContext& context)
{
    // Going from one to none closes the alert; a call that finds the list already empty leaves it
    // alone.
    const auto before = m_unsaved.size();
    std::erase(m_unsaved, &context);
    // The alert offers to save what is left; with the last unsaved context
    // gone there is nothing it could retry.
    if (m_unsaved.empty()) {
        setFailure(QString());
        if (before > 0)
            setShowsAlert(false);
    }
}

} // namespace qb::ui
