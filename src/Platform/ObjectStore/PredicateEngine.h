#pragma once

// Internal to the object store: runs predicates and sort orders, as SQL
// and in memory, with one meaning.

#include "FetchDescriptor.h"
#include "PersistentModel.h"
#include "StoreLayout.h"

#include <QString>

#include <functional>

#include <vector>

namespace qb::objectstore {

class ContextState;
struct PredicateValue;

class PredicateEngine {
public:
    // A WHERE clause over the entity's table (alias t0) and its parameters,
    // numbered from 1 ("?1"; a value used twice is bound once), and an ORDER
    // BY list ending in t0.Z_PK.
    struct Sql {
        QString where;
        QString orderBy;
        std::vector<AttributeValue> parameters;
    };
    // Whether a search index query (an FTS5 query) names few enough records
    // of an entity to start from them rather than read every record.
    using SearchEstimate = std::function<bool(const EntityDescription& entity, const QString& query)>;
    // Whether a query of keys (with the values bound so far, numbered from
    // 1) names many records.
    using KeyEstimate =
        std::function<bool(const QString& keys, const std::vector<AttributeValue>& parameters)>;

    // With `estimate`, a test of search words in fields that an entity's
    // search index holds starts from the records the index (and the other
    // parts of the test) name, when the index says they are few; the words
    // of an "and" are asked of the index together. The exact test always
    // follows. Without it, every test reads every record.
    //
    // Tests of any number of parts compile (chains of "and" and "or" become
    // balanced trees, within SQLite's bound on depth); one holding more
    // different values than SQLite binds in a statement, or too long for
    // one, fails with invalidRequest.
    //
    // With `manyKeys`, a page in an order that an order index keeps, whose
    // test looks up the records of a list (the receipts of a folder), walks
    // that index and tests each record's key against the list when the list
    // is long: reading a few thousand records to sort them costs more than
    // walking the index until the page is full. A short list is read by key.
    static StoreResult<Sql> compile(const StoreLayout& layout, const FetchDescriptor& descriptor,
                                    const SearchEstimate* estimate = nullptr,
                                    const KeyEstimate* manyKeys = nullptr);

    // The predicate on one object in memory, reading its fields (and
    // loading what it needs) through its context.
    // Requires: compile() accepted the same descriptor.
    static bool evaluate(const Expression& predicate, const std::shared_ptr<PersistentModel>& object);

    // Orders two objects by the sort descriptors as the SQL does; ties by key.
    // How a sort orders two stored values of one attribute, as the store
    // does: absent first, then by value (text by code point, or as the
    // locale sorts it when `localized`); -1, 0 or 1.
    static int compareForSort(const AttributeValue& a, const AttributeValue& b, bool localized);
    static bool lessThan(const std::vector<SortDescriptor>& sortBy, const std::shared_ptr<PersistentModel>& a,
                         const std::shared_ptr<PersistentModel>& b);

    // Binds a value in the form the layout stores (not external data).
    static void bind(SqliteDatabase::Statement& statement, int index, const AttributeValue& value);

private:
    friend class Evaluator;
    // A field of an object, as the evaluator sees it.
    static PredicateValue member(PersistentModel& object, const QString& name);
};

} // namespace qb::objectstore
