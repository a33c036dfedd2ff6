// Saving a context: one transaction that writes every insert, change and
// deletion, checked against what other contexts and processes wrote since
// this context read the rows.

#include "SaveTransaction.h"

#include "ModelContainer.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Text.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcObjectStore)

namespace qb::objectstore {

namespace {

bool hasExternal(const EntityDescription& entity)
{
    return std::any_of(entity.properties().begin(), entity.properties().end(),
                       [](const PropertyDescription& p) { return p.externalStorage; });
}

// Restores the connection's usual durability when a save asked for more.
class SynchronousGuard {
public:
    // SQLite does not let the safety level change inside a transaction, so the guard has to be
    // built before BEGIN and destroyed after COMMIT or ROLLBACK. run() declares it ahead of BEGIN
    // and ends its own transaction before returning. When a save joins an open transaction, full
    // is false and the guard does nothing.
    SynchronousGuard(SqliteDatabase& db, bool full)
        : db_(db)
        , full_(full)
    {
        if (full_)
            (void)db_.execute(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    ~SynchronousGuard()
    {
        if (full_)
            (void)db_.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    SynchronousGuard(const SynchronousGuard&) = delete;
    SynchronousGuard& operator=(const SynchronousGuard&) = delete;

private:
    SqliteDatabase& db_;
    bool full_;
};

// Sets the connection's deadline for the run of a save, when the context
// has a time limit, and clears it when the run ends.
class DeadlineGuard {
public:
    DeadlineGuard(SqliteDatabase& db, std::optional<std::chrono::milliseconds> limit)
        : db_(db)
    {
        // The limit counts from this moment, so time spent waiting for BEGIN uses it up as well.
        // With a limit of 2000 ms the deadline is two seconds ahead on the steady clock, which a
        // change of the wall clock does not move.
        if (limit)
            db_.setDeadline(std::chrono::steady_clock::now() + *limit);
    }
    // Runs on every way out of run(), so that later statements on the same connection are not cut
    // short by a deadline meant for this save.
    ~DeadlineGuard() { db_.setDeadline(std::nullopt); }
    DeadlineGuard(const DeadlineGuard&) = delete;
    DeadlineGuard& operator=(const DeadlineGuard&) = delete;

private:
    SqliteDatabase& db_;
};

// Runs a statement to its end and throws away any rows. step() returns false both at the end and
// on failure, so the error is read afterwards; an empty result means the statement finished.
std::optional<StoreError> stepToEnd(SqliteDatabase::Statement& statement)
{
    while (statement.step()) {
    }
    return statement.error();
}

// Builds the value list of an INSERT: a count of 3 gives "?, ?, ?", one mark for each column name.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype c = 0; c < count; ++c)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace

// A context without changes succeeds here without touching the database. Otherwise one
// SaveTransaction is made for one run: its lists of objects, files and conflicts start empty and
// are not cleared for a second use. The same path serves a save inside an open transaction, which
// run() detects for itself.
StoreStatus ContextState::save()
{
    checkThread();
    if (brokenConnection)
        return *brokenConnection;
    if (!hasChanges())
        return {};
    return SaveTransaction(*this).run();
}

// The locale is read once, so all sort keys written by this save come from the same locale even if
// the current one changes meanwhile.
SaveTransaction::SaveTransaction(ContextState& state)
    : state_(state)
    , db_(*state.db)
    , external_(state.container.externalStorage())
    , locale_(foundation::Locale::current().identifier())
{}

// Sorts the dirty objects into lists, writes them step by step, and then takes one of three ways
// out. A failure or conflict goes through fail(), a save inside an open transaction hands its
// files and identifiers over and leaves the commit to commitTransaction(), and a save of its own
// commits here. Objects are marked as saved only on the last two ways.
StoreStatus SaveTransaction::run()
{
    collectChanges();
    ContextState::OpenTransaction* const open = state_.transaction ? &*state_.transaction : nullptr;
    // An open transaction runs at full durability from its start.
    const SynchronousGuard durability(db_, !open && dropsFiles());
    // Declared after the durability guard and therefore destroyed before it: the deadline is gone
    // by the time the usual synchronous setting is restored.
    const DeadlineGuard deadline(db_, state_.saveTimeLimit);
    if (!open) {
        // IMMEDIATE takes the write lock at once, so the row versions and link targets checked
        // below cannot be changed by another connection before the commit. A failure returns
        // directly, since no key has been assigned, no file written and no transaction begun that
        // would need undoing.
        if (const StoreStatus begun = db_.execute(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
            return begun;
    }
    // Read and written inside the transaction: no other save comes between.
    const qint64 recordsBefore = open ? open->recordsBefore : db_.recordsVersion();
    // The order matters. Keys come first because rows, links and join rows bind them. Deletions,
    // insertions and updates fill the sets that exists() consults, so the link checks follow them.
    // The search for links to deleted records comes last, when updates have already cleared the
    // links this context let go. A step that returns an error ends the save, whereas a conflict is
    // noted and the remaining steps still run.
    for (const auto step : {&SaveTransaction::assignKeys, &SaveTransaction::writeDeletes,
                            &SaveTransaction::writeInserts, &SaveTransaction::writeUpdates,
                            &SaveTransaction::queueForSearchIndex, &SaveTransaction::checkLinkTargets,
                            &SaveTransaction::writeJoinRows, &SaveTransaction::checkNothingLinksToDeleted}) {
        if (Failure error = (this->*step)())
            return fail(std::move(*error));
    }
    // Conflicts are reported together after all steps, so the caller gets every record the steps
    // found rather than just the first. What was written in the meantime is undone by fail().
    if (!conflicts_.isEmpty()) {
        QStringList names;
        for (const PersistentIdentifier& id : std::as_const(conflicts_))
            names << id.toString();
        StoreError error{StoreError::Kind::conflict, state_.container.path(),
                         QStringLiteral("Records changed or were deleted since this context read them: %1.")
                             .arg(names.join(QStringLiteral(", ")))};
        error.objects = conflicts_;
        return fail(std::move(error));
    }
    // Obsolete files are not removed and nothing is announced here, because the outer transaction
    // can still be rolled back. The objects are settled all the same, so the next save in the
    // transaction starts from the rows as they now stand.
    if (open) {
        handOver(*open);
        settleObjects();
        return {};
    }
    const StoreResult<qint64> recordsAfter = db_.setRecordsVersionAfter(recordsBefore);
    if (!recordsAfter.ok())
        return fail(recordsAfter.error());
    // Every file this save wrote is on disk before the commit names it.
    if (unflushedFiles_) {
        if (const StoreStatus flushed = external_.flushWritten(); !flushed.ok())
            return fail(flushed.error());
    }
    if (const StoreStatus committed = db_.execute(QStringLiteral("COMMIT")); !committed.ok())
        return fail(committed.error());
    // Another connection's save since this context last looked is still to
    // be read: only when there was none does the context know the new count.
    if (recordsBefore >= 0 && recordsBefore == state_.recordsVersion)
        state_.recordsVersion = *recordsAfter;
    // Files go after the commit, when the stored rows no longer name them. The objects are settled
    // before the announcement, so that listeners find them in their saved state.
    releaseFiles();
    settleObjects();
    announce();
    return {};
}

// Undoes what this save did outside the database as well as in it: new files are removed and
// temporary keys put back, then the transaction is rolled back. The dirty set and the change flags
// are left alone, since settleObjects() has not run, so the changes are still there for another
// attempt. Within an open transaction there is no such attempt, because abandonTransaction() marks
// the connection broken.
StoreStatus SaveTransaction::fail(StoreError error)
{
    // A statement stopped by the deadline reports an error of its own that says little about the
    // cause, so it is replaced by one naming the limit. A limit of 1500 ms appears as 1.5 seconds.
    if (db_.pastDeadline() && state_.saveTimeLimit) {
        const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(*state_.saveTimeLimit);
        error =
            StoreError{StoreError::Kind::sqlite, state_.container.path(),
                       QStringLiteral("The save ran longer than %1 seconds and was stopped; nothing of it "
                                      "was written.")
                           .arg(seconds.count())};
    }
    // The rollback itself must not be stopped.
    db_.setDeadline(std::nullopt);
    for (const QString& file : newFiles_)
        external_.remove(file);
    // The permanent keys were taken from counters that the rollback resets, so another context may
    // be given the same numbers. The objects return to their temporary keys and get fresh ones at
    // the next save.
    for (auto& [object, key] : temporaryKeys_)
        state_.rekey(*object, key);
    // What the open transaction's earlier saves wrote goes with it.
    if (state_.transaction)
        state_.abandonTransaction(error);
    else
        (void)db_.execute(QStringLiteral("ROLLBACK"));
    qCWarning(lcObjectStore).noquote() << "Saving failed; the changes are kept:" << error.description();
    return error;
}

// Several steps may find the same record, for example a deleted one that two relationships still
// point to. The set keeps it from being listed twice, while the list keeps the order in which
// conflicts were found.
void SaveTransaction::conflict(const PersistentModel& object)
{
    const PersistentIdentifier id = object.persistentModelID();
    if (conflicted_.insert(id).second)
        conflicts_ << id;
}

void SaveTransaction::collectChanges()
{
    // An object both created and deleted since the last save has no row, so it goes to dropped_
    // and no statement is run for it. An object in the dirty set that has no changes left goes to
    // no list, but settleObjects() still clears its state with the others.
    for (const Object& object : state_.dirty) {
        if (object->deleted_)
            (object->inserted_ ? dropped_ : deletes_).push_back(object);
        else if (object->inserted_)
            inserts_.push_back(object);
        else if (object->hasChanges())
            updates_.push_back(object);
    }
    // A stable order: by entity, then key, so saves are reproducible.
    const auto byKey = [](const Object& a, const Object& b) {
        if (a->entity_ != b->entity_)
            return a->entity_->name() < b->entity_->name();
        // Temporary keys are negative and sort downwards from zero, other keys upwards: -2, 5 and
        // -1 come out as -1, -2, 5. Since assignKeys() walks the sorted list, the object with key
        // -1 gets a lower permanent key than the one with -2.
        return a->key_ < 0 && b->key_ < 0 ? a->key_ > b->key_ : a->key_ < b->key_;
    };
    std::sort(inserts_.begin(), inserts_.end(), byKey);
    std::sort(updates_.begin(), updates_.end(), byKey);
    std::sort(deletes_.begin(), deletes_.end(), byKey);
}

// Tells whether the commit may be followed by removing files. Were such a commit lost in a power
// failure after its files had gone, the old rows would return and name files that no longer exist;
// hence the stronger durability. Deletions count by entity alone, without looking whether the row
// really refers to a file, so the answer may be true when no file is dropped.
bool SaveTransaction::dropsFiles() const
{
    for (const Object& object : deletes_) {
        if (hasExternal(*object->entity_))
            return true;
    }
    for (const Object& object : updates_) {
        const EntityDescription& entity = *object->entity_;
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (object->changed_[static_cast<std::size_t>(i)] && entity.property(i).externalStorage)
                return true;
        }
    }
    return false;
}

SaveTransaction::Failure SaveTransaction::assignKeys()
{
    state_.reserveRegistry(inserts_.size());
    QHash<const EntityDescription*, qint64> next;
    for (const Object& object : inserts_) {
        // A positive key is permanent already, as with a record brought back by undo, and the row
        // is inserted under it again.
        if (object->key_ > 0)
            continue;
        const EntityDescription* entity = object->entity_;
        if (!next.contains(entity)) {
            auto statement = db_.cached(QStringLiteral("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_ENT = ?"));
            if (!statement)
                return statement.error();
            statement->bindInt64(1, state_.layout.entityNumber(entity->name()));
            // Z_MAX counts keys handed out, not rows, so the key of a deleted record is not used
            // again. With Z_MAX 12 and a highest row of 11 the next key is 13; with Z_MAX 12 and a
            // highest row of 15 it is 16.
            qint64 max = statement->step() ? statement->int64(0) : 0;
            // Never below what the table holds, whatever Z_MAX says.
            auto highest = db_.cached(QStringLiteral("SELECT MAX(Z_PK) FROM %1").arg(entity->tableName()));
            if (!highest)
                return highest.error();
            if (highest->step())
                max = std::max(max, highest->int64(0));
            next.insert(entity, max);
        }
        const qint64 key = ++next[entity];
        // The old key is noted before rekey() replaces it, as fail() needs it to undo the change.
        temporaryKeys_.emplace_back(object, object->key_);
        state_.rekey(*object, key);
    }
    // One update per entity stores the last key given out. It belongs to the transaction, so a
    // rollback takes the counter back together with the rows.
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        auto statement = db_.cached(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = ? WHERE Z_ENT = ?"));
        if (!statement)
            return statement.error();
        statement->bindInt64(1, it.value());
        statement->bindInt64(2, state_.layout.entityNumber(it.key()->name()));
        if (auto error = stepToEnd(*statement))
            return error;
    }
    return std::nullopt;
}

// Binds one property of an object to a parameter, counted from 1. The value comes from the first
// source that applies: the link's key for a to-one relationship, the kept column of a restored
// record, the spilled value, or the value in memory. Used for inserts and updates alike; to-many
// properties are filtered out by the callers.
SaveTransaction::Failure SaveTransaction::bindField(SqliteDatabase::Statement& statement, int index,
                                                    const PersistentModel& object, int property)
{
    const PropertyDescription& p = object.entity_->property(property);
    const auto slotIndex = static_cast<std::size_t>(property);
    if (p.kind == PropertyDescription::Kind::toOne) {
        const PersistentModel::Link& link = object.slot(property).one;
        const auto target = link.object();
        // A link to a deleted object is stored as null, and so is one without a positive key.
        // checkLinkTargets() works out the key in the same way, so it checks exactly the keys that
        // were bound here.
        const qint64 key = target && target->isDeleted() ? 0 : PersistentModel::currentKey(link);
        if (key > 0)
            statement.bindInt64(index, key);
        else
            statement.bindNull(index);
        return std::nullopt;
    }
    // A record brought back by undo binds what its deletion kept, files
    // included.
    if (object.tombstone_ && object.inserted_ && object.tombstone_->columns[slotIndex]) {
        // The raw column is bound as it was read, so a file reference is written back unchanged
        // and the file is not encoded a second time. The held file is only collected here; it is
        // adopted once the commit has succeeded.
        const RawColumn& raw = *object.tombstone_->columns[slotIndex];
        raw.bind(statement, index);
        if (p.externalStorage && raw.type == RawColumn::Type::blob) {
            if (const auto file = ExternalStorage::referencedFile(raw.bytes)) {
                for (const auto& held : object.tombstone_->files) {
                    if (held->name() == *file)
                        adopted_.push_back(held);
                }
            }
        }
        return std::nullopt;
    }
    // A large unsaved value kept out of memory is read back for the write.
    std::optional<AttributeValue> unspilled;
    if (!object.loaded_[slotIndex] && state_.spill.holds(object, property)) {
        auto kept = state_.spill.get(object, property);
        if (!kept)
            return kept.error();
        unspilled = std::move(kept).value();
    }
    const AttributeValue& value = unspilled ? *unspilled : object.stored(slotIndex);
    if (p.externalStorage && std::holds_alternative<QByteArray>(value)) {
        auto encoded = external_.encode(std::get<QByteArray>(value));
        if (!encoded)
            return encoded.error();
        // Remembered so that fail() can remove the file if the save does not go through. An empty
        // name means the value has no new file to clean up.
        if (!encoded->file.isEmpty())
            newFiles_.push_back(encoded->file);
        unflushedFiles_ = unflushedFiles_ || encoded->unflushed;
        statement.bindBlob(index, encoded->column);
        return std::nullopt;
    }
    PredicateEngine::bind(statement, index, value);
    return std::nullopt;
}

// Binds the blob by which a text field is ordered, computed from the text in the save's locale.
// The text must be in memory for this, so a field not yet loaded is fetched first; that is why the
// object is not const. A field holding no text gets a null key.
void SaveTransaction::bindSortKey(SqliteDatabase::Statement& statement, int index, PersistentModel& object,
                                  int property)
{
    if (!object.loaded_[static_cast<std::size_t>(property)])
        state_.ensureAttributeLoaded(object, property);
    if (const auto* text = std::get_if<QString>(&object.stored(static_cast<std::size_t>(property))))
        statement.bindBlob(index, foundation::text::localizedStandardSortKey(*text, locale_));
    else
        statement.bindNull(index);
}

// Deletes each row after checking that it is still the one this context read. The attribute
// columns are copied into a DeletedRecord first, since undo needs them after the row has gone. A
// conflicting object is skipped, and the whole save then fails at the end of run().
SaveTransaction::Failure SaveTransaction::writeDeletes()
{
    for (const Object& object : deletes_) {
        const EntityDescription& entity = *object->entity_;
        if (object->vanished_) {
            conflict(*object);
            continue;
        }
        // Z_OPT is column 0, so attribute c of the list is read from column c + 1 and stored under
        // its property index. With attributes at properties 0 and 2, columns 1 and 2 fill entries
        // 0 and 2, while entry 1, a relationship, stays unset.
        QStringList columns = {QStringLiteral("Z_OPT")};
        std::vector<int> attributes;
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (entity.property(i).isAttribute()) {
                columns << entity.column(i);
                attributes.push_back(i);
            }
        }
        auto record = std::make_shared<PersistentModel::DeletedRecord>();
        record->columns.resize(static_cast<std::size_t>(entity.propertyCount()));
        {
            auto statement = db_.cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                                            .arg(columns.join(QStringLiteral(", ")), entity.tableName()));
            if (!statement)
                return statement.error();
            statement->bindInt64(1, object->key_);
            // False means either an error or no row. The error is returned as it is; a missing row
            // means that someone else deleted the record, which is a conflict.
            if (!statement->step()) {
                if (statement->error())
                    return *statement->error();
                conflict(*object);
                continue;
            }
            // Another context changed the record since this one read it: not
            // this context's to delete.
            if (object->version_ != 0 && statement->int64(0) != object->version_) {
                conflict(*object);
                continue;
            }
            for (std::size_t c = 0; c < attributes.size(); ++c) {
                RawColumn raw = RawColumn::read(*statement, static_cast<int>(c) + 1);
                if (entity.property(attributes[c]).externalStorage && raw.type == RawColumn::Type::blob) {
                    if (const auto file = ExternalStorage::referencedFile(raw.bytes)) {
                        // Kept while undo may bring the record back.
                        if (object->deletionRecorded_)
                            record->files.push_back(
                                std::make_shared<ExternalStorage::HeldFile>(external_, *file));
                        else
                            obsoleteFiles_.push_back(*file);
                    }
                }
                record->columns[static_cast<std::size_t>(attributes[c])] = std::move(raw);
            }
        }
        auto statement = db_.cached(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(entity.tableName()));
        if (!statement)
            return statement.error();
        statement->bindInt64(1, object->key_);
        if (auto error = stepToEnd(*statement))
            return error;
        // Rows in join tables that name the record go with it. The record may stand on either side
        // of the relationship, so ownerSide decides which of the two columns holds its key.
        // writeJoinRows() relies on this when it skips changes that involve deleted objects.
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (!state_.layout.isManyToMany(entity.property(i)))
                continue;
            const StoreLayout::JoinTable& join = state_.layout.cachedJoinTable(entity, i);
            auto unlink =
                db_.cached(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                               .arg(join.table, join.ownerSide ? join.ownerColumn : join.destinationColumn));
            if (!unlink)
                return unlink.error();
            unlink->bindInt64(1, object->key_);
            if (auto error = stepToEnd(*unlink))
                return error;
        }
        // Lets exists() answer for this key without a query.
        removed_.insert({&entity, object->key_});
        tombstones_.emplace_back(object, std::move(record));
    }
    return std::nullopt;
}

// Writes one row per new object, with the permanent keys from assignKeys(). The SQL text of an
// entity is built when its first object turns up and its statement is reused for the rest. To-many
// properties have no column in the row and are left out.
SaveTransaction::Failure SaveTransaction::writeInserts()
{
    // One statement per entity, held for the whole loop rather than looked
    // up by its text per row.
    struct InsertShape {
        SqliteDatabase::Statement statement;
        std::vector<int> properties;
        std::vector<int> keyed; // text fields whose sort keys follow
    };
    std::unordered_map<const EntityDescription*, InsertShape> shapes;
    for (const Object& object : inserts_) {
        const EntityDescription& entity = *object->entity_;
        auto found = shapes.find(&entity);
        if (found == shapes.end()) {
            std::vector<int> properties;
            QStringList columns = {QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
            for (int i = 0; i < entity.propertyCount(); ++i) {
                if (entity.property(i).kind == PropertyDescription::Kind::toMany)
                    continue;
                columns << entity.column(i);
                properties.push_back(i);
            }
            std::vector<int> keyed = state_.layout.sortKeyed(entity);
            for (const int property : keyed)
                columns << StoreLayout::sortKeyColumn(entity, property);
            auto statement = db_.cached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(entity.tableName(), columns.join(QStringLiteral(", ")),
                                                 placeholders(columns.size())));
            if (!statement)
                return statement.error();
            found = shapes
                        .emplace(&entity, InsertShape{std::move(statement).value(), std::move(properties),
                                                      std::move(keyed)})
                        .first;
        }
        SqliteDatabase::Statement& statement = found->second.statement;
        const std::vector<int>& properties = found->second.properties;
        const std::vector<int>& keyed = found->second.keyed;
        statement.reset();
        // Parameters 1 to 3 are the key, the entity number and the first row version, so fields
        // start at 4 and sort keys follow them. With two fields and one sort key, the fields take
        // 4 and 5 and the sort key 6, matching the six columns named in the statement.
        statement.bindInt64(1, object->key_);
        statement.bindInt64(2, state_.layout.entityNumber(entity.name()));
        statement.bindInt64(3, 1);
        for (std::size_t c = 0; c < properties.size(); ++c) {
            if (auto error = bindField(statement, static_cast<int>(c) + 4, *object, properties[c]))
                return error;
        }
        for (std::size_t k = 0; k < keyed.size(); ++k)
            bindSortKey(statement, static_cast<int>(properties.size() + k) + 4, *object, keyed[k]);
        if (auto error = stepToEnd(statement))
            return error;
        versions_.emplace_back(object, 1);
    }
    return std::nullopt;
}

SaveTransaction::Failure SaveTransaction::writeUpdates()
{
    for (const Object& object : updates_) {
        if (object->vanished_) {
            conflict(*object);
            continue;
        }
        if (auto error = writeUpdate(object))
            return error;
    }
    return std::nullopt;
}

// Collects the files that the stored row refers to in the given properties. It has to run before
// the UPDATE, which overwrites those references. A missing row adds nothing and is no error here;
// the update that follows then finds no row either.
SaveTransaction::Failure SaveTransaction::storedFiles(const PersistentModel& object,
                                                      const std::vector<int>& properties, QStringList& files)
{
    const EntityDescription& entity = *object.entity_;
    QStringList columns;
    for (int property : properties) {
        if (entity.property(property).externalStorage)
            columns << entity.column(property);
    }
    if (columns.isEmpty())
        return std::nullopt;
    auto read = db_.cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                               .arg(columns.join(QStringLiteral(", ")), entity.tableName()));
    if (!read)
        return read.error();
    read->bindInt64(1, object.key_);
    if (read->step()) {
        for (int c = 0; c < columns.size(); ++c) {
            if (auto file = ExternalStorage::referencedFile(read->blob(c)))
                files << *file;
        }
    }
    return read->error();
}

// A record whose lists alone changed still gets a new row version, so that a
// context about to delete it learns of the change.
SaveTransaction::Failure SaveTransaction::writeUpdate(const Object& object)
{
    // Works in two tries. The first updates the row on condition that its version is still the one
    // read, which settles the common case in one statement. If that matches nothing, the second
    // compares just the fields changed here with the store: changes by others to different fields
    // are accepted, and a change to the same field is a conflict.
    const EntityDescription& entity = *object->entity_;
    QStringList assignments;
    std::vector<int> properties;
    std::vector<int> keyed; // changed text fields whose sort keys change with them
    for (int i = 0; i < entity.propertyCount(); ++i) {
        if (!object->changed_[static_cast<std::size_t>(i)] ||
            entity.property(i).kind == PropertyDescription::Kind::toMany)
            continue;
        assignments << entity.column(i) + QStringLiteral(" = ?");
        properties.push_back(i);
    }
    for (const int property : state_.layout.sortKeyed(entity)) {
        if (object->changed_[static_cast<std::size_t>(property)]) {
            assignments << StoreLayout::sortKeyColumn(entity, property) + QStringLiteral(" = ?");
            keyed.push_back(property);
        }
    }
    const auto bindAll = [&](SqliteDatabase::Statement& statement) -> Failure {
        for (std::size_t c = 0; c < properties.size(); ++c) {
            if (auto error = bindField(statement, static_cast<int>(c) + 1, *object, properties[c]))
                return error;
        }
        for (std::size_t k = 0; k < keyed.size(); ++k)
            bindSortKey(statement, static_cast<int>(properties.size() + k) + 1, *object, keyed[k]);
        // The key follows the fields and sort keys. With two fields and one sort key it is
        // parameter 4, and the version condition of the first try is parameter 5.
        statement.bindInt64(static_cast<int>(properties.size() + keyed.size()) + 1, object->key_);
        return std::nullopt;
    };
    // The trailing comma joins the list to the version assignment in both statements. One changed
    // field gives "SET column = ?, Z_OPT = Z_OPT + 1"; with no changed column the text is empty
    // and just the version rises.
    const QString set = assignments.isEmpty() ? QString() : assignments.join(QStringLiteral(", ")) + u',';
    QStringList files; // what the stored values referred to before they change

    // First try: the row is as this context read it.
    qint64 version = 0;
    // An object with version 0 has no version to test, and a change to lists alone has no column
    // to guard, so both go straight to the second try.
    if (object->version_ != 0 && !properties.empty()) {
        auto statement = db_.cached(QStringLiteral("UPDATE %1 SET %2 Z_OPT = Z_OPT + 1 WHERE Z_PK = ? AND "
                                                   "Z_OPT = ? RETURNING Z_OPT")
                                        .arg(entity.tableName(), set));
        if (!statement)
            return statement.error();
        if (auto error = storedFiles(*object, properties, files))
            return error;
        if (auto error = bindAll(*statement))
            return error;
        statement->bindInt64(static_cast<int>(properties.size() + keyed.size()) + 2, object->version_);
        // RETURNING gives the new version if the row matched. Otherwise version stays 0, which no
        // updated row is expected to have, and the second try follows.
        if (statement->step())
            version = statement->int64(0);
        if (auto error = stepToEnd(*statement))
            return error;
    }
    if (version == 0) {
        // The row changed since it was read (or was never read whole):
        // compare each field this context changed with the store.
        QStringList columns = {QStringLiteral("Z_OPT")};
        for (int property : properties)
            columns << entity.column(property);
        // The first try may have listed files before finding that the version differs. They are
        // collected afresh from the row read below, so that none is listed twice.
        files.clear();
        qint64 stored = 0;
        {
            auto read = db_.cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                                       .arg(columns.join(QStringLiteral(", ")), entity.tableName()));
            if (!read)
                return read.error();
            read->bindInt64(1, object->key_);
            if (!read->step()) {
                if (read->error())
                    return *read->error();
                conflict(*object);
                return std::nullopt;
            }
            stored = read->int64(0);
            bool same = true;
            for (std::size_t c = 0; c < properties.size() && same; ++c) {
                const int property = properties[c];
                const int column = static_cast<int>(c) + 1;
                const PropertyDescription& p = entity.property(property);
                // The original is the value this context started from, not the one it wants to
                // write. If this context read "a" and set "b", a stored "a" may be overwritten,
                // but a stored "c" is someone else's change.
                const AttributeValue original = object->original_
                                                    ? (*object->original_)[static_cast<std::size_t>(property)]
                                                    : AttributeValue();
                if (p.isAttribute()) {
                    if (p.externalStorage) {
                        if (auto file = ExternalStorage::referencedFile(read->blob(column)))
                            files << *file;
                    }
                    AttributeValue now = state_.readColumn(*read, column, p);
                    // An absent column in a non-optional attribute is compared as the property's
                    // default value, so that a row without the value does not look like a change
                    // by someone else.
                    if (isAbsent(now) && !p.optional)
                        now = p.defaultValue.make();
                    same = now == original;
                } else {
                    // A null link counts as key 0, so that it compares equal to an original that
                    // held no target.
                    const qint64 key = read->isNull(column) ? 0 : read->int64(column);
                    same = AttributeValue(key) == original;
                }
            }
            if (!same) {
                conflict(*object);
                return std::nullopt;
            }
        }
        auto statement =
            db_.cached(QStringLiteral("UPDATE %1 SET %2 Z_OPT = Z_OPT + 1 WHERE Z_PK = ? RETURNING Z_OPT")
                           .arg(entity.tableName(), set));
        if (!statement)
            return statement.error();
        if (auto error = bindAll(*statement))
            return error;
        if (!statement->step()) {
            if (statement->error())
                return *statement->error();
            conflict(*object);
            return std::nullopt;
        }
        version = statement->int64(0);
        if (auto error = stepToEnd(*statement))
            return error;
        // The update went through on a row that others had changed too, so this object's remaining
        // fields are out of date. It is noted here and read again in settleObjects().
        if (object->version_ != 0 && stored != object->version_)
            behind_.push_back(object);
    }
    // Reached only when the row was updated; the conflict paths return earlier. The files
    // themselves stay until the commit.
    for (const QString& file : std::as_const(files))
        obsoleteFiles_.push_back(file);
    present_.insert({&entity, object->key_});
    versions_.emplace_back(object, version);
    return std::nullopt;
}

// Puts the keys of changed records into the entity's pending table; the texts themselves are not
// indexed here. Inserted and deleted records are queued in any case, updated ones when an indexed
// field changed. A key already waiting is left as it is by OR IGNORE.
SaveTransaction::Failure SaveTransaction::queueForSearchIndex()
{
    // What each entity indexes is worked out once a save.
    struct PendingShape {
        std::optional<SqliteDatabase::Statement> statement; // none: not indexed
        std::vector<int> fields;
    };
    std::unordered_map<const EntityDescription*, PendingShape> shapes;
    for (const auto* written : {&inserts_, &updates_, &deletes_}) {
        for (const Object& object : *written) {
            const EntityDescription& entity = *object->entity_;
            auto found = shapes.find(&entity);
            if (found == shapes.end()) {
                PendingShape shape;
                if (const SearchIndex* index = state_.layout.schema().searchIndex(entity.name())) {
                    for (const QString& field : index->fields)
                        shape.fields.push_back(entity.indexOf(field));
                    auto statement = db_.cached(QStringLiteral("INSERT OR IGNORE INTO %1 (Z_PK) VALUES (?)")
                                                    .arg(StoreLayout::pendingTable(entity)));
                    if (!statement)
                        return statement.error();
                    shape.statement = std::move(statement).value();
                }
                // Entities without a search index are remembered too, with an empty statement, so
                // the schema is asked once for each entity and not for each object.
                found = shapes.emplace(&entity, std::move(shape)).first;
            }
            PendingShape& shape = found->second;
            if (!shape.statement)
                continue;
            const bool touched = object->inserted_ || object->deleted_ ||
                                 std::any_of(shape.fields.begin(), shape.fields.end(), [&](int field) {
                                     return object->changed_[static_cast<std::size_t>(field)];
                                 });
            if (!touched)
                continue;
            shape.statement->reset();
            shape.statement->bindInt64(1, object->key_);
            if (auto error = stepToEnd(*shape.statement))
                return error;
        }
    }
    return std::nullopt;
}

// Tells whether a record has a row at this point of the transaction. The sets filled by earlier
// steps answer first, and the table is queried just for keys they do not know. A key found there
// is added to present_, so that a thousand links to one record cost a single query. The object may
// be null when only the key is known.
StoreResult<bool> SaveTransaction::exists(const EntityDescription& entity, qint64 key,
                                          const PersistentModel* object)
{
    if (object && object->inserted_ && !object->deleted_)
        return true; // inserted by this save
    if (present_.count({&entity, key}))
        return true;
    if (removed_.count({&entity, key}) || key <= 0)
        return false;
    auto statement = db_.cached(QStringLiteral("SELECT 1 FROM %1 WHERE Z_PK = ?").arg(entity.tableName()));
    if (!statement)
        return statement.error();
    statement->bindInt64(1, key);
    const bool found = statement->step();
    if (statement->error())
        return *statement->error();
    if (found)
        present_.insert({&entity, key});
    return found;
}

// Another context may have deleted a record after this one linked to it. Each changed to-one link
// of an inserted or updated object is therefore checked, and if the target has no row, both ends
// are reported. Links that did not change are not checked here.
SaveTransaction::Failure SaveTransaction::checkLinkTargets()
{
    for (const auto* written : {&inserts_, &updates_}) {
        for (const Object& object : *written) {
            const EntityDescription& entity = *object->entity_;
            for (int i = 0; i < entity.propertyCount(); ++i) {
                const PropertyDescription& p = entity.property(i);
                if (p.kind != PropertyDescription::Kind::toOne ||
                    !object->changed_[static_cast<std::size_t>(i)])
                    continue;
                const PersistentModel::Link& link = object->slot(i).one;
                const auto target = link.object();
                const qint64 key = target && target->isDeleted() ? 0 : PersistentModel::currentKey(link);
                if (key <= 0)
                    continue;
                const EntityDescription& destination = state_.entityNamed(p.destination);
                auto found = exists(destination, key, target.get());
                // Two different questions: found itself is false when the query failed, and *found
                // is false when the query worked but the record is not there.
                if (!found)
                    return found.error();
                if (!*found) {
                    conflict(*object);
                    // A link may hold a key without an object in memory; objectFor() then supplies
                    // one, so that the conflict can name the target.
                    conflict(target ? *target : *state_.objectFor(destination, key));
                }
            }
        }
    }
    return std::nullopt;
}

// Writes the recorded changes to many-to-many lists. An added pair needs both records to have
// rows, and a side that has none is reported as a conflict. A removed pair needs no such check,
// because deleting a row that is not there changes nothing.
SaveTransaction::Failure SaveTransaction::writeJoinRows()
{
    struct JoinStatements {
        SqliteDatabase::Statement insert;
        SqliteDatabase::Statement remove;
    };
    std::unordered_map<const StoreLayout::JoinTable*, JoinStatements> statements;
    for (const ContextState::JoinChange& change : state_.joinChanges) {
        // Join rows of a deleted record were removed in writeDeletes(), and an added one would
        // point to a missing record.
        if (change.owner->deleted_ || change.target->deleted_)
            continue;
        if (change.added) {
            bool bothThere = true;
            for (const Object& side : {change.owner, change.target}) {
                auto found = exists(*side->entity_, side->key_, side.get());
                if (!found)
                    return found.error();
                if (!*found) {
                    conflict(*side);
                    bothThere = false;
                }
            }
            if (!bothThere)
                continue;
        }
        const StoreLayout::JoinTable& join =
            state_.layout.cachedJoinTable(*change.owner->entity_, change.property);
        const bool owner = join.ownerSide;
        // change.owner is the object whose list changed, which need not be the side stored in
        // ownerColumn. For a change from key 3 to key 8, the pair bound is 3, 8 when ownerSide is
        // set and 8, 3 when it is not, so both directions arrive at the same row.
        const qint64 ownerKey = owner ? change.owner->key_ : change.target->key_;
        const qint64 destinationKey = owner ? change.target->key_ : change.owner->key_;
        auto found = statements.find(&join);
        if (found == statements.end()) {
            auto insert = db_.cached(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3) VALUES (?, ?)")
                                         .arg(join.table, join.ownerColumn, join.destinationColumn));
            if (!insert)
                return insert.error();
            auto remove = db_.cached(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ?")
                                         .arg(join.table, join.ownerColumn, join.destinationColumn));
            if (!remove)
                return remove.error();
            found = statements
                        .emplace(&join, JoinStatements{std::move(insert).value(), std::move(remove).value()})
                        .first;
        }
        SqliteDatabase::Statement& statement = change.added ? found->second.insert : found->second.remove;
        statement.reset();
        statement.bindInt64(1, ownerKey);
        statement.bindInt64(2, destinationKey);
        if (auto error = stepToEnd(statement))
            return error;
    }
    return std::nullopt;
}

