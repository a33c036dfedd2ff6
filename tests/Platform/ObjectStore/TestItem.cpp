/*
 * Expands the item's field list into the definitions of its fields.
 */
#include "TestModels.h"

namespace qb::testsupport {

QB_MODEL_FIELD_DEFINITIONS(Item, QB_TEST_ITEM_FIELDS)

} // namespace qb::testsupport
