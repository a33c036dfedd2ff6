#pragma once

// Internal to the object store: one save of a context, as one SQLite
// transaction.
//
// run() takes the context's unsaved changes through these steps, in order:
//
//   collectChanges      sort the unsaved objects into inserts, updates,
//                       deletions and objects dropped before any save
//   begin               durability for the save, BEGIN IMMEDIATE
//   assignKeys          permanent keys for new records
//   writeDeletes        rows of deleted records, their join rows, and
//                       what undo needs to bring them back
//   writeInserts        rows of new records
//   writeUpdates        changed columns of changed records
//   queueForSearchIndex records whose searched text changed
//   checkLinkTargets    every to-one link written points at a row
//   writeJoinRows       many-to-many links, in the order they were made
//   checkNothingLinksToDeleted
//                       no row of another context points at a deleted one
//   commit              fails as a whole when any step found a conflict
//   releaseFiles        files no row refers to any more go
//   settleObjects       objects take their saved state
//   announce            the context and the container tell everyone
//
// Inside a transaction the context opened (ContextState::transaction) the
// save neither begins nor commits: after the checks it hands what commit,
// releaseFiles and announce would do to that transaction, and settles.
//
// A step that meets an error the database or the file system gives returns
// it; run() then rolls back, removes the files this save wrote, gives the
// new objects their temporary keys back and leaves every change unsaved.
// A step that finds a conflict (a row another context or process changed
// or deleted since this context read it) records it and goes on, so that
// one failed save names every conflicting record.
//
// Used on the context's thread, once, from ContextState::save().

#include "ContextState.h"

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qb::objectstore {

class SaveTransaction {
public:
    // Requires: the context has changes and a working connection.
    explicit SaveTransaction(ContextState& state);
    SaveTransaction(const SaveTransaction&) = delete;
    SaveTransaction& operator=(const SaveTransaction&) = delete;

    StoreStatus run();

private:
    using Object = ContextState::Object;
    using Failure = std::optional<StoreError>;
    // A row known to exist, or known gone, inside the transaction.
    using RowKey = std::pair<const EntityDescription*, qint64>;

    // Fills inserts_, updates_, deletes_ and dropped_ from the context's
    // unsaved objects, each in a stable order (entity, then key).
    void collectChanges();
    // Whether the save drops a file (a deleted record with fields stored
    // outside the row, or such a field changed): it then commits with a
    // full sync, since files go only once that commit is on disk.
    bool dropsFiles() const;

    // Assumes: inside the transaction. Gives every new record without a key
    // (records brought back by undo keep theirs) one more than the highest
    // ever given for its entity, and records that highest key.
    Failure assignKeys();
    // Assumes: keys assigned. Checks each deleted record against the row
    // version this context read, keeps its columns (and, where undo can
    // bring it back, holds its files), then deletes its row and join rows.
    Failure writeDeletes();
    // Assumes: keys assigned. Writes every stored column of new records,
    // one prepared statement per entity.
    Failure writeInserts();
    // Writes the changed columns of changed records: only when the row is
    // as this context read it, or the fields this context changed still
    // hold the values it read (another context changed other fields).
    Failure writeUpdates();
    Failure writeUpdate(const Object& object);
    // Assumes: inserts, updates and deletes written. Records whose searched
    // text is new, changed or gone wait for the search index.
    Failure queueForSearchIndex();
    // Assumes: rows written. Every to-one link written points at a row that
    // exists.
    Failure checkLinkTargets();
    // Assumes: rows written. Adds and removes join rows, both sides checked.
    Failure writeJoinRows();
    // Assumes: every write done. No row is left pointing at a deleted one
    // (another context may have linked a record to it unseen).
    Failure checkNothingLinksToDeleted();
    // Assumes: COMMIT succeeded. Removes files no row refers to any more and
    // keeps the held files records brought back by undo use again.
    void releaseFiles();
    // Assumes: committed. Row versions, keys of links, change marks; deleted
    // objects leave the context (keeping their record for undo).
    void settleObjects();
    // Assumes: settled. Tells the context's observers and the container.
    void announce();
    // What this save wrote (its identifiers, appended to `info`).
    void describe(SaveInfo& info) const;
    // Assumes: every write done, inside the context's open transaction. The
    // files to flush, remove or keep, and what to tell, wait for its end.
    void handOver(ContextState::OpenTransaction& open);

    // Rolls back and puts the context back as it was before the save.
    StoreStatus fail(StoreError error);
    void conflict(const PersistentModel& object);

    // Binds one field in its stored form; a large value of a field stored
    // outside the row is written to its file first.
    Failure bindField(SqliteDatabase::Statement& statement, int index, const PersistentModel& object,
                      int property);
    // The sort key of a text field, from the value being written.
    void bindSortKey(SqliteDatabase::Statement& statement, int index, PersistentModel& object, int property);
    // A row a link may point at: one this save wrote, or one the store holds.
    StoreResult<bool> exists(const EntityDescription& entity, qint64 key, const PersistentModel* object);
    // The files the stored values of `properties` of the object's row refer to.
    Failure storedFiles(const PersistentModel& object, const std::vector<int>& properties,
                        QStringList& files);

    ContextState& state_;
    SqliteDatabase& db_;
    const ExternalStorage& external_;
    const QString locale_; // sort keys are made in the person's locale

    std::vector<Object> inserts_;
    std::vector<Object> updates_;
    std::vector<Object> deletes_;
    std::vector<Object> dropped_; // inserted and deleted again before any save

    std::vector<QString> newFiles_;      // written by this save; removed when it fails
    bool unflushedFiles_ = false;        // some of them wait for one flush before the commit
    std::vector<QString> obsoleteFiles_; // referred to by no row once this save commits
    std::vector<std::shared_ptr<ExternalStorage::HeldFile>> adopted_;
    std::vector<std::pair<Object, qint64>> temporaryKeys_; // to give back when the save fails
    std::set<RowKey> present_;                             // rows this save updated, or found there
    std::set<RowKey> removed_;                             // rows this save deleted
    QList<PersistentIdentifier> conflicts_;
    std::set<PersistentIdentifier> conflicted_; // conflicts_, for looking up
    std::vector<std::pair<Object, std::shared_ptr<PersistentModel::DeletedRecord>>> tombstones_;
    std::vector<std::pair<Object, qint64>> versions_; // the row version each written row has now
    std::vector<Object> behind_; // rows another context also changed: read again after the commit
};

} // namespace qb::objectstore
