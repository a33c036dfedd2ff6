#pragma once

#include "BackupError.h"
#include "StorageError.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/RawEnum.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <chrono>
#include <optional>

struct sqlite3;

// Backups of a library: folders that hold a complete, verified copy of its
// store, the store's externally kept data and its "Originals", with an
// "Info.json" that describes them. Written under a hidden staging name,
// verified, and only then renamed into place. Every operation is
// synchronous, keeps no state and blocks its caller while it copies; run it
// off the GUI thread. Paths are local file paths.
namespace qb::core::LibraryBackup {

// Why a backup was made; the raw value is stored in "Info.json".
enum class Kind { automatic, manual, beforeRestore };

constexpr auto rawCases(Kind)
{
    using foundation::RawCase;
    return std::array{RawCase{Kind::automatic, u"automatic"}, RawCase{Kind::manual, u"manual"},
                      RawCase{Kind::beforeRestore, u"beforeRestore"}};
}

// What "Info.json" holds. A plain value.
struct Info {
    qint64 format = 1;
    foundation::Date createdAt; // whole seconds
    Kind kind = Kind::automatic;
    qint64 receiptCount = 0;
    qint64 attachmentFileCount = 0;

    friend bool operator==(const Info&, const Info&) = default;
};

// "Info.json": a UTF-8 JSON object with exactly the keys attachmentFileCount,
// createdAt, format, kind and receiptCount, in that (sorted) order, one per
// line, indented by four spaces, with a line feed after the closing brace.
// Counts and format are JSON integers, kind is its raw value, createdAt is
// ISO 8601 in UTC without a fraction ("2025-03-04T20:05:09Z").
QByteArray encodeInfo(const Info& info);
// Reads "Info.json" bytes: all five keys are required, numbers must be
// integers, createdAt must be ISO 8601 date and time with "Z" or an offset,
// and kind must be one of the raw values; anything else gives nothing.
// Keys beyond the five are ignored.
std::optional<Info> decodeInfo(const QByteArray& json);

// One backup on disk: its folder (no trailing "/") and its description. A
// plain value.
struct Backup {
    QString path;
    Info info;

    friend bool operator==(const Backup&, const Backup&) = default;
};

// What verification counts in a folder laid out like a library.
struct Counts {
    qint64 receiptCount = 0;
    qint64 attachmentFileCount = 0;

