/*
 * Opens a library's store, the same way for each caller. openContainer() makes the folder, builds
 * the configuration, refuses a store path that is no regular file, and only then hands path,
 * schema and migration plan to the object store. Nothing is kept here; the container passes to the
 * caller.
 */
#include "LibraryStore.h"

#include "LibraryLocation.h"

#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Model/SchemaVersions.h"

#include "Platform/Foundation/Files.h"

namespace qb::core::LibraryStore {

// The schema is held as a pointer to the shared SchemaV4 object and is not owned by the
// configuration.
StoreConfiguration configuration(const QString& storeURL, const std::optional<QString>& containerIdentifier)
{
    return StoreConfiguration{QStringLiteral("Library"), &SchemaV4::schema(), storeURL, true,
                              containerIdentifier};
}

StorageResult<std::unique_ptr<objectstore::ModelContainer>>
openContainer(const QString& folder, const std::optional<QString>& containerIdentifier)
{
    const LibraryLocation location{folder};
    // Comes first because a new store file can only be made in a folder that exists.
    if (auto made = location.createFolder(); !made)
        return made.error();
    const StoreConfiguration config = configuration(location.storeURL(), containerIdentifier);
    // SQLite would open a pipe in the store's place and wait on it for ever,
    // and a link would take the store's companion files elsewhere.
    if (foundation::files::kindAt(config.storeURL) == foundation::files::Kind::other)
        return StorageError(objectstore::StoreError{objectstore::StoreError::Kind::incompatible,
                                                    config.storeURL,
                                                    QStringLiteral("The store is not a regular file.")});
    // Only the path and the schema are taken from the configuration; its container identifier does
    // not reach the object store.
    auto container =
        objectstore::ModelContainer::open(config.storeURL, *config.schema, &QuillbinMigrationPlan::plan());
    if (!container)
        return StorageError(container.error());
    return std::move(container).value();
}

} // namespace qb::core::LibraryStore
