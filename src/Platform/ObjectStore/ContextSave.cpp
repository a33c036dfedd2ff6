// Saving a context: one transaction that writes every insert, change and
// deletion, checked against what other contexts and processes wrote since
// this context read the rows.

#include "ContextState.h"

#include "ModelContainer.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/UndoManager.h"

#include <QLoggingCategory>

#include <algorithm>
#include <set>
#include <unordered_map>

// Turns the dirty objects of one context into rows of a SQLite store inside a single write
// transaction. Objects are first sorted into inserts, updates and deletes; new records then get
// permanent keys, and rows, search index entries and join table links are written in that order,
// with checks for dangling links among them. Conflicts are gathered along the way and judged just
// before the commit, so one failed save can name several records. Until the commit succeeds, only
// keys and files are altered outside the database, and the failure path undoes both. Row versions,
// change marks and links in memory are settled afterwards, and listeners are told last.
Q_DECLARE_LOGGING_CATEGORY(lcObjectStore)

namespace qb::objectstore {

namespace {

using Object = ContextState::Object;

// A row known to exist inside the saving transaction.
using RowKey = std::pair<const EntityDescription*, qint64>;

// The changed flags are indexed by property number, so the vector must hold at least as many
// entries as the entity has properties.
bool changedAny(const PersistentModel& object, const std::vector<bool>& changed,
                const EntityDescription& entity, bool (*test)(const PropertyDescription&))
{
    for (int i = 0; i < entity.propertyCount(); ++i) {
        if (changed[static_cast<std::size_t>(i)] && test(entity.property(i)))
            return true;
    }
    return false;
}

// Used for deletions, where every column of the row goes and it does not matter which fields were
// changed.
bool hasExternal(const EntityDescription& entity)
{
    for (const PropertyDescription& p : entity.properties()) {
        if (p.externalStorage)
            return true;
    }
    return false;
}

// Restores the connection's usual durability when a save asked for more.
class SynchronousGuard {
public:
    // Must be constructed before the transaction begins, because SQLite does not let the
    // synchronous setting change inside one. Being a local of the save, it is destroyed on return,
    // when the transaction has been committed or rolled back.
    SynchronousGuard(SqliteDatabase& db, bool full)
        : db_(db)
        , full_(full)
    {
        if (full_)
            (void)db_.execute(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    // Goes back to NORMAL outright rather than to a remembered value, so NORMAL has to be the
    // setting the connection otherwise runs with.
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

} // namespace

// Returns success only after the commit. On any earlier error the dirty objects and the recorded
// join changes stay as they were, so a later call tries the same work again.
StoreStatus ContextState::save()
{
    checkThread();
    if (brokenConnection)
        return *brokenConnection;
    // With nothing to write, no transaction is opened and no listener is told.
    if (!hasChanges())
        return {};

    std::vector<Object> inserts;
    std::vector<Object> updates;
    std::vector<Object> deletes;
    std::vector<Object> dropped; // inserted and deleted again before any save
    // Each dirty object lands in at most one list. One that is neither deleted, inserted nor
    // changed lands in none, yet its marks are still reset after the commit, since that loop runs
    // over the whole dirty set.
    for (const Object& object : dirty) {
        // An object that was inserted and then deleted has no row, so it needs no SQL. It is only
        // detached from the context once the save has succeeded.
        if (object->deleted_)
            (object->inserted_ ? dropped : deletes).push_back(object);
        else if (object->inserted_)
            inserts.push_back(object);
        else if (object->hasChanges())
            updates.push_back(object);
    }
    // A stable order: by entity, then key, so saves are reproducible.
    const auto byKey = [](const Object& a, const Object& b) {
        if (a->entity_ != b->entity_)
            return a->entity_->name() < b->entity_->name();
        // Two negative keys sort downwards and all other pairs upwards: -1 comes before -2, and -2
        // before 5. As permanent keys are handed out in this order, the record with -1 gets a
        // lower one than the record with -2.
        return a->key_ < 0 && b->key_ < 0 ? a->key_ > b->key_ : a->key_ < b->key_;
    };
    std::sort(inserts.begin(), inserts.end(), byKey);
    std::sort(updates.begin(), updates.end(), byKey);
    std::sort(deletes.begin(), deletes.end(), byKey);

    // Files go only once the commit that dropped them is on disk: such a
    // save commits with a full sync.
    bool dropsFiles = false;
    // A deletion counts if its entity has any externally stored field, whereas an update counts
    // only if such a field was changed. Inserts replace no earlier value and so are not looked at.
    for (const Object& object : deletes)
        dropsFiles = dropsFiles || hasExternal(*object->entity_);
    for (const Object& object : updates) {
        dropsFiles = dropsFiles || changedAny(*object, object->changed_, *object->entity_,
                                              [](const PropertyDescription& p) { return p.externalStorage; });
    }
    const SynchronousGuard durability(*db, dropsFiles);
    // Deleted records are kept whole (files included) only where undo can
    // bring them back.
    const bool keepForUndo = undo && undo->isUndoRegistrationEnabled();

    // These two lists mirror each other. New files are removed if the save fails, obsolete ones
    // only if it succeeds, so that whichever state the database ends in, the files its rows refer
    // to are still there.
    std::vector<QString> newFiles;
    std::vector<QString> obsoleteFiles;
    // The key each new record had before this save, for putting back if the save fails.
    std::vector<std::pair<Object, qint64>> temporaryKeys;
    std::set<RowKey> present; // rows this save updated, or found there
    std::set<RowKey> removed; // rows this save deleted
    QList<PersistentIdentifier> conflicts;
    // Pairs each deleted object with what its row held. The list also drives the later search for
    // rows that still point at a deleted one.
    std::vector<std::pair<Object, std::shared_ptr<PersistentModel::DeletedRecord>>> tombstones;
    // Kept aside rather than set on the objects at once, because a rollback would leave them with
    // versions the store does not have.
    std::vector<std::pair<Object, qint64>> versions; // the row version each written row has now
    std::vector<Object> behind; // rows another context also changed: read again after the commit
    const ExternalStorage& external = container.externalStorage();

    // IMMEDIATE takes SQLite's write lock at the start, so no other connection can change a row
    // between the checks below and the commit. If it fails there is nothing to undo yet, hence the
    // plain return.
    if (const StoreStatus begun = db->execute(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return begun;

    // The one way out after the transaction has begun; returning without it would leave the
    // transaction open. It rolls back, deletes the files written so far and gives new records
    // their earlier keys again.
    const auto fail = [&](StoreError error) -> StoreStatus {
        (void)db->execute(QStringLiteral("ROLLBACK"));
        for (const QString& file : newFiles)
            external.remove(file);
        for (auto& [object, key] : temporaryKeys)
            rekey(*object, key);
        qCWarning(lcObjectStore).noquote() << "Saving failed; the changes are kept:" << error.description();
        return error;
    };
    // Only records the conflict. The save carries on so that further conflicts are found too, and
    // the whole transaction is rolled back at the end. A record hit by several checks is listed
    // once.
    const auto conflict = [&](const PersistentModel& object) {
        const PersistentIdentifier id = object.persistentModelID();
        if (!conflicts.contains(id))
            conflicts << id;
    };
    // Runs a statement to its end and discards any rows. Statements with RETURNING need this as
    // well: after their one row has been read they must be stepped on to completion.
    const auto step = [](SqliteDatabase::Statement& statement) -> std::optional<StoreError> {
        while (statement.step()) {
        }
        return statement.error();
    };

    // Permanent keys for new records: one more than the highest ever given.
    // Records brought back by undo keep their own.
    registry_.reserve(registry_.size() + inserts.size());
    {
        // Holds the last key given per entity, read from the store once and then counted up in
        // memory. All keys are given before any row is written, so new records can link to each
        // other in any order, even in a circle, and still bind real keys.
        QHash<const EntityDescription*, qint64> next;
        for (const Object& object : inserts) {
            if (object->key_ > 0)
                continue;
            const EntityDescription* entity = object->entity_;
            if (!next.contains(entity)) {
                auto statement = db->cached(QStringLiteral("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_ENT = ?"));
                if (!statement)
                    return fail(statement.error());
                statement->bindInt64(1, layout.entityNumber(entity->name()));
                qint64 max = statement->step() ? statement->int64(0) : 0;
                // Never below what the table holds, whatever Z_MAX says.
                auto highest =
                    db->cached(QStringLiteral("SELECT MAX(Z_PK) FROM %1").arg(entity->tableName()));
                if (!highest)
                    return fail(highest.error());
                // The larger of the two wins. With Z_MAX at 7 and a highest Z_PK of 9, counting
                // starts from 9: the first new record gets 10, the second 11, and 11 is written
                // back as Z_MAX.
                if (highest->step())
                    max = std::max(max, highest->int64(0));
                next.insert(entity, max);
            }
            const qint64 key = ++next[entity];
            // Noted before the key changes, as the old key could not be found again afterwards.
            temporaryKeys.emplace_back(object, object->key_);
            rekey(*object, key);
        }
        // Written in the same transaction as the rows, so a rollback also gives back the keys.
        // Only entities that handed out a key have an entry here.
        for (auto it = next.cbegin(); it != next.cend(); ++it) {
            auto statement = db->cached(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = ? WHERE Z_ENT = ?"));
            if (!statement)
                return fail(statement.error());
            statement->bindInt64(1, it.value());
            statement->bindInt64(2, layout.entityNumber(it.key()->name()));
            if (auto error = step(*statement))
                return fail(*error);
        }
    }

    // Binds one field's value in its stored form; a large value of a field
    // stored outside the row is written to its file first. A record brought
    // back by undo binds what its deletion kept, files included.
    std::vector<std::shared_ptr<ExternalStorage::HeldFile>> adopted;
    // Shared by inserts and updates. The caller chooses the parameter index, and the property
    // number selects the value. An error is returned rather than handled here, so that the caller
    // can pass it to the failure path.
    const auto bindField = [&](SqliteDatabase::Statement& statement, int index, const PersistentModel& object,
                               int property) -> std::optional<StoreError> {
        const PropertyDescription& p = object.entity_->property(property);
        const auto slotIndex = static_cast<std::size_t>(property);
        if (p.kind == PropertyDescription::Kind::toOne) {
            const PersistentModel::Link& link = object.slot(property).one;
            const auto target = link.object();
            // A link to a deleted object, or one without a positive key, is stored as NULL. The
            // link check further down picks the key in the same way, so it tests exactly the value
            // written here.
            const qint64 key = target && target->isDeleted() ? 0 : PersistentModel::currentKey(link);
            if (key > 0)
                statement.bindInt64(index, key);
            else
                statement.bindNull(index);
            return std::nullopt;
        }
        // Only attributes are captured on deletion, so relationship fields have no kept column.
        // The stored bytes are bound again as they were, without being decoded and encoded anew.
        if (object.tombstone_ && object.inserted_ && object.tombstone_->columns[slotIndex]) {
            const RawColumn& raw = *object.tombstone_->columns[slotIndex];
            raw.bind(statement, index);
            // The kept column may be just a reference to a file. The matching held file is noted
            // here and adopted only after the commit, when a row really refers to it again.
            if (p.externalStorage && raw.type == RawColumn::Type::blob) {
                if (const auto file = ExternalStorage::referencedFile(raw.bytes)) {
                    for (const auto& held : object.tombstone_->files) {
                        if (held->name() == *file)
                            adopted.push_back(held);
                    }
                }
            }
            return std::nullopt;
        }
        const AttributeValue& value = object.values_[slotIndex];
        if (p.externalStorage && std::holds_alternative<QByteArray>(value)) {
            // Encoding yields the bytes for the column and, if the value went into a file, that
            // file's name. The file exists from then on, although the row is not committed, so it
            // is listed for removal in case the save fails.
            auto encoded = external.encode(std::get<QByteArray>(value));
            if (!encoded)
                return encoded.error();
            if (!encoded->file.isEmpty())
                newFiles.push_back(encoded->file);
            statement.bindBlob(index, encoded->column);
            return std::nullopt;
        }
        PredicateEngine::bind(statement, index, value);
        return std::nullopt;
    };

    // Deleted records. Each is checked against the row version this context
    // read (a record another context changed since, or that has a child
    // this context never saw, is not this context's to delete), and kept
    // whole, files included, so that undo can bring it back.
    for (const Object& object : deletes) {
        const EntityDescription& entity = *object->entity_;
        // The object is already known to have lost its row, so there is nothing to compare or
        // delete.
        if (object->vanished_) {
            conflict(*object);
            continue;
        }
        // Z_OPT, the row version, is read as column 0, which moves each attribute up by one: the
        // attribute at position 0 of the list is read from column 1.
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
            auto statement = db->cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                                            .arg(columns.join(QStringLiteral(", ")), entity.tableName()));
            if (!statement)
                return fail(statement.error());
            statement->bindInt64(1, object->key_);
            // A step that gives no row means either an error, which ends the save, or a row that
            // is already gone, which is a conflict.
            if (!statement->step()) {
                if (statement->error())
                    return fail(*statement->error());
                conflict(*object);
                continue;
            }
            // Version 0 means the context has no version to compare with, so the check is skipped.
            // Otherwise the two must be equal: a record read at version 3 whose row is now at 4 is
            // a conflict.
            if (object->version_ != 0 && statement->int64(0) != object->version_) {
                conflict(*object);
                continue;
            }
            for (std::size_t c = 0; c < attributes.size(); ++c) {
                RawColumn raw = RawColumn::read(*statement, static_cast<int>(c) + 1);
                if (entity.property(attributes[c]).externalStorage && raw.type == RawColumn::Type::blob) {
                    // The file a deleted row refers to is either held by the record for undo or
                    // listed for removal after the commit, but not both.
                    if (const auto file = ExternalStorage::referencedFile(raw.bytes)) {
                        if (keepForUndo)
                            record->files.push_back(
                                std::make_shared<ExternalStorage::HeldFile>(external, *file));
                        else
                            obsoleteFiles.push_back(*file);
                    }
                }
                // Stored under the property number rather than the column position, since that is
                // how the values are looked up when the record is written again. Relationship
                // entries stay empty.
                record->columns[static_cast<std::size_t>(attributes[c])] = std::move(raw);
            }
        }
        auto statement = db->cached(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(entity.tableName()));
        if (!statement)
            return fail(statement.error());
        statement->bindInt64(1, object->key_);
        if (auto error = step(*statement))
            return fail(*error);
        for (int i = 0; i < entity.propertyCount(); ++i) {
            // Many-to-many links live in their own table, so deleting the row does not take them
            // along.
            if (!layout.isManyToMany(entity.property(i)))
                continue;
            const StoreLayout::JoinTable& join = layout.cachedJoinTable(entity, i);
            // The record's key is in the owner column or the destination column, depending on
            // which side of the relationship this property is.
            auto unlink =
                db->cached(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                               .arg(join.table, join.ownerSide ? join.ownerColumn : join.destinationColumn));
            if (!unlink)
                return fail(unlink.error());
            unlink->bindInt64(1, object->key_);
            if (auto error = step(*unlink))
                return fail(*error);
        }
        // Lets the link checks answer at once that this row is gone.
        removed.insert({&entity, object->key_});
        tombstones.emplace_back(object, std::move(record));
    }

    // New records, every stored column at once; one statement per entity,
    // held for the whole loop rather than looked up by its text per row.
    struct InsertShape {
        // What all inserts of one entity have in common. Both lists follow the order of the
        // columns in the statement's text, and binding relies on that order.
        SqliteDatabase::Statement statement;
        std::vector<int> properties;
        std::vector<int> keyed; // text fields whose sort keys follow
    };
    const QString locale = foundation::Locale::current().identifier();
    // The sort key of a text field, from the value being written.
    const auto bindSortKey = [&](SqliteDatabase::Statement& statement, int index, PersistentModel& object,
                                 int property) {
        // The text may not be in memory, for instance when the column itself is bound from what a
        // deletion kept. The sort key needs the actual text, so it is loaded first.
        if (!object.loaded_[static_cast<std::size_t>(property)])
            ensureAttributeLoaded(object, property);
        // A value that is not text gives a NULL sort key.
        if (const auto* text = std::get_if<QString>(&object.values_[static_cast<std::size_t>(property)]))
            statement.bindBlob(index, foundation::text::localizedStandardSortKey(*text, locale));
        else
            statement.bindNull(index);
    };
    std::unordered_map<const EntityDescription*, InsertShape> insertShapes;
    for (const Object& object : inserts) {
        const EntityDescription& entity = *object->entity_;
        auto found = insertShapes.find(&entity);
        if (found == insertShapes.end()) {
            std::vector<int> properties;
            QStringList columns = {QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
            for (int i = 0; i < entity.propertyCount(); ++i) {
                // A to-many relationship has no column in this table; its links are in the other
                // entity's rows or in a join table.
                if (entity.property(i).kind == PropertyDescription::Kind::toMany)
                    continue;
                columns << entity.column(i);
                properties.push_back(i);
            }
            std::vector<int> keyed = layout.sortKeyed(entity);
            for (const int property : keyed)
                columns << StoreLayout::sortKeyColumn(entity, property);
            QStringList marks;
            // One mark per column, so the number of parameters follows the column list without a
            // separate count.
            for (int c = 0; c < columns.size(); ++c)
                marks << QStringLiteral("?");
            auto statement = db->cached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(entity.tableName(), columns.join(QStringLiteral(", ")),
                                                 marks.join(QStringLiteral(", "))));
            if (!statement)
                return fail(statement.error());
            found = insertShapes
                        .emplace(&entity, InsertShape{std::move(statement).value(), std::move(properties),
                                                      std::move(keyed)})
                        .first;
        }
        SqliteDatabase::Statement* statement = &found->second.statement;
        const std::vector<int>& properties = found->second.properties;
        // The statement was run for the previous record and has to be reset before it can take new
        // values.
        statement->reset();
        statement->bindInt64(1, object->key_);
        statement->bindInt64(2, layout.entityNumber(entity.name()));
        // A new row starts at version 1, which leaves 0 free to mean that no version is known.
        statement->bindInt64(3, 1);
        // The first three parameters are key, entity number and version, so properties begin at 4
        // and sort keys follow directly. With five properties and two sort keys, the properties
        // take 4 to 8 and the sort keys 9 and 10.
        for (std::size_t c = 0; c < properties.size(); ++c) {
            if (auto error = bindField(*statement, static_cast<int>(c) + 4, *object, properties[c]))
                return fail(*error);
        }
        const std::vector<int>& keyed = found->second.keyed;
        for (std::size_t k = 0; k < keyed.size(); ++k)
            bindSortKey(*statement, static_cast<int>(properties.size() + k) + 4, *object, keyed[k]);
        if (auto error = step(*statement))
            return fail(*error);
        versions.emplace_back(object, 1);
    }

    // Changed records: only the changed columns, and only when no other
    // context changed those fields since this one read them. A record whose
    // lists alone changed still gets a new row version, so that a context
    // about to delete it learns of the change.
    for (const Object& object : updates) {
        const EntityDescription& entity = *object->entity_;
        if (object->vanished_) {
            conflict(*object);
            continue;
        }
        QStringList assignments;
        std::vector<int> properties;
        std::vector<int> keyed; // changed text fields whose sort keys change with them
        QStringList files;
        for (int i = 0; i < entity.propertyCount(); ++i) {
            if (!object->changed_[static_cast<std::size_t>(i)] ||
                entity.property(i).kind == PropertyDescription::Kind::toMany)
                continue;
            assignments << entity.column(i) + QStringLiteral(" = ?");
            properties.push_back(i);
        }
        // A sort key is derived from its text field, so it is rewritten whenever the text is. Left
        // alone, it would go on sorting the record by the old text.
        for (const int property : layout.sortKeyed(entity)) {
            if (object->changed_[static_cast<std::size_t>(property)]) {
                assignments << StoreLayout::sortKeyColumn(entity, property) + QStringLiteral(" = ?");
                keyed.push_back(property);
            }
        }
        // Binds in the order in which the assignments were built: changed fields, their sort keys,
        // then the row key. With two fields and one sort key, the row key is parameter 4, and the
        // first try below adds the expected version as parameter 5.
        const auto bindAll = [&](SqliteDatabase::Statement& statement) -> std::optional<StoreError> {
            for (std::size_t c = 0; c < properties.size(); ++c) {
                if (auto error = bindField(statement, static_cast<int>(c) + 1, *object, properties[c]))
                    return error;
            }
            for (std::size_t k = 0; k < keyed.size(); ++k)
                bindSortKey(statement, static_cast<int>(properties.size() + k) + 1, *object, keyed[k]);
            statement.bindInt64(static_cast<int>(properties.size() + keyed.size()) + 1, object->key_);
            return std::nullopt;
        };
        // The trailing comma joins the list to the version assignment that follows it in the
        // statement. When only lists changed, the text is empty and the statement just raises
        // Z_OPT.
        const QString set = assignments.isEmpty() ? QString() : assignments.join(QStringLiteral(", ")) + u',';
        // First try: the row is as this context read it.
        qint64 version = 0;
        // Skipped when no version is known or when no column changed. Both cases go straight to
        // the second path, which does not insist on the version.
        if (object->version_ != 0 && !properties.empty()) {
            auto statement =
                db->cached(QStringLiteral("UPDATE %1 SET %2 Z_OPT = Z_OPT + 1 WHERE Z_PK = ? AND "
                                          "Z_OPT = ? RETURNING Z_OPT")
                               .arg(entity.tableName(), set));
            if (!statement)
                return fail(statement.error());
            // Files the stored values refer to, before they change.
            {
                // Read before the update runs, because it overwrites the column that names the old
                // file. The files become obsolete only if the row is really written.
                QStringList external;
                std::vector<int> externalProperties;
                for (int property : properties) {
                    if (entity.property(property).externalStorage) {
                        external << entity.column(property);
                        externalProperties.push_back(property);
                    }
                }
                if (!external.isEmpty()) {
                    auto read = db->cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                                               .arg(external.join(QStringLiteral(", ")), entity.tableName()));
                    if (!read)
                        return fail(read.error());
                    read->bindInt64(1, object->key_);
                    if (read->step()) {
                        for (int c = 0; c < external.size(); ++c) {
                            if (auto file = ExternalStorage::referencedFile(read->blob(c)))
                                files << *file;
                        }
                    }
                    if (read->error())
                        return fail(*read->error());
                }
            }
            if (auto error = bindAll(*statement))
                return fail(*error);
            statement->bindInt64(static_cast<int>(properties.size() + keyed.size()) + 2, object->version_);
            // A returned row means the version matched: a row at 3 becomes 4, and 4 is kept. No
            // row leaves the value at 0, which sends the record to the comparison below.
            if (statement->step())
                version = statement->int64(0);
            if (auto error = step(*statement))
                return fail(*error);
        }
        if (version == 0) {
            // The row changed since it was read (or was never read whole):
            // compare each field this context changed with the store.
            QStringList columns = {QStringLiteral("Z_OPT")};
            for (int property : properties)
                columns << entity.column(property);
            // The first try may have listed files already. They are gathered again from the read
            // below, so keeping them would list them twice.
            files.clear();
            qint64 stored = 0;
            {
                auto read = db->cached(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                                           .arg(columns.join(QStringLiteral(", ")), entity.tableName()));
                if (!read)
                    return fail(read.error());
                read->bindInt64(1, object->key_);
                if (!read->step()) {
                    if (read->error())
                        return fail(*read->error());
                    conflict(*object);
                    continue;
                }
                // The version the row has now, used after the write to tell whether others had
                // changed it.
                stored = read->int64(0);
                bool same = true;
                // Stops at the first field that differs, as one is enough for a conflict. With no
                // changed columns the loop does not run and the record counts as unchanged.
                for (std::size_t c = 0; c < properties.size() && same; ++c) {
                    const int property = properties[c];
                    const int column = static_cast<int>(c) + 1;
                    const PropertyDescription& p = entity.property(property);
                    // The value the field had before this context changed it. The store must still
                    // hold that value, or the write would silently replace someone else's.
                    const AttributeValue original =
                        object->original_ ? (*object->original_)[static_cast<std::size_t>(property)]
                                          : AttributeValue();
                    if (p.isAttribute()) {
                        if (p.externalStorage) {
                            if (auto file = ExternalStorage::referencedFile(read->blob(column)))
                                files << *file;
                        }
                        AttributeValue now = readColumn(*read, column, p);
                        // A required field that is NULL in the row stands for its default value,
                        // so the default is what gets compared.
                        if (isAbsent(now) && !p.optional)
                            now = p.defaultValue.make();
                        same = now == original;
                    } else {
                        // Links are compared as keys, with 0 standing for no link.
                        const qint64 key = read->isNull(column) ? 0 : read->int64(column);
                        same = AttributeValue(key) == original;
                    }
                }
                if (!same) {
                    conflict(*object);
                    continue;
                }
            }
            // No version condition is needed here: the fields were just compared in this same
            // transaction, and the write lock keeps the row from changing in between.
            auto statement = db->cached(QStringLiteral("UPDATE %1 SET %2 Z_OPT = Z_OPT + 1 WHERE Z_PK = ? "
                                                       "RETURNING Z_OPT")
                                            .arg(entity.tableName(), set));
            if (!statement)
                return fail(statement.error());
            if (auto error = bindAll(*statement))
                return fail(*error);
            if (!statement->step()) {
                if (statement->error())
                    return fail(*statement->error());
                conflict(*object);
                continue;
            }
            version = statement->int64(0);
            if (auto error = step(*statement))
                return fail(*error);
            // For example, read at version 3 and found at 5: the fields saved here did not clash,
            // and the row is now at 6, but this context has not seen what others wrote to the
            // remaining fields.
            if (object->version_ != 0 && stored != object->version_)
                behind.push_back(object);
        }
        for (const QString& file : std::as_const(files))
            obsoleteFiles.push_back(file);
        // Spares the link checks a query for this row.
        present.insert({&entity, object->key_});
        versions.emplace_back(object, version);
    }

    // Records whose searched text is new, changed or gone wait for the
    // search index. What each entity indexes is worked out once a save.
    struct PendingShape {
        // An entity without a search index is remembered too, with no statement, so the schema is
        // asked once per entity and not once per record.
        std::optional<SqliteDatabase::Statement> statement; // none: not indexed
        std::vector<int> fields;
    };
    std::unordered_map<const EntityDescription*, PendingShape> pendingShapes;
    for (const auto* written : {&inserts, &updates, &deletes}) {
        for (const Object& object : *written) {
            const EntityDescription& entity = *object->entity_;
            auto found = pendingShapes.find(&entity);
            if (found == pendingShapes.end()) {
                PendingShape shape;
                if (const SearchIndex* index = layout.schema().searchIndex(entity.name())) {
                    for (const QString& field : index->fields)
                        shape.fields.push_back(entity.indexOf(field));
                    // IGNORE lets a record that is already waiting from an earlier save pass
                    // without an error.
                    auto statement = db->cached(QStringLiteral("INSERT OR IGNORE INTO %1 (Z_PK) VALUES (?)")
                                                    .arg(StoreLayout::pendingTable(entity)));
                    if (!statement)
                        return fail(statement.error());
                    shape.statement = std::move(statement).value();
                }
                found = pendingShapes.emplace(&entity, std::move(shape)).first;
            }
            PendingShape& shape = found->second;
            if (!shape.statement)
                continue;
            // New and deleted records always count. An updated one counts only if a field the
            // index covers was changed.
            const bool touched = object->inserted_ || object->deleted_ ||
                                 std::any_of(shape.fields.begin(), shape.fields.end(), [&](int field) {
                                     return object->changed_[static_cast<std::size_t>(field)];
                                 });
            if (!touched)
                continue;
            shape.statement->reset();
            shape.statement->bindInt64(1, object->key_);
            if (auto error = step(*shape.statement))
                return fail(*error);
        }
    }

    // A row that must exist for a link to be written: one this save wrote,
    // or one the store holds.
    const auto exists = [&](const EntityDescription& entity, qint64 key,
                            const PersistentModel* object) -> StoreResult<bool> {
        if (object && object->inserted_ && !object->deleted_)
            return true; // inserted by this save
        if (present.count({&entity, key}))
            return true;
        // A key of 0 or below cannot belong to a stored row, so no query is made for it.
        if (removed.count({&entity, key}) || key <= 0)
            return false;
        auto statement =
            db->cached(QStringLiteral("SELECT 1 FROM %1 WHERE Z_PK = ?").arg(entity.tableName()));
        if (!statement)
            return statement.error();
        statement->bindInt64(1, key);
        const bool found = statement->step();
        if (statement->error())
            return *statement->error();
        if (found)
            present.insert({&entity, key});
        return found;
    };

    // Every to-one link written points at a row that exists.
    for (const auto* written : {&inserts, &updates}) {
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
                const EntityDescription& destination = entityNamed(p.destination);
                auto found = exists(destination, key, target.get());
                if (!found)
                    return fail(found.error());
                if (!*found) {
                    conflict(*object);
                    // The missing target is reported along with the record that links to it. If it
                    // is not in memory, an object is obtained for its key, just to have an
                    // identifier to report.
                    conflict(target ? *target : *objectFor(destination, key));
                }
            }
        }
    }

