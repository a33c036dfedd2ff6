// Fetching: predicates and orders run inside SQLite; rows fill the
// context's objects, each checked against the row version it was read at.

#include "ContextState.h"

#include "ModelContainer.h"

#include "Platform/Foundation/Text.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

Q_DECLARE_LOGGING_CATEGORY(lcObjectStore)

namespace qb::objectstore {

// Fills the listed fields of `object` from a row that holds the version in the column just before
// `firstColumn` and the fields from there on, in the order of `properties`. The callers here
// select Z_PK, Z_OPT and then the fields, and pass 2. Returns false, with the object untouched,
// when the row has another version than the one the object was read at; the caller gathers such
// objects and refreshes them once its own rows are read.
bool ContextState::fillFromRow(PersistentModel& object, const SqliteDatabase::Statement& row,
                               const std::vector<int>& properties, int firstColumn)
{
    const qint64 version = row.int64(firstColumn - 1);
    // Version 0 means no row has been read into the object yet, so the row's version is taken over
    // whatever it is. An object read at version 3 that meets a row at version 4 is refused:
    // filling its missing fields would mix two states of one record.
    if (object.version_ != 0 && version != object.version_)
        return false;
    object.version_ = version;
    for (std::size_t c = 0; c < properties.size(); ++c) {
        const int i = properties[c];
        const auto index = static_cast<std::size_t>(i);
        // Unsaved changes win over the stored row, and what was read at this
        // version stays as it was read.
        if (object.changed_[index] || object.loaded_[index])
            continue;
        const PropertyDescription& p = object.entity_->property(i);
        const int column = firstColumn + static_cast<int>(c);
        if (p.isAttribute()) {
            std::optional<StoreError> failure;
            AttributeValue value = readColumn(row, column, p, &failure);
            // A column that cannot be read is reported and its field stays unloaded, so the
            // remaining fields still arrive and a later fill can try this one again.
            // readFieldValue differs: there a failure ends the whole read.
            if (failure) {
                reportLoadFailure(*failure);
                continue;
            }
            // A required attribute whose column is NULL takes its default, so readers of the
            // object do not meet an absent value there. The same rule stands in readFieldValue and
            // readSums; the three must agree, or a fetch and a sum would see different values.
            if (isAbsent(value) && !p.optional)
                value = p.defaultValue.make();
            object.stored(index) = std::move(value);
        } else {
            // Only the target's key is kept, with 0 for a NULL link. The target object is not
            // looked up here, so filling many rows does not touch the records they link to.
            object.slot(i).one =
                PersistentModel::Link{row.isNull(column) ? 0 : row.int64(column), {}, nullptr};
        }
        object.loaded_[index] = true;
    }
    return true;
}

static StoreError invalidRequest(const QString& why)
{
    return StoreError{StoreError::Kind::invalidRequest, QString(), why};
}

// Why a fetch cannot be summed or counted as a whole (`what` covers every
// selected record): it names no entity or is paged; nothing when it can.
static std::optional<StoreError> wholeFetchProblem(const FetchDescriptor& descriptor, const QString& what)
{
    if (!descriptor.entity)
        return invalidRequest(QStringLiteral("The fetch names no entity."));
    // A negative offset does not count as paging, which matches prepareSelect: it raises a
    // negative offset to 0.
    if (descriptor.fetchLimit || descriptor.fetchOffset > 0)
        return invalidRequest(
            QStringLiteral("%1 covers every selected record; the fetch must not be paged.").arg(what));
    return std::nullopt;
}

// Writes the SELECT for a compiled predicate, clause by clause in the order SQL demands, then
// binds its parameters. `what` is the column list; left empty, the statement counts the selected
// rows instead. `shape` says which parts apply: index, join, excluded keys, grouping, order and
// page. `descriptor` supplies only the table and the page here, so a caller may pass a sorted
// descriptor together with SQL that was compiled without the order.
StoreResult<SqliteDatabase::Statement> ContextState::prepareSelect(const QString& what,
                                                                   const FetchDescriptor& descriptor,
                                                                   const PredicateEngine::Sql& sql,
                                                                   SelectShape shape)
{
    QString from = QStringLiteral(" FROM %1 t0").arg(descriptor.entity->tableName());
    if (!shape.indexedBy.isEmpty())
        from += QStringLiteral(" INDEXED BY ") + shape.indexedBy;
    // The join must follow INDEXED BY, which belongs to the table named just before it, t0.
    if (!shape.join.isEmpty())
        from += u' ' + shape.join;
    const bool excludes = shape.excluded && !shape.excluded->empty();
    QString where = sql.where;
    if (excludes) {
        // The excluded keys travel as one bound parameter, numbered after those of the predicate:
        // with two predicate parameters it is ?3, and bindKeys below uses the same number. The
        // parentheses keep an OR in the predicate together; without them, in "a OR b AND NOT ...",
        // rows that pass `a` would escape the exclusion.
        const QString test = QStringLiteral("NOT qb_in_keys(t0.Z_PK, ?%1)").arg(sql.parameters.size() + 1);
        where = where.isEmpty() ? test : QStringLiteral("(%1) AND %2").arg(where, test);
    }
    if (!where.isEmpty())
        from += QStringLiteral(" WHERE ") + where;
    if (!shape.groupBy.isEmpty())
        from += QStringLiteral(" GROUP BY ") + shape.groupBy;
    if (shape.ordered)
        from += QStringLiteral(" ORDER BY ") + sql.orderBy;
    if (shape.paged && (descriptor.fetchLimit || descriptor.fetchOffset > 0)) {
        const qint64 offset = std::max(0, descriptor.fetchOffset);
        // SQLite reads LIMIT -1 as no limit. It is needed because OFFSET cannot stand without a
        // LIMIT, so a fetch with an offset of 20 and no limit becomes LIMIT -1 OFFSET 20.
        const qint64 limit = descriptor.fetchLimit ? std::max(0, *descriptor.fetchLimit) : -1;
        // With unsaved objects still to be merged, the offset cannot be applied to the rows alone,
        // since those objects may sort before the page. The store gives everything up to the
        // page's end, and fetch cuts the front off after merging: offset 20 and limit 10 become
        // LIMIT 30. More rows are not needed, as merged objects can only push rows further back.
        if (shape.fromFirst)
            from += QStringLiteral(" LIMIT %1").arg(limit < 0 ? -1 : offset + limit);
        else
            from += QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
    }
    // A count of a page counts the page's rows.
    const QString text = what.isEmpty() ? QStringLiteral("SELECT COUNT(*) FROM (SELECT 1%1)").arg(from)
                                        : QStringLiteral("SELECT ") + what + from;
    auto statement = db->prepare(text);
    // Any failure to prepare with an index named leads here, and the second attempt names none, so
    // there is one retry at most. An error that has nothing to do with the index comes back from
    // that second attempt.
    if (!statement && !shape.indexedBy.isEmpty()) {
        // The index may be gone: a version of the app whose schema does not
        // name it drops it when it opens the store. The table serves alike.
        shape.indexedBy.clear();
        return prepareSelect(what, descriptor, sql, std::move(shape));
    }
    if (!statement)
        return statement.error();
    // SQLite numbers parameters from 1, so the parameter at position 0 is bound to ?1.
    for (std::size_t i = 0; i < sql.parameters.size(); ++i)
        PredicateEngine::bind(*statement, static_cast<int>(i) + 1, sql.parameters[i]);
    if (excludes)
        statement->bindKeys(static_cast<int>(sql.parameters.size()) + 1, *shape.excluded);
    return statement;
}

// Gives the predicate compiler a test that tells whether a text search names few records. The test
// is built on first use and kept in the context, and callers get a pointer to that member, which
// lives as long as the context.
const PredicateEngine::SearchEstimate* ContextState::searchEstimate()
{
    if (!searchEstimate_) {
        // Few enough: a search that names fewer records than this starts
        // from them; one that names more reads every record instead, which
        // costs less than gathering most of the table first.
        constexpr int kFew = 2000;
        // Adds the matches in the entity's search table to the rows of its pending table. Both
        // counts stop at kFew, so the test itself stays cheap on a large table. 1,500 matches and
        // 300 pending rows make 1,800 and answer true; 1,500 and 600 make 2,100 and answer false.
        searchEstimate_ = [this](const EntityDescription& entity, const QString& query) {
            auto statement = db->cached(
                QStringLiteral("SELECT (SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH ? LIMIT %3)) + "
                               "(SELECT COUNT(*) FROM (SELECT 1 FROM %2 LIMIT %3))")
                    .arg(StoreLayout::searchTable(entity), StoreLayout::pendingTable(entity))
                    .arg(kFew));
            // When the estimate cannot be prepared the search counts as broad. The estimate
            // chooses between ways to run the query and is no place to report an error.
            if (!statement)
                return false;
            statement->bindText(1, query);
            return statement->step() && statement->int64(0) < kFew;
        };
    }
    return &searchEstimate_;
}

// The counterpart of searchEstimate for a list of keys: its test answers true when the list is
// long, not when it is short. It is built once and kept in the same way.
const PredicateEngine::KeyEstimate* ContextState::keyEstimate()
{
    if (!keyEstimate_) {
        // About where walking an order index of 100,000 records to fill a
        // page of 200 costs what reading the listed records by key does.
        constexpr int kMany = 1000;
        // `keys` is the text of a SELECT that yields the keys, and `parameters` are its values in
        // order. The LIMIT stops the count at kMany, so reaching that number already means "many"
        // and the true length is not known: 50,000 keys count as 1,000. A query that fails answers
        // false, as if the list were short.
        keyEstimate_ = [this](const QString& keys, const std::vector<AttributeValue>& parameters) {
            auto statement =
                db->cached(QStringLiteral("SELECT COUNT(*) FROM (%1 LIMIT %2)").arg(keys).arg(kMany));
            if (!statement)
                return false;
            for (std::size_t i = 0; i < parameters.size(); ++i)
                PredicateEngine::bind(*statement, static_cast<int>(i) + 1, parameters[i]);
            return statement->step() && statement->int64(0) >= kMany;
        };
    }
    return &keyEstimate_;
}

namespace {

SelectShape excluding(const std::unordered_set<qint64>* keys)
{
    SelectShape shape;
    // The shape keeps the pointer and not the set. The set must stay alive until prepareSelect has
    // run; in the fetches here it belongs to a local PendingView. Null means that nothing is
    // excluded.
    shape.excluded = keys;
    return shape;
}

SelectShape unorderedExcluding(const std::unordered_set<qint64>* keys)
{
    SelectShape shape = excluding(keys);
    shape.ordered = false;
    return shape;
}

} // namespace

// Looks the entity up without adding an entry, and also tests the set it finds, because an entry
// can be there with nothing in it: pendingView's own lookup creates an empty one for an entity
// that has none.
bool ContextState::hasPendingFor(const EntityDescription& entity) const
{
    const auto found = dirtyByEntity.find(&entity);
    return found != dirtyByEntity.end() && !found->second.empty();
}

namespace {

// The fields of the fetched object that a descriptor's test and order read
// (through a link or a list, the field that leads there).
std::unordered_set<int> fieldsRead(const FetchDescriptor& descriptor)
{
    // Walks the predicate's tree with a stack of its own and adds the first step of each sort
    // path. pendingView uses the result to tell which unsaved changes could alter a record's place
    // in, or absence from, the answer.
    const EntityDescription& entity = *descriptor.entity;
    std::unordered_set<int> fields;
    if (descriptor.predicate) {
        std::vector<const Expression::Node*> stack = {descriptor.predicate->node().get()};
        std::unordered_set<const Expression::Node*> seen;
        while (!stack.empty()) {
            const Expression::Node* node = stack.back();
            stack.pop_back();
            // Nodes may be shared between branches, so each is visited once. Null operands are
            // dropped here too, which lets the loop below push them unchecked.
            if (!node || !seen.insert(node).second)
                continue;
            if (node->kind == Expression::Kind::member && !node->operands.empty()) {
                const Expression::Node* object = node->operands.front().node().get();
                // Variable 0 is the fetched object; the others belong to inner scopes, such as the
                // elements of a list. For a path of two members from the fetched object, the outer
                // member's operand is itself a member and fails this test, while the inner one
                // passes it. So only the field that leads away from the object is noted.
                if (object && object->kind == Expression::Kind::variable && object->variable == 0)
                    fields.insert(entity.indexOf(node->name));
            }
            for (const Expression& operand : node->operands)
                stack.push_back(operand.node().get());
        }
    }
    // For a sort path such as "a.b" the part before the first dot is taken, here "a".
    for (const SortDescriptor& sort : descriptor.sortBy)
        fields.insert(entity.indexOf(sort.keyPath.section(u'.', 0, 0)));
    // indexOf gives -1 for a name that is no property of the entity. That is no field, and
    // pendingView would use it as an index.
    fields.erase(-1);
    return fields;
}

} // namespace

// Divides the context's unsaved objects of one entity between the store and memory. `excluded`
// holds the keys whose stored rows must not answer, and `passing` the objects that belong to the
// result as they now stand. A caller has to use both: leaving out the first yields a changed
// record twice or by its old values, leaving out the second loses it.
StoreResult<ContextState::PendingView> ContextState::pendingView(const FetchDescriptor& descriptor)
{
    const EntityDescription& entity = *descriptor.entity;
    const std::unordered_set<int> read = fieldsRead(descriptor);
    PendingView view;
    std::vector<Object> judged;
    for (const Object& object : dirtyByEntity[&entity]) {
        // An object has a row to exclude only with a positive key and when it is not a new,
        // unsaved one.
        const bool stored = object->key_ > 0 && !object->inserted_;
        // A deleted object's row may still be in the store, so its key is excluded, but the object
        // is not judged: it belongs to no result.
        if (object->isDeleted()) {
            if (stored)
                view.excluded.insert(object->key_);
            continue;
        }
        // If a fetch tests one field and another was changed, the row still gives the right
        // verdict and order, and fillFromRow keeps the changed field when the row is read. Such
        // objects stay with the store. When the fetch reads no field at all, this holds for every
        // stored object, and only new ones are judged.
        if (stored && std::none_of(read.begin(), read.end(), [&](int field) {
                return object->changed_[static_cast<std::size_t>(field)];
            }))
            continue; // its stored row answers as the object would
        if (stored)
            view.excluded.insert(object->key_);
        judged.push_back(object);
    }
    if (descriptor.predicate) {
        // What the test reads and has not been read yet comes in one go
        // rather than a query per object.
        std::vector<int> unread;
        // Only lazily loaded attributes are gathered, since these are the ones that the ordinary
        // reading of a row leaves out.
        for (const int field : read) {
            const PropertyDescription& p = entity.property(field);
            if (p.isAttribute() && p.loadsLazily)
                unread.push_back(field);
        }
        // New objects have no row to load from, so they are left out of the query.
        std::vector<Object> saved;
        for (const Object& object : judged) {
            if (object->key_ > 0 && !object->inserted_)
                saved.push_back(object);
        }
        if (!unread.empty() && !saved.empty())
            loadRows(entity, saved, unread);
    }
    for (const Object& object : judged) {
        if (object->isDeleted())
            continue; // found gone while loading
        // Without a predicate, whatever is left to judge passes: new objects, and stored ones with
        // a changed sort field.
        if (!descriptor.predicate || PredicateEngine::evaluate(*descriptor.predicate, object))
            view.passing.push_back(object);
    }
    return view;
}

// Returns objects of the context, existing ones included, filled from the store and merged with
// unsaved changes. The steps depend on each other: the pending view decides which keys the query
// excludes and how far it reads, the rows come next, then the merge cuts the page, and prefetching
// runs last so that it loads links for the final result only.
StoreResult<std::vector<ContextState::Object>> ContextState::fetch(const FetchDescriptor& descriptor)
{
    if (brokenConnection)
        return *brokenConnection;
    if (!descriptor.entity)
        return StoreError{StoreError::Kind::invalidRequest, QString(),
                          QStringLiteral("The fetch names no entity.")};
    const EntityDescription& entity = *descriptor.entity;
    auto sql = PredicateEngine::compile(layout, descriptor, searchEstimate(), keyEstimate());
    if (!sql)
        return sql.error();
    std::optional<PendingView> pending;
    if (descriptor.includePendingChanges && hasPendingFor(entity)) {
        auto view = pendingView(descriptor);
        if (!view)
            return view.error();
        // An empty view is dropped, so that SQLite applies the offset itself and the sorting below
        // is skipped.
        if (!view->empty())
            pending = std::move(view).value();
    }
    SelectShape shape;
    shape.fromFirst = pending.has_value();
    // Points into `pending`, which must therefore not be reset or moved while `shape` is in use.
    shape.excluded = pending ? &pending->excluded : nullptr;

    // The key and the version come first, which puts the first property in column 2, the position
    // given to fillFromRow below.
    QStringList columns = {QStringLiteral("t0.Z_PK"), QStringLiteral("t0.Z_OPT")};
    std::vector<int> properties;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        // To-many lists have no column in the record's own row.
        if (p.kind == PropertyDescription::Kind::toMany)
            continue;
        if (p.isAttribute()) {
            if (p.loadsLazily)
                continue;
            // propertiesToFetch narrows the attributes alone. To-one links are read even when they
            // are not named in it, since the test stands inside the attribute branch.
            if (descriptor.propertiesToFetch && !descriptor.propertiesToFetch->contains(p.name))
                continue;
        }
        columns << QStringLiteral("t0.") + entity.column(i);
        properties.push_back(i);
    }
    std::vector<Object> result;
    if (descriptor.fetchLimit) {
        // A page: find its keys first, reading only what the test and the
        // order need, then read the page's rows; sorting whole rows of a
        // large table to keep a few costs far more. With unsaved changes to
        // merge, the store gives the rows up to the page's end.
        auto ids = selectIdentifiers(descriptor, *sql, shape);
        if (!ids)
            return ids.error();
        // The objects are created in the order of the keys, and loadRows fills them in place. The
        // order of the page therefore survives, although the rows come back in whatever order the
        // IN list yields.
        result.reserve(ids->size());
        for (const PersistentIdentifier& id : *ids)
            result.push_back(objectFor(entity, id.primaryKey));
        loadRows(entity, result, properties);
        // A row can disappear between the query for the keys and the one for the rows. loadRows
        // then marks the object deleted, and it is dropped here, so a page can hold fewer objects
        // than its limit.
        std::erase_if(result, [](const Object& object) { return object->isDeleted(); });
    } else {
        auto statement = prepareSelect(columns.join(QStringLiteral(", ")), descriptor, *sql, shape);
        if (!statement)
            return statement.error();
        std::vector<Object> stale;
        while (statement->step()) {
            Object object = objectFor(entity, statement->int64(0));
            // A stale object keeps its place in the result. It is refreshed in place after the
            // loop, when this statement has no more rows to give.
            if (!fillFromRow(*object, *statement, properties, 2))
                stale.push_back(object);
            result.push_back(std::move(object));
        }
        if (statement->error())
            return *statement->error();
        // Rows changed since these objects were read: they are read again,
        // and the changes announced.
        for (const Object& object : stale)
            refreshObject(object);
    }

