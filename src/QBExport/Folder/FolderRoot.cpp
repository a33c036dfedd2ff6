/*
 * Reads, writes, moves and removes files below one folder that is held open by descriptor.
 * Relative paths are resolved by openParent, which walks from that descriptor one folder at a time
 * and follows no link; the operation then works on the last name inside the parent it got, and
 * closeParent gives the parent back. New content goes to a temporary file in the same parent and
 * is renamed into place, so an unfinished file never appears under the final name. The changing
 * operations return 0 or an errno value, the reading ones an empty optional on failure.
 */
#include "FolderRoot.h"

#include "Platform/Foundation/Uuid.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qb::exporting::ReceiptFolder {

namespace {

// O_NOFOLLOW guards only the last component of a path, which is why openParent opens each folder
// by itself with these flags.
constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

foundation::Date dateOf(const struct timespec& time)
{
    return foundation::Date::fromUnixSeconds(static_cast<double>(time.tv_sec) +
                                             static_cast<double>(time.tv_nsec) / 1e9);
}

// Returns 0 or the errno value; EEXIST means the new name is taken, and the file there is left
// alone.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to)
{
    if (::syscall(SYS_renameat2, fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // These three say that the call or the flag is not supported. Any other error, EEXIST among
    // them, is the real answer and must not reach the fallback.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    // A file system without the flag: a hard link never replaces either.
    if (::linkat(fromDir, from, toDir, to, 0) != 0)
        return errno;
    // If the old name cannot be removed, the new link is taken back, so a failed move does not
    // leave the file under two names.
    if (::unlinkat(fromDir, from, 0) != 0) {
        const int code = errno;
        ::unlinkat(toDir, to, 0);
        return code;
    }
    return 0;
}

// Copies `size` bytes of `source` from its start: as shared blocks where the
// file system can, else in the kernel, else through a buffer. A source that
// ends early fails, so a copy is never recorded short.
int copyFrom(int source, int fd, qint64 size)
{
    // Any failure here just leads on to copying.
    if (::ioctl(fd, FICLONE, source) == 0)
        return 0;
    // Position in the source. copy_file_range advances it through the pointer, while the buffered
    // path adds to it by hand; neither moves the source's own file offset.
    loff_t from = 0;
    bool kernel = true;
    while (from < size) {
        const auto want = static_cast<size_t>(std::min<qint64>(size - from, qint64(1) << 30));
        if (kernel) {
            const ssize_t copied = ::copy_file_range(source, &from, fd, nullptr, want, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return EIO;
            if (errno == EINTR)
                continue;
            // Changing to the buffer is allowed only before the first byte is copied and only for
            // errors that mean the kernel cannot do this copy. Later errors, such as a full disk,
            // are returned.
            if (from != 0 || (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL))
                return errno;
            kernel = false;
        }
        char buffer[1 << 16];
        const ssize_t got = ::pread(source, buffer, std::min(want, sizeof buffer), from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return EIO;
        // write() may take fewer bytes than offered, so the rest of the buffer is offered again
        // from `done`.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(fd, buffer + done, static_cast<size_t>(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written < 0 ? errno : EIO;
            done += written;
        }
        from += got;
    }
    return 0;
}

// On false, errno normally holds the reason, but a write of 0 bytes sets none; callers therefore
// fall back to EIO.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, static_cast<size_t>(std::min<qsizetype>(left, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

} // namespace

std::optional<FolderRoot> FolderRoot::open(const QString& path)
{
    // No O_NOFOLLOW here: the root itself may be reached through a link, unlike the folders below
    // it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    return FolderRoot(fd);
}

FolderRoot::FolderRoot(FolderRoot&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{}

FolderRoot& FolderRoot::operator=(FolderRoot&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        // The source is left with -1, so only one object closes the descriptor.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderRoot::~FolderRoot()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FolderRoot::isSafe(const QString& relative)
{
    // A zero character would end the name early in the C calls, so the file opened would not be
    // the one checked.
    if (relative.isEmpty() || relative.startsWith(u'/') || relative.contains(QChar(0)))
        return false;
    // split() keeps empty parts, so "a//b" and "a/" are refused along with "../a".
    for (const QString& part : relative.split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

// For "a/b/c.pdf" this opens a, then b, returns b's descriptor and sets the name to "c.pdf". For
// "c.pdf" it returns fd_ itself, so callers must release the result with closeParent and never
// with close(). Returns -1 with errno set on failure.
int FolderRoot::openParent(const QString& relative, QByteArray* name, bool create) const
{
    if (!isSafe(relative)) {
        errno = EINVAL;
        return -1;
    }
    QStringList parts = relative.split(u'/');
    *name = QFile::encodeName(parts.takeLast());
    int current = fd_;
    for (const QString& part : std::as_const(parts)) {
        const QByteArray component = QFile::encodeName(part);
        int next = ::openat(current, component.constData(), directoryFlags);
        if (next < 0 && errno == ENOENT && create) {
            // Folders as the person's umask makes them, like any other.
            if (::mkdirat(current, component.constData(), 0777) != 0 && errno != EEXIST) {
                // Kept across closeParent, because close() may change errno.
                const int code = errno;
                closeParent(current);
                errno = code;
                return -1;
            }
            // EEXIST from mkdirat is accepted, as another process may have made the folder
            // meanwhile; this open finds out whether it really is one.
            next = ::openat(current, component.constData(), directoryFlags);
        }
        const int code = errno;
        closeParent(current);
        if (next < 0) {
            errno = code;
            return -1;
        }
        current = next;
    }
    return current;
}

void FolderRoot::closeParent(int parent) const
{
    // fd_ belongs to the object and has to stay open for later calls.
    if (parent >= 0 && parent != fd_)
        ::close(parent);
}

std::optional<FolderRoot::Stat> FolderRoot::stat(const QString& relative) const
{
    QByteArray name;
    const int parent = openParent(relative, &name, false);
    if (parent < 0)
        return std::nullopt;
    struct stat info;
    const bool found = ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    closeParent(parent);
    if (!found)
        return std::nullopt;
    return Stat{S_ISREG(info.st_mode), static_cast<qint64>(info.st_size), dateOf(info.st_mtim)};
}

int FolderRoot::openRegular(const QString& relative, struct stat* info) const
{
    QByteArray name;
    const int parent = openParent(relative, &name, false);
    if (parent < 0)
        return -1;
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the check below
    // then refuses it.
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    closeParent(parent);
    if (fd < 0)
        return -1;
    // Checks the open descriptor and not the name, so the file checked is the file that gets read.
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> FolderRoot::read(const QString& relative, qint64 maxBytes) const
{
    struct stat info;
    const int fd = openRegular(relative, &info);
    if (fd < 0 || info.st_size > maxBytes) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    std::optional<QByteArray> result;
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The file may grow after its size was checked, so the limit is applied again to each
        // piece.
        if (n < 0 || bytes.size() + n > maxBytes)
            break;
        // Only the end of the file sets the result; an error or the limit leaves it empty, and
        // partial content is never returned.
        if (n == 0) {
            result = std::move(bytes);
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return result;
}

std::optional<QString> FolderRoot::sha256(const QString& relative) const
{
    struct stat info;
    const int fd = openRegular(relative, &info);
    if (fd < 0)
        return std::nullopt;
    std::optional<QString> result;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashing in pieces of 1 MiB keeps memory use the same for a file of any size.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (n == 0) {
            result = QString::fromLatin1(hash.result().toHex());
            break;
        }
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    ::close(fd);
    return result;
}

// Makes the folders above the last component, not that component. The writing methods and move()
// do not create folders, so this has to come first when they may be missing.
int FolderRoot::makeParents(const QString& relative) const
{
    QByteArray name;
    const int parent = openParent(relative, &name, true);
    if (parent < 0)
        return errno;
    closeParent(parent);
    return 0;
}

// The file lies in the folder of its destination, so the later rename stays within one file
// system. On success the caller must rename or remove it; on failure it is already gone.
int FolderRoot::writeTemporary(int parent, const std::function<int(int)>& fill,
                               QByteArray* temporaryName) const
{
    *temporaryName = ".quillbin-" + foundation::uuid::toString(foundation::uuid::make()).toLatin1();
    const int fd = ::openat(parent, temporaryName->constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    const int code = fill(fd);
    // The file is closed even when filling failed. An error from close() counts too, since some
    // file systems report a failed write only there.
    if (::close(fd) != 0 || code != 0) {
        const int failure = code ? code : errno;
        ::unlinkat(parent, temporaryName->constData(), 0);
        return failure ? failure : EIO;
    }
    return 0;
}

int FolderRoot::writeNew(const QString& relative, const QByteArray& bytes) const
{
    return writeThrough(
        relative, [&bytes](int fd) { return writeAll(fd, bytes) ? 0 : (errno ? errno : EIO); }, false);
}

// `source` stays open and remains the caller's to close.
int FolderRoot::writeNewFrom(const QString& relative, int source, qint64 size) const
{
    return writeThrough(
        relative, [source, size](int fd) { return copyFrom(source, fd, size); }, false);
}

int FolderRoot::replace(const QString& relative, const QByteArray& bytes) const
{
    return writeThrough(
        relative, [&bytes](int fd) { return writeAll(fd, bytes) ? 0 : (errno ? errno : EIO); }, true);
}

int FolderRoot::writeThrough(const QString& relative, const std::function<int(int)>& fill,
                             bool replacing) const
{
    QByteArray name;
    const int parent = openParent(relative, &name, false);
    if (parent < 0)
        return errno;
    QByteArray temporary;
    int result = writeTemporary(parent, fill, &temporary);
    if (result == 0) {
        if (replacing)
            result = ::renameat(parent, temporary.constData(), parent, name.constData()) == 0 ? 0 : errno;
        else
            result = renameNoReplace(parent, temporary.constData(), parent, name.constData());
        // A failed rename leaves the temporary file behind, so it is removed here.
        if (result != 0)
            ::unlinkat(parent, temporary.constData(), 0);
    }
    closeParent(parent);
    return result;
}

int FolderRoot::move(const QString& from, const QString& to) const
{
    QByteArray fromName;
    QByteArray toName;
    const int fromParent = openParent(from, &fromName, false);
    if (fromParent < 0)
        return errno;
    const int toParent = openParent(to, &toName, false);
    if (toParent < 0) {
        const int code = errno;
        closeParent(fromParent);
        return code;
    }
    struct stat info;
    int result = 0;
    // Only a file is ever one of our copies; a folder or link stays put.
    if (::fstatat(fromParent, fromName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        result = errno;
    else if (!S_ISREG(info.st_mode))
        result = EISDIR;
    else
        result = renameNoReplace(fromParent, fromName.constData(), toParent, toName.constData());
    // For two names directly in the root both parents are fd_, which closeParent leaves open.
    closeParent(fromParent);
    closeParent(toParent);
    return result;
}

int FolderRoot::remove(const QString& relative) const
{
    QByteArray name;
    const int parent = openParent(relative, &name, false);
    if (parent < 0)
        return errno;
    // Without AT_REMOVEDIR this refuses folders, and for a link it removes the link and not its
    // target.
    const int result = ::unlinkat(parent, name.constData(), 0) == 0 ? 0 : errno;
    closeParent(parent);
    return result;
}

} // namespace qb::exporting::ReceiptFolder
