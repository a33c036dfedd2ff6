/*
 * Answers every request at once from fixed values, using none of the arguments but the callback.
 */
#include "UnavailableCloudDatabase.h"

namespace qb::clouddatabase {

namespace {

CloudError notSignedIn()
{
    return CloudError(CloudError::cloudDomain.toString(), UnavailableCloudDatabase::notAuthenticated);
}

} // namespace

CloudResult<int> UnavailableCloudDatabase::accountStatus(const QString&)
{
    // A missing account is a successful answer here, not an error.
    return AccountStatus::noAccount;
}

CloudResult<QStringList> UnavailableCloudDatabase::allRecordZones(const QString&)
{
    return notSignedIn();
}

CloudResult<ZoneChangesPage> UnavailableCloudDatabase::zoneChanges(const QString&, const ZoneChangesRequest&)
{
    return notSignedIn();
}

CloudDatabase::Cancel UnavailableCloudDatabase::fetchRecords(const QString&, const QStringList&,
                                                             std::function<void(FetchAnswer)> done)
{
    done(notSignedIn());
    // The answer has already been delivered by now, so there is nothing left to stop.
    return [] {};
}

} // namespace qb::clouddatabase
