#pragma once

#include "ReceiptColumn.h"

#include "QBCore/Settings/ColumnCustomization.h"

#include <QList>

class QHeaderView;

// A column layout on a table's horizontal header and back. The header's
// logical sections are the columns in catalogue order. GUI thread.
namespace qb::ui::HeaderLayout {

// Shows the layout: each column visible as the layout records it (else as
// it shows by default; Merchant always), at the recorded width (else its
// ideal width, never below its minimum), and the columns the layout names
// in the layout's order, in the places the named columns take in the
// catalogue; the others keep their own places. The column that always
// shows takes its width from fill(), so the person resizes the others. The
// header's signals are not blocked: a caller that stores the layout on
// changes ignores the ones this causes.
void apply(QHeaderView& header, const QList<ReceiptColumn>& columns, const core::ColumnCustomization& layout);

// Gives the column that always shows (Merchant) what the other visible
// columns leave of `available` (the table's visible width), never less than
// its minimum: the columns fill the table, and it scrolls sideways only
// when the others need more. Nothing without such a column.
void fill(QHeaderView& header, const QList<ReceiptColumn>& columns, int available);

// The layout the header shows: every column in visual order with its
// visibility and width (a hidden column keeps the width `previous`
// records), then the entries of `previous` for columns the table does not
// have now (Return By outside Returns, a custom field not offered), so that
// they are not lost.
core::ColumnCustomization read(const QHeaderView& header, const QList<ReceiptColumn>& columns,
                               const core::ColumnCustomization& previous);

} // namespace qb::ui::HeaderLayout
