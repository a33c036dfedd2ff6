#include "BackupCoordinator.h"

#include "QBCore/Storage/CloudSync.h"
#include "QBCore/Storage/FileOperations.h"
#include "QBCore/Storage/PendingRestore.h"
#include "QBCore/Transfer/SyncLog.h"

#include "QBUI/Shared/BackgroundWork.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace qb::ui {

namespace {

using core::FileSystemError;
using core::StorageError;
namespace Backups = core::LibraryBackup;
namespace Files = core::FileOperations;

QByteArray local(const QString& path)
{
    return QFile::encodeName(path);
}

using Outcome = std::optional<StorageError>;

// The backup itself and the pruning that follows it; off the GUI thread.
// `date` is when it was asked for; a second attempt takes its own.
Outcome backUpAndPrune(const BackupCoordinator::Environment& env, const QString& library,
                       const QString& folder, BackupCoordinator::Kind kind, foundation::Date date)
{
    auto made = env.createBackup(library, folder, kind, date);
    // Files missing from a new backup are most likely ones being replaced at
    // that moment: one more attempt.
    if (!made && made.error().backup() &&
        made.error().backup()->kind == Backups::BackupError::Case::missingAttachmentFiles)
        made = env.createBackup(library, folder, kind, env.clock->now());
    if (!made)
        return made.error();
    for (const Backups::Backup& old :
         Backups::pruneOldBackups(Backups::listBackups(folder), env.calendar())) {
        if (const std::error_code failed = Files::removeAll(old.path))
            return Files::fileSystemError(QStringLiteral("remove"), old.path, failed.value());
    }
    return std::nullopt;
}

core::StorageStatus writeRequest(const QString& backupFolder, const QString& library, bool isLibraryFile,
                                 qint32 processID, foundation::Date now)
{
    return isLibraryFile ? Backups::requestRestoreOfLibraryFile(backupFolder, library, processID, now)
                         : Backups::requestRestore(backupFolder, library, processID, now);
}

// A chosen backup folder copied into `folder` under its own name (with the
// backup extension), whole or not at all: it is copied into a locked
// staging folder that is only renamed once complete, so that neither a
// failure nor a process killed meanwhile leaves a half copy listed.
core::StorageResult<QString> copyChosenBackup(const QString& chosen, const QString& folder)
{
    struct stat info {};
    if (::lstat(local(chosen).constData(), &info) != 0)
        return Files::fileSystemError(QStringLiteral("open"), chosen);
    // The person chose a folder; a link to one is not followed.
    if (!S_ISDIR(info.st_mode))
        return StorageError(FileSystemError{QStringLiteral("open"), chosen, QStringLiteral("Not a folder")});
    if (auto verified = Backups::verify(chosen); !verified)
        return verified.error();
    // For the owner only, as the backups written there make it.
    if (auto made = Files::makeFolders(folder); !made)
        return made.error();

    QString name = QFileInfo(QDir::cleanPath(chosen)).fileName();
    if (!name.endsWith(QStringLiteral(".qbbackup")))
        name += QStringLiteral(".qbbackup");
    const QString staging = folder + QStringLiteral("/.") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".partial");
    if (::mkdir(local(staging).constData(), 0700) != 0)
        return Files::fileSystemError(QStringLiteral("create folder"), staging);
    // Held while the copy is made, so that the clean-up of unfinished backups
    // leaves it alone.
    Files::FileDescriptor lock(
        ::open(local(staging).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The lock goes before the clean-up, which leaves a locked folder alone.
    const auto fail = [&](StorageError error) -> core::StorageResult<QString> {
        lock.close();
        (void)Backups::removeUnfinishedBackup(staging);
        return error;
    };
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX) != 0)
        return fail(Files::fileSystemError(QStringLiteral("lock"), staging));
    if (auto copied = Backups::copyFolder(chosen, staging + QStringLiteral("/Backup")); !copied)
        return fail(copied.error());
    if (auto synced = Files::syncFileSystem(staging); !synced)
        return fail(synced.error());
    const QString destination = Backups::uniqueBackupURL(folder, name);
    // As a new backup is named: where the file system lacks the no-replace
    // rename, a name that cannot be looked at counts as taken.
    if (const auto failed = Files::renameWithoutReplacing(staging + QStringLiteral("/Backup"), destination,
                                                          {false, &Files::occupied}))
        return fail(Files::fileSystemError(QStringLiteral("rename"), destination, failed->error));
    lock.close();
    // Empty now; a failure to remove it is left to the next clean-up.
    (void)Backups::removeUnfinishedBackup(staging);
    return destination;
}

} // namespace

