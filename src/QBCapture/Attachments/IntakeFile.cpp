#include "IntakeFile.h"

#include "Platform/Foundation/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

namespace qb::capture::IntakeFile {

namespace {

using Reason = Refusal::Reason;

// The open descriptor of the regular file `path` leads to, known to be at
// most the limit, or why there is none.
std::variant<int, Refusal> openChecked(const QString& path)
{
    const QString name = nameOf(path);
    // A link is the file it leads to: that is the one the person chose.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) {
        struct stat info {};
        const int error = ::stat(QFile::encodeName(path).constData(), &info) == 0 ? ENOENT : errno;
        return Refusal{name, Reason::unreadable, qt_error_string(error)};
    }
    const int fd = foundation::files::openForReading(target);
    if (fd < 0) {
        const int error = errno;
        if (error == EISDIR || error == EINVAL || error == ELOOP)
            return Refusal{name, Reason::notRegularFile, {}};
        return Refusal{name, Reason::unreadable, qt_error_string(error)};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return Refusal{name, Reason::unreadable, qt_error_string(error)};
    }
    if (info.st_size > maximumBytes) {
        ::close(fd);
        return Refusal{name, Reason::tooLarge, {}};
    }
    return fd;
}

} // namespace

QString nameOf(const QString& path)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? path : name;
}

std::optional<Refusal> check(const QString& path)
{
    std::variant<int, Refusal> opened = openChecked(path);
    if (auto* refusal = std::get_if<Refusal>(&opened))
        return std::move(*refusal);
    ::close(std::get<int>(opened));
    return std::nullopt;
}

foundation::Result<QByteArray, Refusal> read(const QString& path)
{
    std::variant<int, Refusal> opened = openChecked(path);
    if (auto* refusal = std::get_if<Refusal>(&opened))
        return std::move(*refusal);
    const int fd = std::get<int>(opened);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Refusal{nameOf(path), Reason::unreadable, file.errorString()};
    }
    // One byte more than the limit catches a file that grew meanwhile.
    QByteArray bytes = file.read(maximumBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Refusal{nameOf(path), Reason::unreadable, file.errorString()};
    if (bytes.size() > maximumBytes)
        return Refusal{nameOf(path), Reason::tooLarge, {}};
    return bytes;
}

} // namespace qb::capture::IntakeFile
