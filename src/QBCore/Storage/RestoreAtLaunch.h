#pragma once

#include "LibraryBackup.h"
#include "PendingRestore.h"
#include "StorageError.h"

#include "Platform/Foundation/Date.h"

#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

// Carrying out a restore request when a library opens, before its store is
// opened, and tidying up after a restore that was interrupted. The library
// is replaced by a copy of the backup staged under a hidden name
// (".restore-" + UUID) and moved into place by renaming, while the library
// as it was goes aside (".replaced-" + UUID) and ends up as a verified
// before-restore backup, or else as a plain folder "… Library before
// restore, not verified" in the backups folder. Whenever a restore stops,
// either the old library or the restored one is in place, or leftovers that
// the next recovery resolves without losing either.
//
// The main library's folder is swapped whole inside its parent folder; a
// library file's package stays where it is and only its library items are
// swapped, with "Library.store" put in place last: a package that holds a
// store holds a whole library.
//
// The request is used up by the same rename that completes the swap, so a
// restore stopped after it is never carried out a second time: the main
// library's request moves into the staged copy just before the swap (and
// is inside the library in place once it is done), a library file's moves
// into the ".replaced-" folder with the old items (and is out of the
// package once the new store is in). A recovery puts a request that was
// moved but not used up back in its place. A folder being removed (an old
// library kept in a before-restore backup) is first renamed ".removing-" +
// UUID, so that a removal cut short is finished, never kept as a library.
//
// Synchronous and blocking (the wait for the requesting process, the
// copies); run on the opening path of the library, where nothing else uses
// its folder. Paths are local file paths.
namespace qb::core::LibraryBackup {

// The items of a library file that a restore swaps, in this order; anything
// else in the package ("Info.plist", the request) stays where it is.
inline constexpr std::array<QStringView, 5> libraryFileItems{
    u"Library.store", u"Library.store-wal", u"Library.store-shm", u".Library_SUPPORT", u"Originals"};

// The first free path in `folder` for a library kept without verification:
// "yyyy-MM-dd HH-mm-ss Library before restore, not verified" for `date` in
// the device's time zone, then with " 2", " 3", ... added. Creates nothing.
QString keptLibraryURL(const QString& folder, foundation::Date date);

// Carries out the request waiting beside the main library in
// `libraryFolder`, with backups kept in `backupsFolder`. Answers the
// before-restore backup that holds the library as it was, or nothing when
// none was made (the old library is then a kept folder, or there was none)
// or there was no request. Fails with restoreExpired (no date, or older than
// restoreWindow or more than 60 seconds ahead of `now`),
// previousAppStillRunning, the backup's verification error, or the file
// system's error; every failure removes the request, so a failed restore is
// not tried again, and leaves the library as it was (or the restored
// library in place, when only keeping the old one failed).
StorageResult<std::optional<Backup>> finishPendingRestore(const QString& libraryFolder,
                                                          const QString& backupsFolder, foundation::Date now);
// The same for the library file in `package`, with its own backups folder.
StorageResult<std::optional<Backup>>
finishPendingRestoreOfLibraryFile(const QString& package, const QString& backupsFolder, foundation::Date now);

// Resolves what an interrupted restore of the main library left beside it:
// a library moved aside goes back when nothing took its place, else into
// the backups folder as a kept library; a request moved into a staged copy
// goes back; staged copies, folders being removed, a used-up request and
// unfinished backups (".partial" in `backupsFolder` that no writer is at
// work in) are removed. Never fails: what cannot be moved or removed stays
// for the next time.
void recoverInterruptedRestore(const QString& libraryFolder, const QString& backupsFolder,
                               foundation::Date now);
// The same inside a library file's package and its own backups folder.
void recoverInterruptedRestoreOfLibraryFile(const QString& package, const QString& backupsFolder,
                                            foundation::Date now);

// --- Seams for tests ---------------------------------------------------------

// The file-system steps of a restore and of a recovery.
enum class RestoreStep {
    backupBeforeRestore,
    createStaging,
    copyStore,
    copyFolder, // item: ".Library_SUPPORT" or "Originals"
    verifyStaging,
    claimRequest, // moving the request to where the swap uses it up
    createReplaced,
    moveAside, // item: the library item (empty for the main library's folder)
    markMovedAside,
    putInPlace, // item: as moveAside
    removePlaced,
    unmarkMovedAside,
    moveBack, // item: as moveAside
    removeStaging,
    createBackupsFolder,
    keepReplaced,
    markRemoving,   // renaming a folder about to be removed
    removeReplaced, // item: an entry of the folder (empty for the folder itself)
    removePartial,
    dropRequest,
};

// What a test makes of a step: carry on, fail it as the file system would
// (the restore then handles the failure), or stop dead before it as a crash
// would, leaving the disk as it is.
enum class StepFault { none, fail, stop };

struct RestoreFaults {
    // Asked before each step; unset means no faults.
    std::function<StepFault(RestoreStep step, QStringView item)> atStep;
    // How long to wait for the requesting process.
    ProcessWait processWait;
};

// Applies `faults` to restores and recoveries on this thread while it lives.
// A stopped restore or recovery returns at once (a restore with a file
// system error whose operation is "stop").
class ScopedRestoreFaults {
public:
    explicit ScopedRestoreFaults(RestoreFaults faults);
    ~ScopedRestoreFaults();
    ScopedRestoreFaults(const ScopedRestoreFaults&) = delete;
    ScopedRestoreFaults& operator=(const ScopedRestoreFaults&) = delete;

private:
    RestoreFaults faults_;
    const RestoreFaults* previous_;
};

} // namespace qb::core::LibraryBackup
