#pragma once

#include "StorageError.h"

#include "QBCore/Model/RegionProfile.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Result.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace qb::core {

namespace LibraryFile {

// Why a package cannot be opened. A copyable value; equal when case and
// payload are equal. The registry words them: newerFormat "It was made by a
// newer version of Tallyworth. Update Tallyworth to open it.", notALibrary
// "It isn’t a Tallyworth library, or it is damaged."
struct OpenError {
    enum class Case {
        newerFormat, // `formatVersion`: the version found, above LibraryFile::formatVersion
        notALibrary, // no readable, well-formed "Info.plist", or no "Library.store"
    };

    Case kind = Case::notALibrary;
    qint64 formatVersion = 0;

    static OpenError newerFormat(qint64 version) { return {Case::newerFormat, version}; }
    static OpenError notALibrary() { return {Case::notALibrary, 0}; }

    friend bool operator==(const OpenError&, const OpenError&) = default;
};

} // namespace LibraryFile

// A library file's "Info.plist": an XML property list whose root dictionary
// holds
//   "FormatVersion"  integer  the package format; 1 when written here
//   "LibraryID"      string   the permanent identifier, upper-case 8-4-4-4-12
//   "Name"           string   the library's name as the person sees it
//   "CreatedAt"      date     when the package was made, whole seconds
//   "LastWrittenBy"  string   the application version that last wrote it
//                             ("1.2 (45)"); left out when absent
// The first four must be there with these types ("LibraryID" must read as a
// UUID, in either letter case); other keys are ignored.
//
// A plain value, copyable on purpose; equal when all five fields are equal.
// The file is written whole and atomically; `createdAt` keeps whole seconds
// only, so a value read back equals the one written when its `createdAt` had
// no fraction.
struct LibraryFileInfo {
    qint64 formatVersion = 1;
    QUuid libraryID;
    QString name;
    foundation::Date createdAt;
    std::optional<QString> lastWrittenBy;

    // The information of the package at `packageURL`; notALibrary when the
    // file cannot be read or decoded (why is not kept). No version or store
    // check: that is LibraryFile::checkLibrary.
    static foundation::Result<LibraryFileInfo, LibraryFile::OpenError> read(const QString& packageURL);
    // Writes the package's "Info.plist" whole and atomically (mode 0600);
    // fails with the file system's error, also for a name that cannot be
    // written as XML text.
    StorageStatus write(const QString& packageURL) const;

    friend bool operator==(const LibraryFileInfo&, const LibraryFileInfo&) = default;
};

// Library files: packages (folders whose name ends in ".tallyworth") that
// hold a library as LibraryLocation describes plus "Info.plist". These
// recognise, create and check packages and find free names for new ones.
// Stateless; called on the GUI thread by the library registry.
namespace LibraryFile {

inline constexpr QStringView packageExtension = u"tallyworth";
inline constexpr QStringView typeIdentifier = u"com.marrowfen.tallyworth.library";
// The package format written here, and the highest opened.
inline constexpr qint64 formatVersion = 1;

// "Quillbin3/Libraries" in the application's data folder, made with the
// folders above it when missing; fails with the file system's error.
StorageResult<QString> librariesFolder();

// True when the last path component ends in "." + packageExtension in any
// letter case (after a non-empty stem) and a folder is there (links
// followed). Nothing inside is looked at.
bool isLibrary(const QString& url);

// The package's "Info.plist".
QString infoURL(const QString& packageURL);

// The package's information, after checking, in this order: a readable,
// well-formed "Info.plist" (else notALibrary); a format version not above
// formatVersion (else newerFormat with the version; 0 and negative versions
// pass); a "Library.store" there (else notALibrary). A newer package without
// a store is newerFormat.
foundation::Result<LibraryFileInfo, OpenError> checkLibrary(const QString& packageURL);

// The error for a target that is already taken: the file system's "File
// exists" for `path`.
StorageError fileExistsError(const QString& path);

// Makes a package folder where nothing was: the missing folders above it,
// then the folder itself (mode 0700). Something already there, even made in
// the meantime, is fileExistsError and is never taken over; other failures
// are the file system's error.
StorageStatus createPackageFolder(const QString& packageURL);

// Makes a new library file at `packageURL`:
// 1. anything at the path (a dangling link included): fileExistsError, and
//    nothing is touched;
// 2. the package folder is made (with missing folders above it);
// 3. its store is set up: opened local only, its settings row made for
//    `region` with `baseCurrencyCode` (the region's own currency when
//    empty), the default categories seeded in `locale` when
//    `seedDefaultCategories`, saved, closed;
// 4. "Info.plist" is written: this format version, a new random identifier,
//    `name`, now rounded down to a whole second, `lastWrittenBy`.
// A package with an "Info.plist" therefore always has a store that was set
// up completely. A failure of 3 or 4 removes the package folder again; every
// failure is passed on unchanged. Returns what was written.
StorageResult<LibraryFileInfo> createLibrary(const QString& packageURL, const QString& name,
                                             const QString& lastWrittenBy, RegionProfile region,
                                             const foundation::Locale& locale, bool seedDefaultCategories,
                                             const QString& baseCurrencyCode = QString());

// A package path in `folder` where nothing exists yet: `name` +
// ".tallyworth", else `name` + " 2.tallyworth", " 3.tallyworth", ... (never
// " 1").
QString uniqueLibraryURL(const QString& folder, const QString& name);

} // namespace LibraryFile

} // namespace qb::core
