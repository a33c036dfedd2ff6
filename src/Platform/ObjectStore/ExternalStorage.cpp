#include "ExternalStorage.h"

#include "Platform/Foundation/Uuid.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::objectstore {

namespace {

constexpr char kInline = 0x01;
constexpr char kExternal = 0x02;
constexpr const char* kFolderName = "_EXTERNAL_DATA";
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens `name` inside the directory `parent` without following a symbolic
// link at that last step.
int openBeneath(int parent, const QByteArray& name, int flags, mode_t mode = 0)
{
    return ::openat(parent, name.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Makes `path` (one level) with the folder mode; an existing folder is fine.
bool makeFolder(const QString& path)
{
    if (::mkdir(path.toLocal8Bit().constData(), kFolderMode) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

int openFolder(const QString& path)
{
    return ::open(path.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

ExternalStorage::ExternalStorage(const QString& storePath)
{
    const QFileInfo store(storePath);
    supportDirectory_ =
        store.absoluteDir().filePath(QStringLiteral(".%1_SUPPORT").arg(store.completeBaseName()));
    directory_ = supportDirectory_ + u'/' + QString::fromLatin1(kFolderName);
}

bool ExternalStorage::isValidFileName(const QString& name)
{
    // Exactly what encode() writes: an upper-case UUID.
    return foundation::uuid::fromString(name).has_value() && name == name.toUpper();
}

std::optional<QString> ExternalStorage::referencedFile(const QByteArray& column)
{
    if (column.isEmpty() || column.at(0) != kExternal)
        return std::nullopt;
    const QString name = QString::fromLatin1(column.mid(1));
    if (!isValidFileName(name))
        return std::nullopt;
    return name;
}

foundation::Result<ExternalStorage::Encoded, StoreError>
ExternalStorage::encode(const QByteArray& value) const
{
    if (value.size() <= inlineLimit)
        return Encoded{QByteArray(1, kInline) + value, QString()};

    if (const StoreStatus made = makeDirectories(); !made.ok())
        return made.error();
    const FileDescriptor folder(openFolder(directory_));
    if (!folder.valid())
        return StoreError{StoreError::Kind::io, directory_, errnoText()};

    const QString name = foundation::uuid::toString(foundation::uuid::make());
    const QByteArray temporary = (name + QStringLiteral(".partial")).toLatin1();
    const FileDescriptor file(openBeneath(folder.get(), temporary, O_WRONLY | O_CREAT | O_EXCL, kFileMode));
    if (!file.valid())
        return StoreError{StoreError::Kind::io, directory_ + u'/' + name, errnoText()};
    const char* data = value.constData();
    qsizetype left = value.size();
    while (left > 0) {
        const ssize_t written = ::write(file.get(), data, static_cast<std::size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const StoreError error{StoreError::Kind::io, directory_ + u'/' + name, errnoText()};
            ::unlinkat(folder.get(), temporary.constData(), 0);
            return error;
        }
        data += written;
        left -= written;
    }
    // The bytes, then the name, must be on disk before a commit refers to
    // them.
    if (::fsync(file.get()) != 0 ||
        ::renameat(folder.get(), temporary.constData(), folder.get(), name.toLatin1().constData()) != 0) {
        const StoreError error{StoreError::Kind::io, directory_ + u'/' + name, errnoText()};
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return error;
    }
    if (::fsync(folder.get()) != 0) {
        const StoreError error{StoreError::Kind::io, directory_, errnoText()};
        ::unlinkat(folder.get(), name.toLatin1().constData(), 0);
        return error;
    }
    return Encoded{QByteArray(1, kExternal) + name.toLatin1(), name};
}

std::optional<QByteArray> ExternalStorage::decode(const QByteArray& column, QString* problem) const
{
    if (column.isEmpty())
        return column;
    if (column.at(0) == kInline)
        return column.mid(1);
    if (column.at(0) != kExternal)
        return column;

    const auto fail = [problem](const QString& why) -> std::optional<QByteArray> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const std::optional<QString> name = referencedFile(column);
    if (!name)
        return fail(QStringLiteral("The reference to a file outside the row is malformed."));

    // Each step is opened without following links: the support folder, its
    // data folder, then the file, which must be a regular file.
    const QFileInfo support(supportDirectory_);
    const FileDescriptor parent(
        ::open(support.absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return fail(QStringLiteral("The store's folder cannot be read: %1").arg(errnoText()));
    const FileDescriptor supportFolder(
        openBeneath(parent.get(), support.fileName().toLocal8Bit(), O_RDONLY | O_DIRECTORY));
    if (!supportFolder.valid())
        return fail(QStringLiteral("The folder %1 cannot be read: %2").arg(supportDirectory_, errnoText()));
    const FileDescriptor dataFolder(
        openBeneath(supportFolder.get(), QByteArray(kFolderName), O_RDONLY | O_DIRECTORY));
    if (!dataFolder.valid())
        return fail(QStringLiteral("The folder %1 cannot be read: %2").arg(directory_, errnoText()));
    // Non-blocking, so that a pipe under the name is turned away below
    // instead of waiting for a writer; reading a regular file is the same.
    const FileDescriptor file(openBeneath(dataFolder.get(), name->toLatin1(), O_RDONLY | O_NONBLOCK));
    if (!file.valid())
        return fail(QStringLiteral("The file %1 cannot be read: %2").arg(*name, errnoText()));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(QStringLiteral("%1 is not a regular file.").arg(*name));

    QByteArray data;
    data.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t got =
            ::read(file.get(), data.data() + done, static_cast<std::size_t>(data.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return fail(QStringLiteral("The file %1 could not be read whole.").arg(*name));
        done += got;
    }
    return data;
}

void ExternalStorage::remove(const QString& name) const
{
    if (!isValidFileName(name))
        return;
    const FileDescriptor folder(openFolder(directory_));
    if (folder.valid())
        ::unlinkat(folder.get(), name.toLatin1().constData(), 0);
}

StoreStatus ExternalStorage::makeDirectories() const
{
    for (const QString& folder : {supportDirectory_, directory_}) {
        if (!makeFolder(folder))
            return StoreError{StoreError::Kind::io, folder,
                              QStringLiteral("The folder could not be made: %1").arg(errnoText())};
    }
    return {};
}

int ExternalStorage::removeLeftovers(const QSet<QString>& referenced) const
{
    const FileDescriptor folder(openFolder(directory_));
    if (!folder.valid())
        return 0;
    // fdopendir takes the descriptor over; give it a copy of its own.
    DIR* listing = ::fdopendir(::dup(folder.get()));
    if (!listing)
        return 0;
    QStringList doomed;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QString::fromLocal8Bit(entry->d_name);
        const bool partial = name.endsWith(QStringLiteral(".partial")) &&
                             isValidFileName(name.chopped(int(sizeof(".partial") - 1)));
        if (partial || (isValidFileName(name) && !referenced.contains(name)))
            doomed << name;
    }
    ::closedir(listing);
    int removed = 0;
    for (const QString& name : std::as_const(doomed)) {
        struct stat info {};
        const QByteArray local = name.toLocal8Bit();
        if (::fstatat(folder.get(), local.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && ::unlinkat(folder.get(), local.constData(), 0) == 0)
            ++removed;
    }
    if (removed > 0)
        ::fsync(folder.get());
    return removed;
}

ExternalStorage::HeldFile::HeldFile(const ExternalStorage& storage, QString name)
    : directory_(storage.directory_)
    , name_(std::move(name))
{}

ExternalStorage::HeldFile::~HeldFile()
{
    if (adopted_ || !isValidFileName(name_))
        return;
    const FileDescriptor folder(openFolder(directory_));
    if (folder.valid())
        ::unlinkat(folder.get(), name_.toLatin1().constData(), 0);
}

ExternalStorage::FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing drops the lock
}

void ExternalStorage::FolderLock::downgrade()
{
    if (fd_ >= 0)
        ::flock(fd_, LOCK_SH);
}

foundation::Result<std::unique_ptr<ExternalStorage::FolderLock>, StoreError>
ExternalStorage::lockFolder() const
{
    // The lock sits on the support folder rather than on the store file:
    // closing any descriptor of the store file would drop SQLite's own
    // locks on it.
    if (!makeFolder(supportDirectory_))
        return StoreError{StoreError::Kind::io, supportDirectory_,
                          QStringLiteral("The folder could not be made: %1").arg(errnoText())};
    const int fd = openFolder(supportDirectory_);
    if (fd < 0)
        return StoreError{StoreError::Kind::io, supportDirectory_, errnoText()};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return std::unique_ptr<FolderLock>(new FolderLock(fd, true));
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const StoreError error{StoreError::Kind::io, supportDirectory_, errnoText()};
        ::close(fd);
        return error;
    }
    return std::unique_ptr<FolderLock>(new FolderLock(fd, false));
}

} // namespace qb::objectstore
