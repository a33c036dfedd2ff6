#include "Trash.h"

#include "Platform/Foundation/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qb::desktop {

namespace {

using Failure = Trash::Failure;

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd)
    {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// The folder `name` beside `at`, made (mode 0700) when `create` and it is
// missing; a link there is not followed, and a folder not owned by `uid`
// is not used when `owned`.
Descriptor folderBeside(int at, const QByteArray& name, bool create, bool owned, uid_t uid)
{
    if (create && ::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST)
        return Descriptor();
    Descriptor fd(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return fd;
    struct stat info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) || (owned && info.st_uid != uid))
        return Descriptor();
    return fd;
}

Descriptor openFolder(const QByteArray& path)
{
    return Descriptor(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A trash folder, opened: its "files/" and "info/", and the folder the
// original paths in its info files are relative to (empty: absolute).
struct TrashFolder {
    Descriptor files;
    Descriptor info;
    QString filesPath;
    QString relativeTo;
    dev_t device = 0;
};

std::optional<TrashFolder> openTrash(int parent, const QByteArray& trashName, const QString& trashPath,
                                     bool owned, uid_t uid, bool create)
{
    Descriptor trash = folderBeside(parent, trashName, create, owned, uid);
    if (!trash.valid())
        return std::nullopt;
    TrashFolder folder;
    folder.files = folderBeside(trash.get(), "files", true, owned, uid);
    folder.info = folderBeside(trash.get(), "info", true, owned, uid);
    if (!folder.files.valid() || !folder.info.valid())
        return std::nullopt;
    struct stat info;
    if (::fstat(folder.files.get(), &info) != 0)
        return std::nullopt;
    folder.device = info.st_dev;
    folder.filesPath = trashPath + QStringLiteral("/files");
    return folder;
}

// The data folder that holds the home trash, opened; the person's own
// setting, so it is made when missing and taken as it resolves (below it
// no link is followed).
std::optional<std::pair<Descriptor, QString>> dataHome(const Trash::Environment& environment)
{
    if (environment.dataHome.isEmpty() || !QDir::isAbsolutePath(environment.dataHome) ||
        !QDir().mkpath(environment.dataHome))
        return std::nullopt;
    const QString resolved = QFileInfo(environment.dataHome).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    Descriptor data = openFolder(QFile::encodeName(resolved));
    if (!data.valid())
        return std::nullopt;
    return std::make_pair(std::move(data), resolved);
}

// The top folder of the file system that holds the folder `path`
// (canonical): the highest folder above it on the same device.
QString topOfFileSystem(const QString& path, dev_t device)
{
    QString top = path;
    while (top != QStringLiteral("/")) {
        const QString up = QFileInfo(top).path();
        struct stat info;
        if (::stat(QFile::encodeName(up).constData(), &info) != 0 || info.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// "<top>/.Trash/<uid>" when "<top>/.Trash" is a folder with the sticky bit
// and no link, else "<top>/.Trash-<uid>".
std::optional<TrashFolder> topTrash(const QString& top, dev_t device, uid_t uid)
{
    Descriptor topFolder = openFolder(QFile::encodeName(top));
    if (!topFolder.valid())
        return std::nullopt;
    const QString base = top == QStringLiteral("/") ? QString() : top;
    const QByteArray uidText = QByteArray::number(static_cast<qulonglong>(uid));
    struct stat shared;
    if (::fstatat(topFolder.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        Descriptor sharedFolder(
            ::openat(topFolder.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedFolder.valid()) {
            if (auto folder = openTrash(sharedFolder.get(), uidText,
                                        base + QStringLiteral("/.Trash/") + QString::fromLatin1(uidText),
                                        true, uid, true);
                folder && folder->device == device) {
                folder->relativeTo = top;
                return folder;
            }
        }
    }
    const QByteArray own = ".Trash-" + uidText;
    auto folder = openTrash(topFolder.get(), own, base + QStringLiteral("/") + QString::fromLatin1(own), true,
                            uid, true);
    if (!folder || folder->device != device)
        return std::nullopt;
    folder->relativeTo = top;
    return folder;
}

// The n-th name tried for `name` in the trash: the name itself, then
// "stem.2.ext", "stem.3.ext"; short enough that its info file's name fits.
QByteArray candidateName(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString number = n > 1 ? QStringLiteral(".%1").arg(n) : QString();
    constexpr qsizetype infoSuffix = 10; // ".trashinfo"
    while (!stem.isEmpty() &&
           QFile::encodeName(stem + number + extension).size() + infoSuffix > qsizetype(NAME_MAX))
        stem.chop(stem.size() > 1 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    return QFile::encodeName(stem + number + extension);
}

} // namespace

Trash::Environment Trash::Environment::standard()
{
    Environment environment;
    environment.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    environment.uid = ::getuid();
    environment.now = [] { return QDateTime::currentDateTime(); };
    return environment;
}

QByteArray Trash::encodedPath(const QString& path)
{
    return path.toUtf8().toPercentEncoding("/");
}

foundation::Result<QString, Trash::Failure> Trash::moveToTrash(const QString& path)
{
    return moveToTrash(path, Environment::standard());
}

foundation::Result<QString, Trash::Failure> Trash::moveToTrash(const QString& path,
                                                               const Environment& environment)
{
    const QFileInfo given(QDir::cleanPath(path));
    if (!given.isAbsolute() || given.fileName().isEmpty())
        return Failure{Failure::Kind::notFound, ENOENT};
    const QString parentPath = QFileInfo(given.path()).canonicalFilePath();
    if (parentPath.isEmpty())
        return Failure{Failure::Kind::notFound, ENOENT};
    const QString name = given.fileName();
    const QByteArray encodedName = QFile::encodeName(name);
    Descriptor parent = openFolder(QFile::encodeName(parentPath));
    struct stat item;
    if (!parent.valid() || ::fstatat(parent.get(), encodedName.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return Failure{Failure::Kind::notFound, errno};
    const QString original = parentPath == QStringLiteral("/") ? QStringLiteral("/") + name
                                                               : parentPath + QStringLiteral("/") + name;

    // The home trash takes what lies on its file system, the top trash of
    // another file system the rest; neither stands in for the other.
    std::optional<TrashFolder> trash;
    auto data = dataHome(environment);
    struct stat home;
    if (data && ::fstat(data->first.get(), &home) == 0 && home.st_dev == item.st_dev) {
        trash = openTrash(data->first.get(), "Trash", data->second + QStringLiteral("/Trash"), false,
                          environment.uid, true);
    } else {
        struct stat folder;
        if (::fstat(parent.get(), &folder) != 0)
            return Failure{Failure::Kind::notFound, errno};
        trash = topTrash(topOfFileSystem(parentPath, folder.st_dev), item.st_dev, environment.uid);
    }
    if (!trash || trash->device != item.st_dev)
        return Failure{Failure::Kind::noTrash, 0};

    QString recorded = original;
    if (!trash->relativeTo.isEmpty() && trash->relativeTo != QStringLiteral("/"))
        recorded = original.mid(trash->relativeTo.size() + 1);
    else if (trash->relativeTo == QStringLiteral("/"))
        recorded = original.mid(1);
    const QDateTime now = environment.now ? environment.now() : QDateTime::currentDateTime();
    const QByteArray contents = "[Trash Info]\nPath=" + encodedPath(recorded) + "\nDeletionDate=" +
                                now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";

    constexpr int maxTries = 10000;
    for (int n = 1; n <= maxTries; ++n) {
        const QByteArray candidate = candidateName(name, n);
        const QByteArray infoName = candidate + ".trashinfo";
        // The info file first, made exclusively: it is what reserves the name.
        Descriptor info(::openat(trash->info.get(), infoName.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!info.valid()) {
            if (errno == EEXIST)
                continue;
            return Failure{Failure::Kind::notMoved, errno};
        }
        if (!foundation::files::writeAll(info.get(), contents) || ::fsync(info.get()) != 0) {
            const int error = errno;
            ::unlinkat(trash->info.get(), infoName.constData(), 0);
            return Failure{Failure::Kind::notMoved, error};
        }
        info = Descriptor();
        if (::syscall(SYS_renameat2, parent.get(), encodedName.constData(), trash->files.get(),
                      candidate.constData(), RENAME_NOREPLACE) == 0)
            return trash->filesPath + QStringLiteral("/") + QFile::decodeName(candidate);
        const int error = errno;
        ::unlinkat(trash->info.get(), infoName.constData(), 0);
        // A file left in "files/" without its info file still holds the name.
        if (error == EEXIST)
            continue;
        return Failure{error == ENOENT ? Failure::Kind::notFound : Failure::Kind::notMoved, error};
    }
    return Failure{Failure::Kind::notMoved, EEXIST};
}

} // namespace qb::desktop
