#pragma once

// Internal to the object store: the state behind a ModelContext, shared with
// its objects (which hold it weakly, so an object outliving its context
// simply stops loading).

#include "ChangeHub.h"
#include "FetchDescriptor.h"
#include "ModelContext.h"
#include "PersistentModel.h"
#include "PredicateEngine.h"
#include "SqliteDatabase.h"
#include "StoreLayout.h"

#include <QHash>

#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qb::foundation {
class UndoManager;
}

namespace qb::objectstore {

class ModelContainer;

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
    // Set when a database connection could not be made; every operation
    // then reports it.
    std::optional<StoreError> brokenConnection;

    using Object = std::shared_ptr<PersistentModel>;

    // Identity map: every object of this context by entity and key.
    std::shared_ptr<PersistentModel> registered(const EntityDescription& entity, qint64 key) const;
    // The object of a record, made as an unloaded object when not yet held.
    // Requires: key > 0 or the object is registered.
    Object objectFor(const EntityDescription& entity, qint64 key);
    void registerObject(const Object& object);
    void forget(const PersistentModel& object);

    // Unsaved state.
    void markDirty(PersistentModel& object);
    std::unordered_set<Object> dirty;
    struct JoinChange {
        Object owner; // the object on the side named `property`
        int property; // a to-many property of owner's entity whose inverse is to-many
        Object target;
        bool added;
    };
    std::vector<JoinChange> joinChanges;
    bool hasChanges() const { return !dirty.empty() || !joinChanges.empty(); }

    // Loading.
    void ensureRowLoaded(PersistentModel& object);
    void ensureAttributeLoaded(PersistentModel& object, int property);
    void ensureListLoaded(PersistentModel& object, int property);

    // Writes through the context: notifications, change marks, undo.
    void willChange(PersistentModel& object, int property);
    void didChange(PersistentModel& object, int property);
    void registerUndo(std::function<void()> action);
    // Records an undo step on `object`, which runs only while both the
    // context and the object still exist.
    void registerUndoFor(const Object& object, std::function<void(ContextState&, const Object&)> action);
    void scheduleAutosave();

    // Object graph operations.
    void insert(const Object& object);
    void remove(const Object& object);
    // Brings back a deleted object (as a new record when the deletion was
    // saved); the undo of remove().
    void restore(const Object& object);
    std::optional<StoreError> save();
    void rollback();

    StoreResult<std::vector<Object>> fetch(const FetchDescriptor& descriptor);
    StoreResult<qint64> fetchCount(const FetchDescriptor& descriptor);
    StoreResult<std::vector<PersistentIdentifier>> fetchIdentifiers(const FetchDescriptor& descriptor);

    // The in-memory view of which keys a to-many list holds, for loading:
    // the store's rows changed by what this context has not saved.
    bool joinMembership(const PersistentModel& owner, int property, const PersistentModel& target,
                        bool stored) const;

    const EntityDescription& entityNamed(const QString& name) const;
    bool hasPendingFor(const EntityDescription& entity) const;
    // Stores a row's columns (the given properties, from `firstColumn` on)
    // into an object, leaving unsaved changes alone.
    void fillFromRow(PersistentModel& object, const SqliteDatabase::Statement& row,
                     const std::vector<int>& properties, int firstColumn);
    void prefetch(const std::vector<Object>& objects, const QStringList& relationships);
    // True when a saved object has columns of its row still to read.
    static bool awaitsRow(const PersistentModel& object);
    // SELECT `what` over the descriptor's entity (alias t0) with its test,
    // its order when `ordered`, and its page when `paged`, parameters bound;
    // an empty `what` counts the rows instead.
    StoreResult<SqliteDatabase::Statement> prepareSelect(const QString& what,
                                                         const FetchDescriptor& descriptor,
                                                         const PredicateEngine::Sql& sql, bool ordered,
                                                         bool paged);
    // Reads the rows of the given objects, many at a time: every column read
    // with a row, or only those of `properties`.
    void loadRows(const EntityDescription& entity, const std::vector<Object>& objects);
    void loadRows(const EntityDescription& entity, const std::vector<Object>& objects,
                  const std::vector<int>& properties);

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
    std::size_t sweepAt_ = 1024;
};

} // namespace qb::objectstore
