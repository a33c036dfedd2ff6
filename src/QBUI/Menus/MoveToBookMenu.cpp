/*
 * Builds a submenu that files a set of receipts in a book. The books are fetched when the menu is
 * built, and each item captures the receipt ids and one book's id, then passes them as drag text
 * to dropReceipts with that book as the scope.
 */
#include "MoveToBookMenu.h"

#include "QBUI/Shared/MenuText.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Book.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace qb::ui {

objectstore::FetchDescriptor MoveToBookMenu::booksQuery()
{
    return SheetSupport::sidebarQuery<core::Book>();
}

QMenu* MoveToBookMenu::addTo(QMenu& menu, ReceiptActions& actions, const QSet<QUuid>& ids)
{
    auto books = actions.model().mainContext().fetch<core::Book>(booksQuery());
    // Checked before the submenu is created, so a failed fetch or an empty list leaves the
    // caller's menu untouched.
    if (!books.ok() || books->isEmpty())
        return nullptr;
    QMenu* submenu = menu.addMenu(QCoreApplication::translate("MoveToBookMenu", "Move to Book"));
    QPointer<ReceiptActions> target(&actions);
    for (const auto& book : *books) {
        const QUuid bookID = book->id();
        submenu->addAction(menuText(book->name()), submenu, [target, ids, bookID] {
            if (target)
                (void)target->dropReceipts({receiptDragText(ids.values())},
                                           core::ReceiptFilter::Scope::book(bookID), Qt::NoModifier);
        });
    }
    return submenu;
}

} // namespace qb::ui
