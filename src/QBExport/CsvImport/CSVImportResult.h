#pragma once

#include <QStringList>

namespace qb::exporting {

// What one CSV import did: receipts made and skipped, and the names of the
// vocabulary it had to create, spelled as the first record that named them,
// in order of creation. Tags it created are not listed. A plain value.
struct CSVImportResult {
    qsizetype imported = 0;
    // Records whose identifier the library already had (Recently Deleted
    // included), or an earlier record of the same import.
    qsizetype alreadyPresent = 0;
    QStringList createdCategories;
    QStringList createdBooks;
    QStringList createdTypes;
    QStringList createdFolders;
    QStringList createdFields;

    friend bool operator==(const CSVImportResult&, const CSVImportResult&) = default;
};

} // namespace qb::exporting
