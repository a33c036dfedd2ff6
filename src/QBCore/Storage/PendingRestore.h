#pragma once

#include "StorageError.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/JsonCoding.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

// A restore asked for now and carried out at the next opening of the
// library, before anything else touches it: the request is kept in
// "RESTORE_PENDING.json", beside the main library's folder or inside a
// library file's package. Every operation is synchronous and keeps no state;
// paths are local file paths.
namespace qb::core::LibraryBackup {

// What "RESTORE_PENDING.json" holds. A plain value, copyable on purpose;
// equal when all four fields are (absent equals absent).
struct PendingRestore {
    // The backup folder to restore from.
    QString backupPath;
    // The process that asked; the restore waits for it to end.
    qint32 requestedByProcess = 0;
    // When it was asked. A request without a date is expired.
    std::optional<foundation::Date> requestedAt;
    // When the asking process started, in seconds since 1970; tells that
    // process from a later one given the same identifier.
    std::optional<double> processStartedAt;

    friend bool operator==(const PendingRestore&, const PendingRestore&) = default;
};

// The name of the file that holds a request.
inline constexpr QStringView pendingRestoreFileName = u"RESTORE_PENDING.json";

// The greatest age, in seconds, a request may have when it is carried out.
inline constexpr double restoreWindow = 600;

// Records a restore of the verified backup in `backupFolder` for the next
// opening of the main library in `libraryFolder`: the file goes into the
// folder that holds `libraryFolder` (made when missing), replacing an
// earlier request atomically. Fails with the backup's verification error
// (nothing written, an earlier request kept) or the file system's error.
StorageStatus requestRestore(const QString& backupFolder, const QString& libraryFolder, qint32 processID,
                             foundation::Date now);
// The same for the library file in the package `package`; the file goes
// inside the package, which must exist.
StorageStatus requestRestoreOfLibraryFile(const QString& backupFolder, const QString& package,
                                          qint32 processID, foundation::Date now);

// The request waiting for the main library in `libraryFolder`, or nothing
// when there is no file or it does not read as one. Removes nothing.
std::optional<PendingRestore> pendingRestore(const QString& libraryFolder);
// The request waiting inside the library file `package`, as above.
std::optional<PendingRestore> pendingRestoreOfLibraryFile(const QString& package);
// `package`/RESTORE_PENDING.json.
QString pendingRestoreURLOfLibraryFile(const QString& package);

// Remove the request; a missing file and every other failure are ignored.
void clearPendingRestore(const QString& libraryFolder);
void clearPendingRestoreOfLibraryFile(const QString& package);

// When the process `processID` started, in seconds since 1970, from the
// kernel's process table; nothing when there is no such process.
std::optional<double> processStartTime(qint32 processID);

// How long waitForProcessToEnd keeps looking: `tests` tests, each one that
// finds the process running followed by `pause`, then a final test. The
// defaults keep a caller waiting about 10 seconds for a process that does
// not end.
struct ProcessWait {
    int tests = 100;
    std::chrono::milliseconds pause{100};
};

// True when the process `processID` has ended: it is this very process
// (whose request counts as ended), no process has that identifier, or the
// one that has it started more than a second away from `startedAt` (a
// later process given the same identifier). A process that exists but may
// not be signalled counts as running. Blocks while it waits.
bool waitForProcessToEnd(qint32 processID, std::optional<double> startedAt, const ProcessWait& wait = {});

} // namespace qb::core::LibraryBackup

namespace qb::foundation {

// The request file's form: a compact object with "backupPath" (string),
// "requestedByProcess" (integer), "requestedAt" (seconds since 2001-01-01
// 00:00 UTC) and "processStartedAt" (seconds since 1970), in that order, an
// absent value writing no key. Reading needs "backupPath" and
// "requestedByProcess"; a missing or null date is absent; a value of the
// wrong type fails; other keys are ignored.
template <>
struct JsonCoding<core::LibraryBackup::PendingRestore> {
    static JsonValue encode(const core::LibraryBackup::PendingRestore& request);
    static core::LibraryBackup::PendingRestore decode(const JsonNode& node);
};

} // namespace qb::foundation
