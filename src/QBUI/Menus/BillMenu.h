#pragma once

#include <memory>

class QMenu;

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::ui {

class ReceiptActions;

// The recurring-bill commands of one receipt's context menu: "Expect Every
// Month" while the receipt names a merchant that is not a recurring bill yet,
// and "Count as Bill From" with the window model's recurring merchants other
// than the receipt's own. Built afresh for each context menu from the
// window model's recurringMerchants() of that moment. GUI thread only.
class BillMenu {
public:
    // Adds the entries that apply to `menu` and answers how many were added
    // (0, 1 or 2). The items act on `actions` only while they live.
    static int addTo(QMenu& menu, ReceiptActions& actions, const std::shared_ptr<core::Receipt>& receipt);

    // Whether "Expect Every Month" applies: the receipt's merchant is not a
    // recurring bill, and its merchant name is not blank (spaces and tabs
    // trimmed; line breaks count as text).
    static bool offersExpectEveryMonth(const core::Receipt& receipt);
};

} // namespace qb::ui