    // Links between to-many pairs, in the order they were made.
    struct JoinStatements {
        SqliteDatabase::Statement insert;
        SqliteDatabase::Statement remove;
    };
    std::unordered_map<const StoreLayout::JoinTable*, JoinStatements> joinStatements;
    // Order matters when one pair is changed repeatedly: linked and then unlinked must end without
    // a row, and the reverse with one.
    for (const JoinChange& change : joinChanges) {
        // Deleting a stored record has already removed its join rows, and a record that was
        // dropped before any save had none.
        if (change.owner->deleted_ || change.target->deleted_)
            continue;
        if (change.added) {
            bool bothThere = true;
            // Both sides are tested even if the first is missing, so that each one that is gone is
            // reported.
            for (const Object& side : {change.owner, change.target}) {
                auto found = exists(*side->entity_, side->key_, side.get());
                if (!found)
                    return fail(found.error());
                if (!*found) {
                    conflict(*side);
                    bothThere = false;
                }
            }
            if (!bothThere)
                continue;
        }
        const StoreLayout::JoinTable& join = layout.cachedJoinTable(*change.owner->entity_, change.property);
        const bool owner = join.ownerSide;
        // The table has a fixed owner column, but a change may have been recorded from either
        // side. With key 4 on the changing side and 9 on the other, the pair is (4, 9) if the
        // changing side owns the table and (9, 4) if not.
        const qint64 ownerKey = owner ? change.owner->key_ : change.target->key_;
        const qint64 destinationKey = owner ? change.target->key_ : change.owner->key_;
        // Looked up by address, which relies on the layout returning the same cached join table
        // each time.
        auto found = joinStatements.find(&join);
        if (found == joinStatements.end()) {
            // A pair the table refuses as a duplicate, such as a link another context has made
            // meanwhile, is passed over without an error.
            auto insert = db->cached(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3) VALUES (?, ?)")
                                         .arg(join.table, join.ownerColumn, join.destinationColumn));
            if (!insert)
                return fail(insert.error());
            auto remove = db->cached(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ?")
                                         .arg(join.table, join.ownerColumn, join.destinationColumn));
            if (!remove)
                return fail(remove.error());
            found = joinStatements
                        .emplace(&join, JoinStatements{std::move(insert).value(), std::move(remove).value()})
                        .first;
        }
        SqliteDatabase::Statement* statement = change.added ? &found->second.insert : &found->second.remove;
        statement->reset();
        statement->bindInt64(1, ownerKey);
        statement->bindInt64(2, destinationKey);
        if (auto error = step(*statement))
            return fail(*error);
    }

