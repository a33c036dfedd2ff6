/*
 * Creates import records and looks up the one the library works with. The lookup leaves the
 * context as it was, so inserting a row from make() is up to the caller.
 */
#include "MigrationState.h"

#include "Platform/ObjectStore/ModelContext.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(MigrationState, QB_MIGRATION_STATE_FIELDS)

std::shared_ptr<MigrationState> MigrationState::make()
{
    std::shared_ptr<MigrationState> object(new MigrationState());
    return object;
}

objectstore::StoreResult<std::shared_ptr<MigrationState>>
MigrationState::fetchOldest(objectstore::ModelContext& context)
{
    using objectstore::FetchDescriptor;
    using objectstore::SortDescriptor;
    FetchDescriptor oldest = FetchDescriptor::of<MigrationState>(
        std::nullopt, {SortDescriptor{QStringLiteral("createdAt"), true}});
    oldest.fetchLimit = 1;
    auto rows = context.fetch<MigrationState>(oldest);
    if (!rows)
        return rows.error();
    // An empty pointer here is still a successful result, so callers check for an error first,
    // then for null.
    if (rows->isEmpty())
        return std::shared_ptr<MigrationState>();
    return rows->constFirst();
}

} // namespace qb::core
