#pragma once

#include "CloudDatabase.h"

namespace qb::clouddatabase {

// The cloud database on a system that has none: it answers as the database
// answers when no one is signed in. The account status is noAccount, and
// every other request fails at once with the database's "not authenticated"
// error (code 9). Any thread.
class UnavailableCloudDatabase final : public CloudDatabase {
public:
    static constexpr qint64 notAuthenticated = 9;

    UnavailableCloudDatabase() = default;

    CloudResult<int> accountStatus(const QString& container) override;
    CloudResult<QStringList> allRecordZones(const QString& container) override;
    CloudResult<ZoneChangesPage> zoneChanges(const QString& container,
                                             const ZoneChangesRequest& request) override;
    // Calls `done` with the error before it returns.
    Cancel fetchRecords(const QString& container, const QStringList& recordIDs,
                        std::function<void(FetchAnswer)> done) override;
};

} // namespace qb::clouddatabase
