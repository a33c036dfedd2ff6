#pragma once

#include "ReceiptColumn.h"
#include "ReceiptSortKey.h"

#include <QList>

#include <memory>
#include <optional>
#include <utility>

namespace qb::core {
class CustomField;
} // namespace qb::core

// Between the receipt table's headers and the window model's sort: what the
// header shows for the model's sort, and which sort a click on a header
// applies. The table never orders rows itself. GUI thread, with the model.
namespace qb::ui {
class LibraryModel;
} // namespace qb::ui

namespace qb::ui::ColumnSorting {

using CustomFields = QList<std::shared_ptr<core::CustomField>>;

// The model's sort as the header shows it: none or one key. A custom field
// that is not among `customFields` reads as none.
QList<ReceiptSortKey> sortOrder(const LibraryModel& model, const CustomFields& customFields);

// The table's new sort order after a header click: a custom field's key
// sorts by that field; otherwise the first sort whose key is exactly the
// first key, else the first sort kept in memory whose key has the same
// attribute and the other direction, reversed. An empty list or a key that
// matches nothing changes nothing.
void setSortOrder(LibraryModel& model, const QList<ReceiptSortKey>& order, const CustomFields& customFields);

// What a click on `column`'s header hands over, given the order the header
// shows: the shown key reversed when the column already sorts, else the
// column's own key.
QList<ReceiptSortKey> clickedOrder(const QList<ReceiptSortKey>& shown, const ReceiptColumn& column);

// The header-click handler: the column at `section` of `columns` was
// clicked. Nothing for a section outside the columns.
void headerClicked(LibraryModel& model, const QList<ReceiptColumn>& columns, int section,
                   const CustomFields& customFields);

// The header's sort indicator for the shown order: the first column whose
// key has the shown key's attribute, and ascending for a forward key. None
// when no column stands for the sort.
std::optional<std::pair<int, Qt::SortOrder>> sortIndicator(const QList<ReceiptColumn>& columns,
                                                           const QList<ReceiptSortKey>& shown);

} // namespace qb::ui::ColumnSorting
