#pragma once

#include "ChangeHub.h"
#include "FetchDescriptor.h"
#include "PersistentIdentifier.h"
#include "PersistentModel.h"
#include "SqliteDatabase.h"

#include "Platform/Foundation/Signal.h"

#include <QList>

#include <memory>
#include <vector>

namespace qb::foundation {
class UndoManager;
}

namespace qb::objectstore {

class ContextState;
class ModelContainer;

// What one save wrote, by identifier (inserted objects with their new
// permanent identifiers).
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
// Not thread-safe: a context and all its objects are used on one thread. The
// container must outlive its contexts.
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

    // Writes every insert, change and deletion in one transaction.
    std::optional<StoreError> save();
    // Drops every unsaved change: changed objects read their stored values
    // again, inserted ones leave the context, deleted ones come back.
    void rollback();
    bool hasChanges() const;

    // When on and an event loop runs, changes are saved at the end of the
    // event in which they were made. Off by default.
    bool autosaveEnabled() const;
    void setAutosaveEnabled(bool enabled);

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

    // The object of an identifier in this context, loaded from its record if
    // needed; nullptr when no such record exists (or it was deleted here).
    std::shared_ptr<PersistentModel> model(const PersistentIdentifier& id);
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

    // Field-by-field change announcements of this context's objects.
    ChangeHub& changes();
    // Told after every successful save.
    foundation::Signal<SaveInfo> didSave;

private:
    friend class PersistentModel;
    std::shared_ptr<ContextState> state_;
};

} // namespace qb::objectstore
