#pragma once

// Internal to the object store: the state behind a ModelContext, shared with
// its objects (which hold it weakly, so an object outliving its context
// simply stops loading).

#include "ChangeHub.h"
#include "ExternalStorage.h"
#include "FetchDescriptor.h"
#include "ModelContext.h"
#include "PersistentModel.h"
#include "PredicateEngine.h"
#include "RepeatedTexts.h"
#include "SqliteDatabase.h"
#include "StoreLayout.h"
#include "ValueSpill.h"

#include <QHash>
#include <QObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qb::foundation {
class UndoManager;
}

namespace qb::objectstore {

class ModelContainer;

// A stored decimal column's value: its text is ASCII and canonical; any
// other text, or NaN, is unreadable and reads as absent (with a warning
// naming the attribute `p`).
std::optional<Decimal> storedDecimal(std::string_view utf8, const PropertyDescription& p);

// One stored column as SQLite gave it, kept apart from any statement.
struct RawColumn {
    enum class Type { null, integer, real, text, blob };
    Type type = Type::null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; // text as UTF-8, or the blob

    static RawColumn read(const SqliteDatabase::Statement& row, int column);
    void bind(SqliteDatabase::Statement& statement, int index) const;
    friend bool operator==(const RawColumn&, const RawColumn&) = default;
};

// The record a saved deletion removed: every attribute column as stored,
// and the files its values stored outside the row referred to, which are
// kept until the record comes back or nothing can bring it back.
struct PersistentModel::DeletedRecord {
    std::vector<std::optional<RawColumn>> columns; // by property; attributes only
    std::vector<std::shared_ptr<ExternalStorage::HeldFile>> files;
};

// How ContextState::prepareSelect() selects over a descriptor: with its test,
// leaving out the `excluded` keys, grouped by the column `groupBy` when one
// is given, in its order when `ordered`, and its page when `paged` (the rows
// up to the page's end from the first when `fromFirst`). A plain value.
struct SelectShape {
    bool ordered = true;
    bool paged = true;
    bool fromFirst = false;
    const std::unordered_set<qint64>* excluded = nullptr;
    QString groupBy;
    QString join;      // after "FROM table t0"
    QString indexedBy; // an index the records are read through
};

class ContextState : public std::enable_shared_from_this<ContextState> {
public:
    ContextState(ModelContainer& container, ModelContext& facade, std::unique_ptr<SqliteDatabase> db);
    ~ContextState();

    ModelContainer& container;
    ModelContext& facade;
    std::unique_ptr<SqliteDatabase> db;
    StoreLayout layout;
    ChangeHub hub;
    foundation::UndoManager* undo = nullptr;
    bool autosave = false;
    bool autosaveScheduled = false;
    // How long a save may run before it is stopped (see ModelContext).
    std::optional<std::chrono::milliseconds> saveTimeLimit;
    // Set when a database connection could not be made; every operation
    // then reports it.
    std::optional<StoreError> brokenConnection;
    // The thread the context belongs to, and an object living on it that
    // timers and notices from other threads are delivered through.
    QThread* const thread;
    std::unique_ptr<QObject> host;
    // The store's data version as last seen; another connection's commit
    // changes it.
    qint64 dataVersion = 0;
    // The store's records version (SqliteDatabase::recordsVersion) as last
    // seen: while it stays, what the context holds is what the store holds.
    qint64 recordsVersion = -1;

    using Object = std::shared_ptr<PersistentModel>;

    // Asserts (in debug builds) that the caller runs on the context's thread.
    void checkThread() const
    {
        Q_ASSERT_X(QThread::currentThread() == thread, "ModelContext",
                   "a context and its objects are used only on the thread that made the context");
    }

    // Identity map: every object of this context by entity and key.
    std::shared_ptr<PersistentModel> registered(const EntityDescription& entity, qint64 key) const;
    // The object of a record, made as an unloaded object when not yet held.
    // Requires: key > 0 or the object is registered.
    Object objectFor(const EntityDescription& entity, qint64 key);
    void registerObject(const Object& object);
    void forget(const PersistentModel& object);
    // Room for `count` more objects in the identity map.
    void reserveRegistry(std::size_t count) { registry_.reserve(registry_.size() + count); }
    // Gives a registered object another key, moving its registry entry.
    void rekey(PersistentModel& object, qint64 key);
    template <typename F>
    void forEachRegistered(F&& f)
    {
        std::vector<Object> alive;
        alive.reserve(registry_.size());
        for (auto& [key, weak] : registry_) {
            if (auto object = weak.lock())
                alive.push_back(std::move(object));
        }
        for (const Object& object : alive)
            f(object);
    }

