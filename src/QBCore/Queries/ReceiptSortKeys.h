#pragma once

#include "ReceiptSort.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/PersistentIdentifier.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QHash>
#include <QString>

#include <vector>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core::ReceiptSortKeys {

// Whether a list in this order is ordered by orderedIdentifiers() and then
// loaded page by page: the orders that are not paged by the store, but for
// a custom field's (whose values are not fields of the receipt).
bool ordersList(ReceiptSort sort, ReceiptThenBy thenBy, bool reversed);

// The identifiers of every receipt `matching` selects (a fetch of receipts
// in the store order of sortDescriptors(sort), not paged), in the order that
// orderInMemory() gives those receipts with the same arguments: worked out
// from the few fields the order reads, read from the store without loading
// the receipts, so a large library is ordered in a fraction of the time.
// Unsaved changes of the context count. Runs on the context's thread.
objectstore::StoreResult<std::vector<objectstore::PersistentIdentifier>>
orderedIdentifiers(objectstore::ModelContext& context, const objectstore::FetchDescriptor& matching,
                   const QHash<QString, QString>& cardNames, ReceiptThenBy thenBy, bool reversed,
                   ReceiptSort sort, const foundation::Calendar& calendar = foundation::Calendar::current());

} // namespace qb::core::ReceiptSortKeys
