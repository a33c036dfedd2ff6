#include "ReceiptGridMenu.h"

#include "QBUI/Menus/BillMenu.h"
#include "QBUI/Menus/CategoryMenu.h"
#include "QBUI/Menus/ExportMenu.h"
#include "QBUI/Menus/MoveToBookMenu.h"
#include "QBUI/ReceiptList/ReceiptListMenu.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include <QMenu>

namespace qb::ui {

void ReceiptGridMenu::build(QMenu& menu, LibraryModel& model, const std::shared_ptr<core::Receipt>& receipt)
{
    if (!receipt)
        return;
    const QUuid id = receipt->id();
    const QSet<QUuid> actedOn = ReceiptListMenu::receiptsActedOn(model, {id});
    const bool inRecentlyDeleted = model.scope().kind() == core::ReceiptFilter::Scope::Kind::recentlyDeleted;

    if (!model.showsInspector()) {
        ReceiptListMenu::addModelItem(menu, tr("View Receipt"), model,
                                      [id](LibraryModel& target) { target.focusReceipt(id); });
    }
    if (receipt->hasAttachments()) {
        ReceiptListMenu::addModelItem(menu, tr("Quick Look"), model, [id](LibraryModel& target) {
            target.setSelection({id});
            target.quickLookSelection();
        });
        menu.addSeparator();
    }
    if (!inRecentlyDeleted) {
        CategoryMenu::addTo(menu, model, actedOn);
        MoveToBookMenu::addTo(menu, model, actedOn);
        BillMenu::addTo(menu, model, receipt);
        // Several only when the card's receipt is in a larger selection.
        if (actedOn.size() >= 2) {
            menu.addMenu(new ExportMenu(model, actedOn, &menu));
            ReceiptListMenu::addModelItem(
                menu,
                tr("Combine %1 Receipts", nullptr, static_cast<int>(actedOn.size())).arg(actedOn.size()),
                model, [actedOn](LibraryModel& target) { target.combineReceipts(actedOn); });
        }
        ReceiptListMenu::addModelItem(menu, tr("Duplicate"), model,
                                      [actedOn](LibraryModel& target) { target.duplicateReceipts(actedOn); });
        ReceiptListMenu::addTransferMenus(menu, model, actedOn);
        menu.addSeparator();
    }
    // Restoring puts back every receipt acted on; deleting takes the card's
    // receipt alone, so that a right click never deletes more than it shows.
    QAction* deleteOrRestore =
        inRecentlyDeleted
            ? ReceiptListMenu::addModelItem(menu, tr("Restore"), model,
                                            [actedOn](LibraryModel& target) {
                                                target.setSelection(actedOn);
                                                target.deleteOrRestore(actedOn);
                                            })
            : ReceiptListMenu::addModelItem(menu, tr("Delete"), model, [id](LibraryModel& target) {
                  target.setSelection({id});
                  target.deleteOrRestore(target.selection());
              });
    deleteOrRestore->setObjectName(QStringLiteral("deleteOrRestore"));
}

} // namespace qb::ui
