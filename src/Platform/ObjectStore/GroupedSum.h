#pragma once

#include "AttributeValue.h"

namespace qb::objectstore {

// One group of a summing fetch (ModelContext::fetchSums): the grouping
// attribute's value (absent for the records without one, and for the single
// group of an ungrouped sum), the exact sum of the summed attribute over the
// group's records and how many records the group holds. A plain value.
struct GroupedSum {
    AttributeValue group;
    Decimal sum;
    qint64 count = 0;

    friend bool operator==(const GroupedSum&, const GroupedSum&) = default;
};

} // namespace qb::objectstore
