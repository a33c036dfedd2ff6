#pragma once

#include <QString>

// Reading another program's files without being led elsewhere by them.
namespace qb::legacyimport::SourceFiles {

// Copies the regular file `from` to `to` (replaced), never following a link
// at `from` and never opening a FIFO or a device for reading. False when
// `from` is no regular file or the copy fails.
bool copyRegularFile(const QString& from, const QString& to);

// Whether anything (a link included, not followed) is at `path`.
bool exists(const QString& path);

} // namespace qb::legacyimport::SourceFiles
