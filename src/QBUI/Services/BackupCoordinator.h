#pragma once

#include "ScheduleClock.h"

#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryLocation.h"

#include "Platform/Foundation/Calendar.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace qb::foundation {
class Defaults;
}
namespace qb::core {
class SyncLog;
}

namespace qb::ui {

// The backups of one open library: keeps their list, makes the daily
// automatic backup (a first check a minute after start, then one every
// hour), makes the backups the person asks for, prunes old automatic ones,
// and turns a chosen backup into a restore request followed by a relaunch.
// Backups of one library are made one at a time, off the GUI thread; the
// bookkeeping lives on the GUI thread.
class BackupCoordinator : public QObject {
    Q_OBJECT

public:
    using Kind = core::LibraryBackup::Kind;
    using Backup = core::LibraryBackup::Backup;

    static constexpr std::chrono::seconds firstCheckDelay{60};
    static constexpr std::chrono::seconds checkInterval{3600};
    // 20 hours, so that a backup at about the same time each day is never
    // skipped for being a few minutes early.
    static constexpr double dueInterval = 72000;
    static inline const QString automaticKey = QStringLiteral("backsUpAutomatically");

    // What the coordinator uses of the world; tests give their own.
    struct Environment {
        foundation::Defaults* defaults = nullptr;
        ScheduleClock* clock = nullptr;
        std::function<foundation::Calendar()> calendar = &foundation::Calendar::current;
        // Writes and verifies one backup; called off the GUI thread.
        std::function<core::StorageResult<Backup>(const QString& libraryFolder, const QString& backupsFolder,
                                                  Kind kind, foundation::Date date)>
            createBackup = &core::LibraryBackup::createBackup;
        core::SyncLog* syncLog = nullptr;
        qint32 processID = 0;

        // The standard settings, the system clock, the shared sync log and
        // this process.
        static Environment standard();
    };

    // Lists the backups in `folder`; schedules nothing yet.
    BackupCoordinator(core::LibraryLocation library, QString folder, bool isLibraryFile,
                      Environment environment, QObject* parent = nullptr);
    ~BackupCoordinator() override;

    const core::LibraryLocation& library() const { return library_; }
    const QString& folder() const { return folder_; }
    bool isLibraryFile() const { return isLibraryFile_; }
    // Newest first, as listed on disk.
    const QList<Backup>& backups() const { return backups_; }
    bool isWorking() const { return isWorking_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    bool automatic() const { return automatic_; }
    // Stored in the settings each time, changed or not.
    void setAutomatic(bool on);
    bool isScheduled() const { return timer_ != nullptr; }

    // Restarts the application; the owner sets it.
    void setRelaunch(std::function<void()> relaunch) { relaunch_ = std::move(relaunch); }

    // The first check after `firstCheckDelay`, then one every
    // `checkInterval`. Again: the hourly timer is replaced.
    void start();
    // Ends the hourly checks. A first check still waiting and a backup under
    // way go on.
    void stop();
    void refresh();
    // An automatic backup when one is due.
    void backUpIfDue();
    // One backup of `kind`; ignored while one is being made. `done` is called
    // once it has finished or failed (the outcome is in lastError()).
    void makeBackup(Kind kind, std::function<void()> done = {});
    // A manual backup, after the one being made, if any; `done` gets
    // lastError() after it.
    void backUpNow(std::function<void(std::optional<QString> failure)> done = {});

    // Writes the restore request for the backup in `backupFolder`; for the
    // main library, then pauses cloud sync. Blocks while the backup is
    // verified.
    core::StorageStatus requestRestore(const QString& backupFolder);
    // The request, then relaunch; a failure goes to lastError() and nothing
    // else happens. The verification runs off the GUI thread; `done` is
    // called on it after a failure.
    void restore(const QString& backupFolder, std::function<void()> done = {});
    // The same for a backup folder anywhere: verified, copied into folder()
    // (links inside are refused, never copied or followed), listed, then
    // requested.
    void restoreFromFile(const QString& chosenFolder, std::function<void()> done = {});
    bool isRestoring() const { return restoring_; }

    // Turns cloud sync off so that a restored library does not mix with
    // the cloud's copy; logged. Nothing when sync is off already.
    static void pauseSyncForRestore(foundation::Defaults& defaults, core::SyncLog& log, foundation::Date now);

    // Words for the person for a failure of a backup or a restore.
    static QString describe(const core::StorageError& error);

Q_SIGNALS:
    void backupsChanged();
    void isWorkingChanged();
    void lastErrorChanged();
    void automaticChanged();

private:
    void setBackups(QList<Backup> backups);
    void setWorking(bool working);
    void setLastError(std::optional<QString> error);
    void finishRestore(const core::StorageStatus& requested);
    void startWaitingManualBackup();
    // What failed, in the words of its kind.
    static QString describeCase(const core::StorageError& error);

    core::LibraryLocation library_;
    QString folder_;
    bool isLibraryFile_;
    Environment env_;
    QList<Backup> backups_;
    bool isWorking_ = false;
    std::optional<QString> lastError_;
    bool automatic_ = true;
    bool restoring_ = false;
    std::function<void()> relaunch_;
    std::unique_ptr<QObject> timer_;
    // Back Up Now asked for while a backup was being made, in order.
    std::deque<std::function<void(std::optional<QString>)>> waitingManual_;
};

} // namespace qb::ui
