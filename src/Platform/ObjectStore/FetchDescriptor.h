#pragma once

#include "Predicate.h"
#include "Schema.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace qb::objectstore {

// One sort order: a field's key path ("total", or through to-one links
// "category.name"), ascending or descending, and how text compares. Absent
// values sort before all others in ascending order.
struct SortDescriptor {
    enum class Comparator {
        standard,          // by value; text by Unicode code points
        localizedStandard, // text as the person's locale sorts it (case ignored, digits by value)
    };
    QString keyPath;
    bool ascending = true;
    Comparator comparator = Comparator::standard;
};

// What to fetch: an entity, an optional predicate, sort orders and paging,
// and how much to load. Ties in the sort orders are broken by record order,
// so paging is stable. A plain value.
struct FetchDescriptor {
    const EntityDescription* entity = nullptr;
    std::optional<Predicate> predicate;
    std::vector<SortDescriptor> sortBy;
    std::optional<int> fetchLimit;
    int fetchOffset = 0;
    // When set, only these attributes are read with the rows; the others
    // load when first read.
    std::optional<QStringList> propertiesToFetch;
    // Relationships (of the fetched entity) whose objects are loaded ahead.
    QStringList relationshipKeyPathsForPrefetching;
    // Whether unsaved inserts, changes and deletions of the context count.
    bool includePendingChanges = true;
    // For ModelContext::fetchFieldValues over much of a table (a report of
    // every record a search selects): when an order index in record order
    // carries every field asked for, the records are read through it, and a
    // record's row (with its long texts) only for a test that needs more
    // than the index holds. Without it, a test that needs any other field
    // reads every row. Results are the same either way; a narrow lookup by
    // another index is better left without it.
    bool readsCarriedFields = false;

    template <typename Model>
    static FetchDescriptor of(std::optional<Predicate> predicate = std::nullopt,
                              std::vector<SortDescriptor> sortBy = {})
    {
        FetchDescriptor d;
        d.entity = &Model::schemaMetadata();
        d.predicate = std::move(predicate);
        d.sortBy = std::move(sortBy);
        return d;
    }
};

} // namespace qb::objectstore
