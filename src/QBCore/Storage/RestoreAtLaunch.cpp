#include "RestoreAtLaunch.h"

#include "FileOperations.h"

#include "Platform/Foundation/Uuid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cmath>

namespace qb::core::LibraryBackup {

using foundation::Date;

namespace {

// --- Faults for tests ----------------------------------------------------

thread_local const RestoreFaults* installedFaults = nullptr;

// Thrown at a step where a test stops the restore as a crash would: it
// unwinds past every clean-up, and the entry points turn it into an error.
struct Stopped {};

StorageError stoppedError(const QString& path)
{
    return FileSystemError{QStringLiteral("stop"), path, QStringLiteral("Stopped for a test.")};
}

// The failure a test asked for at `step`, if any; throws Stopped when the
// test stops there.
std::optional<StorageError> injectedFault(RestoreStep step, QStringView item, const QString& path)
{
    if (!installedFaults || !installedFaults->atStep)
        return std::nullopt;
    switch (installedFaults->atStep(step, item)) {
    case StepFault::none:
        return std::nullopt;
    case StepFault::fail:
        return FileSystemError{QStringLiteral("injected"), path,
                               QStringLiteral("Failure injected for a test.")};
    case StepFault::stop:
        throw Stopped{};
    }
    return std::nullopt;
}

// Runs `operation` as the step `step` on `path`, unless a test fails or stops it.
template <typename Operation>
StorageStatus perform(RestoreStep step, QStringView item, const QString& path, Operation&& operation)
{
    if (std::optional<StorageError> fault = injectedFault(step, item, path))
        return *fault;
    return operation();
}

// --- The file system -----------------------------------------------------

constexpr QStringView storeName = u"Library.store";
constexpr QStringView restorePrefix = u".restore-";
constexpr QStringView replacedPrefix = u".replaced-";
// A folder whose removal has begun; recovery finishes it.
constexpr QStringView removingPrefix = u".removing-";
// Added to a library file's ".replaced-" folder once every item of the old
// library is in it: from then on, the library items found in the package
// came from the staged copy and may be removed to roll back.
constexpr QStringView movedAsideSuffix = u"-complete";

using FileOperations::child;
using FileOperations::makeFolders;
using FileOperations::removeTree;
using FileOperations::somethingExists;
using FileOperations::syncFolder;

QString cleanPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString newHiddenName(QStringView prefix)
{
    return prefix.toString() + foundation::uuid::toString(foundation::uuid::make());
}

// Renames `from` to `to`, never over something already at `to`, and makes
// the new names durable. Where the file system lacks the no-replace rename,
// the target is tested first: nothing else works in these folders while a
// library is being opened.
StorageStatus move(const QString& from, const QString& to)
{
    if (const auto failed = FileOperations::renameWithoutReplacing(from, to))
        return FileOperations::fileSystemError(QStringLiteral("rename"), failed->targetTaken ? to : from,
                                               failed->error);
    syncFolder(QFileInfo(to).path());
    if (QFileInfo(from).path() != QFileInfo(to).path())
        syncFolder(QFileInfo(from).path());
    return std::monostate{};
}

// The names of a folder's immediate entries, hidden ones included, in
// order; nothing when it cannot be read.
std::optional<QStringList> entries(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// --- Steps shared by both kinds of library ----------------------------------

// Steps 2 to 5: the request is fresh, its process has ended and its backup
// verifies; answers the backup folder. `drop` removes the request.
template <typename Drop>
StorageResult<QString> checkRequest(const PendingRestore& request, Date now, Drop&& drop)
{
    const auto refuse = [&](StorageError error) -> StorageResult<QString> {
        drop();
        return error;
    };
    if (!request.requestedAt)
        return refuse(BackupError::of(BackupError::Case::restoreExpired));
    const double age =
        now.timeIntervalSinceReferenceDate() - request.requestedAt->timeIntervalSinceReferenceDate();
    if (!(age >= -60 && age <= restoreWindow))
        return refuse(BackupError::of(BackupError::Case::restoreExpired));
    const ProcessWait wait = installedFaults ? installedFaults->processWait : ProcessWait{};
    if (!waitForProcessToEnd(request.requestedByProcess, request.processStartedAt, wait))
        return refuse(BackupError::of(BackupError::Case::previousAppStillRunning));
    if (request.backupPath.isEmpty())
        return refuse(BackupError::of(BackupError::Case::notABackup));
    const QString backup = QDir::cleanPath(request.backupPath);
    const StorageResult<Counts> verified = verify(backup);
    if (!verified)
        return refuse(verified.error());
    return backup;
}

// Step 6: a before-restore backup of the library, when it has a store.
// Failing to make one is no reason to stop: the old library is kept
// unverified instead.
std::optional<Backup> backupBeforeRestore(const QString& library, const QString& backupsFolder, Date now)
{
    if (!somethingExists(child(library, storeName)))
        return std::nullopt;
    if (injectedFault(RestoreStep::backupBeforeRestore, {}, library))
        return std::nullopt;
    StorageResult<Backup> made = createBackup(library, backupsFolder, Kind::beforeRestore, now);
    if (!made)
        return std::nullopt;
    return std::move(made).value();
}

// Step 8: the backup copied into the staging folder. The store goes through
// the online-backup interface; the copy is verified as a whole, since the
// folder copy passes over files that vanish while it runs.
StorageStatus stage(const QString& backup, const QString& staging)
{
    StorageStatus status = perform(RestoreStep::copyStore, storeName, staging, [&] {
        return copyStore(child(backup, storeName), child(staging, storeName));
    });
    for (QStringView folder : {QStringView(u".Library_SUPPORT"), QStringView(u"Originals")}) {
        if (!status)
            return status;
        status = perform(RestoreStep::copyFolder, folder, staging,
                         [&] { return copyFolder(child(backup, folder), child(staging, folder)); });
    }
    if (!status)
        return status;
    status = perform(RestoreStep::verifyStaging, {}, staging, [&]() -> StorageStatus {
        const StorageResult<Counts> verified = verify(staging);
        if (!verified)
            return verified.error();
        return std::monostate{};
    });
    // On the disk before it replaces a library; a failed flush stops nothing.
    if (status)
        (void)FileOperations::syncFileSystem(staging);
    return status;
}

// Makes a staging folder `staging` and copies the backup into it; removes
// it again when that fails.
StorageStatus makeStaging(const QString& backup, const QString& staging)
{
    StorageStatus status =
        perform(RestoreStep::createStaging, {}, staging, [&] { return makeFolders(staging); });
    if (!status)
        return status;
    status = stage(backup, staging);
    if (!status)
        (void)perform(RestoreStep::removeStaging, {}, staging, [&] { return removeTree(staging); });
    return status;
}

// Moves `replaced` into `backupsFolder` as a kept library.
StorageStatus keepReplaced(const QString& replaced, const QString& backupsFolder, Date now)
{
    StorageStatus status = perform(RestoreStep::createBackupsFolder, {}, backupsFolder,
                                   [&] { return makeFolders(backupsFolder); });
    if (!status)
        return status;
    return perform(RestoreStep::keepReplaced, {}, replaced,
                   [&] { return move(replaced, keptLibraryURL(backupsFolder, now)); });
}

// Removes a folder renamed ".removing-": entry by entry, then itself.
// Whatever is not removed stays for the next recovery.
void removeMarked(const QString& removing)
{
    if (const std::optional<QStringList> names = entries(removing)) {
        for (const QString& name : *names) {
            const QString entry = child(removing, name);
            (void)perform(RestoreStep::removeReplaced, name, entry, [&] { return removeTree(entry); });
        }
    }
    (void)perform(RestoreStep::removeReplaced, {}, removing, [&] { return removeTree(removing); });
}

// Removes a library moved aside that is not to be kept. It is renamed
// first: a removal cut short leaves a folder that says it was being
// removed, never a part of a library that looks like one worth keeping.
void removeReplaced(const QString& replaced)
{
    const QString removing = child(QFileInfo(replaced).path(), newHiddenName(removingPrefix));
    if (perform(RestoreStep::markRemoving, {}, replaced, [&] { return move(replaced, removing); }))
        removeMarked(removing);
}

// Removes every unfinished backup in `backupsFolder` that no writer is at work in.
void removePartials(const QString& backupsFolder)
{
    if (const std::optional<QStringList> names = entries(backupsFolder)) {
        for (const QString& name : *names) {
            if (!name.endsWith(u".partial"))
                continue;
            const QString partial = child(backupsFolder, name);
            (void)perform(RestoreStep::removePartial, {}, partial,
                          [&] { return removeUnfinishedBackup(partial); });
        }
    }
}

// Removes the request files at `paths` (where a request may be by now).
void dropRequestAt(const QStringList& paths)
{
    (void)perform(RestoreStep::dropRequest, {}, paths.front(), [&] {
        for (const QString& path : paths)
            QFile::remove(path);
        return StorageStatus(std::monostate{});
    });
}

// --- Library files -----------------------------------------------------------

// The library items in the order they are put in place: the store last, so
// that a package holding a store holds every other item of its library.
std::array<QStringView, 5> placingOrder()
{
    return {libraryFileItems[1], libraryFileItems[2], libraryFileItems[3], libraryFileItems[4],
            libraryFileItems[0]};
}

// Moves `names` (items of the old library) from `replaced` back into
// `package`, the store last and only when every other item went back, so
// that the package never holds the old store beside missing items. A
// request moved aside with them goes back first, so that it is still there
// when the library is; its failing to go back does not keep the library
// out. True when all went back.
bool moveBack(const QString& replaced, const QString& package, const QList<QStringView>& names)
{
    bool requestBack = true;
    if (somethingExists(child(replaced, pendingRestoreFileName))) {
        requestBack =
            perform(RestoreStep::moveBack, pendingRestoreFileName, replaced, [&] {
                return move(child(replaced, pendingRestoreFileName), child(package, pendingRestoreFileName));
            }).ok();
    }
    bool allBack = true;
    for (QStringView name : placingOrder()) {
        if (!names.contains(name) || (name == storeName && !allBack))
            continue;
        const StorageStatus moved = perform(RestoreStep::moveBack, name, replaced, [&] {
            return move(child(replaced, name), child(package, name));
        });
        allBack = allBack && moved.ok();
    }
    return allBack && requestBack;
}

// Takes the new items `placed` out of the package again; true when none is
// left.
bool removePlaced(const QString& package, const QList<QStringView>& placed)
{
    bool allRemoved = true;
    for (QStringView name : placed) {
        const StorageStatus removed = perform(RestoreStep::removePlaced, name, package,
                                              [&] { return removeTree(child(package, name)); });
        allRemoved = allRemoved && removed.ok();
    }
    return allRemoved;
}

// Puts the old library back after a failed swap: the new items out, the
// ".replaced-" folder unmarked (so that a later recovery takes what is in the
// package for old), the old items back; the folder is removed when empty.
// Whatever fails stays for the next recovery.
void rollBack(const QString& package, QString replaced, bool marked, const QList<QStringView>& placed,
              const QList<QStringView>& movedAside)
{
    if (!removePlaced(package, placed))
        return;
    if (marked) {
        const QString unmarked = replaced.chopped(movedAsideSuffix.size());
        if (!perform(RestoreStep::unmarkMovedAside, {}, replaced, [&] { return move(replaced, unmarked); }))
            return;
        replaced = unmarked;
    }
    if (moveBack(replaced, package, movedAside))
        removeReplaced(replaced);
}

StorageResult<std::optional<Backup>> finishLibraryFile(const QString& package, const QString& backupsFolder,
                                                       Date now)
{
    const std::optional<PendingRestore> request = pendingRestoreOfLibraryFile(package);
    if (!request)
        return std::optional<Backup>();
    const QString staging = child(package, newHiddenName(restorePrefix));
    const QString aside = child(package, newHiddenName(replacedPrefix));
    const QString markedName = aside + movedAsideSuffix.toString();
    const QString requestPath = pendingRestoreURLOfLibraryFile(package);
    // Wherever the request is by then: in the package, or moved aside.
    const auto drop = [&] {
        dropRequestAt(
            {requestPath, child(aside, pendingRestoreFileName), child(markedName, pendingRestoreFileName)});
    };
    const StorageResult<QString> backup = checkRequest(*request, now, drop);
    if (!backup)
        return backup.error();

    const std::optional<Backup> before = backupBeforeRestore(package, backupsFolder, now);

    if (StorageStatus staged = makeStaging(*backup, staging); !staged) {
        drop();
        return staged.error();
    }

    QString replaced = aside;
    if (StorageStatus made =
            perform(RestoreStep::createReplaced, {}, replaced, [&] { return makeFolders(replaced); });
        !made) {
        drop();
        return made.error(); // the staging folder is left for the next recovery
    }

    QList<QStringView> movedAside;
    QList<QStringView> placed;
    bool marked = false;
    const auto fail = [&](const StorageStatus& failed) -> StorageResult<std::optional<Backup>> {
        rollBack(package, replaced, marked, placed, movedAside);
        (void)perform(RestoreStep::removeStaging, {}, staging, [&] { return removeTree(staging); });
        drop();
        return failed.error();
    };
    for (QStringView name : libraryFileItems) {
        if (!somethingExists(child(package, name)))
            continue;
        const StorageStatus moved = perform(RestoreStep::moveAside, name, package, [&] {
            return move(child(package, name), child(replaced, name));
        });
        if (!moved)
            return fail(moved);
        movedAside.push_back(name);
    }
    // The request goes aside with the old store, after it: once the new
    // store is in the package, the request is out of it.
    if (StorageStatus claimed =
            perform(RestoreStep::claimRequest, {}, requestPath,
                    [&] { return move(requestPath, child(replaced, pendingRestoreFileName)); });
        !claimed) {
        return fail(claimed);
    }
    if (StorageStatus mark =
            perform(RestoreStep::markMovedAside, {}, replaced, [&] { return move(replaced, markedName); });
        !mark) {
        return fail(mark);
    }
    replaced = markedName;
    marked = true;
    for (QStringView name : placingOrder()) {
        if (!somethingExists(child(staging, name)))
            continue;
        const StorageStatus moved = perform(RestoreStep::putInPlace, name, staging,
                                            [&] { return move(child(staging, name), child(package, name)); });
        if (!moved)
            return fail(moved);
        placed.push_back(name);
    }

    // Done: the request was used up with the swap.
    (void)perform(RestoreStep::removeStaging, {}, staging, [&] { return removeTree(staging); });
    drop();
    if (!before && !movedAside.isEmpty()) {
        if (StorageStatus kept = keepReplaced(replaced, backupsFolder, now); !kept)
            return kept.error(); // the restored library is in place; recovery keeps the old one
    } else {
        removeReplaced(replaced);
    }
    return before;
}

// --- The main library ------------------------------------------------------

StorageResult<std::optional<Backup>> finishMainLibrary(const QString& library, const QString& backupsFolder,
                                                       Date now)
{
    const std::optional<PendingRestore> request = pendingRestore(library);
    if (!request)
        return std::optional<Backup>();
    const QString parent = QFileInfo(library).path();
    const QString staging = child(parent, newHiddenName(restorePrefix));
    const QString requestPath = child(parent, pendingRestoreFileName);
    // Wherever the request is by then: beside the library, moved into the
    // staged copy, or with it in the library's place.
    const auto drop = [&] {
        dropRequestAt(
            {requestPath, child(staging, pendingRestoreFileName), child(library, pendingRestoreFileName)});
    };
    const StorageResult<QString> backup = checkRequest(*request, now, drop);
    if (!backup)
        return backup.error();

    const std::optional<Backup> before = backupBeforeRestore(library, backupsFolder, now);

    if (StorageStatus staged = makeStaging(*backup, staging); !staged) {
        drop();
        return staged.error();
    }

    // Into the staged copy: the rename that puts it in place uses the
    // request up.
    if (StorageStatus claimed =
            perform(RestoreStep::claimRequest, {}, requestPath,
                    [&] { return move(requestPath, child(staging, pendingRestoreFileName)); });
        !claimed) {
        (void)perform(RestoreStep::removeStaging, {}, staging, [&] { return removeTree(staging); });
        drop();
        return claimed.error();
    }

    const QString replaced = child(parent, newHiddenName(replacedPrefix));
    bool movedAside = false;
    if (somethingExists(library)) {
        if (StorageStatus moved =
                perform(RestoreStep::moveAside, {}, library, [&] { return move(library, replaced); });
            !moved) {
            drop();
            return moved.error(); // the staging folder is left for the next recovery
        }
        movedAside = true;
    }

    if (StorageStatus placed =
            perform(RestoreStep::putInPlace, {}, staging, [&] { return move(staging, library); });
        !placed) {
        if (movedAside)
            (void)perform(RestoreStep::moveBack, {}, replaced, [&] { return move(replaced, library); });
        (void)perform(RestoreStep::removeStaging, {}, staging, [&] { return removeTree(staging); });
        drop();
        return placed.error();
    }

    if (movedAside) {
        if (!before) {
            if (StorageStatus kept = keepReplaced(replaced, backupsFolder, now); !kept) {
                drop();
                return kept.error(); // the restored library is in place; recovery keeps the old one
            }
        } else {
            removeReplaced(replaced); // the before-restore backup holds the same library
        }
    }
    drop();
    return before;
}

void recoverMainLibrary(const QString& library, const QString& backupsFolder, Date now)
{
    const QString parent = QFileInfo(library).path();
    if (const std::optional<QStringList> names = entries(parent)) {
        for (const QString& name : *names) {
            if (!name.startsWith(replacedPrefix))
                continue;
            const QString replaced = child(parent, name);
            if (somethingExists(library))
                (void)keepReplaced(replaced, backupsFolder, now);
            else
                (void)perform(RestoreStep::moveBack, {}, replaced, [&] { return move(replaced, library); });
        }
        for (const QString& name : *names) {
            if (!name.startsWith(restorePrefix))
                continue;
            const QString staging = child(parent, name);
            // A request moved in for a swap that never came goes back.
            const QString claimed = child(staging, pendingRestoreFileName);
            const QString requestPath = child(parent, pendingRestoreFileName);
            if (somethingExists(claimed) && !somethingExists(requestPath)) {
                (void)perform(RestoreStep::moveBack, pendingRestoreFileName, staging,
                              [&] { return move(claimed, requestPath); });
            }
            (void)perform(RestoreStep::removeStaging, {}, staging, [&] { return removeTree(staging); });
        }
        for (const QString& name : *names) {
            if (name.startsWith(removingPrefix))
                removeMarked(child(parent, name));
        }
    }
    // A request that a finished swap used up.
    if (somethingExists(child(library, pendingRestoreFileName)))
        dropRequestAt({child(library, pendingRestoreFileName)});
    removePartials(backupsFolder);
}

void recoverLibraryFile(const QString& package, const QString& backupsFolder, Date now)
{
    removePartials(backupsFolder);
    const std::optional<QStringList> names = entries(package);
    if (!names)
        return;
    for (const QString& name : *names) {
        if (!name.startsWith(replacedPrefix))
            continue;
        const QString replaced = child(package, name);
        if (somethingExists(child(package, storeName))) {
            // The store goes in last: a library is whole in the package, and
            // a request moved aside was used up. A folder that received
            // nothing else is no library to keep.
            if (somethingExists(child(replaced, pendingRestoreFileName)))
                dropRequestAt({child(replaced, pendingRestoreFileName)});
            if (!QDir().rmdir(replaced))
                (void)keepReplaced(replaced, backupsFolder, now);
            continue;
        }
        QList<QStringView> placed;
        QList<QStringView> aside;
        const bool marked = name.endsWith(movedAsideSuffix);
        for (QStringView item : libraryFileItems) {
            if (marked && somethingExists(child(package, item)))
                placed.push_back(item);
            if (somethingExists(child(replaced, item)))
                aside.push_back(item);
        }
        rollBack(package, replaced, marked, placed, aside);
    }
    for (const QString& name : *names) {
        if (!name.startsWith(restorePrefix))
            continue;
        const QString staging = child(package, name);
        (void)perform(RestoreStep::removeStaging, {}, staging, [&] { return removeTree(staging); });
    }
    for (const QString& name : *names) {
        if (name.startsWith(removingPrefix))
            removeMarked(child(package, name));
    }
}

} // namespace

QString keptLibraryURL(const QString& folder, Date date)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(date.unixSeconds())),
                                                          QTimeZone::systemTimeZone());
    const QString name =
        local.toString(u"yyyy-MM-dd HH-mm-ss") + QStringLiteral(" Library before restore, not verified");
    QString candidate = child(QDir::cleanPath(folder), name);
    for (int number = 2; somethingExists(candidate); ++number)
        candidate = child(QDir::cleanPath(folder), name + u' ' + QString::number(number));
    return candidate;
}