    friend bool operator==(const Counts&, const Counts&) = default;
};

// --- Layout and writing ------------------------------------------------------

// The main backups folder: "Quillbin3/Backups" in the application's data folder.
StorageResult<QString> backupsFolder();
// A library file's backups: `mainBackupsFolder`/Libraries/<UUID, upper case>.
QString backupsFolderOfLibraryFile(const QUuid& libraryID, const QString& mainBackupsFolder);
// "yyyy-MM-dd HH-mm-ss <Word>.qbbackup" in the device's time zone.
QString backupName(foundation::Date date, Kind kind);
// The first free path in `folder` for `name` (which ends in ".qbbackup"):
// the name, then "<stem> 2.qbbackup", "<stem> 3.qbbackup", ...
QString uniqueBackupURL(const QString& folder, const QString& name);
// Writes, verifies and names a backup of the library in `libraryFolder`:
// copies it (copyStoreAndData, then "Originals") into a hidden
// ".<UUID>.partial" folder of `backupsFolder` (made, mode 0700, when
// missing) that it keeps locked meanwhile, verifies it, writes "Info.json",
// flushes the file system and renames the folder to its final name without
// replacing anything there. On any failure after the staging folder was
// made, it is removed and the error is returned; a final name is only ever
// given to a complete, verified backup. Either way, unfinished backups that
// no writer is at work in are removed from `backupsFolder` afterwards.
// `noLibrary` when the folder holds no "Library.store" (nothing is made
// then). A library nobody has open is left as it was.
StorageResult<Backup> createBackup(const QString& libraryFolder, const QString& backupsFolder, Kind kind,
                                   foundation::Date date);
// Removes the unfinished backup (a hidden ".partial" staging folder) at
// `path`, unless a writer is still at work in it; the file system's error
// when it cannot be removed.
StorageStatus removeUnfinishedBackup(const QString& path);
// The same for every entry of `backupsFolder` whose name ends ".partial";
// failures are left for a later clean-up. createBackup does this after its
// own work.
void removeUnfinishedBackups(const QString& backupsFolder);
// How long a store copy keeps retrying while the source stays busy or locked
// before it gives up with the `sqlite` error.
inline constexpr std::chrono::milliseconds storeBusyLimit{30'000};
// A consistent copy of a store file through SQLite's online-backup
// interface, even while the store is open and written elsewhere. The target
// (made with mode 0600 when new) ends in journal mode DELETE with no "-wal"
// or "-shm" beside it. The source is only read, and a closed one keeps no
// companion files of the copy's making. A busy or locked source is retried
// every 50 ms for at most `busyLimit`. Fails with the `sqlite` error only.
// Nothing is flushed to disk: the caller flushes the copy when it is whole.
StorageStatus copyStore(const QString& sourceStore, const QString& targetStore,
                        std::chrono::milliseconds busyLimit = storeBusyLimit);
// A folder tree copied file by file (files with the extension "interim"
// left out): folders made with mode 0700, files 0600 with their times kept.
// Nothing to do when nothing exists at the source. Only a file or folder
// that vanishes between listing and copying is left out; anything else that
// cannot be read or copied whole (an unreadable file or folder, a symbolic
// link, a special file, a source that is no folder, a target entry that
// exists already) fails with the file system's error, and what was copied
// before stays for the caller to remove. The folders are listed and made
// first, then the files are copied by up to four threads; the call returns
// when all are done. Nothing is flushed to disk (the files are on their way
// there, so that the caller's flush is short).
StorageStatus copyFolder(const QString& sourceFolder, const QString& targetFolder);
// The store of the library in `libraryFolder` (copyStore) and then its
// ".Library_SUPPORT" (copyFolder) into the folder `targetFolder`, so that
// every file the copied store refers to is in the copy, however the library
// is changed meanwhile, by this process or another: removals of the store's
// files are held from before the store is copied until its files are (see
// objectstore::ExternalStorage), and files they moved aside are copied
// too. The folder of files moved aside is not copied as such.
StorageStatus copyStoreAndData(const QString& libraryFolder, const QString& targetFolder);

// --- Verification ------------------------------------------------------------

// Checks a folder laid out like a library: its store passes SQLite's quick
// check and every external file its rows refer to is there (a regular file
// under the name the store writes; a link, a folder or a malformed name
// counts as missing, as the store could not read it). Changes nothing, and
// leaves no companion file beside a closed store; sees what other
// connections commit while it runs, waiting up to `storeBusyLimit` for a
// store kept busy. A "Library.store" that is no regular file (a link, a
// pipe) is never opened: `sqlite` with "cannot open".
StorageResult<Counts> verify(const QString& folder);
// The first column of every row of `sql` as text, in row order, NULLs left
// out. A statement that cannot be prepared fails with `sqlite` (the
// connection's message, "cannot open" without a connection); an error while
// stepping ends the rows, and what was read counts.
StorageResult<QStringList> queryTexts(sqlite3* database, const QString& sql);

// --- Listing, due check and pruning -----------------------------------------

// The backups in `backupsFolder`, newest first by createdAt (stable: equal
// dates keep the folder's order): its immediate entries whose name ends in
// ".qbbackup" (letter case included) and whose "Info.json" decodes. Staging
// folders and everything else are left out. An unreadable or missing folder
// gives an empty list; never fails.
QList<Backup> listBackups(const QString& backupsFolder);
// Whether the next automatic backup is due: no backup other than
// before-restore ones in the list (newest first), or the newest of them is
// at least `intervalSeconds` old (a date in the future is not).
bool isBackupDue(const QList<Backup>& newestFirst, foundation::Date now, double intervalSeconds);
// The automatic backups that the retention rule lets go, newest first. Kept:
// the newest automatic backup of each of the 7 most recent days that have
// one, then, going back, the newest of each of the 4 next weeks that have
// one outside those days. Days and weeks are those of `calendar` (its time
// zone, the weekday its weeks begin on and its rule for a year's first
// week; Calendar::current() is the person's). Manual and before-restore
// backups are never returned and never count.
QList<Backup> pruneOldBackups(const QList<Backup>& backups, const foundation::Calendar& calendar);

} // namespace qb::core::LibraryBackup
