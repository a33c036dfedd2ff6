/*
 * Translates between the model's sort and the key a table header shows. A click runs as a round
 * trip in headerClicked(): sortOrder() reads the model, clickedOrder() picks the next key, and
 * setSortOrder() finds the model's sort for that key and applies it. No state is kept here, so the
 * model stays the one record of the sort.
 */
#include "ColumnSorting.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"

#include "Platform/Foundation/RawEnum.h"

namespace qb::ui::ColumnSorting {

QList<ReceiptSortKey> sortOrder(const LibraryModel& model, const CustomFields& customFields)
{
    // A custom field sort has its direction in sortAscending(), the other sorts in sortReversed(),
    // hence the separate branch.
    if (model.sort() == core::ReceiptSort::customField && model.sortField()) {
        for (const auto& field : customFields) {
            if (field->id() == *model.sortField())
                return {ReceiptSortKey::fieldTag(field->id(), model.sortAscending())};
        }
        return {};
    }
    auto key = sortKey(model.sort());
    if (!key)
        return {};
    if (model.sortReversed())
        key = key->reversed();
    return {*key};
}

void setSortOrder(LibraryModel& model, const QList<ReceiptSortKey>& order, const CustomFields& customFields)
{
    if (order.isEmpty())
        return;
    const ReceiptSortKey& wanted = order.first();
    for (const auto& field : customFields) {
        // The true is arbitrary: only the attribute is compared, and the direction applied is the
        // wanted key's own.
        if (wanted.sameAttribute(ReceiptSortKey::fieldTag(field->id(), true))) {
            model.sortByCustomField(field->id(), wanted.forward);
            return;
        }
    }
    const auto sorts = foundation::allCases<core::ReceiptSort>();
    for (const core::ReceiptSort sort : sorts) {
        if (sortKey(sort) == wanted) {
            model.applyColumnSort(sort, false);
            return;
        }
    }
    // A second pass rather than a test in the first loop, so that an exact match late in the enum
    // still wins over a reversed match early in it.
    for (const core::ReceiptSort sort : sorts) {
        if (core::sortsInMemory(sort) && sortKey(sort) == wanted.reversed()) {
            model.applyColumnSort(sort, true);
            return;
        }
    }
}

QList<ReceiptSortKey> clickedOrder(const QList<ReceiptSortKey>& shown, const ReceiptColumn& column)
{
    // Clicking the sorting column again flips the shown direction; another column starts with its
    // own key, whatever direction was shown before.
    if (!shown.isEmpty() && shown.first().sameAttribute(column.sortKey))
        return {shown.first().reversed()};
    return {column.sortKey};
}

void headerClicked(LibraryModel& model, const QList<ReceiptColumn>& columns, int section,
                   const CustomFields& customFields)
{
    if (section < 0 || section >= columns.size())
        return;
    setSortOrder(model, clickedOrder(sortOrder(model, customFields), columns[section]), customFields);
}

std::optional<std::pair<int, Qt::SortOrder>> sortIndicator(const QList<ReceiptColumn>& columns,
                                                           const QList<ReceiptSortKey>& shown)
{
    if (shown.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].sortKey.sameAttribute(shown.first()))
            return std::pair{static_cast<int>(i),
                             shown.first().forward ? Qt::AscendingOrder : Qt::DescendingOrder};
    }
    return std::nullopt;
}

} // namespace qb::ui::ColumnSorting