    // No row may be left pointing at a deleted one: another context may
    // have linked a record to it that this context never saw.
    for (const auto& [object, record] : tombstones) {
        const EntityDescription& entity = *object->entity_;
        for (int i = 0; i < entity.propertyCount(); ++i) {
            const PropertyDescription& p = entity.property(i);
            if (!p.isRelationship() || layout.isManyToMany(p))
                continue;
            const EntityDescription& destination = entityNamed(p.destination);
            const int inverse = destination.indexOf(p.inverse);
            // Only an inverse of kind to-one keeps the deleted record's key in a column of the
            // other table.
            if (destination.property(inverse).kind != PropertyDescription::Kind::toOne)
                continue; // the link lives in this record's own row
            auto statement = db->cached(QStringLiteral("SELECT Z_PK FROM %1 WHERE %2 = ? LIMIT 1")
                                            .arg(destination.tableName(), destination.column(inverse)));
            if (!statement)
                return fail(statement.error());
            statement->bindInt64(1, object->key_);
            // One remaining row is enough to refuse the deletion. Both the deleted record and the
            // row found are reported.
            if (statement->step()) {
                conflict(*object);
                conflict(*objectFor(destination, statement->int64(0)));
            }
            if (statement->error())
                return fail(*statement->error());
        }
    }