    // Unsaved state. `dirty` changes only through these, which keep each
    // object's mark in step, so that marking an object already marked costs
    // nothing. takeDirty() also forgets the unsaved links noted below.
    void markDirty(PersistentModel& object);
    void addDirty(const Object& object);
    std::vector<Object> takeDirty();
    std::unordered_set<Object> dirty;
    // `dirty` by entity, for reads that merge one entity's unsaved objects.
    std::unordered_map<const EntityDescription*, std::vector<Object>> dirtyByEntity;

    // An unsaved to-one link from `object` (through `property`) to `target`,
    // noted so that reading the target's inverse list finds the object
    // without looking through every unsaved object. Notes are candidates
    // only: the reader checks that the link still holds.
    void noteLink(PersistentModel& object, int property, const PersistentModel& target);

    struct JoinChange {
        Object owner; // the object on the side named `property`
        int property; // a to-many property of owner's entity whose inverse is to-many
        Object target;
        bool added;
    };
    // Unsaved many-to-many links, in the order they were made; changed only
    // through recordJoinChange() and clearJoinChanges(), which keep the
    // indexes over them in step.
    std::vector<JoinChange> joinChanges;
    void recordJoinChange(const Object& owner, int property, const Object& target, bool added);
    void clearJoinChanges();
    bool hasChanges() const { return !dirty.empty() || !joinChanges.empty(); }

    // Large unsaved values of lazily loaded fields, out of memory until the
    // save (or a read) needs them; emptied by every save and rollback.
    ValueSpill spill;
    // Whether spillIfLarge() moves values to `spill` at all; values there
    // already stay until the save.
    bool spillsLargeValues = true;
    // Moves the field's value to `spill` when it is large and the field
    // loads lazily; the field then reads as not loaded.
    void spillIfLarge(PersistentModel& object, int property);
    // Puts the values `spill` keeps for the objects `which` picks back into
    // them, and empties it.
    void unspill(const std::function<bool(const PersistentModel&)>& which);

    // Loading. Every load reads the row version too; a row found changed
    // since the object was read refreshes the object, one found gone marks
    // it vanished. A load that fails is reported and leaves the field
    // unloaded.
    void ensureRowLoaded(PersistentModel& object);
    // The object's own row with the given columns, the statement on it; or
    // nothing when the read failed (reported) or the row is gone (the
    // object vanished).
    std::optional<SqliteDatabase::Statement> readRow(PersistentModel& object, const QString& columns);
    void ensureAttributeLoaded(PersistentModel& object, int property);
    // The stored file of an attribute kept outside the row, while the
    // object holds no unsaved value of it (see ModelContext::storedFile).
    std::optional<StoredFile> openStoredFile(PersistentModel& object, int property);
    void ensureListLoaded(PersistentModel& object, int property);
    // The keys a to-many list holds in the store and in this context's
    // unsaved changes, built afresh.
    std::vector<PersistentModel::Link> buildList(PersistentModel& object, int property);
    // The list of `property` made from the stored keys of its targets, with
    // this context's unsaved links.
    std::vector<PersistentModel::Link> listLinks(PersistentModel& object, int property,
                                                 const std::vector<qint64>& keys);
    // The lists of `property` of the stored owners whose list is not loaded
    // yet, read a few hundred owners to a statement.
    void loadLists(const std::vector<Object>& owners, int property);
    // Where a to-many relationship's links are stored: the table, the column
    // of the target's key and the column of the owner's.
    struct ListColumns {
        QString table;
        QString target;
        QString owner;
    };
    ListColumns listColumns(const EntityDescription& entity, int property);
    void reportLoadFailure(const StoreError& error);