// The counterpart of checkLinkTargets(): another context may have linked a record to one deleted
// here. For each relationship whose inverse is a to-one, the destination table is searched for a
// row still holding the deleted key. Links that this context cleared are null by now, so a
// remaining one comes from a row it did not update.
SaveTransaction::Failure SaveTransaction::checkNothingLinksToDeleted()
{
    for (const auto& [object, record] : tombstones_) {
        const EntityDescription& entity = *object->entity_;
        for (int i = 0; i < entity.propertyCount(); ++i) {
            const PropertyDescription& p = entity.property(i);
            if (!p.isRelationship() || state_.layout.isManyToMany(p))
                continue;
            const EntityDescription& destination = state_.entityNamed(p.destination);
            const int inverse = destination.indexOf(p.inverse);
            if (destination.property(inverse).kind != PropertyDescription::Kind::toOne)
                continue; // the link lives in this record's own row
            auto statement = db_.cached(QStringLiteral("SELECT Z_PK FROM %1 WHERE %2 = ? LIMIT 1")
                                            .arg(destination.tableName(), destination.column(inverse)));
            if (!statement)
                return statement.error();
            statement->bindInt64(1, object->key_);
            // One linking row is enough to refuse the save, hence LIMIT 1. Both records are
            // reported: the deleted one and the one still pointing to it.
            if (statement->step()) {
                conflict(*object);
                conflict(*state_.objectFor(destination, statement->int64(0)));
            }
            if (statement->error())
                return *statement->error();
        }
    }
    return std::nullopt;
}

