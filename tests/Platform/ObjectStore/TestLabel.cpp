/*
 * Expands the label's field list into the definitions of its fields.
 */
#include "TestModels.h"

namespace qb::testsupport {

QB_MODEL_FIELD_DEFINITIONS(Label, QB_TEST_LABEL_FIELDS)

} // namespace qb::testsupport