    // The single place where conflicts end the save. Rows written up to here are rolled back with
    // everything else.
    if (!conflicts.isEmpty()) {
        QStringList names;
        for (const PersistentIdentifier& id : std::as_const(conflicts))
            names << id.toString();
        StoreError error{StoreError::Kind::conflict, container.path(),
                         QStringLiteral("Records changed or were deleted since this context read them: %1.")
                             .arg(names.join(QStringLiteral(", ")))};
        error.objects = conflicts;
        return fail(std::move(error));
    }

    // A failed commit takes the same way out as any other error, so the rollback also ends a
    // transaction that SQLite may have left open.
    if (const StoreStatus committed = db->execute(QStringLiteral("COMMIT")); !committed.ok())
        return fail(committed.error());

    // Committed (and, when files are to go, durable): files no row refers
    // to any more can go.
    for (const QString& file : obsoleteFiles)
        external.remove(file);
    // From here on the files belong to rows again and no longer to the record of a deletion.
    for (const auto& held : adopted)
        held->adopt();

    // Built before deleted objects are forgotten and detached below, while their identifiers can
    // still be taken from them. Inserted records already report their permanent keys.
    SaveInfo info;
    for (const Object& object : inserts)
        info.inserted.push_back(object->persistentModelID());
    for (const Object& object : updates)
        info.updated.push_back(object->persistentModelID());
    for (const Object& object : deletes)
        info.deleted.push_back(object->persistentModelID());

