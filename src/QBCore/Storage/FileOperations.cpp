/*
 * Wraps POSIX, Qt and std::filesystem calls so that storage code gets failures back as values
 * instead of exceptions. Paths go through QFile::encodeName before they reach a system call, and
 * errno is turned into a StorageError or handed back as a number. Nothing is shared between calls
 * except the file system itself, so an answer about a path can be out of date by the next call.
 * Renaming and syncing are separate steps: a caller that needs a rename to last syncs the folder
 * afterwards.
 */
#include "FileOperations.h"

#include "Platform/Foundation/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::core::FileOperations {

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int FileDescriptor::close()
{
    const int fd = fd_;
    // Cleared before the result is known, so the destructor cannot close the same number again
    // after it may have been given to another file.
    fd_ = -1;
    // On Linux an interrupted close has already released the descriptor, so EINTR counts as closed
    // and is not retried. A second call finds -1 and answers 0.
    return fd >= 0 && ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

StorageError fileSystemError(const QString& operation, const QString& path, int code)
{
    return FileSystemError{operation, path, QString::fromLocal8Bit(std::strerror(code))};
}

StorageError qtFileSystemError(const QString& operation, const QString& path, int code)
{
    return FileSystemError{operation, path, qt_error_string(code)};
}

QString child(const QString& folder, QStringView name)
{
    return folder + u'/' + name.toString();
}

bool somethingExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool occupied(const QString& path)
{
    struct stat info {};
    // Only ENOENT proves the name free; with EACCES on a parent folder, for example, the answer is
    // true.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

StorageStatus makeFolders(const QString& path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return std::monostate{};
        return fileSystemError(QStringLiteral("create folder"), path, ENOTDIR);
    }
    // Recursion climbs until a folder exists or the path is its own parent, as "/" and "." are.
    // For "/a/b/c" with only "/a" present, "b" is made first, then "c".
    const QString parent = QFileInfo(path).path();
    if (parent != path) {
        if (StorageStatus made = makeFolders(parent, mode); !made)
            return made;
    }
    // EEXIST is tolerated because another process may make the folder after the stat above, and
    // because a path ending in "/" has just been made as its own parent.
    if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
        return fileSystemError(QStringLiteral("create folder"), path, errno);
    return std::monostate{};
}

std::error_code removeAll(const QString& path)
{
    std::error_code error;
    // The overload with an error code reports file system failures there instead of throwing; a
    // missing path leaves it clear.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    return error;
}

void removeQuietly(const QString& path)
{
    (void)removeAll(path);
}

StorageStatus removeTree(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? StorageStatus(std::monostate{})
                               : StorageStatus(fileSystemError(QStringLiteral("remove"), path, errno));
    // lstat describes a link itself, so a link to a folder is not taken for one here and goes to
    // unlink below, which leaves its target alone.
    if (S_ISDIR(info.st_mode)) {
        if (!QDir(path).removeRecursively())
            return StorageError(
                FileSystemError{QStringLiteral("remove"), path, QStringLiteral("Not removed.")});
        return std::monostate{};
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return fileSystemError(QStringLiteral("remove"), path, errno);
    return std::monostate{};
}

std::optional<QByteArray> readAtMost(const QString& path, qint64 maxBytes)
{
    return foundation::files::readAtMost(path, maxBytes);
}

StorageStatus writeAtomically(const QString& path, const QByteArray& bytes,
                              std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    // The message is taken before cancelling, which replaces it with its own.
    const auto failed = [&] {
        const QString message = file.errorString();
        file.cancelWriting();
        return StorageError(FileSystemError{QStringLiteral("write"), path, message});
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    if (permissions)
        file.setPermissions(*permissions);
    // A short write counts as failure and commit is then never reached, so the old file stays in
    // place.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return failed();
    return std::monostate{};
}

std::optional<RenameFailure> renameWithoutReplacing(const QString& from, const QString& to,
                                                    const RenameFallback& fallback)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    const int error = errno;
    // Real failures end here, EEXIST included: a target found by the flag itself gives EEXIST with
    // targetTaken false, so callers must look at the error too.
    if (error != EINVAL && error != ENOSYS && !(fallback.whenNotSupported && error == ENOTSUP))
        return RenameFailure{error, false};
    if (fallback.linkFile) {
        const int linked = linkThenUnlink(from, to);
        // No hard links on this file system (EPERM on FAT): on to the test.
        if (linked != EPERM && linked != ENOTSUP && linked != ENOSYS)
            return linked == 0 ? std::nullopt : std::optional(RenameFailure{linked, linked == EEXIST});
    }
    if (fallback.taken(to))
        return RenameFailure{EEXIST, true};
    if (::rename(source.constData(), target.constData()) != 0)
        return RenameFailure{errno, false};
    return std::nullopt;
}

int linkThenUnlink(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    if (::unlink(source.constData()) != 0) {
        // Saved first, since the unlink that takes the new name back may overwrite errno.
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

void syncFolder(const QString& folder)
{
    const FileDescriptor fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

StorageStatus syncFileSystem(const QString& folder)
{
    const FileDescriptor fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return fileSystemError(QStringLiteral("open folder"), folder);
    // One call covers every file written below the folder, with no need to open each of them.
    if (::syncfs(fd.get()) != 0)
        return fileSystemError(QStringLiteral("flush"), folder);
    return std::monostate{};
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part: if 4 of 10 bytes go out, the next round starts at byte 4
        // with 6 left. Empty input never enters the loop and succeeds.
        data += written;
        left -= written;
    }
    return true;
}

} // namespace qb::core::FileOperations
