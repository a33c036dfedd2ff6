#pragma once

#include <QCoreApplication>

#include <memory>

class QMenu;

namespace qb::core {
class Receipt;
}

namespace qb::ui {

class ReceiptActions;

// The context menu of a card of the receipt grid. It acts on the whole
// selection when that holds the card's receipt, else on the receipt alone,
// "Restore" in Recently Deleted included; "Delete" always acts on the card's
// receipt alone, which becomes the selection first. Built afresh from the
// model's state each time it opens; it keeps nothing. GUI thread only.
class ReceiptGridMenu {
    Q_DECLARE_TR_FUNCTIONS(ReceiptGridMenu)

public:
    // Fills `menu` for the card of `receipt`. The items act on `actions` only
    // while they live; `menu` owns what is added.
    static void build(QMenu& menu, ReceiptActions& actions, const std::shared_ptr<core::Receipt>& receipt);
};

} // namespace qb::ui