StorageResult<std::optional<Backup>> finishPendingRestore(const QString& libraryFolder,
                                                          const QString& backupsFolder, Date now)
{
    const QString library = cleanPath(libraryFolder);
    try {
        return finishMainLibrary(library, cleanPath(backupsFolder), now);
    } catch (const Stopped&) {
        return stoppedError(library);
    }
}

StorageResult<std::optional<Backup>> finishPendingRestoreOfLibraryFile(const QString& package,
                                                                       const QString& backupsFolder, Date now)
{
    const QString folder = cleanPath(package);
    try {
        return finishLibraryFile(folder, cleanPath(backupsFolder), now);
    } catch (const Stopped&) {
        return stoppedError(folder);
    }
}

void recoverInterruptedRestore(const QString& libraryFolder, const QString& backupsFolder, Date now)
{
    try {
        recoverMainLibrary(cleanPath(libraryFolder), cleanPath(backupsFolder), now);
    } catch (const Stopped&) {
    }
}

void recoverInterruptedRestoreOfLibraryFile(const QString& package, const QString& backupsFolder, Date now)
{
    try {
        recoverLibraryFile(cleanPath(package), cleanPath(backupsFolder), now);
    } catch (const Stopped&) {
    }
}

ScopedRestoreFaults::ScopedRestoreFaults(RestoreFaults faults)
    : faults_(std::move(faults))
    , previous_(installedFaults)
{
    installedFaults = &faults_;
}

ScopedRestoreFaults::~ScopedRestoreFaults()
{
    installedFaults = previous_;
}

} // namespace qb::core::LibraryBackup
