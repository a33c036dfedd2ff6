/*
 * Puts up to two commands into a receipt's context menu and passes the chosen one to the window's
 * ReceiptActions. addTo asks offersExpectEveryMonth about the first command and filters the
 * model's recurring merchants for the second, so the menu reflects the data at the moment of the
 * call. The handlers run later, with the receipt and merchant captured then.
 */
#include "BillMenu.h"

#include "QBUI/Shared/MenuText.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace qb::ui {

namespace {

// Spaces and tabs only: a name of line breaks still names something.
bool isBlank(const QString& name)
{
    for (const QChar c : name) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    // An empty name reaches this point too and counts as blank.
    return true;
}

} // namespace

bool BillMenu::offersExpectEveryMonth(const core::Receipt& receipt)
{
    const auto merchant = receipt.merchant();
    if (merchant && merchant->isRecurring())
        return false;
    const std::optional<QString> name = receipt.merchantName();
    return name && !isBlank(*name);
}

int BillMenu::addTo(QMenu& menu, ReceiptActions& actions, const std::shared_ptr<core::Receipt>& receipt)
{
    if (!receipt)
        return 0;
    int added = 0;
    // The handlers outlive this call, so they hold a guarded pointer that turns null when the
    // actions object is destroyed.
    QPointer<ReceiptActions> target(&actions);
    if (offersExpectEveryMonth(*receipt)) {
        menu.addAction(QCoreApplication::translate("BillMenu", "Expect Every Month"), &menu,
                       [target, receipt] {
                           if (target)
                               target->expectEveryMonth(receipt);
                       });
        ++added;
    }
    const auto own = receipt->merchant();
    QList<std::shared_ptr<core::Merchant>> others;
    for (const auto& merchant : actions.model().recurringMerchants()) {
        // Merchants are compared by pointer. With A and B recurring, a receipt of A is offered B
        // only, and one without a merchant is offered both.
        if (merchant != own)
            others.append(merchant);
    }
    if (!others.isEmpty()) {
        QMenu* submenu = menu.addMenu(QCoreApplication::translate("BillMenu", "Count as Bill From"));
        for (const auto& merchant : others) {
            submenu->addAction(menuText(merchant->name()), submenu, [target, receipt, merchant] {
                if (target)
                    target->linkToBill(receipt, merchant);
            });
        }
        ++added;
    }
    return added;
}

} // namespace qb::ui
