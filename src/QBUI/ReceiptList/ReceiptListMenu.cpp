/*
 * Fills the context menu of the receipt list. It first settles which receipts a click acts on,
 * then adds groups of items depending on the scope, the number of receipts and what their loaded
 * rows hold. Two views of the receipts run side by side: the set of ids, which the commands
 * receive, and the loaded rows among them, which decide the items that depend on a receipt's data.
 * Ids are captured by value when the menu is built, so a selection that changes while the menu is
 * open does not alter what an item acts on.
 */
#include "ReceiptListMenu.h"

#include "QBUI/AttachmentDisplay/AttachmentWindows.h"
#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/Menus/BillMenu.h"
#include "QBUI/Menus/CategoryMenu.h"
#include "QBUI/Menus/ExportMenu.h"
#include "QBUI/Menus/MoveToBookMenu.h"
#include "QBUI/Shared/MenuText.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryDirectory.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace qb::ui {

namespace {

using Kind = core::ReceiptFilter::Scope::Kind;
using Rows = LibraryModel::Rows;

// The loaded rows among `ids`, in row order.
Rows listed(const LibraryModel& model, const QSet<QUuid>& ids)
{
    // Walking the rows instead of the ids is what gives row order. Ids without a loaded row drop
    // out, so the result can be shorter than the set.
    Rows rows;
    for (const auto& row : model.rows()) {
        if (ids.contains(row->id()))
            rows.append(row);
    }
    return rows;
}

// `ids` in row order, those not loaded after them: the order a transfer keeps.
QList<QUuid> inRowOrder(const LibraryModel& model, const QSet<QUuid>& ids)
{
    // With rows A, B, C and the ids C, X, A the result is A, C, X. Several ids that are not loaded
    // follow in the set's own iteration order, which is arbitrary.
    QList<QUuid> ordered;
    for (const auto& row : listed(model, ids))
        ordered.append(row->id());
    for (const QUuid& id : ids) {
        if (!ordered.contains(id))
            ordered.append(id);
    }
    return ordered;
}

// Adds an item that runs `action` on the actions while they live.
template <typename Action>
QAction* addItem(QMenu& menu, const QString& title, ReceiptActions& actions, Action action)
{
    // The guarded pointer turns null when the actions are destroyed, and the item then does
    // nothing. The menu is the context object, so the connection ends with the menu.
    QPointer<ReceiptActions> target(&actions);
    return menu.addAction(title, &menu, [target, action] {
        if (target)
            action(*target);
    });
}

// Items 2 to 6: one loaded receipt with files, the first of them in page
// order acted on.
void addAttachmentItems(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids)
{
    // build() calls this for one id with one loaded row that has attachments. Should either list
    // be empty all the same, the id stays null instead of being read from the front of an empty
    // list.
    const Rows rows = listed(actions.model(), ids);
    const auto attachments = rows.isEmpty() ? QList<std::shared_ptr<core::ReceiptAttachment>>()
                                            : capture::AttachmentActions::orderedAttachments(*rows.first());
    const QUuid first = attachments.isEmpty() ? QUuid() : attachments.first()->id();
    // The id is fixed now, so the item opens the file that was first when the menu was built, even
    // if the page order changes before the click.
    QAction* open = menu.addAction(ReceiptListMenu::tr("Open Attachment"),
                                   [first] { AttachmentWindows::present(first); });
    // The item stays in the menu, greyed out, when an attachment cannot be presented.
    open->setEnabled(AttachmentWindows::canPresent());
    PreviewEditing& editing = PreviewEditing::shared();
    menu.addAction(ReceiptListMenu::tr("Open in Another Program"), &editing,
                   [&editing, first] { editing.openInPreview(first); });
    // Whether there is an original to go back to is asked once, while the menu is built.
    if (editing.hasOriginal(first)) {
        menu.addAction(ReceiptListMenu::tr("Revert to Original…"), &editing,
                       [&editing, first] { editing.confirmRevert(first); });
    }
    addItem(menu, ReceiptListMenu::tr("Quick Look"), actions, [ids](ReceiptActions& target) {
        // Quick Look works on the model's selection, which a right click on an unselected row has
        // not changed. The selection must therefore be set before the call, or the wrong receipts
        // would be shown.
        target.model().setSelection(ids);
        target.quickLookSelection();
    });
    menu.addSeparator();
}

// The library's plain folders at every depth, by sort order and then by
// name in plain text order.
void addFolderMenu(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids)
{
    QList<std::shared_ptr<core::Folder>> folders = actions.model().plainFolders();
    if (folders.isEmpty())
        return;
    // Folders given as (2, “A”), (1, “b”), (1, “B”) come out as “B”, “b”, “A”, since the name
    // comparison goes by character code and puts capitals first. Folders equal in both keep the
    // order the model gave them.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        if (a->sortOrder() != b->sortOrder())
            return a->sortOrder() < b->sortOrder();
        return a->name() < b->name();
    });
    QMenu* submenu = menu.addMenu(ReceiptListMenu::tr("Add to Folder"));
    for (const auto& folder : folders) {
        // The item keeps the folder's id and not the folder object, so an open menu does not hold
        // on to it.
        const QUuid folderID = folder->id();
        QAction* item =
            addItem(*submenu, menuText(folder->name()), actions,
                    [ids, folderID](ReceiptActions& target) { target.addToFolder(ids, folderID); });
        item->setIcon(Symbols::icon(folder->symbolName()));
    }
}

