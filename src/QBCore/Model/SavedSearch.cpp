/*
 * Defines the accessors of the shared field list and makes a search with its name set.
 */
#include "SavedSearch.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(SavedSearch, QB_SAVED_SEARCH_FIELDS)

std::shared_ptr<SavedSearch> SavedSearch::make(const QString& name)
{
    std::shared_ptr<SavedSearch> object(new SavedSearch());
    object->setName(name);
    return object;
}

} // namespace qb::core
