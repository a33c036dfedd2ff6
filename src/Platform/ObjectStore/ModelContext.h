#pragma once

#include "ChangeHub.h"
#include "FetchDescriptor.h"
#include "FieldColumns.h"
#include "FieldRow.h"
#include "FieldValues.h"
#include "GroupedSum.h"
#include "PersistentIdentifier.h"
#include "PersistentModel.h"
#include "SqliteDatabase.h"
#include "StoredFile.h"

#include "Platform/Foundation/Signal.h"

#include <QHash>
#include <QList>
#include <QMetaType>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace qb::foundation {
class UndoManager;
}

namespace qb::objectstore {

class ContextState;
class ModelContainer;

// What one save wrote, by identifier (inserted objects with their new
// permanent identifiers). `updated` includes records whose relationships
// alone changed. A copyable value.
struct SaveInfo {
    std::vector<PersistentIdentifier> inserted;
    std::vector<PersistentIdentifier> updated;
    std::vector<PersistentIdentifier> deleted;
};

// A unit of work on a container's store, with its own SQLite connection and
// its own objects: within one context each record is one object (an identity
// map); objects of different contexts are separate, and records move between
// contexts by persistent identifier.
//
// Changes stay in the context until save(), which writes them in one
// transaction; a failed save leaves the store as it was and the changes in
// the context. Deleting applies the delete rules at once (cascade deletes,
// nullify clears links); the rows go at the next save.
//
// Contexts agree. A save checks the row versions this context read: when
// another context or process changed a field this context also changed, or
// deleted a record it changes, deletes or links to, the save fails with a
// `conflict` error naming the records and writes nothing. After a save the
// container tells every other context, which reads the records again (its
// own unsaved changes win) and announces each field that changed, on its
// own thread. Changes of other processes are picked up at the next fetch,
// or by refreshFromStore().
//
// Not thread-safe: a context and all its objects belong to the thread that
// made the context (checked by assertions in debug builds); timers and
// notices run there. The container must outlive its contexts.
class ModelContext {
public:
    explicit ModelContext(ModelContainer& container);
    ~ModelContext();
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;

    ModelContainer& container() const;

    // Adds a new object (and the new objects linked to it) to this context.
    // An object of another context is refused (Q_ASSERT; ignored in release).
    void insert(const std::shared_ptr<PersistentModel>& object);
    // Deletes the object, applying the delete rules; a new object that was
    // never saved simply leaves the context.
    void deleteObject(const std::shared_ptr<PersistentModel>& object);

    // Writes every insert, change and deletion in one transaction (into the
    // open one, see beginTransaction()).
    StoreStatus save();
    // Drops every unsaved change: changed objects read their stored values
    // again, inserted ones leave the context, deleted ones come back.
    void rollback();
    bool hasChanges() const;
    // Whether objects of `entity` are inserted, changed or deleted and not
    // saved: what decides whether a fetch of the entity reads them.
    bool hasChanges(const EntityDescription& entity) const;

    // One transaction over many saves, for more new objects than memory
    // should hold at once (a large import). beginTransaction() opens it on
    // this context's connection; each save() then writes what changed since
    // into it, and the saved objects take their saved state, so the context
    // stops holding those nobody else holds; commitTransaction() saves what
    // is left and makes all of it durable at once. Other contexts are told
    // only then, with everything the saves wrote. Until then the store's
    // write lock is held: other writers wait (the busy time-out) and readers
    // elsewhere see the store as it was.
    //
    // When a save inside it fails, or rollbackTransaction() is called, or
    // the context goes (or the process dies) before the commit, nothing of
    // the transaction stays: the store is as it was before
    // beginTransaction(). The objects those saves settled no longer match
    // the store then, so every later operation of the context fails with
    // the error that ended the transaction: let the context go.
    //
    // Requires: no undo manager, and no transaction open; a transaction
    // cannot begin either way (invalid request), nor on a broken context.
    StoreStatus beginTransaction();
    // Requires: a transaction open (else an invalid request).
    StoreStatus commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const;

    // When on and the context's thread runs an event loop, changes are
    // saved at the end of the event in which they were made. On by default
    // for the container's main context, off for the others.
    bool autosaveEnabled() const;
    void setAutosaveEnabled(bool enabled);