    // Objects from memory are appended and the whole is sorted again with the same descriptors.
    // The sort is stable, so among equals the stored rows keep the order SQLite gave them and come
    // before the unsaved objects. With offset 20 and limit 10, 30 rows and 3 objects make 33; the
    // first 20 are erased, and the remaining 13 are cut to 10.
    if (pending) {
        result.insert(result.end(), pending->passing.begin(), pending->passing.end());
        std::stable_sort(result.begin(), result.end(), [&](const Object& a, const Object& b) {
            return PredicateEngine::lessThan(descriptor.sortBy, a, b);
        });
        // An offset past the end is held to the size, which gives an empty result rather than an
        // iterator beyond the list.
        const auto offset = std::min<std::size_t>(
            result.size(), static_cast<std::size_t>(std::max(0, descriptor.fetchOffset)));
        result.erase(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(offset));
        if (descriptor.fetchLimit &&
            result.size() > static_cast<std::size_t>(std::max(0, *descriptor.fetchLimit)))
            result.resize(static_cast<std::size_t>(std::max(0, *descriptor.fetchLimit)));
    }
    prefetch(result, descriptor.relationshipKeyPathsForPrefetching);
    return result;
}

// Counts in SQL and adds the unsaved objects that pass. If 100 stored rows match, and two of them
// have changes that bear on the test, of which one still passes, the query counts 98 and the
// result is 99. A page with unsaved changes cannot be counted this way, because the changes shift
// its borders, so it is fetched in full.
StoreResult<qint64> ContextState::fetchCount(const FetchDescriptor& descriptor)
{
    if (brokenConnection)
        return *brokenConnection;
    if (!descriptor.entity)
        return StoreError{StoreError::Kind::invalidRequest, QString(),
                          QStringLiteral("The fetch names no entity.")};
    const bool paged = descriptor.fetchLimit || descriptor.fetchOffset > 0;
    std::optional<PendingView> pending;
    if (descriptor.includePendingChanges && hasPendingFor(*descriptor.entity)) {
        if (paged) {
            // A count of a page counts the page's rows, which the fetch finds.
            auto objects = fetch(descriptor);
            if (!objects)
                return objects.error();
            return static_cast<qint64>(objects->size());
        }
        FetchDescriptor unsorted = descriptor;
        // An order does not alter a count. With it gone, pendingView does not pull in objects of
        // which merely a sort field was changed.
        unsorted.sortBy.clear();
        auto view = pendingView(unsorted);
        if (!view)
            return view.error();
        // An empty view may stay here, unlike in fetch: an empty exclusion adds no test to the
        // query, and no passing objects add 0.
        pending = std::move(view).value();
    }
    FetchDescriptor unsorted = descriptor;
    unsorted.sortBy.clear();
    auto sql = PredicateEngine::compile(layout, unsorted, searchEstimate());
    if (!sql)
        return sql.error();
    // The empty column list asks for a count. The original descriptor is passed for its limit and
    // offset, while the order is switched off in the shape: which rows fill a page does not matter
    // to their number.
    auto statement = prepareSelect(QString(), descriptor, *sql,
                                   unorderedExcluding(pending ? &pending->excluded : nullptr));
    if (!statement)
        return statement.error();
    // A count gives one row even when nothing matches, so a step without a row is a failure. If
    // the statement holds no error of its own, the database's last one is returned.
    if (!statement->step())
        return statement->error() ? *statement->error() : db->lastError();
    return statement->int64(0) + (pending ? static_cast<qint64>(pending->passing.size()) : 0);
}

