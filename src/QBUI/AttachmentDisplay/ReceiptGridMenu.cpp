/*
 * Fills a menu with the entries that apply to one receipt. The model's selection and scope are
 * read once at the start; they decide which entries appear and whether several of them act on the
 * receipt alone or on the selection around it. The actions hold ids by value and receive the model
 * as an argument when they run.
 */
#include "ReceiptGridMenu.h"

#include "QBUI/Menus/BillMenu.h"
#include "QBUI/Menus/CategoryMenu.h"
#include "QBUI/Menus/MoveToBookMenu.h"
#include "QBUI/ReceiptList/ReceiptListMenu.h"
#include "QBUI/Toolbar/ExportMenu.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include <QMenu>

namespace qb::ui {

namespace {

QAction* addItem(QMenu& menu, const QString& title, LibraryModel& model,
                 std::function<void(LibraryModel&)> action)
{
    return ReceiptListMenu::addModelItem(menu, title, model, std::move(action));
}

} // namespace

void ReceiptGridMenu::build(QMenu& menu, LibraryModel& model, const std::shared_ptr<core::Receipt>& receipt)
{
    if (!receipt)
        return;
    const QUuid id = receipt->id();
    const QSet<QUuid> selection = model.selection();
    const bool selected = selection.contains(id);
    // A receipt outside the selection is acted on alone. With A and B selected, a menu on C gives
    // {C}, while a menu on A gives {A, B}.
    const QSet<QUuid> actedOn = selected ? selection : QSet<QUuid>{id};
    const bool inRecentlyDeleted = model.scope().kind() == core::ReceiptFilter::Scope::Kind::recentlyDeleted;

    if (!model.showsInspector())
        addItem(menu, tr("View Receipt"), model, [id](LibraryModel& target) { target.focusReceipt(id); });
    if (receipt->hasAttachments()) {
        addItem(menu, tr("Quick Look"), model, [id](LibraryModel& target) {
            // quickLookSelection() takes no receipt, so the selection must be narrowed to this one
            // first.
            target.setSelection({id});
            target.quickLookSelection();
        });
        menu.addSeparator();
    }
    if (!inRecentlyDeleted) {
        CategoryMenu::addTo(menu, model, actedOn);
        MoveToBookMenu::addTo(menu, model, actedOn);
        BillMenu::addTo(menu, model, receipt);
        // Here actedOn equals the selection, so both entries cover every selected receipt.
        if (selected && selection.size() >= 2) {
            menu.addMenu(new ExportMenu(model, selection, &menu));
            addItem(menu, tr("Combine %1 Receipts").arg(selection.size()), model,
                    [selection](LibraryModel& target) { target.combineReceipts(selection); });
        }
        addItem(menu, tr("Duplicate"), model,
                [actedOn](LibraryModel& target) { target.duplicateReceipts(actedOn); });
        ReceiptListMenu::addTransferMenus(menu, model, actedOn);
        menu.addSeparator();
    }
    QAction* deleteOrRestore =
        addItem(menu, inRecentlyDeleted ? tr("Restore") : tr("Delete"), model, [id](LibraryModel& target) {
            target.setSelection({id});
            target.deleteOrRestore(target.selection());
        });
    // The title changes with the scope, so the entry gets a name that stays the same.
    deleteOrRestore->setObjectName(QStringLiteral("deleteOrRestore"));
}

} // namespace qb::ui
