#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace qb::core {

class Receipt;

// The primary order of a library's receipt list. The first eight sorts are
// orders of the store alone and are paged; the others are completed in
// memory by orderInMemory() over every matching receipt (customField by the
// custom field's values, which its caller applies). Twins stand in for a
// reversal of the store orders (dateNewest and dateOldest, merchant and
// merchantDescending, totalHighest and totalLowest, added and addedOldest).
//
// A plain value; any thread. rawValue(), fromRaw<ReceiptSort>() (exact
// match), allCases<ReceiptSort>() (the order of the sort menu) and the JSON
// coding come from RawEnum.h. The raw values are kept in the user defaults:
// never change or reuse one.
enum class ReceiptSort {
    dateNewest,
    dateOldest,
    merchant,
    merchantDescending,
    totalHighest,
    totalLowest,
    added,
    addedOldest,
    returnBy,
    payBy,
    card,
    notes,
    category,
    book,
    documentType,
    customField,
    warrantyUntil,
    tax,
    tags,
    fileName,
};

constexpr auto rawCases(ReceiptSort)
{
    using foundation::RawCase;
    return std::array{RawCase{ReceiptSort::dateNewest, u"dateNewest"},
                      RawCase{ReceiptSort::dateOldest, u"dateOldest"},
                      RawCase{ReceiptSort::merchant, u"merchant"},
                      RawCase{ReceiptSort::merchantDescending, u"merchantDescending"},
                      RawCase{ReceiptSort::totalHighest, u"totalHighest"},
                      RawCase{ReceiptSort::totalLowest, u"totalLowest"},
                      RawCase{ReceiptSort::added, u"added"},
                      RawCase{ReceiptSort::addedOldest, u"addedOldest"},
                      RawCase{ReceiptSort::returnBy, u"returnBy"},
                      RawCase{ReceiptSort::payBy, u"payBy"},
                      RawCase{ReceiptSort::card, u"card"},
                      RawCase{ReceiptSort::notes, u"notes"},
                      RawCase{ReceiptSort::category, u"category"},
                      RawCase{ReceiptSort::book, u"book"},
                      RawCase{ReceiptSort::documentType, u"documentType"},
                      RawCase{ReceiptSort::customField, u"customField"},
                      RawCase{ReceiptSort::warrantyUntil, u"warrantyUntil"},
                      RawCase{ReceiptSort::tax, u"tax"},
                      RawCase{ReceiptSort::tags, u"tags"},
                      RawCase{ReceiptSort::fileName, u"fileName"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(ReceiptSort value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

// The secondary order of the receipt list, always applied in memory.
// `dateNewest` stands for no further order.
//
// A plain value like ReceiptSort, with the same members from RawEnum.h. The
// raw values are kept in the user defaults: never change or reuse one.
enum class ReceiptThenBy { dateNewest, dateOldest, merchant, amountHighest, amountLowest, category };

constexpr auto rawCases(ReceiptThenBy)
{
    using foundation::RawCase;
    return std::array{RawCase{ReceiptThenBy::dateNewest, u"dateNewest"},
                      RawCase{ReceiptThenBy::dateOldest, u"dateOldest"},
                      RawCase{ReceiptThenBy::merchant, u"merchant"},
                      RawCase{ReceiptThenBy::amountHighest, u"amountHighest"},
                      RawCase{ReceiptThenBy::amountLowest, u"amountLowest"},
                      RawCase{ReceiptThenBy::category, u"category"}};
}

inline size_t qHash(ReceiptThenBy value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

// The rules of a sort. Pure functions; any thread.

// The store order of a fetch of receipts for `sort`, first key first. For
// the sorts completed in memory it only decides among receipts that the
// in-memory order finds equal.
std::vector<objectstore::SortDescriptor> sortDescriptors(ReceiptSort sort);
// Whether orderInMemory() puts the receipts in the sort's order, and the
// reversal flag reverses it.
bool sortsInMemory(ReceiptSort sort);
// Whether the sort needs every matching receipt: the in-memory sorts and
// customField.
bool needsAllRows(ReceiptSort sort);
// needsAllRows(), or a then-by that adds an order to the sort.
bool fetchesAllRows(ReceiptSort sort, ReceiptThenBy thenBy);
// Whether the sort menu shows the sort only while it is the current one.
bool listedOnlyWhenCurrent(ReceiptSort sort);
// Whether `thenBy` adds an order to `sort`: never for dateNewest, nor for a
// then-by the sort already implies, nor for the sorts by when receipts were
// added.
bool isEffective(ReceiptThenBy thenBy, ReceiptSort sort);
// Whether a fetch for the sort, then-by and reversal flag may take one page
// (an offset and a limit) of sortDescriptors() order. When it may not, every
// matching receipt is fetched in that order and ordered by orderInMemory().
bool isPaged(ReceiptSort sort, ReceiptThenBy thenBy, bool reversed);

// `receipts`, fetched in sortDescriptors() order of `sort`, in the final
// order of the sort, the then-by and the reversal flag: ordered by the sort's
// key, then by the then-by's key, then as they came. Receipts without a key
// (no date, an empty name, no related object, no tax) come last in both
// directions. The flag reverses only the sorts of sortsInMemory(). For
// customField only the then-by is applied.
//
// `cardNames` maps four digits to a card's name (PaymentCards::namesByDigits);
// the card sort orders named cards by name and others by their digits.
// `calendar` decides the days by which the date sorts group receipts; its
// Gregorian equivalent is used.
//
// Returns a new list of the same receipts, each once; changes no receipt and
// never fails. Reads the receipts' fields and related objects, so it runs on
// the thread of their context. Requires: no receipt is null.
QList<std::shared_ptr<Receipt>>
orderInMemory(const QList<std::shared_ptr<Receipt>>& receipts, const QHash<QString, QString>& cardNames,
              ReceiptThenBy thenBy, bool reversed, ReceiptSort sort,
              const foundation::Calendar& calendar = foundation::Calendar::current());

} // namespace qb::core
