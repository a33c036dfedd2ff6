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
    , m_library(std::move(library))
    , m_folder(std::move(folder))
    , m_isLibraryFile(isLibraryFile)
    , m_env(std::move(environment))
{
    Q_ASSERT(m_env.defaults && m_env.clock);
    m_automatic = m_env.defaults->boolean(automaticKey).value_or(true);
    m_backups = Backups::listBackups(m_folder);
}

BackupCoordinator::~BackupCoordinator() = default;

void BackupCoordinator::setAutomatic(bool on)
{
    m_env.defaults->setValue(automaticKey, on);
    if (m_automatic == on)
        return;
    m_automatic = on;
    Q_EMIT automaticChanged();
}

void BackupCoordinator::start()
{
    m_timer.reset();
    m_env.clock->singleShot(firstCheckDelay, this, [this] { backUpIfDue(); });
    m_timer = m_env.clock->repeating(checkInterval, this, [this] { backUpIfDue(); });
}

void BackupCoordinator::stop()
{
    m_timer.reset();
}

void BackupCoordinator::refresh()
{
    setBackups(Backups::listBackups(m_folder));
}

void BackupCoordinator::backUpIfDue()
{
    if (!m_automatic)
        return;
    // The list as last seen: a check costs no reading of the folder.
    if (Backups::isBackupDue(m_backups, m_env.clock->now(), dueInterval))
        makeBackup(Kind::automatic);
}

void BackupCoordinator::makeBackup(Kind kind, std::function<void()> done)
{
    if (m_isWorking)
        return;
    setWorking(true);
    BackgroundWork::runInBackground(
        this, 0,
        [env = m_env, library = m_library.folder, folder = m_folder, kind, date = m_env.clock->now()] {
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
    m_waitingManual.push_back(std::move(done));
    if (!m_isWorking)
        startWaitingManualBackup();
}

void BackupCoordinator::startWaitingManualBackup()
{
    if (m_waitingManual.empty() || m_isWorking)
        return;
    auto done = std::move(m_waitingManual.front());
    m_waitingManual.pop_front();
    makeBackup(Kind::manual, [this, done = std::move(done)] {
        if (done)
            done(m_lastError);
    });
}

core::StorageStatus BackupCoordinator::requestRestore(const QString& backupFolder)
{
    const foundation::Date now = m_env.clock->now();
    auto requested = writeRequest(backupFolder, m_library.folder, m_isLibraryFile, m_env.processID, now);
    if (requested && !m_isLibraryFile)
        pauseSyncForRestore(*m_env.defaults, *m_env.syncLog, now);
    return requested;
}

void BackupCoordinator::restore(const QString& backupFolder, std::function<void()> done)
{
    if (m_restoring)
        return;
    m_restoring = true;
    BackgroundWork::runInBackground(
        this, 0,
        [backupFolder, library = m_library.folder, isLibraryFile = m_isLibraryFile, pid = m_env.processID,
         now = m_env.clock->now()] { return writeRequest(backupFolder, library, isLibraryFile, pid, now); },
        [this, done = std::move(done)](const core::StorageStatus& requested) {
            finishRestore(requested);
            if (done)
                done();
        });
}

void BackupCoordinator::restoreFromFile(const QString& chosenFolder, std::function<void()> done)
{
    if (m_restoring)
        return;
    m_restoring = true;
    struct Result {
        bool copied = false;
        core::StorageStatus requested;
    };
    BackgroundWork::runInBackground(
        this, 0,
        [chosenFolder, folder = m_folder, library = m_library.folder, isLibraryFile = m_isLibraryFile,
         pid = m_env.processID, clock = m_env.clock]() -> Result {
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
    m_restoring = false;
    if (!requested) {
        setLastError(describe(requested.error()));
        return;
    }
    if (!m_isLibraryFile)
        pauseSyncForRestore(*m_env.defaults, *m_env.syncLog, m_env.clock->now());
    if (m_relaunch)
        m_relaunch();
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
    if (m_backups == backups)
        return;
    m_backups = std::move(backups);
    Q_EMIT backupsChanged();
}

void BackupCoordinator::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    Q_EMIT isWorkingChanged();
}

void BackupCoordinator::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace qb::ui
