#pragma once

#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QSet>
#include <QUuid>

class QMenu;

namespace qb::ui {

class ReceiptActions;

// The "Category" submenu of a receipt context menu: the categories that are
// not archived, a divider and "None". Choosing one goes through the window's
// drop routine (ReceiptActions::dropReceipts), as a drop on the category's (or Uncategorized's)
// sidebar row does. Built afresh for each context menu. GUI thread only.
class CategoryMenu {
public:
    // The categories the sidebar and this menu list: not archived, by
    // sortOrder, then by name in the person's locale.
    static objectstore::FetchDescriptor categoriesQuery();

    // Adds the submenu to `menu` for the receipts `ids` and returns it. The
    // items act on `actions` only while they live; `menu` owns what is added.
    static QMenu* addTo(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids);
};

} // namespace qb::ui