// Gives the identifiers without filling objects wherever it can. It falls back to a full fetch
// when unsaved objects must be placed among the rows, that is for a page, or for an order with at
// least one passing object. If changes merely remove rows from an ordered list, excluding their
// keys in SQL is enough.
StoreResult<std::vector<PersistentIdentifier>>
ContextState::fetchIdentifiers(const FetchDescriptor& descriptor)
{
    if (brokenConnection)
        return *brokenConnection;
    if (!descriptor.entity)
        return StoreError{StoreError::Kind::invalidRequest, QString(),
                          QStringLiteral("The fetch names no entity.")};
    std::optional<PendingView> pending;
    if (descriptor.includePendingChanges && hasPendingFor(*descriptor.entity)) {
        auto view = pendingView(descriptor);
        if (!view)
            return view.error();
        if (!view->empty())
            pending = std::move(view).value();
    }
    const bool paged = descriptor.fetchLimit || descriptor.fetchOffset > 0;
    if (pending && (paged || (!descriptor.sortBy.empty() && !pending->passing.empty()))) {
        // Unsaved objects take their places in the order among the rows.
        auto objects = fetch(descriptor);
        if (!objects)
            return objects.error();
        std::vector<PersistentIdentifier> ids;
        ids.reserve(objects->size());
        for (const Object& object : *objects)
            ids.push_back(object->persistentModelID());
        return ids;
    }
    auto sql = PredicateEngine::compile(layout, descriptor, searchEstimate(), keyEstimate());
    if (!sql)
        return sql.error();
    // With no order asked for, the keys come in key order. Sorted here rather
    // than by SQLite: told to give them in key order, it reads the table
    // itself, while unordered it may read an index that holds every field
    // the test needs, a fraction of the rows' size.
    const bool byKey = descriptor.sortBy.empty() && !paged;
    SelectShape shape = byKey ? unorderedExcluding(pending ? &pending->excluded : nullptr)
                              : excluding(pending ? &pending->excluded : nullptr);
    auto ids = selectIdentifiers(descriptor, *sql, shape);
    // This must happen before the unsaved objects are appended below, so that they follow the
    // stored records as a group.
    if (ids && byKey) {
        std::sort(ids->begin(), ids->end(), [](const PersistentIdentifier& a, const PersistentIdentifier& b) {
            return a.primaryKey < b.primaryKey;
        });
    }
    // Appending is correct only because the fetch above took over the cases where position
    // matters. What arrives here is unpaged, and either has no order or has no passing objects to
    // add.
    if (ids && pending) {
        for (const Object& object : pending->passing)
            ids->push_back(object->persistentModelID());
    }
    return ids;
}

// Adds unsaved objects to the groups that readSums produced from the store. A changed record was
// excluded from that query, so its present amount is added without its old one being taken off: a
// group of 40 over 3 records and an object with 15 give 55 over 4.
void ContextState::addPendingSums(const std::vector<Object>& passing, int sumIndex, int groupIndex,
                                  bool groupsByLink, std::vector<GroupedSum>& groups)
{
    for (const Object& object : passing) {
        AttributeValue group;
        // The group must have the form readSums gives it, or the search below would open a second
        // group for the same value: a link by its target's key, an attribute by its value. With no
        // link or no grouping it stays absent.
        if (groupsByLink) {
            if (const auto related = object->related(groupIndex))
                group = related->persistentModelID().primaryKey;
        } else if (groupIndex >= 0) {
            group = object->value(groupIndex);
        }
        auto it =
            std::find_if(groups.begin(), groups.end(), [&](const GroupedSum& g) { return g.group == group; });
        if (it == groups.end())
            it = groups.insert(groups.end(), GroupedSum{group, Decimal(), 0});
        // An object without an amount adds nothing to the sum but is counted all the same, just as
        // COUNT(*) in the query counts rows whose amount is NULL.
        if (const auto* amount = std::get_if<Decimal>(&object->value(sumIndex)))
            it->sum += *amount;
        ++it->count;
    }
}

