#include "SaveStatus.h"

#include <algorithm>

namespace qb::ui {

SaveStatus& SaveStatus::shared()
{
    static SaveStatus status;
    return status;
}

objectstore::StoreStatus SaveStatus::save(objectstore::ModelContext& context)
{
    objectstore::StoreStatus status = context.hasChanges() ? context.save() : objectstore::StoreStatus();
    record(context, status);
    return status;
}

void SaveStatus::record(objectstore::ModelContext& context, const objectstore::StoreStatus& status)
{
    const QString before = failure();
    auto found = std::find_if(m_failed.begin(), m_failed.end(),
                              [&](const Failed& failed) { return failed.context == &context; });
    if (status.ok()) {
        if (found != m_failed.end())
            m_failed.erase(found);
    } else if (found != m_failed.end()) {
        found->text = status.error().description();
    } else {
        m_failed.push_back({&context, status.error().description()});
    }
    if (failure() != before)
        Q_EMIT failureChanged();
}

bool SaveStatus::allSavedAfterRetry()
{
    // Saving may add or drop entries; work on a copy of the list.
    const std::vector<Failed> failed = m_failed;
    for (const Failed& entry : failed)
        save(*entry.context);
    return m_failed.empty();
}

QString SaveStatus::failure() const
{
    return m_failed.empty() ? QString() : m_failed.back().text;
}

void SaveStatus::forget(objectstore::ModelContext& context)
{
    const auto before = m_failed.size();
    std::erase_if(m_failed, [&](const Failed& failed) { return failed.context == &context; });
    if (m_failed.size() != before)
        Q_EMIT failureChanged();
}

} // namespace qb::ui
