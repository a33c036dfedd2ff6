/*
 * Builds the store queries behind a filtered receipt list: a descriptor for the caller to fetch
 * with, and a count that runs at once. Both derive their predicate from the filter and the same
 * Gregorian calendar, so the count and the rows agree on what matches.
 */
#include "ReceiptPaging.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include "Platform/Foundation/Calendar.h"

namespace qb::core::ReceiptPaging {

objectstore::FetchDescriptor fetchDescriptor(const ReceiptFilter& filter, ReceiptSort sort,
                                             ReceiptThenBy thenBy, bool reversed, int offset, int limit)
{
    Q_UNUSED(reversed);
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    objectstore::FetchDescriptor descriptor = objectstore::FetchDescriptor::of<Receipt>(
        ReceiptPredicates::predicate(filter, calendar), sortDescriptors(sort));
    // Offset and limit are ignored here: cutting a page before the final order is made in memory
    // would pick the wrong rows.
    if (fetchesAllRows(sort, thenBy))
        return descriptor;
    // Every paged order ends with the receipt's creation, so pages continue
    // one another.
    descriptor.fetchOffset = offset;
    descriptor.fetchLimit = limit;
    return descriptor;
}

objectstore::StoreResult<qint64> count(const ReceiptFilter& filter, objectstore::ModelContext& context)
{
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    return context.fetchCount(
        objectstore::FetchDescriptor::of<Receipt>(ReceiptPredicates::predicate(filter, calendar)));
}

} // namespace qb::core::ReceiptPaging