// "Mark as Paid" while any loaded receipt with a pay-by date is unpaid,
// "Mark as Not Paid" when all of them are paid; nothing without one.
void addPaidItem(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids, const Rows& rows)
{
    // allPaid starts out true and would stay so with no pay-by date at all, which is why `any` is
    // tracked beside it.
    bool any = false;
    bool allPaid = true;
    for (const auto& receipt : rows) {
        if (!receipt->payBy())
            continue;
        any = true;
        allPaid = allPaid && receipt->paidAt().has_value();
    }
    if (!any)
        return;
    // With one receipt paid, one unpaid and one without a pay-by date, allPaid is false and the
    // item reads “Mark as Paid”. The command gets the whole id set, including the receipt without
    // a date.
    const bool paid = !allPaid;
    addItem(menu, paid ? ReceiptListMenu::tr("Mark as Paid") : ReceiptListMenu::tr("Mark as Not Paid"),
            actions, [ids, paid](ReceiptActions& target) { target.markSelectionPaid(ids, paid); });
}

} // namespace

QAction* ReceiptListMenu::addActionItem(QMenu& menu, const QString& title, ReceiptActions& actions,
                                        std::function<void(ReceiptActions&)> action)
{
    // Gives callers elsewhere the same guard against destroyed actions as the items built here,
    // the template itself being local to this source file.
    return addItem(menu, title, actions, std::move(action));
}

void ReceiptListMenu::addTransferMenus(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids)
{
    const QList<LibraryDirectory::Entry> others = LibraryDirectory::otherLibraries(actions.model());
    if (others.isEmpty())
        return;
    // The order is taken while the menu is built, so sorting the list afterwards does not change
    // the order of the transfer.
    const QList<QUuid> ordered = inRowOrder(actions.model(), ids);
    for (const bool move : {true, false}) {
        QMenu* submenu = menu.addMenu(move ? ReceiptListMenu::tr("Move to") : ReceiptListMenu::tr("Copy to"));
        for (const auto& library : others) {
            const QString libraryID = library.id;
            addItem(*submenu, menuText(library.name), actions,
                    [ordered, libraryID, move](ReceiptActions& source) {
                        // The target is looked up by id when the item is chosen, since a library
                        // can go away while the menu is open. With no model for the id, or with
                        // the source itself as the target, nothing is transferred.
                        if (LibraryModel* target = LibraryDirectory::model(libraryID);
                            target && target != &source.model())
                            (void)source.transferReceipts(ordered, *target, move);
                    });
        }
    }
}

