/*
 * Turns the per-currency sums into a sorted list and supplies one shared empty value.
 */
#include "ReceiptTotals.h"

#include <algorithm>

namespace qb::core {

QList<ReceiptTotals::Amount> ReceiptTotals::sortedAmounts() const
{
    QList<Amount> amounts;
    amounts.reserve(byCurrency.size());
    for (auto it = byCurrency.cbegin(); it != byCurrency.cend(); ++it)
        amounts.push_back({it.key(), it.value()});
    std::sort(amounts.begin(), amounts.end(), [](const Amount& a, const Amount& b) {
        // Sums rank by number alone, without conversion; the code breaks ties, since hash order is
        // arbitrary: USD 10, JPY 900, EUR 10 gives JPY, EUR, USD.
        if (const int order = foundation::Decimal::compareTotal(a.amount, b.amount); order != 0)
            return order > 0;
        return a.currencyCode < b.currencyCode;
    });
    return amounts;
}

const ReceiptTotals& ReceiptTotals::empty()
{
    static const ReceiptTotals none;
    return none;
}

} // namespace qb::core