    // Writes through the context: notifications, change marks, undo.
    void willChange(PersistentModel& object, int property);
    void didChange(PersistentModel& object, int property);
    void registerUndo(std::function<void()> action);
    // Whether changes are being recorded for undo now (worth making a step).
    bool recordsUndo() const;
    // Records an undo step on `object`; the step holds the object, so undo
    // reaches it even when nothing else does.
    void registerUndoFor(const Object& object, std::function<void(ContextState&, const Object&)> action);
    void scheduleAutosave();
    // Runs `f` on the context's thread at the end of the current event, when
    // the thread runs an event loop; returns false (and runs nothing) when
    // it does not.
    bool runLater(std::function<void()> f);

    // Object graph operations.
    void insert(const Object& object);
    void remove(const Object& object);
    // Brings a deleted object back: the undo of remove(). After a saved
    // deletion the record returns under its own key with every value it had.
    void restore(const Object& object);
    StoreStatus save();
    void rollback();

    // The transaction ModelContext::beginTransaction() opened, while it is
    // open: what its saves wrote, told to everyone at the commit, and the
    // files they left to its end.
    struct OpenTransaction {
        qint64 recordsBefore = -1; // the records version when it began
        SaveInfo written;
        std::vector<QString> newFiles;      // removed when it rolls back
        bool unflushedFiles = false;        // some of them wait for one flush before the commit
        std::vector<QString> obsoleteFiles; // referred to by no row once it commits
        std::vector<std::shared_ptr<ExternalStorage::HeldFile>> adopted;
    };
    std::optional<OpenTransaction> transaction;
    StoreStatus beginTransaction();
    StoreStatus commitTransaction();
    // Rolls the open transaction back, removes the files its saves wrote
    // and breaks the context with `error`: what it holds no longer matches
    // the store.
    void abandonTransaction(StoreError error);

    // Agreement with other contexts and processes.
    // Reads the object's row again: unchanged fields take the stored values
    // (unsaved changes win), and each field that changes is announced. A
    // row that is gone marks the object vanished.
    void refreshObject(const Object& object);
    // As refreshObject() for each, every row before any list.
    void refreshObjects(const std::vector<Object>& objects);
    // The two halves of refreshObject(): the row's fields (false when
    // nothing was read: unchanged, gone or unsaved), then the lists read so
    // far.
    bool refreshRow(const Object& object);
    void refreshLists(const Object& object);
    // The record is gone from the store. A clean object reads as deleted and
    // leaves the context; one with unsaved changes stays, so that saving
    // reports the conflict.
    void vanish(const Object& object);
    // What another context's save wrote.
    void mergeSave(const SaveInfo& info);
    // When another connection committed since the last look, compares the
    // row version of every object held and refreshes those that changed.
    void refreshIfStoreChanged();
    void refreshAll();

