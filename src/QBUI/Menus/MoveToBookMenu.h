#pragma once

#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QSet>
#include <QUuid>

class QMenu;

namespace qb::ui {

class ReceiptActions;

// The "Move to Book" submenu of a receipt context menu: one item per book
// that is not archived, filing the receipts through the window's drop
// routine (ReceiptActions::dropReceipts), as a drop on the book's sidebar row does. Built afresh for each
// context menu; it keeps no state. GUI thread only.
class MoveToBookMenu {
public:
    // The books the sidebar and this menu list: not archived, by sortOrder,
    // then by name in the person's locale.
    static objectstore::FetchDescriptor booksQuery();

    // Adds the submenu to `menu` for the receipts `ids`; nothing when there is
    // no book to offer (nullptr then). The items act on `actions` only while
    // they live; `menu` owns what is added.
    static QMenu* addTo(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids);
};

} // namespace qb::ui
