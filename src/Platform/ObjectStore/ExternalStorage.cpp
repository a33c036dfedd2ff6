#include "ExternalStorage.h"

#include "Platform/Foundation/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <mutex>
#include <new>
#include <utility>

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
constexpr const char* kPendingFolderName = "_PENDING_REMOVAL";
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
    int release() { return std::exchange(fd_, -1); }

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

// The lock that holds removals is a flock on the store's folder: it exists
// whenever the store does, making it changes nothing on disk, and it is
// apart from the container's lock on the support folder.
int openLockFolder(const QString& storeDirectory)
{
    return ::open(storeDirectory.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes every file in the pending folder of the data folder `dataFolder`,
// then the folder; what is no regular file is left alone.
void emptyPendingFolder(int dataFolder)
{
    const FileDescriptor pending(
        openBeneath(dataFolder, QByteArray(kPendingFolderName), O_RDONLY | O_DIRECTORY));
    if (!pending.valid())
        return;
    DIR* listing = ::fdopendir(::dup(pending.get()));
    if (!listing)
        return;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(listing);
    for (const QByteArray& name : std::as_const(names)) {
        struct stat info {};
        if (::fstatat(pending.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            ::unlinkat(pending.get(), name.constData(), 0);
    }
    ::unlinkat(dataFolder, kPendingFolderName, AT_REMOVEDIR);
}

} // namespace

struct ExternalStorage::Prewrites {
    struct Entry {
        QByteArray value; // keeps the buffer, and so its address, alive
        QString name;
        bool flushed = true;
    };
    std::mutex mutex;
    QHash<const char*, Entry> entries;
};

ExternalStorage::ExternalStorage(const QString& storePath)
    : storePath_(QFileInfo(storePath).absoluteFilePath())
    , prewrites_(std::make_shared<Prewrites>())
{
    const QFileInfo store(storePath);
    storeDirectory_ = store.absolutePath();
    supportDirectory_ =
        store.absoluteDir().filePath(QStringLiteral(".%1_SUPPORT").arg(store.completeBaseName()));
    directory_ = supportDirectory_ + u'/' + QString::fromLatin1(kFolderName);
    pendingDirectory_ = directory_ + u'/' + QString::fromLatin1(kPendingFolderName);
}

QString ExternalStorage::pendingRemovalFolderName()
{
    return QString::fromLatin1(kPendingFolderName);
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

    {
        const std::lock_guard lock(prewrites_->mutex);
        const auto found = prewrites_->entries.constFind(value.constData());
        if (found != prewrites_->entries.cend() && found->value.size() == value.size()) {
            const QString name = found->name;
            const bool flushed = found->flushed;
            prewrites_->entries.erase(found);
            return Encoded{QByteArray(1, kExternal) + name.toLatin1(), name, !flushed};
        }
    }
    auto written = writeFile(value, Flush::byCaller);
    if (!written)
        return written.error();
    return Encoded{QByteArray(1, kExternal) + written->toLatin1(), *written, true};
}

StoreStatus ExternalStorage::flushWritten() const
{
    const FileDescriptor folder(openFolder(directory_));
    if (!folder.valid() || ::syncfs(folder.get()) != 0)
        return StoreError{StoreError::Kind::io, directory_, errnoText()};
    return {};
}

foundation::Result<std::shared_ptr<ExternalStorage::Prewritten>, StoreError>
ExternalStorage::prewrite(const QByteArray& value) const
{
    return prewriteFile(value, Flush::now);
}

foundation::Result<std::shared_ptr<ExternalStorage::Prewritten>, StoreError>
ExternalStorage::prewriteUnflushed(const QByteArray& value) const
{
    return prewriteFile(value, Flush::started);
}

foundation::Result<std::shared_ptr<ExternalStorage::Prewritten>, StoreError>
ExternalStorage::prewriteFile(const QByteArray& value, Flush flush) const
{
    if (value.size() <= inlineLimit)
        return std::shared_ptr<Prewritten>();
    auto written = writeFile(value, flush);
    if (!written)
        return written.error();
    QString replaced;
    {
        const std::lock_guard lock(prewrites_->mutex);
        // The same buffer written ahead twice: the later file replaces the
        // earlier, which no handle can claim any more.
        auto& entry = prewrites_->entries[value.constData()];
        replaced = entry.name;
        entry = Prewrites::Entry{value, *written, flush == Flush::now};
    }
    if (!replaced.isEmpty())
        remove(replaced);
    return std::shared_ptr<Prewritten>(new Prewritten(prewrites_, storePath_, value.constData(), *written));
}

bool ExternalStorage::isPrewritten(const QByteArray& value) const
{
    if (value.size() <= inlineLimit)
        return false;
    const std::lock_guard lock(prewrites_->mutex);
    const auto found = prewrites_->entries.constFind(value.constData());
    return found != prewrites_->entries.cend() && found->value.size() == value.size();
}

ExternalStorage::Prewritten::~Prewritten()
{
    bool taken = true;
    {
        const std::lock_guard lock(prewrites_->mutex);
        const auto found = prewrites_->entries.constFind(key_);
        if (found != prewrites_->entries.cend() && found->name == name_) {
            prewrites_->entries.erase(found);
            taken = false;
        }
    }
    // A file some save took over belongs to its record now (or was removed
    // by the save that failed); one that was never taken over goes.
    if (!taken)
        ExternalStorage(storePath_).remove(name_);
}

foundation::Result<QString, StoreError> ExternalStorage::writeFile(const QByteArray& value, Flush flush) const
{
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
    // them: here, or by the caller's flushWritten() before its commit.
    const bool now = flush == Flush::now;
    // Only a hint: the flush before the commit still waits for all of it.
    if (flush == Flush::started)
        (void)::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if ((now && ::fsync(file.get()) != 0) ||
        ::renameat(folder.get(), temporary.constData(), folder.get(), name.toLatin1().constData()) != 0) {
        const StoreError error{StoreError::Kind::io, directory_ + u'/' + name, errnoText()};
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return error;
    }
    if (now && ::fsync(folder.get()) != 0) {
        const StoreError error{StoreError::Kind::io, directory_, errnoText()};
        ::unlinkat(folder.get(), name.toLatin1().constData(), 0);
        return error;
    }
    return name;
}

std::optional<StoredFile> ExternalStorage::openFile(const QString& name, QString* problem) const
{
    const auto fail = [problem](const QString& why) -> std::optional<StoredFile> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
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
    FileDescriptor file(openBeneath(dataFolder.get(), name.toLatin1(), O_RDONLY | O_NONBLOCK));
    if (!file.valid())
        return fail(QStringLiteral("The file %1 cannot be read: %2").arg(name, errnoText()));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(QStringLiteral("%1 is not a regular file.").arg(name));

    // The file's own length is outside input too: it is checked before any
    // memory is taken for it.
    if (info.st_size > largestFile)
        return fail(QStringLiteral("The file %1 holds %2 bytes, more than the %3 a stored value may hold.")
                        .arg(name)
                        .arg(qint64(info.st_size))
                        .arg(largestFile));
    return StoredFile(file.release(), static_cast<qint64>(info.st_size));
}

std::optional<StoredFile> ExternalStorage::open(const QByteArray& column, QString* problem) const
{
    const std::optional<QString> name = referencedFile(column);
    if (!name) {
        if (problem)
            *problem = QString();
        return std::nullopt;
    }
    return openFile(*name, problem);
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

    std::optional<StoredFile> file = openFile(*name, problem);
    if (!file)
        return std::nullopt;
    QByteArray data;
    try {
        data.resize(static_cast<qsizetype>(file->size()));
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("There is not enough memory to read the file %1.").arg(*name));
    }
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t got =
            ::read(file->descriptor(), data.data() + done, static_cast<std::size_t>(data.size() - done));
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
    if (isValidFileName(name))
        discard({name});
}

int ExternalStorage::discard(const QStringList& names) const
{
    const FileDescriptor folder(openFolder(directory_));
    if (!folder.valid())
        return 0;
    // Never waits: a removal that finds a hold (or another removal under
    // way) moves its files aside, and a later one removes them. Whatever
    // keeps the lock from being taken counts as a hold, so a copier is never
    // left short of a file.
    const FileDescriptor lock(openLockFolder(storeDirectory_));
    const bool held = !lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0;
    int gone = 0;
    if (held) {
        if (names.isEmpty())
            return 0;
        for (const QString& name : names) {
            const QByteArray local = name.toLatin1();
            const QByteArray aside = QByteArray(kPendingFolderName) + '/' + local;
            // The removal holding the lock empties the pending folder and
            // takes it away when done, possibly between our making it and
            // moving into it: then make it again, or the file would stay
            // behind with no row naming it.
            for (int attempt = 0; attempt < 16; ++attempt) {
                if (::mkdirat(folder.get(), kPendingFolderName, kFolderMode) != 0 && errno != EEXIST)
                    break;
                if (::renameat(folder.get(), local.constData(), folder.get(), aside.constData()) == 0) {
                    ++gone;
                    break;
                }
                struct stat info {};
                if (errno != ENOENT ||
                    ::fstatat(folder.get(), local.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                    break; // the file itself is gone, or cannot be moved at all
            }
        }
        return gone;
    }
    for (const QString& name : names) {
        if (::unlinkat(folder.get(), name.toLatin1().constData(), 0) == 0)
            ++gone;
    }
    emptyPendingFolder(folder.get());
    return gone; // the lock goes with its descriptor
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
    QStringList unreferenced;
    for (const QString& name : std::as_const(doomed)) {
        struct stat info {};
        const QByteArray local = name.toLocal8Bit();
        if (::fstatat(folder.get(), local.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        // A file no commit ever named can go at once; one that a committed
        // record named may still be wanted by a copy of the store under way.
        if (!isValidFileName(name))
            removed += ::unlinkat(folder.get(), local.constData(), 0) == 0 ? 1 : 0;
        else
            unreferenced << name;
    }
    // Also empties the pending folder when nothing holds removals.
    removed += discard(unreferenced);
    if (removed > 0)
        ::fsync(folder.get());
    return removed;
}

ExternalStorage::HeldFile::HeldFile(const ExternalStorage& storage, QString name)
    : storePath_(storage.storePath_)
    , name_(std::move(name))
{}

ExternalStorage::HeldFile::~HeldFile()
{
    if (!adopted_)
        ExternalStorage(storePath_).remove(name_);
}

ExternalStorage::RemovalHold::~RemovalHold()
{
    ::close(fd_);
    // The last hold to go empties the pending folder, unless a removal
    // does it first.
    ExternalStorage(storePath_).discard({});
}

foundation::Result<std::unique_ptr<ExternalStorage::RemovalHold>, StoreError>
ExternalStorage::holdRemovals() const
{
    const int fd = openLockFolder(storeDirectory_);
    if (fd < 0)
        return StoreError{StoreError::Kind::io, storeDirectory_, errnoText()};
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const StoreError error{StoreError::Kind::io, storeDirectory_, errnoText()};
        ::close(fd);
        return error;
    }
    return std::unique_ptr<RemovalHold>(new RemovalHold(storePath_, fd));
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

void StoredFile::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace qb::objectstore