// Must follow a successful commit. Removing the obsolete files earlier would leave the old rows
// without them after a rollback. A save inside an open transaction does not come here; its lists
// are worked through by commitTransaction().
void SaveTransaction::releaseFiles()
{
    for (const QString& file : obsoleteFiles_)
        external_.remove(file);
    for (const auto& held : adopted_)
        held->adopt();
}

// Brings the objects in memory into line with the rows just written: versions are taken over,
// change flags and originals cleared, and deleted objects detached from the context. It runs once
// nothing in this save can fail any more, because the information needed for a retry is lost here.
void SaveTransaction::settleObjects()
{
    // What was kept out of memory is in the store now, read from there on demand.
    state_.spill.clear();
    for (const auto& [object, version] : versions_)
        object->version_ = version;
    for (const Object& object : state_.dirty) {
        object->inserted_ = false;
        object->original_.reset();
        if (!object->deleted_)
            object->tombstone_.reset(); // a record brought back now has its row again
        std::fill(object->changed_.begin(), object->changed_.end(), false);
        // Every target has its key now; links need not point at them.
        for (auto& slot : object->relations_) {
            // The key has to be taken before target and owned are released, since it is worked out
            // from the link as it stands.
            slot.one.key = PersistentModel::currentKey(slot.one);
            slot.one.target.reset();
            slot.one.owned.reset();
            if (slot.many) {
                for (auto& link : *slot.many) {
                    link.key = PersistentModel::currentKey(link);
                    link.target.reset();
                    link.owned.reset();
                }
                slot.index.reset(); // members are known by key from now on
            }
        }
    }
    // The context lets go of the object but the object itself lives on for whoever holds it. The
    // saved columns and held files move into it when its deletion was recorded for undo, and
    // bindField() reads them if it is inserted again; otherwise they are dropped with this
    // transaction.
    for (auto& [object, record] : tombstones_) {
        state_.forget(*object);
        object->context_.reset();
        if (object->deletionRecorded_)
            object->tombstone_ = std::move(record);
    }
    for (const Object& object : dropped_) {
        state_.forget(*object);
        object->context_.reset();
    }
    // Only unsaved objects can hold links to new records (linking marks both
    // sides), and those were given their keys above.
    (void)state_.takeDirty();
    state_.clearJoinChanges();
    // What others wrote to the rows this save also changed.
    for (const Object& object : behind_) {
        // The loop over versions_ gave the object the new version, although some of its fields are
        // older. If it was read at version 3, stood at 5 and was written as 6, it would claim to
        // be current at 6. Version 0 withdraws that claim before the object is read again, after
        // its own change flags have been cleared.
        object->version_ = 0;
        state_.refreshObject(object);
    }
}

