/*
 * Builds a submenu that files a set of receipts under a category or under none. The categories are
 * fetched at the moment of the call, and each item captures the receipt ids and a target scope.
 * When triggered, an item packs the ids into drag text and hands it to dropReceipts with no
 * keyboard modifier, so the menu has no filing logic of its own.
 */
#include "CategoryMenu.h"

#include "QBUI/Shared/MenuText.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/ReceiptCategory.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace qb::ui {

objectstore::FetchDescriptor CategoryMenu::categoriesQuery()
{
    return SheetSupport::sidebarQuery<core::ReceiptCategory>();
}

QMenu* CategoryMenu::addTo(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids)
{
    QMenu* submenu = menu.addMenu(QCoreApplication::translate("CategoryMenu", "Category"));
    QPointer<ReceiptActions> target(&actions);
    auto categories = actions.model().mainContext().fetch<core::ReceiptCategory>(categoriesQuery());
    // A failed fetch leaves out the categories but still gives a usable submenu with "None".
    if (categories.ok()) {
        for (const auto& category : *categories) {
            // The handler captures the id and not the category object, so an open menu does not
            // keep the object alive.
            const QUuid categoryID = category->id();
            QAction* item = submenu->addAction(
                Symbols::icon(category->symbolName()), menuText(category->name()), submenu,
                [target, ids, categoryID] {
                    if (target)
                        (void)target->dropReceipts({receiptDragText(ids.values())},
                                                   core::ReceiptFilter::Scope::category(categoryID),
                                                   Qt::NoModifier);
                });
            // Qt can hide menu icons by platform or application setting; this shows them
            // regardless.
            item->setIconVisibleInMenu(true);
        }
    }
    submenu->addSeparator();
    submenu->addAction(QCoreApplication::translate("CategoryMenu", "None"), submenu, [target, ids] {
        if (target)
            (void)target->dropReceipts({receiptDragText(ids.values())},
                                       core::ReceiptFilter::Scope::uncategorized(), Qt::NoModifier);
    });
    return submenu;
}

} // namespace qb::ui
