#pragma once

#include <QCoreApplication>
#include <QSet>
#include <QUuid>

#include <functional>

class QAction;

class QMenu;

namespace qb::ui {

class LibraryModel;

// The context menu of the receipt table's rows: what it offers depends on
// how many receipts it acts on, whether they are loaded, need review, have
// files or a pay-by date, and on the scope (Recently Deleted offers only
// viewing, files, restoring and deleting for good). Built afresh each time
// it opens from the model's state of that moment; it keeps nothing.
// GUI thread only.
class ReceiptListMenu {
    Q_DECLARE_TR_FUNCTIONS(ReceiptListMenu)

public:
    // The receipts a menu for the clicked rows acts on: the whole selection
    // when every clicked row is selected, otherwise just the clicked rows
    // (none for a click below the last row).
    static QSet<QUuid> receiptsActedOn(const LibraryModel& model, const QSet<QUuid>& clicked);

    // Fills `menu` for the rows `clicked`. The items act on `model` only
    // while it lives; `menu` owns what is added.
    static void build(QMenu& menu, LibraryModel& model, const QSet<QUuid>& clicked);

    // "Move to" and "Copy to" with the other libraries, for `ids` in row
    // order; nothing when there is no other library. Shared with the grid.
    static void addTransferMenus(QMenu& menu, LibraryModel& model, const QSet<QUuid>& ids);
    // Adds an item that runs `action` on `model` while the model lives.
    static QAction* addModelItem(QMenu& menu, const QString& title, LibraryModel& model,
                                 std::function<void(LibraryModel&)> action);
};

} // namespace qb::ui