// Turns the rows of the query built in fetchSums into groups: column 0 is the group, 1 the sum as
// text and 2 the count. An error while stepping ends the loop just as the last row does, so the
// caller has to ask the statement for its error afterwards.
std::optional<StoreError> ContextState::readSums(SqliteDatabase::Statement& statement,
                                                 const EntityDescription& entity, int groupIndex,
                                                 bool groupsByLink, const QString& summed,
                                                 std::vector<GroupedSum>& groups)
{
    while (statement.step()) {
        const qint64 count = statement.int64(2);
        // Without GROUP BY, SQL returns one row even when nothing was selected. Skipping it makes
        // a sum over nothing an empty list, grouped or not.
        if (count == 0)
            continue; // an ungrouped sum over nothing
        AttributeValue group;
        // A NULL link matches neither branch and leaves the group absent, the form addPendingSums
        // uses for an object without a target.
        if (groupsByLink && !statement.isNull(0))
            group = statement.int64(0);
        else if (groupIndex >= 0 && !groupsByLink) {
            // As an object reads it: a required attribute without a value
            // has its default.
            const PropertyDescription& p = entity.property(groupIndex);
            group = readColumn(statement, 0, p);
            if (isAbsent(group) && !p.optional)
                group = p.defaultValue.make();
        }
        // The sum arrives as text so that it stays an exact decimal; reading the column as a
        // double would round it.
        const auto sum = Decimal::fromString(statement.text(1));
        if (!sum)
            return StoreError{StoreError::Kind::sqlite, QString(),
                              QStringLiteral("The sum of %1 is no decimal.").arg(summed)};
        groups.push_back(GroupedSum{std::move(group), *sum, count});
    }
    return std::nullopt;
}

// Sums a decimal attribute over the selected records, by group if one is named. The request is
// checked first, then stored rows are summed in SQL without those that have relevant unsaved
// changes, and last the changed objects are added from memory.
StoreResult<std::vector<GroupedSum>> ContextState::fetchSums(const FetchDescriptor& descriptor,
                                                             const QString& summed,
                                                             const std::optional<QString>& groupedBy)
{
    if (brokenConnection)
        return *brokenConnection;
    if (auto problem = wholeFetchProblem(descriptor, QStringLiteral("A sum")))
        return *problem;
    const EntityDescription& entity = *descriptor.entity;
    const int sumIndex = entity.indexOf(summed);
    if (sumIndex < 0 || !entity.property(sumIndex).isAttribute() ||
        entity.property(sumIndex).type != AttributeType::decimal)
        return invalidRequest(
            QStringLiteral("%1 has no decimal attribute \"%2\" to sum.").arg(entity.name(), summed));
    // -1 stands both for no grouping and for a name the entity does not have. The check below
    // tells them apart by whether a group was asked for, and after it -1 means ungrouped.
    const int groupIndex = groupedBy ? entity.indexOf(*groupedBy) : -1;
    const bool groupsByLink =
        groupIndex >= 0 && entity.property(groupIndex).kind == PropertyDescription::Kind::toOne;
    if (groupedBy &&
        (groupIndex < 0 || entity.property(groupIndex).kind == PropertyDescription::Kind::toMany ||
         entity.property(groupIndex).externalStorage))
        return invalidRequest(QStringLiteral("%1 has no attribute or to-one relationship \"%2\" to group by.")
                                  .arg(entity.name(), *groupedBy));

    FetchDescriptor unsorted = descriptor;
    unsorted.sortBy.clear();
    std::optional<PendingView> pending;
    if (descriptor.includePendingChanges && hasPendingFor(entity)) {
        // The summed field and the group count as read.
        FetchDescriptor reading = unsorted;
        // Naming the fields as sort keys is a way to make fieldsRead report them. Otherwise an
        // object of which only the amount was changed, say from 10 to 15, would be left to its
        // stored row, and the sum would still contain 10. These keys serve pendingView alone; the
        // query is compiled from `unsorted`.
        reading.sortBy.push_back(SortDescriptor{summed});
        if (groupedBy)
            reading.sortBy.push_back(SortDescriptor{*groupedBy});
        auto view = pendingView(reading);
        if (!view)
            return view.error();
        if (!view->empty())
            pending = std::move(view).value();
    }
    auto sql = PredicateEngine::compile(layout, unsorted, searchEstimate());
    if (!sql)
        return sql.error();
    const QString sumColumn = QStringLiteral("t0.") + entity.column(sumIndex);
    // An ungrouped sum selects NULL in place of the group, which keeps the sum and the count in
    // columns 1 and 2 for readSums.
    QString what =
        QStringLiteral("%1, qb_decsum(%2), COUNT(*)")
            .arg(groupIndex < 0 ? QStringLiteral("NULL") : QStringLiteral("t0.") + entity.column(groupIndex),
                 sumColumn);
    std::vector<GroupedSum> groups;
    SelectShape shape = unorderedExcluding(pending ? &pending->excluded : nullptr);
    shape.paged = false;
    if (groupIndex >= 0)
        shape.groupBy = QStringLiteral("t0.") + entity.column(groupIndex);
    auto statement = prepareSelect(what, unsorted, *sql, shape);
    if (!statement)
        return statement.error();
    if (auto failure = readSums(*statement, entity, groupIndex, groupsByLink, summed, groups))
        return *failure;
    if (statement->error())
        return *statement->error();
    if (!pending)
        return groups;
    addPendingSums(pending->passing, sumIndex, groupIndex, groupsByLink, groups);
    // Adding the unsaved amounts can carry a sum out of the range a Decimal holds, which shows as
    // NaN. Without unsaved objects nothing is added here, so the check is skipped.
    for (const GroupedSum& g : groups) {
        if (g.sum.isNaN())
            return StoreError{StoreError::Kind::sqlite, QString(),
                              QStringLiteral("The sum of %1 is out of range.").arg(summed)};
    }
    return groups;
}

// The common first half of fetchCountsPerRelated and fetchRelatedKeys. It checks the request and
// then hands back one of two things: `objects`, when links must be read from memory, or the SQL,
// join and column name for a query over the join table. Callers must look at `objects` first, for
// the query parts are filled in only when it is not set.
StoreResult<ContextState::ManyToManyWalk>
ContextState::walkManyToMany(const FetchDescriptor& descriptor, const QString& toMany, const QString& what)
{
    if (brokenConnection)
        return *brokenConnection;
    if (auto problem = wholeFetchProblem(descriptor, what))
        return *problem;
    const EntityDescription& entity = *descriptor.entity;
    ManyToManyWalk walk;
    walk.index = entity.indexOf(toMany);
    if (walk.index < 0 || entity.property(walk.index).kind != PropertyDescription::Kind::toMany ||
        !layout.isManyToMany(entity.property(walk.index)))
        return invalidRequest(
            QStringLiteral("%1 has no many-to-many relationship \"%2\".").arg(entity.name(), toMany));
    // Unsaved changes on the far side matter as much as those on this one, because a link between
    // two records can be changed from either end.
    const EntityDescription* destination = layout.schema().entity(entity.property(walk.index).destination);

    walk.unsorted = descriptor;
    walk.unsorted.sortBy.clear();
    if (descriptor.includePendingChanges &&
        (hasPendingFor(entity) || (destination && hasPendingFor(*destination)))) {
        // The fetch takes unsaved changes into account, so the objects it returns are the right
        // selection and their lists can be walked as they are.
        auto objects = fetch(walk.unsorted);
        if (!objects)
            return objects.error();
        walk.objects = std::move(objects).value();
        return walk;
    }
    auto sql = PredicateEngine::compile(layout, walk.unsorted, searchEstimate());
    if (!sql)
        return sql.error();
    walk.sql = std::move(sql).value();
    const StoreLayout::JoinTable& join = layout.cachedJoinTable(entity, walk.index);
    // The relationship may be either side of the join table. `mine` is the column that holds the
    // selected records' keys, `theirs` the one with the related records' keys; swapping them would
    // join on the wrong records without any error.
    const QString mine = join.ownerSide ? join.ownerColumn : join.destinationColumn;
    walk.theirs = join.ownerSide ? join.destinationColumn : join.ownerColumn;
    walk.shape.ordered = false;
    walk.shape.paged = false;
    // The selected records drive (CROSS JOIN keeps them the outer loop):
    // each is looked up in the join table by its key, which leads that
    // table's primary key, so the records are read once, in one pass, and
    // through a covering index where one serves the test.
    walk.shape.join = QStringLiteral("CROSS JOIN %1 qbj ON qbj.%2 = t0.Z_PK").arg(join.table, mine);
    return walk;
}

