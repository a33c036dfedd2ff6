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

    // A step between two neighbouring versions. Only lightweight stages
    // exist: the store maps one version onto the next by names alone.
    struct Stage {
        enum class Kind { lightweight };
        const Schema* from;
        const Schema* to;
        Kind kind = Kind::lightweight;
    };
    std::vector<Stage> stages() const
    {
        std::vector<Stage> out;
        for (std::size_t i = 0; i + 1 < schemas.size(); ++i)
            out.push_back({schemas[i], schemas[i + 1]});
        return out;
    }
};

} // namespace qb::objectstore