// Adds to what info already holds instead of replacing it, since an open transaction gathers the
// identifiers of several saves in one SaveInfo. assignKeys() must have run, or new objects would
// appear under temporary keys.
void SaveTransaction::describe(SaveInfo& info) const
{
    info.inserted.reserve(info.inserted.size() + inserts_.size());
    for (const Object& object : inserts_)
        info.inserted.push_back(object->persistentModelID());
    for (const Object& object : updates_)
        info.updated.push_back(object->persistentModelID());
    for (const Object& object : deletes_)
        info.deleted.push_back(object->persistentModelID());
}

void SaveTransaction::announce()
{
    SaveInfo info;
    describe(info);
    state_.facade.didSave.notify(info);
    state_.container.announceSave(state_, info);
}

// Passes on what has to wait for the outer commit: files to remove or adopt then, and files to
// delete if it is rolled back. The lists are appended to those of earlier saves, and one unflushed
// file from any save is enough to require the flush.
void SaveTransaction::handOver(ContextState::OpenTransaction& open)
{
    // Keys are permanent by now, so the identifiers are those of the commit.
    describe(open.written);
    open.newFiles.insert(open.newFiles.end(), newFiles_.begin(), newFiles_.end());
    // From here on the new files belong to the open transaction, and abandonTransaction() removes
    // them if it fails.
    newFiles_.clear();
    open.unflushedFiles = open.unflushedFiles || unflushedFiles_;
    open.obsoleteFiles.insert(open.obsoleteFiles.end(), obsoleteFiles_.begin(), obsoleteFiles_.end());
    open.adopted.insert(open.adopted.end(), adopted_.begin(), adopted_.end());
}