// Returns, by the key of a related record, how many of the selected records link to it. If record
// 1 links to 7 and 8, and record 2 to 7, the result is 2 for 7 and 1 for 8. A related record that
// none of them links to has no entry.
StoreResult<QHash<qint64, qint64>> ContextState::fetchCountsPerRelated(const FetchDescriptor& descriptor,
                                                                       const QString& toMany)
{
    auto walk = walkManyToMany(descriptor, toMany, QStringLiteral("A count"));
    if (!walk)
        return walk.error();
    QHash<qint64, qint64> counts;
    if (walk->objects) {
        // Unsaved links live in the objects: they are counted there.
        for (const Object& object : *walk->objects) {
            for (const auto& related : object->relatedList(walk->index))
                ++counts[related->persistentModelID().primaryKey];
        }
        return counts;
    }
    // Grouping by the related key makes the database count, so one row comes back per related
    // record rather than one per link.
    walk->shape.groupBy = QStringLiteral("qbj.") + walk->theirs;
    auto statement = prepareSelect(QStringLiteral("qbj.%1, COUNT(*)").arg(walk->theirs), walk->unsorted,
                                   walk->sql, walk->shape);
    if (!statement)
        return statement.error();
    while (statement->step())
        counts.insert(statement->int64(0), statement->int64(1));
    if (statement->error())
        return *statement->error();
    return counts;
}

namespace {

// The key and the columns of the properties `indexes`, as a read of field
// values selects them.
QStringList selectedColumns(const EntityDescription& entity, const std::vector<int>& indexes)
{
    // The key takes column 0, so the field at position c is in column c + 1. readFieldRow and
    // fetchFieldColumns count on this.
    QStringList columns = {QStringLiteral("t0.Z_PK")};
    for (const int index : indexes)
        columns << QStringLiteral("t0.") + entity.column(index);
    return columns;
}

} // namespace

// Turns field names into property indexes, in the order given, and refuses the request at the
// first name that cannot be read from the row. It also checks that the descriptor names an entity
// and is not paged, so callers may use the entity once this has succeeded.
StoreResult<std::vector<int>> ContextState::fieldsToRead(const FetchDescriptor& descriptor,
                                                         const QStringList& fields)
{
    if (auto problem = wholeFetchProblem(descriptor, QStringLiteral("Reading fields")))
        return *problem;
    const EntityDescription& entity = *descriptor.entity;
    std::vector<int> indexes;
    for (const QString& name : fields) {
        const int index = entity.indexOf(name);
        if (index < 0 || entity.property(index).kind == PropertyDescription::Kind::toMany ||
            entity.property(index).externalStorage)
            return invalidRequest(QStringLiteral("%1 has no attribute or to-one relationship \"%2\" to read.")
                                      .arg(entity.name(), name));
        indexes.push_back(index);
    }
    return indexes;
}

// Reads one column into `value` as an object of the context would show it: a link as its target's
// key, absent if NULL, and a required attribute without a value as its default. `texts` belongs to
// this column and must be kept from row to row by the caller.
std::optional<StoreError> ContextState::readFieldValue(const SqliteDatabase::Statement& statement, int column,
                                                       const PropertyDescription& p, RepeatedTexts& texts,
                                                       AttributeValue& value)
{
    if (!p.isAttribute()) {
        value = statement.isNull(column) ? AttributeValue() : AttributeValue(statement.int64(column));
        return std::nullopt;
    }
    std::optional<StoreError> failure;
    value = readColumn(statement, column, p, texts, &failure);
    if (failure)
        return failure;
    if (isAbsent(value) && !p.optional)
        value = p.defaultValue.make();
    return std::nullopt;
}

// Overwrites `values` with the fields of the current row, so a caller can use one vector for all
// rows. After a failure the values are partly those of the previous row and must not be used.
std::optional<StoreError> ContextState::readFieldRow(const SqliteDatabase::Statement& statement,
                                                     const EntityDescription& entity,
                                                     const std::vector<int>& indexes,
                                                     std::vector<RepeatedTexts>& texts,
                                                     std::vector<AttributeValue>& values)
{
    values.resize(indexes.size());
    for (std::size_t c = 0; c < indexes.size(); ++c) {
        if (auto failure = readFieldValue(statement, static_cast<int>(c) + 1, entity.property(indexes[c]),
                                          texts[c], values[c]))
            return failure;
    }
    return std::nullopt;
}

// Prepares an unordered read of the given fields, straight from the store. It takes no account of
// unsaved changes; both visiting methods deal with those before they call it.
StoreResult<SqliteDatabase::Statement> ContextState::prepareVisit(const FetchDescriptor& descriptor,
                                                                  const std::vector<int>& indexes)
{
    const EntityDescription& entity = *descriptor.entity;
    auto sql = PredicateEngine::compile(layout, descriptor, searchEstimate());
    if (!sql)
        return sql.error();
    SelectShape shape;
    shape.ordered = false;
    // Names an index only if the descriptor asks for it. Should that index not exist in the opened
    // store, prepareSelect goes on without it.
    if (descriptor.readsCarriedFields)
        shape.indexedBy = layout.recordOrderIndex(entity, indexes);
    return prepareSelect(selectedColumns(entity, indexes).join(QStringLiteral(", ")), descriptor, *sql,
                         shape);
}

// Calls `each` for one record after another without holding the list in memory. An order or
// unsaved changes make it read the full list first. In the direct case `each` runs while the
// statement is open, and may already have seen records by the time an error is returned.
StoreStatus ContextState::visitFieldValues(const FetchDescriptor& descriptor, const QStringList& fields,
                                           const std::function<void(const FieldValues&)>& each)
{
    // An order, and unsaved changes, are worked out over the whole list.
    if (brokenConnection || !descriptor.entity || !descriptor.sortBy.empty() ||
        (descriptor.includePendingChanges && hasPendingFor(*descriptor.entity))) {
        // A broken connection and a missing entity are sent this way as well, since
        // fetchFieldValues turns them into the proper error.
        auto rows = fetchFieldValues(descriptor, fields);
        if (!rows)
            return rows.error();
        for (const FieldValues& row : *rows)
            each(row);
        return {};
    }
    auto indexes = fieldsToRead(descriptor, fields);
    if (!indexes)
        return indexes.error();
    const EntityDescription& entity = *descriptor.entity;
    auto statement = prepareVisit(descriptor, *indexes);
    if (!statement)
        return statement.error();
    // One row, its values made anew in place for each record.
    std::vector<RepeatedTexts> texts(indexes->size());
    // The key 0 is replaced before the first call. Because the row is used again for the next
    // record, `each` must copy whatever it wants to keep.
    FieldValues row{{entity.name(), 0}, {}};
    while (statement->step()) {
        row.id.primaryKey = statement->int64(0);
        if (auto failure = readFieldRow(*statement, entity, *indexes, texts, row.values))
            return *failure;
        each(row);
    }
    if (statement->error())
        return *statement->error();
    return {};
}

// Like visitFieldValues, but hands out a view of the record in place of finished values. The field
// names are checked first, so a wrong name or a missing entity is reported even if the connection
// is broken, and the entity can be used from there on.
StoreStatus ContextState::visitFieldRows(const FetchDescriptor& descriptor, const QStringList& fields,
                                         const std::function<void(const FieldRow&)>& each)
{
    auto indexes = fieldsToRead(descriptor, fields);
    if (!indexes)
        return indexes.error();
    const EntityDescription& entity = *descriptor.entity;
    // An order, and unsaved changes, are worked out over the whole list.
    if (brokenConnection || !descriptor.sortBy.empty() ||
        (descriptor.includePendingChanges && hasPendingFor(entity))) {
        auto rows = fetchFieldValues(descriptor, fields);
        if (!rows)
            return rows.error();
        for (const FieldValues& row : *rows)
            each(FieldRow(entity, *indexes, row));
        return {};
    }
    auto statement = prepareVisit(descriptor, *indexes);
    if (!statement)
        return statement.error();
    std::vector<RepeatedTexts> texts(indexes->size());
    // One view serves the whole read: it refers to the statement, and so shows another record
    // after each step. It is valid only during the call to `each`.
    const FieldRow row(entity, *indexes, *statement, texts);
    while (statement->step())
        each(row);
    if (statement->error())
        return *statement->error();
    return {};
}

