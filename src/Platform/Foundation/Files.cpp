/*
 * Opens, inspects, reads and writes files through POSIX descriptors, judging a file by what it is
 * before any of its bytes are used. Both bounded readers end in openForReading(), which hands over
 * a descriptor already known to be a regular file; QFile then owns and closes it. Failures come
 * back as values: -1 with errno, an empty optional, or false.
 */
#include "Files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::foundation::files {

Kind kindAt(const QString& path)
{
    struct stat info {};
    // lstat looks at a link itself, so a link to a regular file gives Kind::other.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::none : Kind::other;
    return S_ISREG(info.st_mode) ? Kind::regular : Kind::other;
}

int openForReading(const QString& path)
{
    // Non-blocking only while the kind is unknown: a pipe opens at once
    // instead of waiting for a writer, and is then turned away.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    int error = 0;
    // The check is on the open descriptor, not on the path, so a file swapped in under the same
    // name afterwards cannot change the answer.
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0)
        return fd;
    ::close(fd);
    // close() may overwrite errno, so the saved error is put back last.
    errno = error;
    return -1;
}

std::optional<QByteArray> readAtMost(const QString& path, qint64 maxBytes)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    if (file.size() > maxBytes)
        return std::nullopt;
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> readChosenAtMost(const QString& path, qint64 maxBytes)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a path that leads to no existing file, a dangling link
    // included.
    if (target.isEmpty())
        return std::nullopt;
    return readAtMost(target, maxBytes);
}

QString helperExecutable(const char* overrideVariable, const char* name)
{
    const QString named = qEnvironmentVariable(overrideVariable);
    if (!named.isEmpty())
        return named;
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read the folder is empty and the result is the bare, relative
    // `name`.
    const std::filesystem::path helper = (error ? std::filesystem::path() : running.parent_path()) / name;
    return QFile::decodeName(QByteArray::fromStdString(helper.native()));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too; going on would loop without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace qb::foundation::files