    StoreResult<std::vector<Object>> fetch(const FetchDescriptor& descriptor);
    StoreResult<qint64> fetchCount(const FetchDescriptor& descriptor);
    StoreResult<std::vector<PersistentIdentifier>> fetchIdentifiers(const FetchDescriptor& descriptor);
    StoreResult<std::vector<GroupedSum>> fetchSums(const FetchDescriptor& descriptor, const QString& summed,
                                                   const std::optional<QString>& groupedBy);
    // The rows of a sum's select (group, sum, count), each as a group's
    // sum; a required attribute's group without a value is its default.
    std::optional<StoreError> readSums(SqliteDatabase::Statement& statement, const EntityDescription& entity,
                                       int groupIndex, bool groupsByLink, const QString& summed,
                                       std::vector<GroupedSum>& groups);
    // Unsaved objects that pass a sum's predicate add to the sums of their
    // groups (a to-one link's group is its target's key).
    static void addPendingSums(const std::vector<Object>& passing, int sumIndex, int groupIndex,
                               bool groupsByLink, std::vector<GroupedSum>& groups);
    StoreResult<QHash<qint64, qint64>> fetchCountsPerRelated(const FetchDescriptor& descriptor,
                                                             const QString& toMany);
    StoreResult<std::vector<FieldValues>> fetchFieldValues(const FetchDescriptor& descriptor,
                                                           const QStringList& fields);
    StoreStatus visitFieldValues(const FetchDescriptor& descriptor, const QStringList& fields,
                                 const std::function<void(const FieldValues&)>& each);
    StoreStatus visitFieldRows(const FetchDescriptor& descriptor, const QStringList& fields,
                               const std::function<void(const FieldRow&)>& each);
    // The properties of `fields` that fetchFieldValues reads, or why the
    // descriptor cannot be read whole or the first field cannot be read.
    StoreResult<std::vector<int>> fieldsToRead(const FetchDescriptor& descriptor, const QStringList& fields);
    // The unordered select of the visits over the properties `indexes`:
    // the key, then their columns.
    StoreResult<SqliteDatabase::Statement> prepareVisit(const FetchDescriptor& descriptor,
                                                        const std::vector<int>& indexes);
    // The value of property `p` in `column` of the selected row.
    std::optional<StoreError> readFieldValue(const SqliteDatabase::Statement& statement, int column,
                                             const PropertyDescription& p, RepeatedTexts& texts,
                                             AttributeValue& value);
    // One selected row's values of the properties `indexes` (columns from 1).
    std::optional<StoreError> readFieldRow(const SqliteDatabase::Statement& statement,
                                           const EntityDescription& entity, const std::vector<int>& indexes,
                                           std::vector<RepeatedTexts>& texts,
                                           std::vector<AttributeValue>& values);
    StoreResult<FieldColumns> fetchFieldColumns(const FetchDescriptor& descriptor, const QStringList& fields);
    // The values of the properties `indexes` of each object, as the object
    // holds them (its unsaved changes included); a to-one link as its
    // target's key.
    static void readObjectColumns(const std::vector<Object>& objects, const EntityDescription& entity,
                                  const std::vector<int>& indexes, FieldColumns& read);
    // The select of fetchFieldColumns: the key, the columns of `indexes`,
    // then those of `sortIndexes`; ordered by SQLite unless `ordersHere`
    // (the rows are then sorted after reading) or no order is asked for.
    StoreResult<SqliteDatabase::Statement> prepareColumnsSelect(const FetchDescriptor& descriptor,
                                                                const std::vector<int>& indexes,
                                                                const std::vector<int>& sortIndexes,
                                                                bool ordersHere);
    // How many values a read of `entity` makes room for up front: its
    // largest key (keys are never below 1, so no fewer than its stored
    // records), at most 262,144; 0 when unknown.
    std::size_t valuesToReserve(const EntityDescription& entity);
    StoreResult<std::vector<std::pair<qint64, qint64>>> fetchRelatedKeys(const FetchDescriptor& descriptor,
                                                                         const QString& toMany);

    // The in-memory view of which keys a to-many list holds, for loading:
    // the store's rows changed by what this context has not saved.
    bool joinMembership(const PersistentModel& owner, int property, const PersistentModel& target,
                        bool stored) const;

    const EntityDescription& entityNamed(const QString& name) const;
    bool hasPendingFor(const EntityDescription& entity) const;
    // How the predicate compiler asks this connection about the search index.
    const PredicateEngine::SearchEstimate* searchEstimate();
    // How it asks whether a list of keys is long.
    const PredicateEngine::KeyEstimate* keyEstimate();
    // Stores a row's columns (the given properties, from `firstColumn` on;
    // the row version just before) into an object, leaving unsaved changes
    // alone. Returns false, storing nothing, when the row's version differs
    // from the one the object was read at: the object needs a refresh.
    bool fillFromRow(PersistentModel& object, const SqliteDatabase::Statement& row,
                     const std::vector<int>& properties, int firstColumn);
    void prefetch(const std::vector<Object>& objects, const QStringList& relationships);
    // True when a saved object has columns of its row still to read.
    static bool awaitsRow(const PersistentModel& object);
    // What a fetch that counts unsaved changes judges in memory: the unsaved
    // objects of the entity whose changes touch a field the descriptor's
    // test or order reads (new ones always) and that pass the test, and the
    // stored rows the store must leave out (theirs, and those of deleted
    // objects). Other unsaved objects are judged by their stored rows, which
    // their changes leave as they were for this descriptor.
    struct PendingView {
        std::unordered_set<qint64> excluded;
        std::vector<Object> passing;
        bool empty() const { return excluded.empty() && passing.empty(); }
    };
    StoreResult<PendingView> pendingView(const FetchDescriptor& descriptor);
    // A whole fetch walked along a many-to-many relationship: when unsaved
    // changes of either side count, the fetched objects (their links are in
    // them); otherwise the compiled test and a shape that joins each
    // selected record to its rows of the join table (alias qbj), whose
    // column for the other side is `theirs`.
    struct ManyToManyWalk {
        int index = -1;
        FetchDescriptor unsorted;
        std::optional<std::vector<Object>> objects;
        PredicateEngine::Sql sql;
        SelectShape shape;
        QString theirs;
    };
    // `what` names the request in the error for a paged descriptor.
    StoreResult<ManyToManyWalk> walkManyToMany(const FetchDescriptor& descriptor, const QString& toMany,
                                               const QString& what);
    // SELECT `what` over the descriptor's entity (alias t0) as `shape` says,
    // parameters bound; an empty `what` counts the rows instead.
    StoreResult<SqliteDatabase::Statement> prepareSelect(const QString& what,
                                                         const FetchDescriptor& descriptor,
                                                         const PredicateEngine::Sql& sql, SelectShape shape);
    // The saved keys the compiled test selects, in order, paged.
    StoreResult<std::vector<PersistentIdentifier>> selectIdentifiers(const FetchDescriptor& descriptor,
                                                                     const PredicateEngine::Sql& sql,
                                                                     SelectShape shape = {});
    // Reads the rows of the given objects, many at a time: every column read
    // with a row, or only those of `properties`.
    void loadRows(const EntityDescription& entity, const std::vector<Object>& objects);
    // SELECT `columns` of the rows of objects[start, end), keys bound.
    StoreResult<SqliteDatabase::Statement> selectRows(const EntityDescription& entity, const QString& columns,
                                                      const std::vector<Object>& objects, std::size_t start,
                                                      std::size_t end);
    void loadRows(const EntityDescription& entity, const std::vector<Object>& objects,
                  const std::vector<int>& properties);

