#pragma once

#include "StorageError.h"

#include <QString>

namespace qb::core::SupportFolder {

// The application's own folder, "Quillbin3" in the person's data folder (the
// XDG data home, as QStandardPaths gives it), which holds the main library,
// its backups and the sync log. Looked up, not created; a data folder that
// cannot be found is the file system's error.
StorageResult<QString> path();

} // namespace qb::core::SupportFolder