namespace {

// Items 7 to 18, for receipts outside Recently Deleted.
void addMainGroup(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids, const Rows& rows)
{
    LibraryModel& model = actions.model();
    // Receipts that are not loaded do not count here, yet the command below receives their ids
    // too.
    const bool anyNeedsReview = std::any_of(rows.begin(), rows.end(), [](const auto& receipt) {
        return receipt->reviewState() == core::ReviewState::needsReview;
    });
    if (anyNeedsReview) {
        addItem(menu, ReceiptListMenu::tr("Mark as Reviewed"), actions,
                [ids](ReceiptActions& target) { target.confirmReceipts(ids); });
        menu.addSeparator();
    }
    CategoryMenu::addTo(menu, actions, ids);
    MoveToBookMenu::addTo(menu, actions, ids);
    addFolderMenu(menu, actions, ids);
    if (model.folderInView())
        addItem(menu, ReceiptListMenu::tr("Remove from Folder"), actions,
                [ids](ReceiptActions& target) { target.removeFromFolderInView(ids); });
    addPaidItem(menu, actions, ids, rows);
    // Both sizes are tested because a single id may have no loaded row, and rows.first() needs
    // one.
    if (ids.size() == 1 && rows.size() == 1)
        BillMenu::addTo(menu, actions, rows.first());
    if (ids.size() >= 2) {
        // QMenu does not take ownership of a submenu added this way, so the parent passed here is
        // what deletes it along with the menu.
        menu.addMenu(new ExportMenu(model, ids, &menu));
        // The count is passed twice: to tr() to choose the plural form of the translation, and to
        // arg() to fill in %1, giving “Combine 3 Receipts” for three ids.
        QAction* combine = addItem(
            menu,
            ReceiptListMenu::tr("Combine %1 Receipts", nullptr, static_cast<int>(ids.size())).arg(ids.size()),
            actions, [ids](ReceiptActions& target) { target.combineReceipts(ids); });
        const QString help = ReceiptListMenu::tr("The receipt highest in the list keeps its details and gets "
                                                 "the others’ files; the others go to Recently Deleted.");
        combine->setToolTip(help);
        combine->setStatusTip(help);
        // A QMenu shows no tooltips of its items until this is set, so the help text above would
        // otherwise appear in a status bar at best.
        menu.setToolTipsVisible(true);
    }
    addItem(menu, ReceiptListMenu::tr("Duplicate"), actions,
            [ids](ReceiptActions& target) { target.duplicateReceipts(ids); });
    ReceiptListMenu::addTransferMenus(menu, actions, ids);
    menu.addSeparator();
}

} // namespace

QSet<QUuid> ReceiptListMenu::receiptsActedOn(const LibraryModel& model, const QSet<QUuid>& clicked)
{
    // With A, B and C selected, a click on B acts on all three and a click on D acts on D alone.
    // The empty set is contained in any selection, so without the first test a click below the
    // rows would act on the selected receipts.
    if (!clicked.isEmpty() && model.selection().contains(clicked))
        return model.selection();
    return clicked;
}

void ReceiptListMenu::build(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& clicked)
{
    LibraryModel& model = actions.model();
    const QSet<QUuid> ids = receiptsActedOn(model, clicked);
    const Rows rows = listed(model, ids);
    const bool inRecentlyDeleted = model.scope().kind() == Kind::recentlyDeleted;

    // Needs no loaded row, as focusReceipt() takes the id.
    if (ids.size() == 1 && !model.showsInspector()) {
        const QUuid id = *ids.begin();
        addItem(menu, tr("View Receipt"), actions,
                [id](ReceiptActions& target) { target.model().focusReceipt(id); });
    }
    if (ids.size() == 1 && rows.size() == 1 && rows.first()->hasAttachments())
        addAttachmentItems(menu, actions, ids);
    if (!inRecentlyDeleted && !ids.isEmpty())
        addMainGroup(menu, actions, ids, rows);

    // Added without a condition, so it is the one item left for a click below the rows, where the
    // id set is empty.
    QAction* deleteOrRestore = addItem(menu, inRecentlyDeleted ? tr("Restore") : tr("Delete"), actions,
                                       [ids](ReceiptActions& target) { target.deleteOrRestore(ids); });
    deleteOrRestore->setObjectName(QStringLiteral("deleteOrRestore"));
    if (inRecentlyDeleted && !ids.isEmpty())
        addItem(menu, tr("Delete Immediately…"), actions,
                [ids](ReceiptActions& target) { target.confirmDeleteForever(ids); });
}

} // namespace qb::ui
