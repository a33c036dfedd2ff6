/*
 * Applies percentage rates to Decimal amounts, multiplying before dividing.
 */
#include "TaxMath.h"

namespace qb::core::TaxMath {

Decimal includedTax(const Decimal& total, const Decimal& tip, const Decimal& rate)
{
    if (!(rate > Decimal()))
        return Decimal();
    // Total 115, tip 5, rate 10: 110 * 10 / 110 = 10.
    return (total - tip) * rate / (Decimal(100) + rate);
}

Decimal deductibleAmount(const Decimal& amount, const Decimal& percent)
{
    return amount * percent / Decimal(100);
}

} // namespace qb::core::TaxMath