// ---------------------------------------------------------------------------
// A transaction over many saves

StoreStatus ContextState::beginTransaction()
{
    checkThread();
    if (brokenConnection)
        return *brokenConnection;
    if (transaction || undo)
        return StoreError{StoreError::Kind::invalidRequest, container.path(),
                          transaction ? QStringLiteral("A transaction is open already.")
                                      : QStringLiteral("A context that records undo cannot open a "
                                                       "transaction.")};
    // Files its saves drop go only once its commit is on disk: full
    // durability for the whole of it, set before it begins.
    (void)db->execute(QStringLiteral("PRAGMA synchronous=FULL"));
    // If BEGIN fails there is no transaction to end later, so the usual durability is restored at
    // once.
    if (const StoreStatus begun = db->execute(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok()) {
        (void)db->execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
        return begun;
    }
    transaction.emplace();
    // Read after BEGIN, under the write lock, so no other connection can raise the count between
    // this reading and the commit.
    transaction->recordsBefore = db->recordsVersion();
    return {};
}

// Saves what is still unsaved, then completes the steps that run() leaves out inside an open
// transaction: raising the records version, flushing new files, committing, dropping obsolete
// files and announcing. A failure on the way abandons everything since beginTransaction(), not
// just the last save.
StoreStatus ContextState::commitTransaction()
{
    checkThread();
    if (brokenConnection)
        return *brokenConnection;
    if (!transaction)
        return StoreError{StoreError::Kind::invalidRequest, container.path(),
                          QStringLiteral("No transaction is open.")};
    // A failed save has abandoned the transaction already.
    if (const StoreStatus saved = save(); !saved.ok())
        return saved;
    // The reference lasts until the transaction is reset. abandonTransaction() does that too, so
    // each failure branch below returns without touching it again.
    OpenTransaction& open = *transaction;
    const StoreResult<qint64> recordsAfter = db->setRecordsVersionAfter(open.recordsBefore);
    if (!recordsAfter.ok()) {
        abandonTransaction(recordsAfter.error());
        return recordsAfter.error();
    }
    const ExternalStorage& external = container.externalStorage();
    if (open.unflushedFiles) {
        if (const StoreStatus flushed = external.flushWritten(); !flushed.ok()) {
            abandonTransaction(flushed.error());
            return flushed;
        }
    }
    if (const StoreStatus committed = db->execute(QStringLiteral("COMMIT")); !committed.ok()) {
        abandonTransaction(committed.error());
        return committed;
    }
    (void)db->execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // With a count of 7 before the transaction and 7 last seen by this context, the new count is
    // taken over. Had the context last seen 6, it keeps 6, so the other save is still recognised
    // as unread.
    if (open.recordsBefore >= 0 && open.recordsBefore == recordsVersion)
        recordsVersion = *recordsAfter;
    for (const QString& file : open.obsoleteFiles)
        external.remove(file);
    for (const auto& held : open.adopted)
        held->adopt();
    // The record of what was written is moved out first, because it lives inside the transaction.
    // The transaction is closed before listeners are told, so they find the context without an
    // open one. They get one announcement covering all its saves.
    const SaveInfo info = std::move(open.written);
    transaction.reset();
    facade.didSave.notify(info);
    container.announceSave(*this, info);
    return {};
}

// Rolls back all saves of the open transaction and removes the files they wrote. Objects settled
// by earlier saves cannot be returned to their unsaved state, so they no longer match the store.
// For that reason the error is kept in brokenConnection, and later calls to save(),
// beginTransaction() and commitTransaction() return it instead of working on.
void ContextState::abandonTransaction(StoreError error)
{
    Q_ASSERT(transaction);
    // A failed save may arrive here with its deadline already past, which would stop the rollback
    // too.
    db->setDeadline(std::nullopt);
    (void)db->execute(QStringLiteral("ROLLBACK"));
    (void)db->execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // The list holds the files of saves that succeeded within the transaction. Those of a save
    // that failed were removed in fail() before it called this method.
    for (const QString& file : transaction->newFiles)
        container.externalStorage().remove(file);
    transaction.reset();
    qCWarning(lcObjectStore).noquote() << "A transaction was rolled back:" << error.description();
    // The error is moved last, after the log line has used it. It was taken by value, so callers
    // may still return their own copy.
    brokenConnection = std::move(error);
}

} // namespace qb::objectstore
