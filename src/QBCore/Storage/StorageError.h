#pragma once

#include "BackupError.h"
#include "FileSystemError.h"

#include "Platform/Foundation/Result.h"
#include "Platform/ObjectStore/StoreError.h"

#include <variant>

namespace qb::core {

// What library storage operations fail with, unchanged from where it arose:
// a backup error, the file system's error, or the object store's error. A
// copyable value.
struct StorageError {
    std::variant<LibraryBackup::BackupError, FileSystemError, objectstore::StoreError> error;

    StorageError(LibraryBackup::BackupError e)
        : error(std::move(e))
    {}
    StorageError(FileSystemError e)
        : error(std::move(e))
    {}
    StorageError(objectstore::StoreError e)
        : error(std::move(e))
    {}

    const LibraryBackup::BackupError* backup() const
    {
        return std::get_if<LibraryBackup::BackupError>(&error);
    }
    const FileSystemError* fileSystem() const { return std::get_if<FileSystemError>(&error); }
    const objectstore::StoreError* store() const { return std::get_if<objectstore::StoreError>(&error); }

    // For logs and tests; the person is shown words of the caller's.
    QString description() const;
    // Whether it failed for want of room: the disk (or the person's share
    // of it) is full, or a file may grow no larger.
    bool isOutOfRoom() const;
};

template <typename T>
using StorageResult = foundation::Result<T, StorageError>;

// The outcome of a storage operation that gives nothing back.
using StorageStatus = StorageResult<std::monostate>;

} // namespace qb::core
