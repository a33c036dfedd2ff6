#include "ExportFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::exporting {

core::FileSystemError fileSystemError(const QString& operation, const QString& path, int code)
{
    return core::FileSystemError{operation, path, QString::fromLocal8Bit(std::strerror(code))};
}

int ExportFile::createExclusive(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ExportFile::ExportFile(ExportFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
    , temporaryPath_(std::move(other.temporaryPath_))
    , destination_(std::move(other.destination_))
{}

ExportFile::~ExportFile()
{
    discard();
}

std::optional<ExportFile> ExportFile::create(const QString& destination, core::FileSystemError* error)
{
    const QFileInfo info(destination);
    const QString folder = info.absolutePath();
    // A few tries: a random name is taken only by a leftover or a race.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.part")
                                 .arg(info.fileName().left(120))
                                 .arg(QRandomGenerator::system()->generate64(), 0, 36);
        const QString path = folder + u'/' + name;
        const int fd = createExclusive(path);
        if (fd >= 0) {
            ExportFile file;
            file.descriptor_ = fd;
            file.temporaryPath_ = path;
            file.destination_ = info.absoluteFilePath();
            return file;
        }
        if (errno != EEXIST) {
            if (error)
                *error = fileSystemError(QStringLiteral("create"), destination, errno);
            return std::nullopt;
        }
    }
    if (error)
        *error = fileSystemError(QStringLiteral("create"), destination, EEXIST);
    return std::nullopt;
}

std::optional<core::FileSystemError> ExportFile::write(QByteArrayView bytes)
{
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written =
            ::write(descriptor_, at, static_cast<size_t>(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fileSystemError(QStringLiteral("write"), destination_, errno);
        }
        at += written;
        left -= written;
    }
    return std::nullopt;
}

std::optional<core::FileSystemError> ExportFile::commit()
{
    Q_ASSERT(descriptor_ >= 0);
    std::optional<core::FileSystemError> failure;
    if (::fsync(descriptor_) != 0)
        failure = fileSystemError(QStringLiteral("write"), destination_, errno);
    const int fd = std::exchange(descriptor_, -1);
    if (::close(fd) != 0 && !failure)
        failure = fileSystemError(QStringLiteral("write"), destination_, errno);
    if (!failure && std::rename(QFile::encodeName(temporaryPath_).constData(),
                                QFile::encodeName(destination_).constData()) != 0)
        failure = fileSystemError(QStringLiteral("rename"), destination_, errno);
    if (failure) {
        ::unlink(QFile::encodeName(temporaryPath_).constData());
    }
    temporaryPath_.clear();
    return failure;
}

void ExportFile::discard()
{
    if (descriptor_ >= 0)
        ::close(std::exchange(descriptor_, -1));
    if (!temporaryPath_.isEmpty()) {
        ::unlink(QFile::encodeName(temporaryPath_).constData());
        temporaryPath_.clear();
    }
}

std::optional<core::FileSystemError> ExportFile::writeAtomically(const QString& destination,
                                                                 QByteArrayView bytes)
{
    core::FileSystemError error;
    std::optional<ExportFile> file = create(destination, &error);
    if (!file)
        return error;
    if (auto failed = file->write(bytes))
        return failed;
    return file->commit();
}

} // namespace qb::exporting
