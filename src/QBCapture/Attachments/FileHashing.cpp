#include "FileHashing.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QtGlobal>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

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

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// SHA-256 through OpenSSL's libcrypto, which uses the processor's SHA
// instructions where it has them: many times Qt's own rate on large scans.
// Should libcrypto fail to set the digest up (its configuration leaves out
// the default provider), Qt's gives the same digest, only slower.
class Sha256 {
public:
    Sha256()
        : context_(EVP_MD_CTX_new())
    {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            context_.reset();
            fallback_.emplace(QCryptographicHash::Sha256);
        }
    }

    void add(QByteArrayView bytes)
    {
        if (fallback_) {
            fallback_->addData(bytes);
            return;
        }
        // Once set up, the digest only fails without memory; a digest of
        // part of the bytes must never pass for the whole.
        if (EVP_DigestUpdate(context_.get(), bytes.data(), static_cast<size_t>(bytes.size())) != 1)
            qFatal("SHA-256: libcrypto failed to take data");
    }

    QString hexResult()
    {
        if (fallback_)
            return hex(fallback_->result());
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(digest.data()), &size) != 1)
            qFatal("SHA-256: libcrypto failed to finish the digest");
        digest.truncate(static_cast<qsizetype>(size));
        return hex(digest);
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context_;
    std::optional<QCryptographicHash> fallback_;
};

} // namespace

QString sha256Hex(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.hexResult();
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

    Sha256 hash;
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
        hash.add(QByteArrayView(chunk.constData(), static_cast<qsizetype>(count)));
    }
    return hash.hexResult();
}

} // namespace qb::capture::FileHashing