    // Only now do the objects take on their new versions, which the next save will compare with
    // the store.
    for (const auto& [object, version] : versions)
        object->version_ = version;
    for (const Object& object : dirty) {
        object->inserted_ = false;
        object->original_.reset();
        // A deleted object is passed over here; whether it gets a record for undo is decided
        // below.
        if (!object->deleted_)
            object->tombstone_.reset(); // a record brought back now has its row again
        std::fill(object->changed_.begin(), object->changed_.end(), false);
        // Every target has its key now; links need not point at them.
        for (auto& slot : object->relations_) {
            // The key has to be taken from the target before the target is released; in the
            // opposite order a link to a new record would lose its way to the permanent key.
            slot.one.key = PersistentModel::currentKey(slot.one);
            slot.one.target.reset();
            slot.one.owned.reset();
            // To-many lists that are not in memory are left alone.
            if (slot.many) {
                for (auto& link : *slot.many) {
                    link.key = PersistentModel::currentKey(link);
                    link.target.reset();
                    link.owned.reset();
                }
            }
        }
    }
    for (auto& [object, record] : tombstones) {
        forget(*object);
        object->context_.reset();
        // Without undo the kept columns are simply discarded with the local list.
        if (keepForUndo)
            object->tombstone_ = std::move(record);
    }
    for (const Object& object : dropped) {
        forget(*object);
        object->context_.reset();
    }
    // Only unsaved objects can hold links to new records (linking marks both
    // sides), and those were given their keys above.
    (void)takeDirty();
    // These changes are in the join tables now. Left here, they would be written again by the next
    // save.
    joinChanges.clear();
    // What others wrote to the rows this save also changed.
    for (const Object& object : behind) {
        // Version 0 marks the row as not known until it has been read again. This comes after the
        // change marks were cleared, so the object has no unsaved fields at this point.
        object->version_ = 0;
        refreshObject(object);
    }
    // Told last, once versions, links and the dirty set are settled, so that a listener that looks
    // at the context finds it in its saved state.
    facade.didSave.notify(info);
    container.announceSave(*this, info);
    return {};
}

} // namespace qb::objectstore
