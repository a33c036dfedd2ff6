#include "SourceFiles.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::legacyimport::SourceFiles {

bool exists(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

CopyOutcome copyRegularFile(const QString& from, const QString& to)
{
    using Kind = CopyOutcome::Kind;
    const auto failed = [](const QString& reason) { return CopyOutcome{Kind::failed, reason}; };
    // Non-blocking, so that a FIFO cannot hold the copy before it is refused.
    const int in =
        ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) {
        const int error = errno;
        // Nothing there, or a link (refused by O_NOFOLLOW): no file to copy.
        if (error == ENOENT || error == ELOOP || error == ENXIO)
            return CopyOutcome{Kind::notARegularFile, {}};
        return failed(qt_error_string(error));
    }
    struct stat status {};
    if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(in);
        return CopyOutcome{Kind::notARegularFile, {}};
    }
    // Written unbuffered, so that the system's own reason for a failed
    // write (a full disk) is the one passed on.
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return failed(qt_error_string(error));
    }
    const auto systemFailure = [&] {
        const int error = errno;
        ::close(in);
        ::close(out);
        return failed(qt_error_string(error));
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t read = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return systemFailure();
        if (read == 0)
            break;
        for (ssize_t written = 0; written < read;) {
            const ssize_t n = ::write(out, buffer.constData() + written, static_cast<size_t>(read - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return systemFailure();
            written += n;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        return failed(qt_error_string(errno));
    return {};
}

namespace {

// Opens `relative` inside `root` one name at a time, each step with
// O_NOFOLLOW, the last with `lastFlags`; -1 when any step is refused.
int openInside(const QString& root, const QString& relative, int lastFlags)
{
    const QStringList steps = relative.split(u'/');
    if (relative.isEmpty() || relative.contains(QChar(0)))
        return -1;
    for (const QString& step : steps) {
        if (step.isEmpty() || step == u"." || step == u"..")
            return -1;
    }
    int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        const int flags = last ? lastFlags : O_RDONLY | O_DIRECTORY;
        const int next =
            ::openat(folder, QFile::encodeName(steps[i]).constData(), flags | O_CLOEXEC | O_NOFOLLOW);
        ::close(folder);
        if (next < 0)
            return -1;
        folder = next;
    }
    return folder;
}

// A regular file opened inside `root` (non-blocking, so that a FIFO under
// the name cannot hold the reader before it is refused), with its size.
int openRegularInside(const QString& root, const QString& relative, struct stat& status)
{
    const int fd = openInside(root, relative, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::optional<QByteArray> readInside(const QString& root, const QString& relative, qint64 limit)
{
    struct stat status {};
    const int fd = openRegularInside(root, relative, status);
    if (fd < 0)
        return std::nullopt;
    // Its length is checked before any memory is taken for it.
    if (status.st_size > limit) {
        ::close(fd);
        return std::nullopt;
    }
    // Read straight into memory of its own: the bytes outlive the file, so
    // a mapping would be copied all the same, after page faults of its own
    // and an unmapping that every thread of the process pays for.
    QByteArray bytes(static_cast<qsizetype>(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t read = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        done += read;
    }
    ::close(fd);
    if (done != bytes.size())
        return std::nullopt;
    return bytes;
}

bool isFileInside(const QString& root, const QString& relative)
{
    struct stat status {};
    const int fd = openRegularInside(root, relative, status);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<QString> firstVisibleEntryInside(const QString& root, const QString& relative)
{
    const int fd = openInside(root, relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return std::nullopt;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return std::nullopt;
    }
    QStringList names;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(u'.'))
            names.append(name);
    }
    ::closedir(listing);
    if (names.isEmpty())
        return std::nullopt;
    // The listing's own order is the file system's; sorted, every run and
    // every machine attach the same file.
    return *std::min_element(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.toStdU32String() < b.toStdU32String();
    });
}

} // namespace qb::legacyimport::SourceFiles
