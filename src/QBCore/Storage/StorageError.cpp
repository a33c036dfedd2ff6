#include "StorageError.h"

namespace qb::core {

QString StorageError::description() const
{
    if (const auto* e = backup()) {
        switch (e->kind) {
        case LibraryBackup::BackupError::Case::sqlite:
            return QStringLiteral("sqlite: ") + e->message;
        case LibraryBackup::BackupError::Case::missingAttachmentFiles:
            return QStringLiteral("missing attachment files: %1").arg(e->missingFiles);
        case LibraryBackup::BackupError::Case::noLibrary:
            return QStringLiteral("no library");
        case LibraryBackup::BackupError::Case::notABackup:
            return QStringLiteral("not a backup");
        case LibraryBackup::BackupError::Case::previousAppStillRunning:
            return QStringLiteral("previous app still running");
        case LibraryBackup::BackupError::Case::restoreExpired:
            return QStringLiteral("restore expired");
        }
    }
    if (const auto* e = fileSystem())
        return e->description();
    return store()->description();
}

} // namespace qb::core
