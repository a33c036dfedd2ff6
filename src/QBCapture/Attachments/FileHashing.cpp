#include "FileHashing.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::capture::FileHashing {

namespace {

constexpr qsizetype chunkBytes = 1024 * 1024;

core::FileSystemError systemError(const char* operation, const QString& path, int code)
{
    return core::FileSystemError{QString::fromLatin1(operation), path,
                                 QString::fromLocal8Bit(std::strerror(code))};
}

// Closes on every path out; a failure to close a file only read changes
// nothing.
class ReadDescriptor {
public:
    explicit ReadDescriptor(int fd)
        : fd_(fd)
    {}
    ~ReadDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

QString hex(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

} // namespace

QString sha256Hex(QByteArrayView bytes)
{
    return hex(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

foundation::Result<QString, core::FileSystemError> sha256OfFile(const QString& path)
{
    // Non-blocking, so that a pipe with no writer cannot hang the caller
    // before the type check below turns it away.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return systemError("open", path, errno);
    const ReadDescriptor file(fd);

    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return systemError("open", path, errno);
    if (!S_ISREG(info.st_mode))
        return systemError("open", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (const int flags = ::fcntl(file.get(), F_GETFL);
        flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return systemError("open", path, errno);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk.data(), static_cast<size_t>(chunk.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return systemError("read", path, errno);
        }
        if (count == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), static_cast<qsizetype>(count)));
    }
    return hex(hash.result());
}

} // namespace qb::capture::FileHashing