// Reads by columns and turns the result into rows. Values are moved out of the columns, which are
// thrown away afterwards, so long texts and binaries are not copied. The indexing relies on all
// columns being as long as the list of keys.
StoreResult<std::vector<FieldValues>> ContextState::fetchFieldValues(const FetchDescriptor& descriptor,
                                                                     const QStringList& fields)
{
    auto columns = fetchFieldColumns(descriptor, fields);
    if (!columns)
        return columns.error();
    std::vector<FieldValues> rows;
    rows.reserve(columns->size());
    for (std::size_t r = 0; r < columns->size(); ++r) {
        FieldValues row{{columns->entityName, columns->primaryKeys[r]}, {}};
        row.values.reserve(columns->columns.size());
        for (auto& column : columns->columns)
            row.values.push_back(std::move(column[r]));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Estimates how many rows a table can hold from its largest key, which costs one step at the end
// of the table rather than a count of it. With a largest key of 40 it answers 40, even if
// deletions have left 10 rows; with 300,000 it answers the cap of 262,144. If the query fails it
// answers 0, and nothing is reserved.
std::size_t ContextState::valuesToReserve(const EntityDescription& entity)
{
    // A read of more grows past this as it goes, so a short read of a very
    // large table never reserves much memory.
    constexpr qint64 kMostReserved = qint64{1} << 18;
    auto statement = db->cached(QStringLiteral("SELECT MAX(Z_PK) FROM %1").arg(entity.tableName()));
    if (!statement || !statement->step())
        return 0;
    const qint64 largest = statement->int64(0);
    return largest > 0 ? static_cast<std::size_t>(std::min(largest, kMostReserved)) : 0;
}

namespace {

// RowSortKeys::order has one case for each width up to this number. A higher value needs further
// cases there, and a static_assert stops the build until they are looked at.
constexpr std::size_t kMostKeysOrderedHere = 4;

// The properties of the sort keys while every one is an attribute stored in
// the row; empty as soon as one is not.
std::vector<int> attributeSortKeys(const FetchDescriptor& descriptor, const EntityDescription& entity)
{
    std::vector<int> sortIndexes;
    for (const SortDescriptor& sort : descriptor.sortBy) {
        // A path with a dot leads to another record, whose value is not in this row. One such key
        // spoils the whole order for sorting here, since the remaining keys alone would give a
        // different order.
        const int index = sort.keyPath.contains(u'.') ? -1 : entity.indexOf(sort.keyPath);
        if (index < 0 || !entity.property(index).isAttribute() || entity.property(index).externalStorage)
            return {};
        sortIndexes.push_back(index);
    }
    return sortIndexes;
}

// Puts the records in the order `order` gives, as positions of what was read.
void reorderColumns(FieldColumns& read, const std::vector<std::size_t>& order)
{
    // `order` must name every position exactly once. Values are moved, so a position named twice
    // would yield an emptied value the second time. With keys 30, 10, 20 and the order 1, 2, 0 the
    // keys become 10, 20, 30, and each column follows in the same way.
    const std::size_t count = read.primaryKeys.size();
    std::vector<qint64> keys;
    keys.reserve(count);
    for (const std::size_t r : order)
        keys.push_back(read.primaryKeys[r]);
    read.primaryKeys = std::move(keys);
    for (auto& column : read.columns) {
        std::vector<AttributeValue> ordered;
        ordered.reserve(count);
        for (const std::size_t r : order)
            ordered.push_back(std::move(column[r]));
        column = std::move(ordered);
    }
}

// The records in key order, for reads that ask for no order.
void orderByKey(FieldColumns& read)
{
    // A read that went through the table itself usually comes in key order already, and then
    // neither the positions nor the columns are touched.
    if (std::is_sorted(read.primaryKeys.begin(), read.primaryKeys.end()))
        return;
    std::vector<std::size_t> order(read.primaryKeys.size());
    // Positions are sorted rather than the keys, because the columns must be moved along by the
    // same order.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return read.primaryKeys[a] < read.primaryKeys[b]; });
    reorderColumns(read, order);
}

// The sort keys of the rows of one read, ordered here rather than by SQLite.
//
// Each row's sort keys side by side as numbers that order ascending as the
// store orders: dates, whole numbers and flags by value, read as such; texts
// and decimals (and other values) are kept as stored and replaced, once
// every row is read, by the rank of their value among the column's
// different values, so each different text meets the collation a few
// times, not once per comparison. A descending key is negated; an absent one
// comes first when ascending and last when descending, as SQLite places
// NULL.
class RowSortKeys {
public:
    // `sortIndexes` are the properties of `sortBy`, one for one; none for
    // a read ordered elsewhere.
    RowSortKeys(const EntityDescription& entity, std::vector<int> sortIndexes,
                const std::vector<SortDescriptor>& sortBy)
        : entity_(entity)
        , sortIndexes_(std::move(sortIndexes))
        , sortBy_(sortBy)
        , width_(sortIndexes_.size())
        , rankedKey_(width_)
        , rankedValues_(width_)
    {
        // Types whose stored form is not a plain number, such as texts and decimals, fall to the
        // default and are ranked. A new attribute type would be ranked too, unless it is listed
        // here.
        for (std::size_t c = 0; c < width_; ++c) {
            switch (entity.property(sortIndexes_[c]).type) {
            case AttributeType::date:
            case AttributeType::integer64:
            case AttributeType::double_:
            case AttributeType::boolean:
                break;
            default:
                rankedKey_[c] = true;
            }
        }
    }

    // The keys of the selected row, in its columns from `firstColumn` on.
    std::optional<StoreError> readRow(const ContextState& state, const SqliteDatabase::Statement& row,
                                      int firstColumn)
    {
        // Appends exactly one number per sort key, so the key c of row r ends up at r * width_ +
        // c; rankColumn and sortedRows compute the same position. For a ranked key, the 0 holds
        // the place until its rank is known. With no sort keys nothing is read or appended.
        for (std::size_t c = 0; c < width_; ++c) {
            const int column = firstColumn + static_cast<int>(c);
            const PropertyDescription& p = entity_.property(sortIndexes_[c]);
            double key = 0;
            if (rankedKey_[c]) {
                std::optional<StoreError> failure;
                rankedValues_[c].push_back(row.isNull(column) ? AttributeValue()
                                                              : state.readColumn(row, column, p, &failure));
                if (failure)
                    return failure;
            } else if (row.isNull(column)) {
                key = -std::numeric_limits<double>::infinity();
            } else if (p.type == AttributeType::integer64) {
                key = static_cast<double>(row.int64(column));
            } else if (p.type == AttributeType::boolean) {
                key = row.int64(column) != 0 ? 1 : 0;
            } else {
                key = row.real(column);
            }
            // Turning the sign turns the direction, so later comparisons are all ascending: 3 and
            // 5 become -3 and -5, which puts 5 first. An absent key changes from minus to plus
            // infinity and so goes last.
            sortKeys_.push_back(sortBy_[c].ascending ? key : -key);
        }
        return std::nullopt;
    }

    // Assumes: every row read, `primaryKeys` theirs. The positions of the
    // rows in the order asked for; rows of equal keys by key.
    std::vector<std::size_t> order(const std::vector<qint64>& primaryKeys)
    {
        // Must come before sorting: until now the ranked keys are all placeholders, and the rows
        // would compare as equal in them.
        rankValues(primaryKeys.size());
        static_assert(kMostKeysOrderedHere == 4);
        switch (width_) {
        case 1:
            return sortedRows<1>(primaryKeys);
        case 2:
            return sortedRows<2>(primaryKeys);
        case 3:
            return sortedRows<3>(primaryKeys);
        // Stands for width 4. Callers must not ask for an order with no sort keys or with more
        // than four, since four numbers per row are copied here.
        default:
            return sortedRows<4>(primaryKeys);
        }
    }

private:
    // The ranked keys take the rank of their value.
    void rankValues(std::size_t count)
    {
        for (std::size_t c = 0; c < width_; ++c) {
            if (rankedKey_[c])
                rankColumn(c, count);
        }
    }

    // Replaces the values of one sort key by their ranks. For the texts b, a, b and an absent one,
    // the distinct rows are 0 and 1; sorted they give a rank 0 and b rank 1, so the four rows get
    // 1, 0, 1 and minus infinity. For a descending key the signs are turned, which puts b first
    // and the absent one last.
    void rankColumn(std::size_t c, std::size_t count)
    {
        const std::vector<AttributeValue>& values = rankedValues_[c];
        const bool ascending = sortBy_[c].ascending;
        const bool localized = sortBy_[c].comparator == SortDescriptor::Comparator::localizedStandard;
        const auto place = [&](std::size_t r, double value) {
            sortKeys_[r * width_ + c] = ascending ? value : -value;
        };
        // Distinct values first (texts by their text), then their order.
        const auto compare = [&](std::size_t a, std::size_t b) {
            return PredicateEngine::compareForSort(values[a], values[b], localized);
        };
        QHash<QString, std::size_t> firstOfText;
        std::vector<std::size_t> distinct;
        std::vector<std::size_t> representative(count);
        for (std::size_t r = 0; r < count; ++r) {
            if (isAbsent(values[r])) {
                place(r, -std::numeric_limits<double>::infinity());
                continue;
            }
            // Equal texts are found by hash and share the first row that had the text, so just one
            // of them enters the sort. Values of other types all enter it, and equal ones among
            // them meet again when ranks are given out.
            if (const auto* text = std::get_if<QString>(&values[r])) {
                const auto found = firstOfText.constFind(*text);
                if (found != firstOfText.cend()) {
                    representative[r] = *found;
                    continue;
                }
                firstOfText.insert(*text, r);
            }
            representative[r] = r;
            distinct.push_back(r);
        }
        std::sort(distinct.begin(), distinct.end(),
                  [&](std::size_t a, std::size_t b) { return compare(a, b) < 0; });
        QHash<std::size_t, double> rankOf;
        double rank = 0;
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            // The rank rises only where the order sees a difference. Two texts that differ but
            // compare as equal thus share a rank, and the next sort key, or at last the primary
            // key, decides between them.
            if (i > 0 && compare(distinct[i - 1], distinct[i]) != 0)
                ++rank;
            rankOf.insert(distinct[i], rank);
        }
        for (std::size_t r = 0; r < count; ++r) {
            // Absent values got their infinity above. They have no representative, and the 0
            // standing there would give them the rank of some other row.
            if (!isAbsent(values[r]))
                place(r, rankOf.value(representative[r]));
        }
    }

    // Sorted as elements only as wide as the keys: most orders have one or
    // two, and the sort moves and compares less.
    template <std::size_t Width>
    std::vector<std::size_t> sortedRows(const std::vector<qint64>& primaryKeys) const
    {
        struct Element {
            std::array<double, Width> keys;
            qint64 primaryKey;
            std::size_t row;
        };
        const std::size_t count = primaryKeys.size();
        std::vector<Element> elements(count);
        for (std::size_t r = 0; r < count; ++r) {
            Element& element = elements[r];
            // Width must equal width_: the source advances by width_ per row, while Width numbers
            // are copied.
            std::copy_n(sortKeys_.begin() + static_cast<std::ptrdiff_t>(r * width_), Width,
                        element.keys.begin());
            element.primaryKey = primaryKeys[r];
            element.row = r;
        }
        std::sort(elements.begin(), elements.end(), [](const Element& a, const Element& b) {
            for (std::size_t c = 0; c < Width; ++c) {
                if (a.keys[c] != b.keys[c])
                    return a.keys[c] < b.keys[c];
            }
            // Keys differ from record to record, so no two elements are equal. That gives one
            // definite order, although std::sort does not preserve the order of equals.
            return a.primaryKey < b.primaryKey;
        });
        std::vector<std::size_t> order;
        order.reserve(count);
        for (const Element& element : elements)
            order.push_back(element.row);
        return order;
    }

    const EntityDescription& entity_;
    const std::vector<int> sortIndexes_;
    const std::vector<SortDescriptor>& sortBy_;
    // Members are initialised in the order of declaration. This one is taken from sortIndexes_ and
    // in turn sizes rankedKey_ and rankedValues_, so it has to stay between them.
    const std::size_t width_;
    // Row after row, width_ numbers each, with descending keys already negated.
    std::vector<double> sortKeys_;
    // Per sort key, whether it is ranked, and then its values as stored
    // (absent where the column is NULL), row by row.
    std::vector<bool> rankedKey_;
    // The lists of keys that are not ranked stay empty.
    std::vector<std::vector<AttributeValue>> rankedValues_;
};

} // namespace

// Fills the columns from objects instead of rows, in the order of the objects and in the form
// readFieldValue gives: a link as its target's key, absent without a target. Each object adds one
// value to every column, also when there is none to give, which keeps the columns level with the
// keys.
void ContextState::readObjectColumns(const std::vector<Object>& objects, const EntityDescription& entity,
                                     const std::vector<int>& indexes, FieldColumns& read)
{
    read.primaryKeys.reserve(objects.size());
    for (auto& column : read.columns)
        column.reserve(objects.size());
    for (const Object& object : objects) {
        read.primaryKeys.push_back(object->persistentModelID().primaryKey);
        for (std::size_t c = 0; c < indexes.size(); ++c) {
            const int index = indexes[c];
            if (entity.property(index).isAttribute()) {
                read.columns[c].push_back(object->value(index));
            } else if (const auto related = object->related(index)) {
                read.columns[c].emplace_back(related->persistentModelID().primaryKey);
            } else {
                read.columns[c].emplace_back();
            }
        }
    }
}

// Reads fields column by column without creating objects, unless there are unsaved changes. An
// order is produced in one of three ways: by key if none was asked for, by RowSortKeys if all sort
// keys are attributes of the row and there are at most four, and otherwise by SQLite.
StoreResult<FieldColumns> ContextState::fetchFieldColumns(const FetchDescriptor& descriptor,
                                                          const QStringList& fields)
{
    if (brokenConnection)
        return *brokenConnection;
    auto fieldIndexes = fieldsToRead(descriptor, fields);
    if (!fieldIndexes)
        return fieldIndexes.error();
    const std::vector<int>& indexes = *fieldIndexes;
    const EntityDescription& entity = *descriptor.entity;
    FieldColumns read;
    read.entityName = entity.name();
    read.columns.resize(indexes.size());
    if (descriptor.includePendingChanges && hasPendingFor(entity)) {
        // Unsaved values live in the objects: they are read there.
        auto objects = fetch(descriptor);
        if (!objects)
            return objects.error();
        // The fetch has already merged and ordered the objects, so the columns are complete as
        // they are and no sorting follows.
        readObjectColumns(*objects, entity, indexes, read);
        return read;
    }
    // Ordered here when every sort key is an attribute of the record: the
    // rows are then read in whatever order an index covering the columns
    // gives, instead of looking each row up in the order's index.
    const std::vector<int> sortIndexes = attributeSortKeys(descriptor, entity);
    const bool ordersHere = !sortIndexes.empty() && sortIndexes.size() <= kMostKeysOrderedHere;
    // With no order asked for, in key order, sorted here for the reason
    // fetchIdentifiers gives.
    const bool byKey = descriptor.sortBy.empty();
    auto statement = prepareColumnsSelect(descriptor, indexes, sortIndexes, ordersHere);
    if (!statement)
        return statement.error();
    // Room for every record the table holds: a long read then never moves
    // its values as the columns grow, and the room a short read leaves
    // untouched costs nothing.
    if (const std::size_t room = valuesToReserve(entity); room > 0) {
        read.primaryKeys.reserve(room);
        for (auto& column : read.columns)
            column.reserve(room);
    }
    // An empty list of indexes turns the collector off, so readRow can be called for each row
    // regardless. It keeps a reference to the descriptor's sort keys, which outlive it here.
    RowSortKeys sortKeys(entity, ordersHere ? sortIndexes : std::vector<int>(), descriptor.sortBy);
    std::vector<RepeatedTexts> texts(indexes.size());
    const SqliteDatabase::Statement& row = *statement;
    while (statement->step()) {
        read.primaryKeys.push_back(row.int64(0));
        for (std::size_t c = 0; c < indexes.size(); ++c) {
            // The new cell is added first and then filled in place. If that fails, the columns are
            // uneven, but the whole read is given up.
            if (auto failure = readFieldValue(row, static_cast<int>(c) + 1, entity.property(indexes[c]),
                                              texts[c], read.columns[c].emplace_back()))
                return *failure;
        }
        // The sort columns follow the fields. With three fields, the key is in column 0, the
        // fields are in 1 to 3 and the first sort key in 4.
        if (auto failure = sortKeys.readRow(*this, row, static_cast<int>(indexes.size()) + 1))
            return *failure;
    }
    if (statement->error())
        return *statement->error();
    // The two cases exclude each other, because without sort descriptors there are no sort indexes
    // and ordersHere is false. If neither holds, the rows already came in the order SQLite was
    // asked for.
    if (byKey)
        orderByKey(read);
    else if (ordersHere)
        reorderColumns(read, sortKeys.order(read.primaryKeys));
    return read;
}

// Selects the key, the fields and then the sort columns, the layout fetchFieldColumns reads by. A
// field that is also a sort key is selected twice, which keeps both sets of positions simple.
StoreResult<SqliteDatabase::Statement> ContextState::prepareColumnsSelect(const FetchDescriptor& descriptor,
                                                                          const std::vector<int>& indexes,
                                                                          const std::vector<int>& sortIndexes,
                                                                          bool ordersHere)
{
    const EntityDescription& entity = *descriptor.entity;
    FetchDescriptor unsorted = descriptor;
    // With the order taken out, the predicate is compiled without it, and SQLite is free to choose
    // how to walk the table.
    if (ordersHere)
        unsorted.sortBy.clear();
    auto sql = PredicateEngine::compile(layout, unsorted, searchEstimate());
    if (!sql)
        return sql.error();
    QStringList columns = selectedColumns(entity, indexes);
    for (const int index : sortIndexes)
        columns << QStringLiteral("t0.") + entity.column(index);
    SelectShape shape;
    shape.ordered = !ordersHere && !descriptor.sortBy.empty();
    if (descriptor.readsCarriedFields) {
        // In record order through the index, a row looked up (SQLite defers
        // it) only when the test reaches a column the index lacks: the rows
        // of a broad search are then not read at all where a short field
        // settles it, and the others in the order of the table.
        std::vector<int> read = indexes;
        // The index is asked for with the sort columns as well as the fields, as both are read
        // from each row.
        read.insert(read.end(), sortIndexes.begin(), sortIndexes.end());
        shape.indexedBy = layout.recordOrderIndex(entity, read);
    }
    return prepareSelect(columns.join(QStringLiteral(", ")), unsorted, *sql, shape);
}

// Lists the links of the selected records as pairs of the record's key and the related key: record
// 1 with links to 7 and 8 gives (1, 7) and (1, 8). A record without links gives no pair. The query
// asks for no order, so callers must not expect one.
StoreResult<std::vector<std::pair<qint64, qint64>>>
ContextState::fetchRelatedKeys(const FetchDescriptor& descriptor, const QString& toMany)
{
    auto walk = walkManyToMany(descriptor, toMany, QStringLiteral("Reading related records"));
    if (!walk)
        return walk.error();
    std::vector<std::pair<qint64, qint64>> pairs;
    if (walk->objects) {
        // Unsaved links live in the objects: they are read there.
        for (const Object& object : *walk->objects) {
            for (const auto& related : object->relatedList(walk->index))
                pairs.emplace_back(object->persistentModelID().primaryKey,
                                   related->persistentModelID().primaryKey);
        }
        return pairs;
    }
    auto statement = prepareSelect(QStringLiteral("t0.Z_PK, qbj.%1").arg(walk->theirs), walk->unsorted,
                                   walk->sql, walk->shape);
    if (!statement)
        return statement.error();
    while (statement->step())
        pairs.emplace_back(statement->int64(0), statement->int64(1));
    if (statement->error())
        return *statement->error();
    return pairs;
}

// Runs the query for the keys alone. Whether the list is ordered, paged or leaves out keys is
// decided by the caller's shape; for a merged page this means the keys from the first row up to
// the page's end.
StoreResult<std::vector<PersistentIdentifier>>
ContextState::selectIdentifiers(const FetchDescriptor& descriptor, const PredicateEngine::Sql& sql,
                                SelectShape shape)
{
    auto statement = prepareSelect(QStringLiteral("t0.Z_PK"), descriptor, sql, shape);
    if (!statement)
        return statement.error();
    std::vector<PersistentIdentifier> ids;
    while (statement->step())
        ids.push_back({descriptor.entity->name(), statement->int64(0)});
    if (statement->error())
        return *statement->error();
    return ids;
}

// Tells whether reading the record's row would still bring something. The properties it skips must
// be the same ones loadRows leaves out: if it tested a lazy attribute, a record would seem to wait
// for its row even after the row was read.
bool ContextState::awaitsRow(const PersistentModel& object)
{
    if (object.key_ <= 0)
        return false;
    const EntityDescription& entity = *object.entity_;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        // To-many lists and lazy attributes are read by separate means, so their absence says
        // nothing about the row.
        if (p.kind == PropertyDescription::Kind::toMany || (p.isAttribute() && p.loadsLazily))
            continue;
        if (!object.loaded_[static_cast<std::size_t>(i)])
            return true;
    }
    return false;
}

