#pragma once

#include <QString>

namespace qb::ui {

// An offer to keep a category as a merchant's default for its future
// receipts: raised when a category chosen for a receipt differs from its
// merchant's. A plain value.
struct MerchantDefaultOffer {
    QString category; // the chosen category's name
    QString merchant; // the receipt's merchant name

    friend bool operator==(const MerchantDefaultOffer&, const MerchantDefaultOffer&) = default;
};

} // namespace qb::ui
