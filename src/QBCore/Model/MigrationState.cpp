#include "MigrationState.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(MigrationState, QB_MIGRATION_STATE_FIELDS)

std::shared_ptr<MigrationState> MigrationState::make()
{
    std::shared_ptr<MigrationState> object(new MigrationState());
    return object;
}

} // namespace qb::core
