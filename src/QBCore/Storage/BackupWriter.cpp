#include "LibraryBackup.h"

#include "FileOperations.h"
#include "StoreFileConnection.h"
#include "SupportFolder.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ExternalStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qb::core::LibraryBackup {

namespace {

constexpr char kExtension[] = ".qbbackup";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

QString storeIn(const QString& folder)
{
    return folder + QStringLiteral("/Library.store");
}

QByteArray local(const QString& path)
{
    return QFile::encodeName(path);
}

using FileOperations::FileDescriptor;
using FileOperations::fileSystemError;
using FileOperations::occupied;

QString wordOf(Kind kind)
{
    switch (kind) {
    case Kind::automatic:
        return QStringLiteral("Automatic");
    case Kind::manual:
        return QStringLiteral("Manual");
    case Kind::beforeRestore:
        return QStringLiteral("Before Restore");
    }
    return {};
}

qint64 wholeUnixSeconds(foundation::Date date)
{
    return static_cast<qint64>(std::floor(date.unixSeconds()));
}

// --- Folder copy ---------------------------------------------------------------

bool hasInterimExtension(const QByteArray& name)
{
    // As a path extension: the part after the last dot, when that dot is not
    // the name's first character.
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 && name.mid(dot + 1) == "interim";
}

// Copies the bytes of `from` to `to` in the kernel where it can, else
// through a buffer; never holds the file in memory.
int copyBytes(int from, int to)
{
    bool kernel = true;
    for (;;) {
        if (kernel) {
            const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return 0;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
                return errno;
            // Only reached before any byte was copied: the offsets are still 0.
            kernel = false;
        }
        char buffer[1 << 16];
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += written;
        }
    }
}

// Copies a folder tree in two passes: the folders are listed and made in
// the target first, then the files are copied by a few threads at once
// (copying many small files is bound by the kernel's work per file, which
// spreads over cores). A file or folder that has gone by the time it is
// copied is left out.
class TreeCopy {
public:
    // Leaves the folder at `sourcePath` (as list() is given it) out.
    void leaveOut(const QString& sourcePath) { leftOut_ = sourcePath; }

    // Lists the open folder `source` (shown as `sourcePath`) and everything
    // below it, making each folder in the existing folder `target`.
    StorageStatus list(int source, const QString& sourcePath, const QString& target)
    {
        // The whole listing first: entries are then taken one by one, and one
        // that has gone meanwhile is left out.
        DIR* listing = ::fdopendir(::dup(source));
        if (!listing)
            return fileSystemError(QStringLiteral("read folder"), sourcePath);
        std::vector<std::pair<QByteArray, unsigned char>> entries;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(listing);
            if (!entry)
                break;
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                entries.emplace_back(name, entry->d_type);
        }
        const int listingError = errno;
        ::closedir(listing);
        if (listingError != 0)
            return fileSystemError(QStringLiteral("read folder"), sourcePath, listingError);

