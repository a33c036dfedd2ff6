#pragma once

#include "AttributeValue.h"

#include <QString>

#include <vector>

namespace qb::objectstore {

// Records as ModelContext::fetchFieldColumns reads them, column by column:
// the primary keys of records of one entity, then one column per field
// asked for, in that order, each with the value of every record in the
// keys' order, as FieldValues holds them. A plain value.
struct FieldColumns {
    QString entityName;
    std::vector<qint64> primaryKeys;
    std::vector<std::vector<AttributeValue>> columns;

    std::size_t size() const { return primaryKeys.size(); }
};

} // namespace qb::objectstore
