#pragma once

#include "CurrencyAmount.h"

#include "Platform/Foundation/Decimal.h"

#include <QHash>
#include <QList>
#include <QString>

namespace qb::core {

// How many receipts matched a filter and what they add up to in each
// currency. Amounts in different currencies are never added together: the
// stored currency code, exactly as stored (an empty code included), keys its
// own sum. A plain value, copyable on purpose; any thread.
struct ReceiptTotals {
    qint64 count = 0;
    QHash<QString, foundation::Decimal> byCurrency;

    // One currency's sum, as listed.
    using Amount = CurrencyAmount;

    // The sums from the highest to the lowest; equal sums by ascending code.
    QList<Amount> sortedAmounts() const;

    // No receipts and no currencies: what the list shows before the first
    // totals arrive.
    static const ReceiptTotals& empty();

    friend bool operator==(const ReceiptTotals&, const ReceiptTotals&) = default;
};

} // namespace qb::core
