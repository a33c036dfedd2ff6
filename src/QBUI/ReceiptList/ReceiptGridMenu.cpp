/*
 * Fills a card's context menu in one pass. The receipt's id is widened to the set acted on, then
 * items are added in a fixed order, some left out depending on the inspector, the attachments and
 * the scope. The actions added here capture ids by value and reach the model through the
 * ReceiptActions handed to them when they are chosen.
 */
#include "ReceiptGridMenu.h"

#include "QBUI/Menus/BillMenu.h"
#include "QBUI/Menus/CategoryMenu.h"
#include "QBUI/Menus/ExportMenu.h"
#include "QBUI/Menus/MoveToBookMenu.h"
#include "QBUI/ReceiptList/ReceiptListMenu.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Receipt.h"

#include <QMenu>

namespace qb::ui {

void ReceiptGridMenu::build(QMenu& menu, ReceiptActions& actions,
                            const std::shared_ptr<core::Receipt>& receipt)
{
    LibraryModel& model = actions.model();
    // A null receipt leaves the menu as it came.
    if (!receipt)
        return;
    const QUuid id = receipt->id();
    // Worked out once, while the menu is built: a selection that changes while the menu is open
    // does not change what the items capturing this set act on.
    const QSet<QUuid> actedOn = ReceiptListMenu::receiptsActedOn(model, {id});
    const bool inRecentlyDeleted = model.scope().kind() == core::ReceiptFilter::Scope::Kind::recentlyDeleted;

    if (!model.showsInspector()) {
        ReceiptListMenu::addActionItem(menu, tr("View Receipt"), actions,
                                       [id](ReceiptActions& target) { target.model().focusReceipt(id); });
    }
    if (receipt->hasAttachments()) {
        // quickLookSelection takes no receipt, so the card's receipt has to become the selection
        // first.
        ReceiptListMenu::addActionItem(menu, tr("Quick Look"), actions, [id](ReceiptActions& target) {
            target.model().setSelection({id});
            target.quickLookSelection();
        });
        menu.addSeparator();
    }
    if (!inRecentlyDeleted) {
        CategoryMenu::addTo(menu, actions, actedOn);
        MoveToBookMenu::addTo(menu, actions, actedOn);
        BillMenu::addTo(menu, actions, receipt);
        // Several only when the card's receipt is in a larger selection.
        if (actedOn.size() >= 2) {
            // QMenu::addMenu takes no ownership of a submenu; the parent given here ties its life
            // to `menu`.
            menu.addMenu(new ExportMenu(model, actedOn, &menu));
            // The count goes in twice: as tr's number, which picks the plural form, and as the
            // text for %1.
            ReceiptListMenu::addActionItem(
                menu,
                tr("Combine %1 Receipts", nullptr, static_cast<int>(actedOn.size())).arg(actedOn.size()),
                actions, [actedOn](ReceiptActions& target) { target.combineReceipts(actedOn); });
        }
        ReceiptListMenu::addActionItem(menu, tr("Duplicate"), actions, [actedOn](ReceiptActions& target) {
            target.duplicateReceipts(actedOn);
        });
        ReceiptListMenu::addTransferMenus(menu, actions, actedOn);
        menu.addSeparator();
    }
    // Restoring puts back every receipt acted on; deleting takes the card's
    // receipt alone, so that a right click never deletes more than it shows.
    QAction* deleteOrRestore =
        inRecentlyDeleted
            ? ReceiptListMenu::addActionItem(menu, tr("Restore"), actions,
                                             [actedOn](ReceiptActions& target) {
                                                 target.model().setSelection(actedOn);
                                                 target.deleteOrRestore(actedOn);
                                             })
            : ReceiptListMenu::addActionItem(menu, tr("Delete"), actions, [id](ReceiptActions& target) {
                  target.model().setSelection({id});
                  target.deleteOrRestore(target.model().selection());
              });
    // Both forms carry the same object name, so the item can be found whichever scope is shown.
    deleteOrRestore->setObjectName(QStringLiteral("deleteOrRestore"));
}

} // namespace qb::ui