// Loads the records that the given relationships lead to, in a few queries instead of one for each
// object that is later visited. The objects must all be of one entity, since the first one stands
// for all. Names that are no relationship are passed over without an error.
void ContextState::prefetch(const std::vector<Object>& objects, const QStringList& relationships)
{
    if (objects.empty() || relationships.isEmpty())
        return;
    const EntityDescription& entity = *objects.front()->entity_;
    for (const QString& name : relationships) {
        const int property = entity.indexOf(name);
        if (property < 0 || !entity.property(property).isRelationship())
            continue;
        const PropertyDescription& p = entity.property(property);
        const EntityDescription& destination = entityNamed(p.destination);
        if (p.kind == PropertyDescription::Kind::toOne) {
            // Load the rows of the targets not loaded yet, many at a time.
            std::vector<Object> targets;
            for (const Object& object : objects) {
                // Several objects may share a target, which is then listed more than once. That
                // does no harm: the IN list still yields its row once.
                if (auto target = object->related(property); target && awaitsRow(*target))
                    targets.push_back(target);
            }
            loadRows(destination, targets);
        } else {
            // The lists read together, then the rows of their targets.
            loadLists(objects, property);
            std::vector<Object> targets;
            for (const Object& object : objects) {
                for (auto& target : object->relatedList(property)) {
                    if (awaitsRow(*target))
                        targets.push_back(target);
                }
            }
            loadRows(destination, targets);
        }
    }
}

