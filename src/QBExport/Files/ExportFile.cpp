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

namespace {

// The longest part of the destination's name a temporary name carries, in
// bytes: with the dots, the random part and ".part" it stays far below the
// 255 bytes a name may have, whatever script the name is in.
constexpr qsizetype maxKeptNameBytes = 120;

// The first characters of `name` that fit in `bytes` bytes of UTF-8.
QByteArray utf8Prefix(const QString& name, qsizetype bytes)
{
    QByteArray kept;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const qsizetype width = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QByteArray character = name.mid(i, width).toUtf8();
        if (kept.size() + character.size() > bytes)
            break;
        kept += character;
        i += width - 1;
    }
    return kept;
}

} // namespace

int ExportFile::createExclusive(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    // 0666: the person's umask gives the file the mode their own files have.
    do {
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
    const QString kept = QString::fromUtf8(utf8Prefix(info.fileName(), maxKeptNameBytes));
    // A file replaced keeps its permissions; a new one takes the umask's.
    struct stat replaced {};
    const bool replacing = ::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &replaced) == 0 &&
                           S_ISREG(replaced.st_mode);
    // A few tries: a random name is taken only by a leftover or a race.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            QStringLiteral(".%1.%2.part").arg(kept).arg(QRandomGenerator::system()->generate64(), 0, 36);
        const QString path = folder + u'/' + name;
        const int fd = createExclusive(path);
        if (fd >= 0) {
            // Before a byte is written, so nothing is ever more open than
            // the file it replaces.
            if (replacing && ::fchmod(fd, replaced.st_mode & 0777) != 0) {
                const int code = errno;
                ::close(fd);
                ::unlink(QFile::encodeName(path).constData());
                if (error)
                    *error = fileSystemError(QStringLiteral("create"), destination, code);
                return std::nullopt;
            }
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
