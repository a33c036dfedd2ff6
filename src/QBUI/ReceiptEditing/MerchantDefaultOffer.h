#pragma once

#include <QString>

namespace qb::ui {

// A category offered as a merchant's default for its future receipts: the
// category's name and the merchant's name, as the alert shows them. A plain
// value, copyable on purpose.
struct MerchantDefaultOffer {
    QString category;
    QString merchant;

    friend bool operator==(const MerchantDefaultOffer&, const MerchantDefaultOffer&) = default;
};

} // namespace qb::ui
