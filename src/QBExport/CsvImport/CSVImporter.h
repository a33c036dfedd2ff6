#pragma once

#include "CSVImportPlan.h"
#include "CSVImportResult.h"

#include "QBExport/Records/ExportReceipt.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/Predicate.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QList>
#include <QUuid>

#include <optional>

// The last step of a CSV import: the records the sheet validated become
// receipts of the library, with the books, categories, tags, document
// types, folders and custom fields they name, found by folded name
// (foldForMatching) or created. All of it happens in a context of its own
// and in one transaction, written into it a few thousand receipts at a time
// and committed once: a failure anywhere, or the end of the process before
// the commit, leaves the library exactly as it was.
namespace qb::exporting::CSVImporter {

// Imports `records` in order into the library of `container`: a record
// whose identifier the library already has (Recently Deleted included), or
// that an earlier record of the run had, is skipped; one without a book
// goes into the book `bookID` (when it still exists). Names match existing
// objects of their kind case-, accent- and width-insensitively, duplicates
// in a stable order (by sort order, then creation date); what matches
// nothing is created. Receipts that do not need review are then linked to
// their merchants. Fails with the store's error, saving nothing.
//
// Runs on the calling thread, which need not be the GUI thread; the
// container must outlive the call.
objectstore::StoreResult<CSVImportResult> apply(const QList<ExportReceipt>& records,
                                                objectstore::ModelContainer& container,
                                                const std::optional<QUuid>& bookID);
// The same for the receipts of the rows that have one, in order: the rows
// the import sheet holds are read where they are, not copied.
objectstore::StoreResult<CSVImportResult> apply(const QList<CSVImportPlan::Row>& rows,
                                                objectstore::ModelContainer& container,
                                                const std::optional<QUuid>& bookID);

// The receipts whose `id` is among `ids`.
objectstore::Predicate idsPredicate(const QList<QUuid>& ids);
// The folders that store no filter: plain folders, not smart ones.
objectstore::Predicate plainFoldersPredicate();

} // namespace qb::exporting::CSVImporter
