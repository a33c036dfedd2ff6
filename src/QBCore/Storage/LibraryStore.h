#pragma once

#include "StorageError.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/Schema.h"

#include <QString>

#include <memory>
#include <optional>

namespace qb::core {

// How a library's store is opened: always named "Library", with the current
// schema (SchemaV4), at the store file the caller names, with saving
// allowed, and in the private cloud database of a container when one is
// named. A plain value, copyable on purpose.
struct StoreConfiguration {
    QString name;
    const objectstore::Schema* schema = nullptr;
    QString storeURL;
    bool allowsSave = true;
    // Nothing for a store that stays local.
    std::optional<QString> cloudContainerIdentifier;

    friend bool operator==(const StoreConfiguration&, const StoreConfiguration&) = default;
};

// Opening every library, the main library and each library file, the same
// way. Stateless; called on the GUI thread by the start-up sequence, the
// library sessions, and library file set-up and copies.
namespace LibraryStore {

// The one configuration of the store file at `storeURL`.
StoreConfiguration configuration(const QString& storeURL, const std::optional<QString>& containerIdentifier);

// Makes `folder` (with missing folders above it; an existing folder is fine)
// and opens its "Library.store" with configuration(): a new store when there
// is none, a store of an earlier schema version brought to the current one
// through QuillbinMigrationPlan. The folder's failure is the file system's
// error, and then no store is opened; a "Library.store" that is no regular
// file (a link, a pipe, a folder) is the object store's `incompatible`
// error, and is not opened; the object store's errors pass unchanged. There is no cloud mirroring on this
// system: a container identifier is kept in the configuration, but the store stays local (and CloudSync never
// asks for one here). The caller owns the container and must let every context of it go first.
StorageResult<std::unique_ptr<objectstore::ModelContainer>>
openContainer(const QString& folder, const std::optional<QString>& containerIdentifier);

} // namespace LibraryStore

} // namespace qb::core
