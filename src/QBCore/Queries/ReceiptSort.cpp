/*
 * Turns a sort choice into store sort keys and decides whether a fetch may be paged or must load
 * every matching receipt. needsAllRows() and isEffective() hold the two basic rules, and
 * fetchesAllRows(), sortsInMemory() and isPaged() combine them. A sort classed as store-ordered in
 * needsAllRows() must get its complete order from sortDescriptors(), because nothing reorders its
 * pages afterwards. The functions share no state and can be called in any order.
 */
#include "ReceiptSort.h"

namespace qb::core {

using objectstore::SortDescriptor;

namespace {

SortDescriptor key(const char* path, bool ascending)
{
    return {QString::fromLatin1(path), ascending, SortDescriptor::Comparator::standard};
}

SortDescriptor textKey(const char* path, bool ascending)
{
    return {QString::fromLatin1(path), ascending, SortDescriptor::Comparator::localizedStandard};
}

// Only the first key follows the chosen direction. Of two receipts from one merchant dated 3 and 5
// May, the one of 5 May comes first under both merchant and merchantDescending.
std::vector<SortDescriptor> thenNewest(SortDescriptor first)
{
    return {std::move(first), key("purchaseDate", false), key("createdAt", false)};
}

} // namespace

std::vector<SortDescriptor> sortDescriptors(ReceiptSort sort)
{
    switch (sort) {
    case ReceiptSort::dateNewest:
        return {key("purchaseDate", false), key("createdAt", false)};
    case ReceiptSort::dateOldest:
        return {key("purchaseDate", true), key("createdAt", true)};
    case ReceiptSort::merchant:
        return thenNewest(textKey("merchantName", true));
    case ReceiptSort::merchantDescending:
        return thenNewest(textKey("merchantName", false));
    case ReceiptSort::totalHighest:
        return thenNewest(key("total", false));
    case ReceiptSort::totalLowest:
        return thenNewest(key("total", true));
    case ReceiptSort::added:
        return {key("createdAt", false)};
    case ReceiptSort::addedOldest:
        return {key("createdAt", true)};
    case ReceiptSort::returnBy:
        return {key("returnBy", true), key("createdAt", true)};
    case ReceiptSort::payBy:
        return {key("payBy", true), key("createdAt", true)};
    case ReceiptSort::notes:
        return thenNewest(textKey("notes", true));
    // These sorts get no store key of their own, so they leave the switch for the newest-first
    // order below, which then settles ties.
    case ReceiptSort::card:
    case ReceiptSort::category:
    case ReceiptSort::book:
    case ReceiptSort::documentType:
    case ReceiptSort::customField:
    case ReceiptSort::warrantyUntil:
    case ReceiptSort::tax:
    case ReceiptSort::tags:
    case ReceiptSort::fileName:
        break;
    }
    return {key("purchaseDate", false), key("createdAt", false)};
}

bool sortsInMemory(ReceiptSort sort)
{
    return needsAllRows(sort) && sort != ReceiptSort::customField;
}

bool needsAllRows(ReceiptSort sort)
{
    switch (sort) {
    case ReceiptSort::dateNewest:
    case ReceiptSort::dateOldest:
    case ReceiptSort::merchant:
    case ReceiptSort::merchantDescending:
    case ReceiptSort::totalHighest:
    case ReceiptSort::totalLowest:
    case ReceiptSort::added:
    case ReceiptSort::addedOldest:
        return false;
    // A sort not listed above counts as needing all rows, so a new one is unpaged until it is
    // added there.
    default:
        return true;
    }
}

bool fetchesAllRows(ReceiptSort sort, ReceiptThenBy thenBy)
{
    return needsAllRows(sort) || isEffective(thenBy, sort);
}

bool listedOnlyWhenCurrent(ReceiptSort sort)
{
    switch (sort) {
    case ReceiptSort::dateNewest:
    case ReceiptSort::dateOldest:
    case ReceiptSort::merchant:
    case ReceiptSort::merchantDescending:
    case ReceiptSort::totalHighest:
    case ReceiptSort::totalLowest:
    case ReceiptSort::added:
    case ReceiptSort::returnBy:
    case ReceiptSort::card:
        return false;
    default:
        return true;
    }
}

bool isEffective(ReceiptThenBy thenBy, ReceiptSort sort)
{
    if (thenBy == ReceiptThenBy::dateNewest)
        return false;
    switch (sort) {
    case ReceiptSort::dateNewest:
    case ReceiptSort::dateOldest:
        // The early return has already ruled out dateNewest, so neither date direction refines a
        // date sort.
        return thenBy != ReceiptThenBy::dateOldest;
    case ReceiptSort::merchant:
    case ReceiptSort::merchantDescending:
        return thenBy != ReceiptThenBy::merchant;
    case ReceiptSort::totalHighest:
    case ReceiptSort::totalLowest:
        // Receipts tied on total have equal amounts, so neither amount direction can separate
        // them.
        return thenBy != ReceiptThenBy::amountHighest && thenBy != ReceiptThenBy::amountLowest;
    case ReceiptSort::added:
    case ReceiptSort::addedOldest:
        return false;
    case ReceiptSort::category:
        return thenBy != ReceiptThenBy::category;
    default:
        return true;
    }
}

bool isPaged(ReceiptSort sort, ReceiptThenBy thenBy, bool reversed)
{
    // For example, merchant with then-by merchant is paged, but merchant with amountHighest is
    // not, because isEffective() returns true.
    return !needsAllRows(sort) && !isEffective(thenBy, sort) && !(reversed && sortsInMemory(sort));
}

} // namespace qb::core
