#pragma once

#include "Platform/Foundation/Decimal.h"

#include <initializer_list>
#include <ranges>

namespace qb::core::TaxMath {

using foundation::Decimal;

// The tax formulas. Rates and percentages are in percent (10 is ten per
// cent). Nothing is rounded here: callers round where they show or store.
// Signs pass through unchanged and nothing is clamped. Pure functions; any
// thread may call them.

// The tax contained in a gross total at `rate`:
// (total - tip) x rate / (100 + rate) when rate > 0, otherwise exactly 0
// (so a zero or negative rate never divides).
Decimal includedTax(const Decimal& total, const Decimal& tip, const Decimal& rate);

// amount x percent / 100.
Decimal deductibleAmount(const Decimal& amount, const Decimal& percent);

// 0 plus each amount in turn; 0 for none.
template <std::ranges::input_range Range>
Decimal sum(const Range& amounts)
{
    Decimal total;
    for (const Decimal& amount : amounts)
        total += amount;
    return total;
}

inline Decimal sum(std::initializer_list<Decimal> amounts)
{
    return sum<std::initializer_list<Decimal>>(amounts);
}

} // namespace qb::core::TaxMath
