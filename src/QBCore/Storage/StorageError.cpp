/*
 * Turns a storage failure into log text and decides whether want of room caused it. Both methods
 * ask for the backup error first, then the file system's, and take the store's as what remains.
 * The room test goes by message text and has two forms: an exact match for messages in the
 * system's words, and a looser one for SQLite's.
 */
#include "StorageError.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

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
    // The variant holds one of three types, so with the first two ruled out store() is not null. A
    // fourth alternative would need its own branch above this line, here and in isOutOfRoom().
    return store()->description();
}

bool StorageError::isOutOfRoom() const
{
    // The words are the system's and SQLite's own, made in this process from
    // the error's code, so they are compared as they were made.
    const auto saysNoRoom = [](const QString& message) {
        for (const int code : {ENOSPC, EDQUOT, EFBIG}) {
            if (message == QString::fromLocal8Bit(std::strerror(code)))
                return true;
        }
        return false;
    };
    const auto sqliteSaysNoRoom = [&](const QString& message) {
        // The words for SQLITE_FULL count anywhere in the message, while the system's words below
        // count only in parentheses at its end.
        if (message.contains(QString::fromUtf8(sqlite3_errstr(SQLITE_FULL))))
            return true;
        // "disk I/O error (No space left on device)" and the like.
        for (const int code : {ENOSPC, EDQUOT, EFBIG}) {
            if (message.endsWith(QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(code)))))
                return true;
        }
        return false;
    };
    // Other kinds of backup error are answered false here, whatever their message says.
    if (const auto* e = backup())
        return e->kind == LibraryBackup::BackupError::Case::sqlite && sqliteSaysNoRoom(e->message);
    if (const auto* e = fileSystem())
        return saysNoRoom(e->message);
    // An io error must equal the system's words exactly, so text added around them would make this
    // false.
    return store()->kind == objectstore::StoreError::Kind::io ? saysNoRoom(store()->message)
                                                              : sqliteSaysNoRoom(store()->message);
}

} // namespace qb::core
