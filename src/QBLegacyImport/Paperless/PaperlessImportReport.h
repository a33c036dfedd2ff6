#pragma once

#include <QString>
#include <QStringList>

namespace qb::legacyimport {

// The outcome of one import of a Paperless library. Tags that the import
// made are not listed. A plain value.
struct PaperlessImportReport {
    // The package's name without its extension, also when a book of
    // another name received the items.
    QString bookName;
    qint64 imported = 0;
    // Items whose receipt a live receipt of an earlier import already is.
    qint64 alreadyPresent = 0;
    // Receipts of an earlier import found in Recently Deleted: their key was
    // released, so that their items are imported again.
    qint64 replacedDeleted = 0;
    qint64 skippedTrash = 0;
    // One entry per imported item whose document was not found, could not be
    // read or was refused (a link, a path out of the package).
    QStringList missingFiles;
    QStringList createdCategories;
    QStringList createdTypes;
    QStringList createdFields;
    QStringList createdFolders;
    // Smart collections are not imported; their names are.
    QStringList smartCollections;

    friend bool operator==(const PaperlessImportReport&, const PaperlessImportReport&) = default;
};

} // namespace qb::legacyimport