// Loads what an ordinary read of a row brings: to-one links and the attributes that are not lazy.
// awaitsRow tests for the same set.
void ContextState::loadRows(const EntityDescription& entity, const std::vector<Object>& objects)
{
    std::vector<int> properties;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& p = entity.property(i);
        if (p.kind == PropertyDescription::Kind::toMany || (p.isAttribute() && p.loadsLazily))
            continue;
        properties.push_back(i);
    }
    loadRows(entity, objects, properties);
}

// Selects the rows of the objects from `start` up to but not including `end`. The text depends on
// the number of marks, so full chunks of the same columns use one cached statement, and a shorter
// last chunk has its own.
StoreResult<SqliteDatabase::Statement> ContextState::selectRows(const EntityDescription& entity,
                                                                const QString& columns,
                                                                const std::vector<Object>& objects,
                                                                std::size_t start, std::size_t end)
{
    QStringList marks;
    for (std::size_t i = start; i < end; ++i)
        marks << QStringLiteral("?");
    auto statement = db->cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK IN (%3)")
                                    .arg(columns, entity.tableName(), marks.join(QStringLiteral(", "))));
    if (!statement)
        return statement;
    for (std::size_t i = start; i < end; ++i)
        statement->bindInt64(static_cast<int>(i - start) + 1, objects[i]->key_);
    return statement;
}

// Fills the given fields of many objects, 500 to a query: 1,200 objects take queries of 500, 500
// and 200. Failures are reported, not returned. Objects whose row is gone are marked deleted, so
// callers that keep the list must check isDeleted afterwards, as fetch and pendingView do.
void ContextState::loadRows(const EntityDescription& entity, const std::vector<Object>& objects,
                            const std::vector<int>& properties)
{
    QStringList columns = {QStringLiteral("Z_PK"), QStringLiteral("Z_OPT")};
    for (int i : properties)
        columns << entity.column(i);
    std::vector<Object> stale;
    std::vector<Object> gone;
    constexpr std::size_t chunk = 500;
    for (std::size_t start = 0; start < objects.size(); start += chunk) {
        const std::size_t end = std::min(objects.size(), start + chunk);
        auto statement = selectRows(entity, columns.join(QStringLiteral(", ")), objects, start, end);
        if (!statement) {
            reportLoadFailure(statement.error());
            return;
        }
        std::unordered_set<qint64> found;
        while (statement->step()) {
            const qint64 key = statement->int64(0);
            found.insert(key);
            // Rows come back in any order, so the object is found by its key and not by position.
            // A key for which the context holds no object is passed over.
            if (Object object = registered(entity, key);
                object && !fillFromRow(*object, *statement, properties, 2))
                stale.push_back(object);
        }
        // Must be checked before looking for missing rows. After a read that broke off, rows not
        // yet reached would look deleted, and their objects would be dropped from the context.
        if (statement->error()) {
            reportLoadFailure(*statement->error());
            return;
        }
        for (std::size_t i = start; i < end; ++i) {
            // New objects and those without a positive key have no row, so not finding one says
            // nothing about them.
            if (objects[i]->key_ > 0 && !objects[i]->inserted_ && !found.count(objects[i]->key_))
                gone.push_back(objects[i]);
        }
    }
    // Both lists are worked off after the last chunk, so objects are not deleted or refreshed
    // while rows are still being read into others.
    for (const Object& object : gone)
        vanish(object);
    for (const Object& object : stale)
        refreshObject(object);
}

} // namespace qb::objectstore
