#pragma once

#include "ImportReport.h"
#include "LegacyImporter.h"
#include "LegacyRecords.h"
#include "RawLegacyCheck.h"

#include "Platform/ObjectStore/ModelContainer.h"

// The totals check after an import, and where its report is kept.
namespace qb::legacyimport::LegacyVerify {

// One row per legacy book in book order, then "Unassigned" and "(no book)"
// where any side has receipts there: the legacy records, the library's
// imported receipts and the store's own rows, counted and added up.
objectstore::StoreResult<QList<ImportReport::BookRow>>
verify(const QList<LegacyBook>& books, const QList<LegacyReceipt>& receipts,
       const std::map<std::optional<qint64>, RawLegacyCheck::Bucket>& raw, const LegacyImporter::IDs& ids,
       objectstore::ModelContainer& container, const QString& unassignedName);

// Writes the report into the library's migration state, marking the import
// done only when every book matched; saves.
objectstore::StoreStatus record(const ImportReport& report, objectstore::ModelContainer& container);

} // namespace qb::legacyimport::LegacyVerify
