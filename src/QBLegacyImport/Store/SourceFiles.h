#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading another program's files without being led elsewhere by them.
namespace qb::legacyimport::SourceFiles {

// How a copy went: done, refused because `from` is no regular file (a
// link, a FIFO, a device, a folder, or nothing at all), or failed on the
// way with the system's own words for why (the disk full, no permission).
struct CopyOutcome {
    enum class Kind { copied, notARegularFile, failed };
    Kind kind = Kind::copied;
    QString reason;

    bool copied() const { return kind == Kind::copied; }
};

// Copies the regular file `from` to `to` (replaced), never following a link
// at `from` and never opening a FIFO or a device for reading.
CopyOutcome copyRegularFile(const QString& from, const QString& to);

// Whether anything (a link included, not followed) is at `path`.
bool exists(const QString& path);

// The bytes of the regular file at `relative` inside `root`, walked one
// name at a time: no link is followed (for a folder or the file), no empty,
// "." or ".." step is taken, so nothing outside `root` is ever read. Only a
// regular file of at most `limit` bytes; none otherwise.
std::optional<QByteArray> readInside(const QString& root, const QString& relative, qint64 limit);

// Whether `relative` inside `root` names a regular file, walked as above.
bool isFileInside(const QString& root, const QString& relative);

// The first name, in ascending order, that does not begin with "." in the
// folder `relative` inside `root`, walked as above; none when the folder
// cannot be listed or holds no such name.
std::optional<QString> firstVisibleEntryInside(const QString& root, const QString& relative);

} // namespace qb::legacyimport::SourceFiles
