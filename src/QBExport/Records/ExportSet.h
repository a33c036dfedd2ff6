#pragma once

#include "ExportField.h"
#include "ExportReceipt.h"

#include "QBCore/Insights/ReceiptFact.h"

#include <QList>

namespace qb::exporting {

// What one export run reads: the records in the reader's order (by
// effective date, then by when the receipts were added), one fact per
// record in the same order with the library's base currency, and the
// library's custom fields that hold a value on at least one record, in the
// library's order. A plain value, copyable on purpose; any thread.
struct ExportSet {
    QList<ExportReceipt> receipts;
    core::InsightsSnapshot insights;
    QList<ExportField> customFields;
};

} // namespace qb::exporting