        for (const auto& [name, listedType] : entries) {
            const QString sourceEntry = sourcePath + u'/' + QFile::decodeName(name);
            const QString targetEntry = target + u'/' + QFile::decodeName(name);
            unsigned char type = listedType;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(source, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                    type = IFTODT(info.st_mode);
                else if (errno == ENOENT)
                    continue; // gone since the listing
                // Otherwise it counts as a file; opening it tells what is wrong.
            }
            if (type == DT_DIR) {
                if (sourceEntry == leftOut_)
                    continue;
                if (StorageStatus listed = listFolder(source, name, sourceEntry, targetEntry); !listed.ok())
                    return listed;
            } else if (type == DT_REG || type == DT_UNKNOWN) {
                if (!hasInterimExtension(name))
                    files_.push_back({sourceEntry, targetEntry});
            } else {
                // The store never makes links or special files, and never reads
                // through a link: such an entry is damage that a backup cannot
                // carry faithfully, and following it could copy files from
                // outside the library.
                return StorageError(FileSystemError{QStringLiteral("copy"), sourceEntry,
                                                    type == DT_LNK
                                                        ? QStringLiteral("Is a symbolic link")
                                                        : QStringLiteral("Is not a regular file")});
            }
        }
        return std::monostate{};
    }

    // Lists the regular files directly in `sourceFolder` that `targetFolder`
    // lacks; nothing when the source is not there.
    StorageStatus listMissing(const QString& sourceFolder, const QString& targetFolder)
    {
        const FileDescriptor source(
            ::open(local(sourceFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source.valid())
            return errno == ENOENT ? StorageStatus(std::monostate{})
                                   : fileSystemError(QStringLiteral("read folder"), sourceFolder);
        DIR* listing = ::fdopendir(::dup(source.get()));
        if (!listing)
            return fileSystemError(QStringLiteral("read folder"), sourceFolder);
        while (const dirent* entry = ::readdir(listing)) {
            const QString name = QFile::decodeName(entry->d_name);
            struct stat info {};
            if (::fstatat(source.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode) && !occupied(targetFolder + u'/' + name))
                files_.push_back({sourceFolder + u'/' + name, targetFolder + u'/' + name});
        }
        ::closedir(listing);
        return std::monostate{};
    }

    bool empty() const { return files_.empty(); }

    // Copies the files listed; the first failure stops the copy.
    StorageStatus copyFiles() const
    {
        constexpr std::size_t kMostThreads = 4;
        constexpr std::size_t kFilesPerThread = 64;
        const std::size_t threads = std::clamp<std::size_t>(
            std::min<std::size_t>(std::thread::hardware_concurrency(), files_.size() / kFilesPerThread), 1,
            kMostThreads);
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::mutex errorMutex;
        std::optional<StorageError> firstError; // guarded by errorMutex
        const auto work = [&] {
            while (!failed.load(std::memory_order_relaxed)) {
                const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
                if (index >= files_.size())
                    return;
                StorageStatus copied = copyFile(files_[index]);
                if (!copied.ok()) {
                    const std::lock_guard lock(errorMutex);
                    if (!firstError)
                        firstError = copied.error();
                    failed = true;
                }
            }
        };
        std::vector<std::thread> helpers;
        for (std::size_t i = 1; i < threads; ++i)
            helpers.emplace_back(work);
        work();
        for (std::thread& helper : helpers)
            helper.join();
        if (firstError)
            return *firstError;
        return std::monostate{};
    }

private:
    struct File {
        QString source;
        QString target;
    };

    StorageStatus listFolder(int parent, const QByteArray& name, const QString& sourcePath,
                             const QString& targetPath)
    {
        const FileDescriptor folder(
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) {
            if (errno == ENOENT)
                return std::monostate{}; // gone since the listing
            return fileSystemError(QStringLiteral("read folder"), sourcePath);
        }
        if (::mkdir(local(targetPath).constData(), kFolderMode) != 0)
            return fileSystemError(QStringLiteral("create folder"), targetPath);
        return list(folder.get(), sourcePath, targetPath);
    }

    static StorageStatus copyFile(const File& file)
    {
        // Non-blocking, so that a pipe put in the file's place fails below
        // instead of waiting for a writer; no link is followed at the end.
        FileDescriptor from(
            ::open(local(file.source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!from.valid()) {
            if (errno == ENOENT)
                return std::monostate{}; // gone since the listing
            if (errno == ELOOP)
                return StorageError(FileSystemError{QStringLiteral("copy"), file.source,
                                                    QStringLiteral("Is a symbolic link")});
            return fileSystemError(QStringLiteral("open"), file.source);
        }
        struct stat info {};
        if (::fstat(from.get(), &info) != 0)
            return fileSystemError(QStringLiteral("read"), file.source);
        if (!S_ISREG(info.st_mode))
            return StorageError(FileSystemError{QStringLiteral("copy"), file.source,
                                                QStringLiteral("Is not a regular file")});
        FileDescriptor to(
            ::open(local(file.target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
        if (!to.valid())
            return fileSystemError(QStringLiteral("create file"), file.target);
        if (const int error = copyBytes(from.get(), to.get()); error != 0)
            return fileSystemError(QStringLiteral("copy"), file.source, error);
        // Its way to the disk starts now, while other files are copied, so
        // that a caller's flush at the end has little left to wait for.
        ::sync_file_range(to.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(to.get(), times);
        if (const int error = to.close(); error != 0)
            return fileSystemError(QStringLiteral("write"), file.target, error);
        return std::monostate{};
    }

    std::vector<File> files_;
    QString leftOut_;
};

// --- Store copy ----------------------------------------------------------------

StorageError sqliteError(QString message)
{
    return BackupError::sqlite(std::move(message));
}

// SQLite's words for a failed write of the copy, with the system's reason
// when it has one: "disk I/O error" alone does not say that the disk ran out
// of room.
StorageError writeError(const StoreFileConnection& copy)
{
    QString message = copy.message();
    const int primary = copy.get() ? sqlite3_errcode(copy.get()) & 0xff : SQLITE_OK;
    if (primary == SQLITE_IOERR || primary == SQLITE_FULL) {
        if (const int code = sqlite3_system_errno(copy.get()); code != 0)
            message += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(code)));
    }
    return sqliteError(message);
}

// --- Info.json -------------------------------------------------------------------

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Integers a JSON number holds exactly; beyond that it is no count.
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (number != std::floor(number) || std::fabs(number) > kExact)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

// --- Names -------------------------------------------------------------------------

StorageResult<QString> backupsFolder()
{
    const StorageResult<QString> support = SupportFolder::path();
    if (!support.ok())
        return support.error();
    return *support + QStringLiteral("/Backups");
}

QString backupsFolderOfLibraryFile(const QUuid& libraryID, const QString& mainBackupsFolder)
{
    return mainBackupsFolder + QStringLiteral("/Libraries/") + foundation::uuid::toString(libraryID);
}

QString backupName(foundation::Date date, Kind kind)
{
    const QDateTime shown =
        QDateTime::fromSecsSinceEpoch(wholeUnixSeconds(date), QTimeZone::systemTimeZone());
    return QLocale::c().toString(shown, QStringLiteral("yyyy-MM-dd HH-mm-ss")) + u' ' + wordOf(kind) +
           QLatin1String(kExtension);
}

QString uniqueBackupURL(const QString& folder, const QString& name)
{
    Q_ASSERT(name.endsWith(QLatin1String(kExtension)));
    const QString first = folder + u'/' + name;
    if (!occupied(first))
        return first;
    const QString stem =
        name.endsWith(QLatin1String(kExtension)) ? name.chopped(int(sizeof kExtension) - 1) : name;
    for (qint64 number = 2;; ++number) {
        const QString candidate =
            folder + u'/' + stem + u' ' + QString::number(number) + QLatin1String(kExtension);
        if (!occupied(candidate))
            return candidate;
    }
}

// --- Info.json -------------------------------------------------------------------

QByteArray encodeInfo(const Info& info)
{
    // QJsonObject keeps its keys sorted, which is the order the file shows.
    QJsonObject object;
    object.insert(QStringLiteral("attachmentFileCount"), info.attachmentFileCount);
    // Qt writes UTC as "+00:00" in its ISO form; the file says "Z".
    const QDateTime created =
        QDateTime::fromSecsSinceEpoch(wholeUnixSeconds(info.createdAt), QTimeZone::utc());
    object.insert(QStringLiteral("createdAt"),
                  QLocale::c().toString(created, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + u'Z');
    object.insert(QStringLiteral("format"), info.format);
    object.insert(QStringLiteral("kind"), foundation::rawValue(info.kind));
    object.insert(QStringLiteral("receiptCount"), info.receiptCount);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<Info> decodeInfo(const QByteArray& json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const std::optional<qint64> format = integer(object.value(QStringLiteral("format")));
    const std::optional<qint64> receipts = integer(object.value(QStringLiteral("receiptCount")));
    const std::optional<qint64> files = integer(object.value(QStringLiteral("attachmentFileCount")));
    const QJsonValue kindValue = object.value(QStringLiteral("kind"));
    const QJsonValue dateValue = object.value(QStringLiteral("createdAt"));
    if (!format || !receipts || !files || !kindValue.isString() || !dateValue.isString())
        return std::nullopt;
    const std::optional<Kind> kind = foundation::fromRaw<Kind>(kindValue.toString());
    if (!kind)
        return std::nullopt;

    // Internet date and time: whole seconds, then "Z" or an offset.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    const QString dateText = dateValue.toString();
    if (!pattern.match(dateText).hasMatch())
        return std::nullopt;
    const QDateTime created = QDateTime::fromString(dateText, Qt::ISODate);
    if (!created.isValid())
        return std::nullopt;

    Info info;
    info.format = *format;
    info.createdAt = foundation::Date::fromUnixSeconds(static_cast<double>(created.toSecsSinceEpoch()));
    info.kind = *kind;
    info.receiptCount = *receipts;
    info.attachmentFileCount = *files;
    return info;
}

// --- Copies ------------------------------------------------------------------------

StorageStatus copyStore(const QString& sourceStore, const QString& targetStore,
                        std::chrono::milliseconds busyLimit)
{
    // Opened to write (SQLite falls back to reading where the file may not
    // be written), though only read: a connection that may write is the one
    // that, closing last, folds the log back and removes the "-wal" and
    // "-shm" files that opening a closed store makes; a read-only one would
    // leave them beside a library that nobody uses.
    StoreFileConnection source;
    if (!source.open(sourceStore.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX))
        return sqliteError(source.message());
    // Nothing this connection runs writes to the library.
    (void)queryTexts(source.get(), QStringLiteral("PRAGMA query_only=ON"));

    // A new target is made here first, readable by its owner only (SQLite
    // would make it 0644); SQLite gives its journal the same mode.
    if (const int fd = ::open(local(targetStore).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode);
        fd >= 0)
        ::close(fd);
    StoreFileConnection target;
    const bool targetOpen =
        target.open(targetStore.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    // The copy is new and its caller flushes everything it wrote at once;
    // syncing the store on its own would only wait for the disk twice.
    if (targetOpen)
        (void)queryTexts(target.get(), QStringLiteral("PRAGMA synchronous=OFF"));

    int step = SQLITE_ERROR;
    int finish = SQLITE_OK;
    bool started = false;
    if (targetOpen) {
        if (sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main")) {
            started = true;
            // All pages in one step; a busy or locked source is waited for, but
            // not for ever: a store that another program keeps locked fails the
            // copy rather than blocking its caller without end.
            const auto deadline = std::chrono::steady_clock::now() + busyLimit;
            for (;;) {
                step = sqlite3_backup_step(backup, -1);
                const int primary = step & 0xff;
                if (primary == SQLITE_OK)
                    continue;
                if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
                    break;
                if (std::chrono::steady_clock::now() >= deadline)
                    break;
                sqlite3_sleep(50);
            }
            finish = sqlite3_backup_finish(backup);
        }
    }

    if (targetOpen && step == SQLITE_DONE) {
        // The copy carries the source's write-ahead-log mode in its header; a
        // backup is one file, so it must leave that mode (and its companion
        // files) behind, or it is no backup.
        const StorageResult<QStringList> mode =
            queryTexts(target.get(), QStringLiteral("PRAGMA journal_mode=DELETE"));
        if (!mode.ok())
            return mode.error();
        if (mode->isEmpty() || mode->front().compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0)
            return sqliteError(QStringLiteral("journal mode is %1, not delete")
                                   .arg(mode->isEmpty() ? QStringLiteral("unknown") : mode->front()));
        return std::monostate{};
    }
    if (!target.get())
        return sqliteError(QStringLiteral("cannot open"));
    // A step that stayed busy leaves no error on the target connection; its
    // own code says what happened.
    if (started && finish == SQLITE_OK)
        return sqliteError(QString::fromUtf8(sqlite3_errstr(step)));
    return writeError(target);
}

namespace {

StorageStatus copyTree(const QString& sourceFolder, const QString& targetFolder, const QString& leftOut)
{
    struct stat info {};
    if (::lstat(local(sourceFolder).constData(), &info) != 0) {
        if (errno == ENOENT)
            return std::monostate{};
        return fileSystemError(QStringLiteral("read folder"), sourceFolder);
    }
    // A source that is there but cannot be read as a folder would make a
    // backup without its files: that is a failure, never an empty copy.
    const FileDescriptor source(
        ::open(local(sourceFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid())
        return fileSystemError(QStringLiteral("read folder"), sourceFolder);
    // Errors name the cleaned path.
    if (StorageStatus made = FileOperations::makeFolders(QDir::cleanPath(targetFolder)); !made.ok())
        return made;
    TreeCopy copy;
    copy.leaveOut(leftOut);
    if (StorageStatus listed = copy.list(source.get(), sourceFolder, QDir::cleanPath(targetFolder));
        !listed.ok())
        return listed;
    return copy.copyFiles();
}

} // namespace

StorageStatus copyFolder(const QString& sourceFolder, const QString& targetFolder)
{
    return copyTree(sourceFolder, targetFolder, {});
}

StorageStatus copyStoreAndData(const QString& libraryFolder, const QString& targetFolder)
{
    const objectstore::ExternalStorage external(storeIn(libraryFolder));
    // From before the store is copied until its files are: a file whose
    // record is deleted meanwhile is moved aside rather than removed.
    auto hold = external.holdRemovals();
    if (!hold)
        return StorageError(hold.error());
    if (StorageStatus copied = copyStore(storeIn(libraryFolder), storeIn(targetFolder)); !copied.ok())
        return copied;
    const QString targetSupport = targetFolder + u'/' + QFileInfo(external.supportDirectory()).fileName();
    if (StorageStatus copied =
            copyTree(external.supportDirectory(), targetSupport, external.pendingRemovalDirectory());
        !copied.ok())
        return copied;
    // Files moved aside while the tree was copied; one the copied store
    // does not name is a leftover that the copy's first opening removes.
    TreeCopy aside;
    const QString targetData = targetSupport + u'/' + QFileInfo(external.directory()).fileName();
    if (StorageStatus listed = aside.listMissing(external.pendingRemovalDirectory(), targetData);
        !listed.ok())
        return listed;
    if (!aside.empty() && !QFileInfo(targetData).isDir()) {
        if (StorageStatus made = FileOperations::makeFolders(targetData); !made.ok())
            return made;
    }
    return aside.copyFiles();
}

// --- Writer --------------------------------------------------------------------------

StorageResult<Backup> createBackup(const QString& libraryFolder, const QString& backupsFolder, Kind kind,
                                   foundation::Date date)
{
    const foundation::Date createdAt =
        foundation::Date::fromUnixSeconds(static_cast<double>(wholeUnixSeconds(date)));
    if (!QFileInfo::exists(storeIn(libraryFolder)))
        return StorageError(BackupError::of(BackupError::Case::noLibrary));

    const QString folder = QDir::cleanPath(backupsFolder);
    if (StorageStatus made = FileOperations::makeFolders(folder); !made.ok())
        return made.error();
    const QString finalPath = uniqueBackupURL(folder, backupName(createdAt, kind));
    const QString staging = folder + QStringLiteral("/.") +
                            foundation::uuid::toString(foundation::uuid::make()) + QStringLiteral(".partial");
    if (::mkdir(local(staging).constData(), kFolderMode) != 0)
        return fileSystemError(QStringLiteral("create folder"), staging);

    const auto discard = [&](StorageError error) -> StorageResult<Backup> {
        // Its removal failing is left to a later clean-up.
        QDir(staging).removeRecursively();
        removeUnfinishedBackups(folder);
        return error;
    };

    // Locked while it is written, so that the clean-up of unfinished backups
    // (at a start, or after another backup) leaves it alone; one that such a
    // clean-up took before the lock is no longer at its path.
    const FileDescriptor lock(
        ::open(local(staging).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return discard(fileSystemError(QStringLiteral("lock folder"), staging));
    struct stat locked {};
    struct stat named {};
    if (::fstat(lock.get(), &locked) != 0 || ::lstat(local(staging).constData(), &named) != 0 ||
        locked.st_ino != named.st_ino || locked.st_dev != named.st_dev)
        return discard(fileSystemError(QStringLiteral("lock folder"), staging, ENOENT));

    if (StorageStatus copied = copyStoreAndData(libraryFolder, staging); !copied.ok())
        return discard(copied.error());
    if (StorageStatus copied =
            copyFolder(libraryFolder + QStringLiteral("/Originals"), staging + QStringLiteral("/Originals"));
        !copied.ok())
        return discard(copied.error());
    const StorageResult<Counts> counts = verify(staging);
    if (!counts.ok())
        return discard(counts.error());

    Info info;
    info.format = 1;
    info.createdAt = createdAt;
    info.kind = kind;
    info.receiptCount = counts->receiptCount;
    info.attachmentFileCount = counts->attachmentFileCount;
    const QString infoPath = staging + QStringLiteral("/Info.json");
    {
        FileDescriptor file(
            ::open(local(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
        if (!file.valid())
            return discard(fileSystemError(QStringLiteral("create file"), infoPath));
        const QByteArray bytes = encodeInfo(info);
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t written =
                ::write(file.get(), bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return discard(fileSystemError(QStringLiteral("write"), infoPath));
            done += written;
        }
        if (const int error = file.close(); error != 0)
            return discard(fileSystemError(QStringLiteral("write"), infoPath, error));
    }

    // A final name promises a complete backup, also after a power cut: every
    // copied byte is on disk before the folder is named.
    if (StorageStatus synced = FileOperations::syncFileSystem(staging); !synced)
        return discard(synced.error());
    // Never onto something that took the name meanwhile; where the file
    // system lacks that rename, a name that cannot be looked at counts as
    // taken. Every failure names the final path.
    if (const auto failed = FileOperations::renameWithoutReplacing(staging, finalPath, {false, &occupied}))
        return discard(fileSystemError(QStringLiteral("rename"), finalPath, failed->error));
    // The new name itself reaches the disk; the backup is whole either way.
    FileOperations::syncFolder(folder);
    removeUnfinishedBackups(folder);
    return Backup{finalPath, info};
}

StorageStatus removeUnfinishedBackup(const QString& path)
{
    // A writer keeps its staging folder locked until it has a final name.
    const FileDescriptor folder(
        ::open(local(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid() && ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
        return std::monostate{};
    return FileOperations::removeTree(path);
}

void removeUnfinishedBackups(const QString& backupsFolder)
{
    const QStringList names =
        QDir(backupsFolder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (name.endsWith(u".partial"))
            (void)removeUnfinishedBackup(backupsFolder + u'/' + name);
    }
}

} // namespace qb::core::LibraryBackup
