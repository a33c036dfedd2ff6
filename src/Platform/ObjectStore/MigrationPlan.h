#pragma once

#include "Schema.h"

#include <vector>

namespace qb::objectstore {

// The schema versions a store may have been written under, oldest first.
// Between each two neighbours is one lightweight stage: entities map by
// name and fields by name; a field the newer version adds takes its default
// in every existing row (a required field its declared default, an optional
// field absent, a to-many relationship empty); an entity it adds starts
// empty. No stage removes anything or runs code of its own.
struct MigrationPlan {
    std::vector<const Schema*> schemas;
};

} // namespace qb::objectstore