BackupCoordinator::Environment BackupCoordinator::Environment::standard()
{
    Environment env;
    env.defaults = &foundation::Defaults::standard();
    env.clock = &ScheduleClock::system();
    env.syncLog = &core::SyncLog::shared();
    env.processID = static_cast<qint32>(QCoreApplication::applicationPid());
    return env;
}

BackupCoordinator::BackupCoordinator(core::LibraryLocation library, QString folder, bool isLibraryFile,
                                     Environment environment, QObject* parent)
    : QObject(parent)
    , library_(std::move(library))
    , folder_(std::move(folder))
    , isLibraryFile_(isLibraryFile)
    , env_(std::move(environment))
{
    Q_ASSERT(env_.defaults && env_.clock);
    automatic_ = env_.defaults->boolean(automaticKey).value_or(true);
    backups_ = Backups::listBackups(folder_);
}

BackupCoordinator::~BackupCoordinator() = default;

void BackupCoordinator::setAutomatic(bool on)
{
    env_.defaults->setValue(automaticKey, on);
    if (automatic_ == on)
        return;
    automatic_ = on;
    Q_EMIT automaticChanged();
}

void BackupCoordinator::start()
{
    timer_.reset();
    env_.clock->singleShot(firstCheckDelay, this, [this] { backUpIfDue(); });
    timer_ = env_.clock->repeating(checkInterval, this, [this] { backUpIfDue(); });
}

void BackupCoordinator::stop()
{
    timer_.reset();
}

void BackupCoordinator::refresh()
{
    setBackups(Backups::listBackups(folder_));
}

void BackupCoordinator::backUpIfDue()
{
    if (!automatic_)
        return;
    // The list as last seen: a check costs no reading of the folder.
    if (Backups::isBackupDue(backups_, env_.clock->now(), dueInterval))
        makeBackup(Kind::automatic);
}

void BackupCoordinator::makeBackup(Kind kind, std::function<void()> done)
{
    if (isWorking_)
        return;
    setWorking(true);
    BackgroundWork::runInBackground(
        this, 0,
        [env = env_, library = library_.folder, folder = folder_, kind, date = env_.clock->now()] {
            // An automatic backup yields to what the person is doing.
            if (kind == Kind::manual)
                return backUpAndPrune(env, library, folder, kind, date);
            QThread* thread = QThread::currentThread();
            const QThread::Priority before = thread->priority();
            thread->setPriority(QThread::LowPriority);
            Outcome outcome = backUpAndPrune(env, library, folder, kind, date);
            thread->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before);
            return outcome;
        },
        [this, done = std::move(done)](const Outcome& outcome) {
            setLastError(outcome ? std::optional<QString>(describe(*outcome)) : std::nullopt);
            refresh();
            setWorking(false);
            if (done)
                done();
            startWaitingManualBackup();
        });
}

void BackupCoordinator::backUpNow(std::function<void(std::optional<QString>)> done)
{
    // One that waits starts as soon as the running backup has finished, before
    // any scheduled check can.
    waitingManual_.push_back(std::move(done));
    if (!isWorking_)
        startWaitingManualBackup();
}

void BackupCoordinator::startWaitingManualBackup()
{
    if (waitingManual_.empty() || isWorking_)
        return;
    auto done = std::move(waitingManual_.front());
    waitingManual_.pop_front();
    makeBackup(Kind::manual, [this, done = std::move(done)] {
        if (done)
            done(lastError_);
    });
}

core::StorageStatus BackupCoordinator::requestRestore(const QString& backupFolder)
{
    const foundation::Date now = env_.clock->now();
    auto requested = writeRequest(backupFolder, library_.folder, isLibraryFile_, env_.processID, now);
    if (requested && !isLibraryFile_)
        pauseSyncForRestore(*env_.defaults, *env_.syncLog, now);
    return requested;
}

