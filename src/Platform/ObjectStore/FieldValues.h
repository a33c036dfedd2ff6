#pragma once

#include "AttributeValue.h"
#include "PersistentIdentifier.h"

#include <vector>

namespace qb::objectstore {

// One record as ModelContext::fetchFieldValues reads it: its identifier,
// then one value per field asked for, in that order: an attribute's value,
// or the primary key (qint64) of the record a to-one relationship links to;
// absent (std::monostate) where there is none. A plain value.
struct FieldValues {
    PersistentIdentifier id;
    std::vector<AttributeValue> values;
};

} // namespace qb::objectstore
