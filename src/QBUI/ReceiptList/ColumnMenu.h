#pragma once

#include "ReceiptColumn.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace qb::ui {

class LibraryModel;

// One column of the receipt table as the column menus list it.
// A plain value, copyable on purpose.
struct ColumnChoice {
    // The column's identifier in the stored layout.
    QString identifier;
    // The title its header shows.
    QString title;
    bool shown = true;
    // False for a column that always shows (Merchant): listed checked and
    // disabled.
    bool canHide = true;

    friend bool operator==(const ColumnChoice&, const ColumnChoice&) = default;
};

// The items that show and hide the receipt table's columns, shared by the
// table header's context menu and View > Columns. Choosing one leaves a
// show or hide request on the window model, which the table carries out
// and stores in the list area's column layout. GUI thread only.
namespace ColumnMenu {

// Every column of `columns` (catalogue order), titled as its header is over
// `sharedNames`, shown unless `isHidden` says so for its index.
QList<ColumnChoice> choices(const QList<ReceiptColumn>& columns, const QHash<QString, QString>& sharedNames,
                            const std::function<bool(int column)>& isHidden);

// Adds one checkable item per choice to `menu`, which owns them. The items
// act on `model` only while it lives.
void addColumnItems(QMenu& menu, const QList<ColumnChoice>& choices, LibraryModel& model);

} // namespace ColumnMenu

} // namespace qb::ui