    // A save still running after `limit` is stopped and fails as a whole,
    // with nothing of it written and the changes kept unsaved; none when
    // nullopt. A context made on the GUI thread starts with
    // kGuiThreadSaveLimit, far longer than any real save takes, so that a
    // store that makes saves run on (a trigger put in it while it is open)
    // cannot hold the windows for ever; other contexts start with none.
    static constexpr std::chrono::milliseconds kGuiThreadSaveLimit{60'000};
    std::optional<std::chrono::milliseconds> saveTimeLimit() const;
    void setSaveTimeLimit(std::optional<std::chrono::milliseconds> limit);

    // When on (the default), large unsaved values of lazily read fields wait
    // in a file of the store's support folder until the save or a read needs
    // them, so that one save of many new records takes little memory. A
    // caller that bounds what a context holds before each save (batches)
    // turns it off: every such value is then neither written out nor read
    // back, and the disk flushes before each commit find only the store's
    // own files to write.
    bool keepsLargeValuesOnDisk() const;
    void setKeepsLargeValuesOnDisk(bool enabled);

    // When set, every change of this context is recorded in it, so it can be
    // undone. The manager must outlive the context or be unset first.
    foundation::UndoManager* undoManager() const;
    void setUndoManager(foundation::UndoManager* manager);

    StoreResult<std::vector<std::shared_ptr<PersistentModel>>> fetch(const FetchDescriptor& descriptor);
    template <typename Model>
    StoreResult<QList<std::shared_ptr<Model>>> fetch(const FetchDescriptor& descriptor)
    {
        auto objects = fetch(descriptor);
        if (!objects)
            return objects.error();
        QList<std::shared_ptr<Model>> typed;
        typed.reserve(static_cast<qsizetype>(objects->size()));
        for (auto& object : *objects)
            typed.push_back(std::static_pointer_cast<Model>(std::move(object)));
        return typed;
    }
    StoreResult<qint64> fetchCount(const FetchDescriptor& descriptor);
    StoreResult<std::vector<PersistentIdentifier>> fetchIdentifiers(const FetchDescriptor& descriptor);
    // The exact sum of the decimal attribute `summed` over the records the
    // descriptor selects, per value of the attribute `groupedBy` (compared
    // exactly, so texts that differ in any character are groups apart), per
    // record that the to-one relationship `groupedBy` links to (the group is
    // that record's primary key, a temporary one for an unsaved object), or
    // as one group when none is given; in no particular order, and none when
    // nothing is selected. Computed inside the store, unless unsaved changes
    // of the entity count, when the fetched objects are summed. The
    // descriptor's sort orders are not used; a paged descriptor, an unknown
    // attribute or a summed one that is not decimal is an invalid request.
    StoreResult<std::vector<GroupedSum>> fetchSums(const FetchDescriptor& descriptor, const QString& summed,
                                                   const std::optional<QString>& groupedBy = std::nullopt);
    // How many of the records the descriptor selects each record at the
    // other end of the many-to-many relationship `toMany` holds, by that
    // record's primary key (records holding none are left out): one pass
    // over the selected records instead of a count per related record.
    // Unsaved changes of either entity are counted from the fetched objects.
    // A paged descriptor, or a relationship that is not many-to-many, is an
    // invalid request.
    StoreResult<QHash<qint64, qint64>> fetchCountsPerRelated(const FetchDescriptor& descriptor,
                                                             const QString& toMany);
    // The values of a few fields of every record the descriptor selects, in
    // its order: what ordering or grouping many records needs, without making
    // an object of each. `fields` name attributes (not stored outside the
    // row) and to-one relationships. Unsaved changes of the entity count, read
    // from the fetched objects. A paged descriptor or another field is an
    // invalid request.
    StoreResult<std::vector<FieldValues>> fetchFieldValues(const FetchDescriptor& descriptor,
                                                           const QStringList& fields);
    // The same values handed to `each` record by record as they are read,
    // for a read of very many records that keeps what it makes of them
    // rather than the values: nothing is held for all of them at once. In
    // the descriptor's order when it has one, otherwise in the order the
    // store reads them (no particular one). A row passed to `each` is valid
    // only during the call. Fails as fetchFieldValues does, possibly after
    // some rows were handed over.
    StoreStatus visitFieldValues(const FetchDescriptor& descriptor, const QStringList& fields,
                                 const std::function<void(const FieldValues&)>& each);
    // The same records handed to `each` as typed rows, each field read in
    // the type the caller names straight from the store's columns: for a
    // read of very many records that builds its own values from them, with
    // no generic value made on the way. Otherwise as visitFieldValues.
    StoreStatus visitFieldRows(const FetchDescriptor& descriptor, const QStringList& fields,
                               const std::function<void(const FieldRow&)>& each);
    // The same values column by column, for reads of many records: a value
    // per record and field, without a list per record.
    StoreResult<FieldColumns> fetchFieldColumns(const FetchDescriptor& descriptor, const QStringList& fields);
    // Each pair of a record the descriptor selects and a record at the other
    // end of its many-to-many relationship `toMany`, as primary keys, in no
    // particular order. Unsaved changes of either entity count, read from the
    // fetched objects. A paged descriptor, or a relationship that is not
    // many-to-many, is an invalid request.
    StoreResult<std::vector<std::pair<qint64, qint64>>> fetchRelatedKeys(const FetchDescriptor& descriptor,
                                                                         const QString& toMany);

    // The object of an identifier in this context, loaded from its record if
    // needed; nullptr when no such record exists (or it was deleted here).
    std::shared_ptr<PersistentModel> model(const PersistentIdentifier& id);
    // The objects of these identifiers of one entity, in their order, the
    // records not loaded yet read together; identifiers without a record,
    // of objects deleted here, or of another entity are left out.
    std::vector<std::shared_ptr<PersistentModel>> models(const std::vector<PersistentIdentifier>& ids);
    // The same, reading only the attributes `propertiesToFetch` names (and
    // the to-one links) of the records not loaded yet, as a fetch's
    // propertiesToFetch does: the rest loads when first read.
    std::vector<std::shared_ptr<PersistentModel>> models(const std::vector<PersistentIdentifier>& ids,
                                                         const QStringList& propertiesToFetch);
    template <typename Model>
    std::shared_ptr<Model> model(const PersistentIdentifier& id)
    {
        auto object = model(id);
        if (!object || &object->entityDescription() != &Model::schemaMetadata())
            return nullptr;
        return std::static_pointer_cast<Model>(object);
    }
    // The object only if this context already holds it.
    std::shared_ptr<PersistentModel> registeredModel(const PersistentIdentifier& id) const;

    // The store's own file that the value of `field` of `object` (an object
    // of this context) is kept in, opened for reading, so that its bytes can
    // be copied without being loaded. Nothing when the value is kept in the
    // row or absent, when this context holds an unsaved value of it, or when
    // the file cannot be had: the field then reads as usual (and a read
    // reports what keeps it from being read).
    std::optional<StoredFile> storedFile(const PersistentModel& object, FieldIndex field);

    // Reads every held record whose row another context or process changed
    // since it was read, as a fetch does when the store changed.
    void refreshFromStore();

    // Ends the store query running now and makes every later one fail with
    // an "interrupted" error: for a context whose work is no longer wanted,
    // which is then let go. The one call safe from any thread, as long as
    // the context lives; it cannot be taken back.
    void interrupt();

    // Field-by-field change announcements of this context's objects.
    ChangeHub& changes();
    // Told after every successful save of this context.
    foundation::Signal<SaveInfo> didSave;
    // Told when a field could not be read from the store (the database
    // refused, or a file stored outside the row is missing). The field stays
    // unread and reads as absent; a later read tries again.
    foundation::Signal<StoreError> didFailToLoad;

private:
    // Every column read with a row when `propertiesToFetch` is null.
    std::vector<std::shared_ptr<PersistentModel>> loadedModels(const std::vector<PersistentIdentifier>& ids,
                                                               const QStringList* propertiesToFetch);

    friend class PersistentModel;
    std::shared_ptr<ContextState> state_;
};

} // namespace qb::objectstore

Q_DECLARE_METATYPE(qb::objectstore::SaveInfo)
