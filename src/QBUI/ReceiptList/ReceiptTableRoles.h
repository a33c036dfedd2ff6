#pragma once

#include <Qt>

// The item-data roles of the receipt table's model beyond Qt's own, which
// the in-cell editing reads: under `receiptId` each row's index holds its
// receipt's id (a QUuid) in every column. The horizontal header's display
// role gives the column titles.
namespace qb::ui::ReceiptTableRoles {

inline constexpr int receiptId = Qt::UserRole + 1;

} // namespace qb::ui::ReceiptTableRoles
