#pragma once

#include <QCoreApplication>
#include <QSet>
#include <QUuid>

#include <functional>

class QAction;

class QMenu;

namespace qb::ui {

class LibraryModel;
class ReceiptActions;

// The context menu of the receipt table's rows: what it offers depends on
// how many receipts it acts on, whether they are loaded, need review, have
// files or a pay-by date, and on the scope (Recently Deleted offers only
// viewing, files, restoring and deleting for good). Built afresh each time
// it opens from the model's state of that moment; its items run the
// window's receipt actions. It keeps nothing. GUI thread only.
class ReceiptListMenu {
    Q_DECLARE_TR_FUNCTIONS(ReceiptListMenu)

public:
    // The receipts a menu for the clicked rows acts on: the whole selection
    // when every clicked row is selected, otherwise just the clicked rows
    // (none for a click below the last row).
    static QSet<QUuid> receiptsActedOn(const LibraryModel& model, const QSet<QUuid>& clicked);

    // Fills `menu` for the rows `clicked` of the actions' model. The items
    // act only while `actions` live; `menu` owns what is added.
    static void build(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& clicked);

    // "Move to" and "Copy to" with the other libraries, for `ids` in row
    // order; nothing when there is no other library. Shared with the grid.
    static void addTransferMenus(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids);
    // Adds an item that runs `action` on `actions` while they live.
    static QAction* addActionItem(QMenu& menu, const QString& title, ReceiptActions& actions,
                                  std::function<void(ReceiptActions&)> action);
};

} // namespace qb::ui