void BackupCoordinator::restore(const QString& backupFolder, std::function<void()> done)
{
    if (restoring_)
        return;
    restoring_ = true;
    BackgroundWork::runInBackground(
        this, 0,
        [backupFolder, library = library_.folder, isLibraryFile = isLibraryFile_, pid = env_.processID,
         now = env_.clock->now()] { return writeRequest(backupFolder, library, isLibraryFile, pid, now); },
        [this, done = std::move(done)](const core::StorageStatus& requested) {
            finishRestore(requested);
            if (done)
                done();
        });
}

void BackupCoordinator::restoreFromFile(const QString& chosenFolder, std::function<void()> done)
{
    if (restoring_)
        return;
    restoring_ = true;
    struct Result {
        bool copied = false;
        core::StorageStatus requested;
    };
    BackgroundWork::runInBackground(
        this, 0,
        [chosenFolder, folder = folder_, library = library_.folder, isLibraryFile = isLibraryFile_,
         pid = env_.processID, clock = env_.clock]() -> Result {
            auto copy = copyChosenBackup(chosenFolder, folder);
            if (!copy)
                return {false, copy.error()};
            return {true, writeRequest(*copy, library, isLibraryFile, pid, clock->now())};
        },
        [this, done = std::move(done)](const Result& result) {
            if (result.copied)
                refresh();
            finishRestore(result.requested);
            if (done)
                done();
        });
}

void BackupCoordinator::finishRestore(const core::StorageStatus& requested)
{
    restoring_ = false;
    if (!requested) {
        setLastError(describe(requested.error()));
        return;
    }
    if (!isLibraryFile_)
        pauseSyncForRestore(*env_.defaults, *env_.syncLog, env_.clock->now());
    if (relaunch_)
        relaunch_();
}

void BackupCoordinator::pauseSyncForRestore(foundation::Defaults& defaults, core::SyncLog& log,
                                            foundation::Date now)
{
    if (!core::CloudSync::syncsWithICloud(defaults))
        return;
    defaults.setValue(core::CloudSync::syncsWithICloudKey.toString(), false);
    log.append(QStringLiteral("iCloud sync turned off: a backup is being restored"), now);
}

QString BackupCoordinator::describe(const StorageError& error)
{
    // The cause first, in plain words: the disk that holds the backups is
    // full, whichever file was being copied when it ran out.
    if (error.isOutOfRoom())
        return tr("The backup needs more room than the disk has left. Free some space on it, then back up "
                  "again. (%1)")
            .arg(describeCase(error));
    return describeCase(error);
}

QString BackupCoordinator::describeCase(const StorageError& error)
{
    if (const auto* e = error.fileSystem())
        return tr("Tallyworth could not %1 “%2”: %3.").arg(e->operation, e->path, e->message);
    if (const auto* e = error.backup()) {
        using Case = Backups::BackupError::Case;
        switch (e->kind) {
        case Case::sqlite:
            return tr("The library’s database could not be copied or checked (%1).").arg(e->message);
        case Case::missingAttachmentFiles:
            return tr("%1 attachment files are missing.", nullptr, static_cast<int>(e->missingFiles))
                .arg(e->missingFiles);
        case Case::noLibrary:
            return tr("There is no library to back up.");
        case Case::notABackup:
            return tr("The folder does not hold a backup.");
        case Case::previousAppStillRunning:
            return tr("Tallyworth is still open in another process.");
        case Case::restoreExpired:
            return tr("The restore was asked for too long ago.");
        }
    }
    return error.description();
}

void BackupCoordinator::setBackups(QList<Backup> backups)
{
    if (backups_ == backups)
        return;
    backups_ = std::move(backups);
    Q_EMIT backupsChanged();
}

void BackupCoordinator::setWorking(bool working)
{
    if (isWorking_ == working)
        return;
    isWorking_ = working;
    Q_EMIT isWorkingChanged();
}

void BackupCoordinator::setLastError(std::optional<QString> error)
{
    if (lastError_ == error)
        return;
    lastError_ = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace qb::ui
