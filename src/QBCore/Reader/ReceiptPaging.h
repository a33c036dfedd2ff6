#pragma once

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptSort.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

// The receipt list's fetches: one page of the receipts a filter matches, in
// a sort's order, and their count. Pure functions of their arguments and the
// context given; they run on that context's thread (the main context for the
// list).
namespace qb::core::ReceiptPaging {

// Rows the receipt list fetches per page.
inline constexpr int pageSize = 200;

// The fetch of the receipts `filter` matches (its predicate in the Gregorian
// calendar of the person's time zone), in the store order of `sort`. The
// page from `offset` of `limit` rows when the store produces the whole
// order; every matching receipt, for the caller to order in memory, when
// the sort is one the store cannot produce or `thenBy` adds an order. The
// list's reversal flag changes nothing here: it matters only to the sorts
// that are never paged.
objectstore::FetchDescriptor fetchDescriptor(const ReceiptFilter& filter, ReceiptSort sort,
                                             ReceiptThenBy thenBy, bool reversed, int offset, int limit);

// How many receipts of `context` the filter matches, counted by the store.
objectstore::StoreResult<qint64> count(const ReceiptFilter& filter, objectstore::ModelContext& context);

} // namespace qb::core::ReceiptPaging
