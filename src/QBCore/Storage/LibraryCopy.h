#pragma once

#include "LibraryFileInfo.h"
#include "StorageError.h"

#include <QString>

// Copies of a library, the main library or a library file, saved as a new
// library file; and the count of a library's receipts read straight from its
// store file. Stateless; saveCopy() blocks its caller while it copies.
namespace qb::core::LibraryFile {

// What a copy keeps. A plain value; equal when case and payload are equal.
struct CopyContents {
    enum class Case {
        setupOnly,  // categories, merchants, tags, document types, custom fields,
                    // folders, cards, reading rules and settings; books when `keepBooks`
        everything, // all data
    };

    Case kind = Case::everything;
    bool keepBooks = false;

    static CopyContents setupOnly(bool keepBooks) { return {Case::setupOnly, keepBooks}; }
    static CopyContents everything() { return {Case::everything, false}; }

    friend bool operator==(const CopyContents& a, const CopyContents& b)
    {
        return a.kind == b.kind && (a.kind == Case::everything || a.keepBooks == b.keepBooks);
    }
};

// Saves a copy of the library in `sourceFolder` as a new package at
// `targetURL`, in this order:
// 1. anything at the target (a dangling link included): fileExistsError, and
//    nothing is touched;
// 2. no "Library.store" in the source: the backup error `noLibrary`, and
//    nothing is made;
// 3. the package folder is made (with missing folders above it);
// 4. the store is copied through SQLite's online-backup interface (a
//    consistent snapshot even while the source is open and written; the copy
//    in rollback-journal mode), then ".Library_SUPPORT" and, for everything,
//    "Originals" when the source has them;
// 5. the copy is verified as a backup is (quick check, every external file
//    its rows refer to present);
// 6. a setup-only copy is cleared (keepSetupOnly);
// 7. a new "Info.plist" is written: this format version, a new identifier,
//    `name`, now rounded down to a whole second, `lastWrittenBy`. Nothing of
//    the source's own information is carried over.
// Any failure after 3 removes the whole target and is passed on unchanged
// (for example `sqlite` with the database's words, or
// `missingAttachmentFiles` with the count). The copy is never mirrored to
// the cloud. Returns what was written.
StorageResult<LibraryFileInfo> saveCopy(const QString& sourceFolder, const QString& targetURL,
                                        const QString& name, const CopyContents& contents,
                                        const QString& lastWrittenBy);

// Leaves only the setup in the library in `folder`: deletes every receipt
// (those in Recently Deleted too) through the object store, so that their
// attachments, attachment data, custom values and files outside the store go
// with them, and whatever attachments, attachment data and custom values
// belonged to no receipt; with `keepBooks` false, every book as well; saves;
// removes "Originals" (a failure there is ignored). Then, with the store
// closed, the receipts' search index is emptied, every search index rebuilt
// from what is left, and the file vacuumed and returned to rollback-journal
// mode, so that nothing of the receipts stays in its free pages or index.
// Opens the store local only. A failed fetch or save is the object store's
// error; a failed clean-up of the file is the backup error `sqlite`.
StorageStatus keepSetupOnly(const QString& folder, bool keepBooks);

// The number of receipts not in Recently Deleted, read with SQL from the
// folder's "Library.store" over a read-only connection of its own (no object
// store, so it works for libraries that are not open, and beside one that is
// open elsewhere). It sees what other connections commit, even while one
// writes, and leaves a closed library's folder without companion files
// (objectstore::openReadOnlyConnection). Never fails: a missing, unreadable
// or damaged store, or one that is no regular file, counts 0.
qint64 receiptCount(const QString& folder);

} // namespace qb::core::LibraryFile
