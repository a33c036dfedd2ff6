/*
 * Expands the blob's field list into the definitions of its fields.
 */
#include "TestModels.h"

namespace qb::testsupport {

QB_MODEL_FIELD_DEFINITIONS(Blob, QB_TEST_BLOB_FIELDS)

} // namespace qb::testsupport
