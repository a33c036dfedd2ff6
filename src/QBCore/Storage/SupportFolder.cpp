/*
 * Appends the application's folder name to the user's data location, or reports that there is
 * none.
 */
#include "SupportFolder.h"

#include <QStandardPaths>

namespace qb::core::SupportFolder {

StorageResult<QString> path()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without this check an empty location would give "/Quillbin3", at the root.
    if (data.isEmpty())
        return StorageError(FileSystemError{QStringLiteral("find the data folder"), QString(),
                                            QStringLiteral("No data folder is known for this user.")});
    return data + QStringLiteral("/Quillbin3");
}

} // namespace qb::core::SupportFolder
