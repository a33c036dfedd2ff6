#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/Foundation/Result.h"
#include "QBCore/Storage/FileSystemError.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

// The rules by which a watched folder takes files in: which names it never
// looks at, when a file has finished arriving, what an accepted file becomes,
// how a file moved aside is named when its name is taken, and whether two
// folders get in each other's way.
//
// Rules, and the move that puts a file in its subfolder: nothing else here
// lists, reads or creates files; the watched folder does that.
// foldersOverlap looks at the file system only to resolve symbolic links and
// to ask how a folder compares names.
//
// Stateless; any thread.
namespace qb::capture::FolderIntake {

// The subfolders of a watched folder for files taken in and for files
// refused. Fixed folder names on disk, not translated.
inline constexpr QStringView importedLabel = u"Imported";
inline constexpr QStringView notImportedLabel = u"Not Imported";

// What an accepted file becomes. rawValue(), fromRaw<Kind>() (exact match),
// allCases<Kind>() and the JSON coding come from RawEnum.h; the raw values
// are stored with a watched folder's settings: never change or reuse one.
enum class Kind { photo, pdf, email };

constexpr auto rawCases(Kind)
{
    using foundation::RawCase;
    return std::array{RawCase{Kind::photo, u"photo"}, RawCase{Kind::pdf, u"pdf"},
                      RawCase{Kind::email, u"email"}};
}

// Feeds the raw value, so a QSet of kinds hashes what is stored.
inline size_t qHash(Kind value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

// One state of a file as a scan sees it. A plain value, compared field by
// field.
struct Stamp {
    qint64 size = 0;
    // The content modification time; the distant past when the file system
    // gives none.
    foundation::Date modified;

    // Whether the file has finished arriving: there is a stamp of the
    // previous scan and it equals this one, the file is not empty, and
    // `now` is at least `quietSeconds` after the modification time. A file
    // dated in the future is not settled until that time has passed.
    bool isSettled(const std::optional<Stamp>& previous, foundation::Date now, double quietSeconds) const;

    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// True for a file that is to be left alone: a name beginning with "." (hidden
// files) or "~$" (lock files of office applications), or whose extension
// (after the last dot), lower-cased, is "icloud", "part", "partial",
// "crdownload", "download" or "tmp" (placeholders and partial downloads).
// Requires: `name` is a file name, not a path.
bool shouldSkip(QStringView name);

// What a file of `bytes` becomes: nothing when there are more than
// `maximumBytes` of them; pdf for a PDF, photo for an image kind (see
// FileKind.h); for bytes of no file kind, email when they look like and parse
// as an e-mail message; otherwise nothing. Never fails.
std::optional<Kind> classify(QByteArrayView bytes, qint64 maximumBytes);

// Whether the names `first` and `second`, which differ in letter case only,
// are one entry of `folder`: how the file system there compares names.
using SameEntry = std::function<bool(const QString& folder, const QString& first, const QString& second)>;

// The file system's own answer: both names lead to one file (the same device
// and inode), as on FAT, exFAT, most network shares and folders set to
// ignore case; on a file system that tells case apart, two such names are
// two entries or one is missing. Never follows more than the names' links.
bool sameEntryOnDisk(const QString& folder, const QString& first, const QString& second);

// True when the folders are the same or one lies inside the other. Each path
// is made absolute (against the current folder), cleaned of "." and "..",
// has the symbolic links of its longest existing part resolved (a folder that
// does not exist is compared by the path given) and is compared component by
// component as the file system compares names: exactly, or ignoring letter
// case in a folder where `sameEntry` finds both spellings name one entry
// (so "Scans" and "scans" are one folder on a FAT stick and two on ext4).
// "Receipts" never overlaps "Receipts2". Symmetric.
bool foldersOverlap(const QString& a, const QString& b, const SameEntry& sameEntry = sameEntryOnDisk);

// `name` when `isTaken` says it is free; otherwise the first free one of
// "base (2).ext", "base (3).ext", ... where base is the name without its last
// extension ("archive.tar (2).gz", "notes (2)"). A name whose only dot is its
// first or last character has no extension (".profile (2)").
//
// A numbered name is kept within 255 bytes of UTF-8, the longest file name
// the file systems take: the base is cut (at a character boundary) rather
// than the number or the extension; when even an empty base would not fit,
// the whole name is cut before the number.
//
// Requires: `name` is one non-empty path component (as listed from a
// folder), and `isTaken` answers false for some numbered name; it is asked
// about one name at a time, in order.
QString uniqueFileName(const QString& name, const std::function<bool(const QString&)>& isTaken);

// Moves the file at `file` into `subfolder` (made with missing parents,
// mode 0700, when missing) under its own name or, when that is taken there,
// the one uniqueFileName() gives, and answers its new path. The move never
// replaces anything: `looksTaken` (by default: anything at that path, a
// dangling link too) is only advisory, since another process may take a
// name after it was asked; the move itself finds such a name taken (a
// rename that does not replace, or a hard link and an unlink where the file
// system lacks that rename), and the next name is tried. Fails with the
// file system's error: "create folder" for the subfolder, "move" for the
// file, which then stays where it was.
foundation::Result<QString, core::FileSystemError>
moveIntoSubfolder(const QString& file, const QString& subfolder,
                  const std::function<bool(const QString& path)>& looksTaken = {});

} // namespace qb::capture::FolderIntake