    // A stored column's value; `failure` (when given) says why a value could
    // not be read (a missing file), and the value is then absent.
    AttributeValue decodeColumn(const RawColumn& column, const PropertyDescription& p,
                                std::optional<StoreError>* failure = nullptr) const;
    AttributeValue readColumn(const SqliteDatabase::Statement& row, int column, const PropertyDescription& p,
                              std::optional<StoreError>* failure = nullptr) const;
    // The same, for reads of many rows: a text column's repeated values
    // share one string.
    AttributeValue readColumn(const SqliteDatabase::Statement& row, int column, const PropertyDescription& p,
                              RepeatedTexts& texts, std::optional<StoreError>* failure = nullptr) const;

private:
    struct Key {
        const EntityDescription* entity;
        qint64 key;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept
        {
            return std::hash<const void*>()(k.entity) ^ (std::hash<qint64>()(k.key) * 0x9e3779b97f4a7c15ULL);
        }
    };
    std::unordered_map<Key, std::weak_ptr<PersistentModel>, KeyHash> registry_;

    // One side of a link: an object and one of its relationships.
    struct End {
        const PersistentModel* object;
        int property;
        bool operator==(const End&) const = default;
    };
    struct EndHash {
        std::size_t operator()(const End& e) const noexcept
        {
            return std::hash<const void*>()(e.object) ^
                   (std::hash<int>()(e.property) * 0x9e3779b97f4a7c15ULL);
        }
    };
    // noteLink(): by target and the inverse of the link's property, the
    // unsaved objects that were linked to it. Objects are held, as `dirty`
    // holds them, until takeDirty().
    std::unordered_map<End, std::vector<Object>, EndHash> pendingLinks_;
    // Over joinChanges: the last change of each link, seen from both ends
    // ({owner, property} -> target, and back), and the changes each object
    // takes part in, by position. The objects are held by joinChanges.
    struct JoinKey {
        End from;
        const PersistentModel* to;
        bool operator==(const JoinKey&) const = default;
    };
    struct JoinKeyHash {
        std::size_t operator()(const JoinKey& k) const noexcept
        {
            return EndHash()(k.from) ^ (std::hash<const void*>()(k.to) * 0xc2b2ae3d27d4eb4fULL);
        }
    };
    std::unordered_map<JoinKey, bool, JoinKeyHash> joinState_;
    std::unordered_map<const PersistentModel*, std::vector<std::size_t>> joinsOf_;
    std::size_t sweepAt_ = 1024;
    PredicateEngine::SearchEstimate searchEstimate_;
    PredicateEngine::KeyEstimate keyEstimate_;
};

} // namespace qb::objectstore
