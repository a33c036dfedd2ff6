#pragma once

#include "Platform/Foundation/Result.h"
#include "QBCore/Storage/FileSystemError.h"

#include <QByteArrayView>
#include <QString>

// The identity of a file's content: its SHA-256, written as 64 lower-case
// hexadecimal digits with no separators. Attachments store it in `sha256`,
// receipts in `contentHash`, and files are matched by it.
//
// Stateless; any thread.
namespace qb::capture::FileHashing {

// SHA-256 of all of `bytes`.
QString sha256Hex(QByteArrayView bytes);

// SHA-256 of the file at `path` (a local file path; a symbolic link is
// followed), read in chunks of 1 MiB so that memory does not grow with the
// file. Fails with the file system's error, the operation being "open" or
// "read"; what was hashed up to a failed read is dropped. Only regular files
// are read: anything else (a folder, a pipe that would block, a device) fails
// as "open" at once.
foundation::Result<QString, core::FileSystemError> sha256OfFile(const QString& path);

} // namespace qb::capture::FileHashing
