/*
 * Implements the public face of a context as a thin layer over one shared `ContextState`, which
 * holds the connection, the unsaved changes, the registered objects and the settings. The
 * constructor makes that state and registers it with the container, so saves of other contexts can
 * reach it. Queries check the thread, take in what others have committed and only then run in the
 * state, so results and held objects agree. Lookups by identifier try the objects already held
 * before they turn to the store. The container must outlive the context, since the state keeps
 * referring to it.
 */
#include "ModelContext.h"

#include "ContextState.h"
#include "ModelContainer.h"

namespace qb::objectstore {

// A constructor can return no error, so a failed connection is kept in the state as
// `brokenConnection` with a null `db`. Code that uses `db` directly has to test for that first, as
// `model()`, `loadedModels()` and `refreshFromStore()` do.
ModelContext::ModelContext(ModelContainer& container)
{
    auto db = container.connect();
    if (db) {
        state_ = std::make_shared<ContextState>(container, *this, std::move(db).value());
    } else {
        state_ = std::make_shared<ContextState>(container, *this, nullptr);
        state_->brokenConnection = db.error();
    }
    // Done on both paths, so a context without a connection is registered too. The container lists
    // states by weak pointer, so registering does not keep one alive.
    container.attach(state_);
}

// Does not save: changes still pending are not written here, and an open transaction is given up
// with everything its saves wrote.
ModelContext::~ModelContext()
{
    state_->checkThread();
    // Closing the connection would roll it back too, but not remove the
    // files its saves wrote.
    if (state_->transaction)
        state_->abandonTransaction(StoreError{StoreError::Kind::invalidRequest, state_->container.path(),
                                              QStringLiteral("The context went before its commit.")});
}

ModelContainer& ModelContext::container() const
{
    return state_->container;
}

void ModelContext::insert(const std::shared_ptr<PersistentModel>& object)
{
    state_->insert(object);
}

void ModelContext::deleteObject(const std::shared_ptr<PersistentModel>& object)
{
    state_->remove(object);
}

StoreStatus ModelContext::save()
{
    return state_->save();
}

void ModelContext::rollback()
{
    state_->rollback();
}

StoreStatus ModelContext::beginTransaction()
{
    return state_->beginTransaction();
}

StoreStatus ModelContext::commitTransaction()
{
    return state_->commitTransaction();
}

// Does nothing when no transaction is open, so cleanup code may call it without asking
// `inTransaction()` first.
void ModelContext::rollbackTransaction()
{
    state_->checkThread();
    if (state_->transaction)
        state_->abandonTransaction(StoreError{StoreError::Kind::invalidRequest, state_->container.path(),
                                              QStringLiteral("Its transaction was rolled back.")});
}

bool ModelContext::inTransaction() const
{
    return state_->transaction.has_value();
}

bool ModelContext::hasChanges() const
{
    state_->checkThread();
    return state_->hasChanges();
}

bool ModelContext::hasChanges(const EntityDescription& entity) const
{
    state_->checkThread();
    return state_->hasPendingFor(entity);
}

bool ModelContext::autosaveEnabled() const
{
    return state_->autosave;
}

void ModelContext::setAutosaveEnabled(bool enabled)
{
    state_->checkThread();
    state_->autosave = enabled;
    // Changes made while autosave was off have no save scheduled; without this they would wait
    // until something else caused one.
    if (enabled && state_->hasChanges())
        state_->scheduleAutosave();
}

std::optional<std::chrono::milliseconds> ModelContext::saveTimeLimit() const
{
    return state_->saveTimeLimit;
}

void ModelContext::setSaveTimeLimit(std::optional<std::chrono::milliseconds> limit)
{
    state_->checkThread();
    state_->saveTimeLimit = limit;
}

bool ModelContext::keepsLargeValuesOnDisk() const
{
    state_->checkThread();
    return state_->spillsLargeValues;
}

void ModelContext::setKeepsLargeValuesOnDisk(bool enabled)
{
    state_->checkThread();
    state_->spillsLargeValues = enabled;
}

foundation::UndoManager* ModelContext::undoManager() const
{
    return state_->undo;
}

// Keeps a plain pointer and takes no ownership; null stops the recording.
void ModelContext::setUndoManager(foundation::UndoManager* manager)
{
    state_->checkThread();
    state_->undo = manager;
}

StoreResult<std::vector<std::shared_ptr<PersistentModel>>>
ModelContext::fetch(const FetchDescriptor& descriptor)
{
    state_->checkThread();
    // Comes before the query: held objects whose rows another connection changed are brought up to
    // date first, so the result does not mix new rows with stale objects. The other fetches and
    // visits below keep the same order.
    state_->refreshIfStoreChanged();
    return state_->fetch(descriptor);
}

StoreResult<qint64> ModelContext::fetchCount(const FetchDescriptor& descriptor)
{
    state_->checkThread();
    state_->refreshIfStoreChanged();
    return state_->fetchCount(descriptor);
}

StoreResult<std::vector<PersistentIdentifier>>
ModelContext::fetchIdentifiers(const FetchDescriptor& descriptor)
{
    state_->checkThread();
    state_->refreshIfStoreChanged();
    return state_->fetchIdentifiers(descriptor);
}

StoreResult<std::vector<GroupedSum>> ModelContext::fetchSums(const FetchDescriptor& descriptor,
                                                             const QString& summed,
                                                             const std::optional<QString>& groupedBy)
{
    state_->checkThread();
    state_->refreshIfStoreChanged();
    return state_->fetchSums(descriptor, summed, groupedBy);
}

StoreResult<QHash<qint64, qint64>> ModelContext::fetchCountsPerRelated(const FetchDescriptor& descriptor,
                                                                       const QString& toMany)
{
    state_->checkThread();
    state_->refreshIfStoreChanged();
    return state_->fetchCountsPerRelated(descriptor, toMany);
}

StoreResult<std::vector<FieldValues>> ModelContext::fetchFieldValues(const FetchDescriptor& descriptor,
                                                                     const QStringList& fields)
{
    state_->checkThread();
    state_->refreshIfStoreChanged();
    return state_->fetchFieldValues(descriptor, fields);
}

StoreStatus ModelContext::visitFieldValues(const FetchDescriptor& descriptor, const QStringList& fields,
                                           const std::function<void(const FieldValues&)>& each)
{
    state_->checkThread();
    state_->refreshIfStoreChanged();
    return state_->visitFieldValues(descriptor, fields, each);
}

StoreStatus ModelContext::visitFieldRows(const FetchDescriptor& descriptor, const QStringList& fields,
                                         const std::function<void(const FieldRow&)>& each)
{
    state_->checkThread();
    state_->refreshIfStoreChanged();
    return state_->visitFieldRows(descriptor, fields, each);
}

StoreResult<FieldColumns> ModelContext::fetchFieldColumns(const FetchDescriptor& descriptor,
                                                          const QStringList& fields)
{
    state_->checkThread();
    state_->refreshIfStoreChanged();
    return state_->fetchFieldColumns(descriptor, fields);
}

StoreResult<std::vector<std::pair<qint64, qint64>>>
ModelContext::fetchRelatedKeys(const FetchDescriptor& descriptor, const QString& toMany)
{
    state_->checkThread();
    state_->refreshIfStoreChanged();
    return state_->fetchRelatedKeys(descriptor, toMany);
}

std::optional<StoredFile> ModelContext::storedFile(const PersistentModel& object, FieldIndex field)
{
    state_->checkThread();
    // An object in no context, or whose context is gone, locks to null, which never equals
    // `state_`, so it is turned away here like an object of another context.
    if (object.context_.lock() != state_)
        return std::nullopt;
    return state_->openStoredFile(const_cast<PersistentModel&>(object), field.value);
}

std::shared_ptr<PersistentModel> ModelContext::model(const PersistentIdentifier& id)
{
    state_->checkThread();
    const EntityDescription* entity = state_->container.schema().entity(id.entityName);
    if (!entity || !id.isValid())
        return nullptr;
    // Asked first because an unsaved object, known by a temporary identifier, can be found nowhere
    // else. An object deleted here but not yet saved still has its row, so the query below would
    // find it; the deleted mark has to decide.
    if (auto object = state_->registered(*entity, id.primaryKey))
        return object->isDeleted() ? nullptr : object;
    // A temporary identifier has no row to look for, and a broken context has a null `db`.
    if (id.isTemporary() || state_->brokenConnection)
        return nullptr;
    // Only a record that exists gets an object.
    auto statement =
        state_->db->cached(QStringLiteral("SELECT 1 FROM %1 WHERE Z_PK = ?").arg(entity->tableName()));
    // A statement that cannot be prepared gives the same null as a missing record; the caller is
    // not told which it was.
    if (!statement)
        return nullptr;
    statement->bindInt64(1, id.primaryKey);
    if (!statement->step())
        return nullptr;
    return state_->objectFor(*entity, id.primaryKey);
}

std::vector<std::shared_ptr<PersistentModel>>
ModelContext::models(const std::vector<PersistentIdentifier>& ids)
{
    return loadedModels(ids, nullptr);
}

std::vector<std::shared_ptr<PersistentModel>>
ModelContext::models(const std::vector<PersistentIdentifier>& ids, const QStringList& propertiesToFetch)
{
    return loadedModels(ids, &propertiesToFetch);
}

// Collects the objects in the order of `ids`, reads the missing rows together, then drops those
// found deleted. With ids A7, B3, A9, where A7 is loaded and the row of A9 is gone, B3 is skipped
// as another entity, only A9 is read and marked deleted, and A7 alone is returned. An identifier
// given twice appears twice.
std::vector<std::shared_ptr<PersistentModel>>
ModelContext::loadedModels(const std::vector<PersistentIdentifier>& ids, const QStringList* propertiesToFetch)
{
    state_->checkThread();
    std::vector<std::shared_ptr<PersistentModel>> objects;
    if (ids.empty() || state_->brokenConnection)
        return objects;
    // The first identifier sets the entity for the whole call; the loop passes over identifiers of
    // others.
    const EntityDescription* entity = state_->container.schema().entity(ids.front().entityName);
    if (!entity)
        return objects;
    objects.reserve(ids.size());
    std::vector<std::shared_ptr<PersistentModel>> unread;
    for (const PersistentIdentifier& id : ids) {
        if (id.entityName != ids.front().entityName || !id.isValid())
            continue;
        // `objectFor` does not settle whether the record exists; the reading below does. A
        // temporary identifier has no row to read, so only an object already held will do.
        std::shared_ptr<PersistentModel> object = id.isTemporary()
                                                      ? state_->registered(*entity, id.primaryKey)
                                                      : state_->objectFor(*entity, id.primaryKey);
        if (!object)
            continue;
        // Copies the pointer, so it must come before the move below, which leaves `object` empty.
        if (ContextState::awaitsRow(*object))
            unread.push_back(object);
        objects.push_back(std::move(object));
    }
    // Reading marks the objects whose records are gone as deleted.
    if (propertiesToFetch) {
        // To-one links are always read and to-many ones never. An attribute is read only when it
        // is named and does not load lazily: asking for "title" and a lazy "body" reads "title"
        // and the to-one links, while "body" waits for its first use. Names the entity lacks are
        // ignored.
        std::vector<int> properties;
        for (int i = 0; i < entity->propertyCount(); ++i) {
            const PropertyDescription& p = entity->property(i);
            if (p.kind == PropertyDescription::Kind::toMany ||
                (p.isAttribute() && (p.loadsLazily || !propertiesToFetch->contains(p.name))))
                continue;
            properties.push_back(i);
        }
        state_->loadRows(*entity, unread, properties);
    } else {
        state_->loadRows(*entity, unread);
    }
    // Also drops objects deleted in this context before the call, whose rows may still be in the
    // store until the next save.
    std::erase_if(objects, [](const auto& object) { return object->isDeleted(); });
    return objects;
}

// Never queries the store. Unlike `model()`, it does not filter out objects marked deleted, so
// callers that care must test `isDeleted()`.
std::shared_ptr<PersistentModel> ModelContext::registeredModel(const PersistentIdentifier& id) const
{
    state_->checkThread();
    const EntityDescription* entity = state_->container.schema().entity(id.entityName);
    return entity ? state_->registered(*entity, id.primaryKey) : nullptr;
}

void ModelContext::interrupt()
{
    // No thread check: this is the one call meant for other threads.
    if (state_->db)
        state_->db->interrupt();
}

void ModelContext::refreshFromStore()
{
    state_->checkThread();
    if (state_->brokenConnection)
        return;
    // Both versions are noted before the reading. A commit that lands in between then leaves the
    // noted versions behind the store's; noted afterwards, they would count changes as seen that
    // were never read.
    state_->dataVersion = state_->db->dataVersion();
    state_->recordsVersion = state_->db->recordsVersion();
    state_->refreshAll();
}

ChangeHub& ModelContext::changes()
{
    return state_->hub;
}

} // namespace qb::objectstore
