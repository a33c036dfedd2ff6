#pragma once

#include "StorageError.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringView>

#include <cerrno>
#include <optional>
#include <sys/types.h>
#include <system_error>

// The file system work that library storage shares: error values, tests,
// folders, atomic writes, moves that never replace and syncs. Internal to
// storage; every path is a local file path.
namespace qb::core::FileOperations {

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : fd_(fd)
    {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, so that a late write error is seen; returns errno or 0.
    int close();

private:
    int fd_;
};

// The file system's error for `operation` on `path`, in the C library's
// words for `code`.
StorageError fileSystemError(const QString& operation, const QString& path, int code = errno);
// The same in Qt's words (its own, trimmed, for a few common codes), as the
// library location and library files report.
StorageError qtFileSystemError(const QString& operation, const QString& path, int code);

QString child(const QString& folder, QStringView name);

// Whether anything, even a dangling link, is at `path` (links not followed).
bool somethingExists(const QString& path);
// Like somethingExists, but a path that cannot be looked at counts as taken
// too, so that a name chosen with it is never one in use.
bool occupied(const QString& path);

// Makes `path` with every missing parent, each new folder with `mode` (for
// the owner only unless told otherwise; the umask applies too). A folder
// already there is fine (links followed); anything else is ENOTDIR for the
// path given.
StorageStatus makeFolders(const QString& path, mode_t mode = 0700);

// Removes whatever is at `path`, a folder with everything in it; links are
// removed, never followed. Returns the first failure, if any.
std::error_code removeAll(const QString& path);
// removeAll for clean-ups whose failure changes nothing for the caller.
void removeQuietly(const QString& path);
// Removes whatever is at `path` (a folder through QDir, which goes on past
// what it cannot remove); a link is removed, never followed. Nothing there
// is no error.
StorageStatus removeTree(const QString& path);

// At most `maxBytes` of the regular file at `path`; nothing when it is no
// regular file (a link is not followed, a pipe not waited on), cannot be
// opened or holds more (what the file system says of its size is not
// trusted).
std::optional<QByteArray> readAtMost(const QString& path, qint64 maxBytes);

// Writes to a temporary file beside `path` and renames it into place, so a
// reader sees the old file or the new one, never a part; with
// `permissions`, the new file gets those. Fails with "write" and Qt's words.
StorageStatus writeAtomically(const QString& path, const QByteArray& bytes,
                              std::optional<QFileDevice::Permissions> permissions);

// A file system without the no-replace rename is left to a test of the
// target and a plain rename, sound only while nothing else works in that
// folder. These say which failures of the flag mean "not supported" and how
// the target is tested.
struct RenameFallback {
    // ENOTSUP too, besides EINVAL and ENOSYS.
    bool whenNotSupported = true;
    bool (*taken)(const QString&) = &somethingExists;
    // For a file (never a folder) in a folder where others work too: first
    // linkThenUnlink(), and the test and rename only where the file system
    // makes no hard links either.
    bool linkFile = false;
};

struct RenameFailure {
    int error = 0;
    // The fallback found `to` taken (`error` is EEXIST).
    bool targetTaken = false;
};

// Renames `from` to `to`, never over anything at `to` (a plain rename would
// replace a file or an empty folder). Syncs nothing.
std::optional<RenameFailure> renameWithoutReplacing(const QString& from, const QString& to,
                                                    const RenameFallback& fallback = {});

// Gives the file `from` the new name `to` as a hard link, which never
// replaces anything at `to` (EEXIST), then removes the name `from`; when
// that removal fails, the link goes again and the file keeps its old name
// only. Answers 0 or the errno of the failure. Syncs nothing.
int linkThenUnlink(const QString& from, const QString& to);

// Makes the entries of `folder` durable, as far as it can; failures are
// ignored.
void syncFolder(const QString& folder);

// Writes all of `bytes` to the open descriptor `fd`, again after an
// interrupted write; false with errno set when a write fails.
bool writeAll(int fd, const QByteArray& bytes);
// Flushes everything written to the file system that holds `folder`: fails
// with "open folder" or "flush".
StorageStatus syncFileSystem(const QString& folder);

} // namespace qb::core::FileOperations
