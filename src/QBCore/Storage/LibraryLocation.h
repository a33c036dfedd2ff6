#pragma once

#include "StorageError.h"

#include <QString>
#include <QStringView>

namespace qb::core {

// Where one library lives on disk: its folder, which holds
//   "Library.store"       the object store (with SQLite's "-wal" and "-shm")
//   ".Library_SUPPORT"    the store's data kept outside the rows
//   "Originals"           carried along by copies and backups when present
//   "IMPORT_IN_PROGRESS"  the import marker, only while an import from the
//                         predecessor product runs
// and, in a library file's package, "Info.plist" (LibraryFileInfo). The main
// library's folder is "Quillbin3/Library" in the application's data folder.
//
// The import marker exists for exactly as long as an import is under way:
// finding it at start-up means the last import never finished, and the whole
// folder is thrown away so that the import can start from scratch.
//
// A plain value, copyable on purpose; equal when the folder paths are equal
// (compared as given). Nothing here keeps state; the file operations are
// synchronous and meant for the GUI thread at start-up.
struct LibraryLocation {
    inline static constexpr QStringView storeFileName = u"Library.store";
    inline static constexpr QStringView supportFolderName = u".Library_SUPPORT";
    inline static constexpr QStringView originalsFolderName = u"Originals";
    inline static constexpr QStringView importMarkerName = u"IMPORT_IN_PROGRESS";
    // What the marker holds; only its presence matters.
    inline static constexpr QStringView importMarkerText = u"Quillbin legacy import in progress\n";

    // A local path.
    QString folder;

    // The main library's folder: SupportFolder::path() + "/Library". Looked
    // up, not created (LibraryStore::openContainer creates it); fails with the
    // file system's error when there is no data folder.
    static StorageResult<QString> defaultURL();

    QString storeURL() const;
    QString supportFolder() const;
    QString originalsFolder() const;
    QString importMarkerURL() const;

    // A store file and no marker: a library that was set up completely. A
    // store with a marker is an import under way; a marker alone is an
    // import that failed before the store was made. Never fails: a path that
    // cannot be examined counts as absent.
    bool hasCompletedLibrary() const;
    bool hasImportMarker() const;

    // Makes the folder and every missing folder above it (mode 0700); a
    // folder that is already there is fine. Anything else in the way (a
    // file, a dangling link) fails with the file system's error for that
    // path, as does a folder that cannot be made.
    StorageStatus createFolder() const;
    // Makes the folder, then writes the marker atomically.
    StorageStatus writeImportMarker() const;
    // Removes the marker; fails when there is none.
    StorageStatus removeImportMarker() const;
    // With a marker present, removes the folder and everything in it (links
    // inside are removed, never followed); without one, does nothing.
    StorageStatus discardInterruptedImport() const;

    friend bool operator==(const LibraryLocation&, const LibraryLocation&) = default;
};

} // namespace qb::core
