/*
 * Derives the used share and the remainder of a spending target from the stored amounts.
 */
#include "BookProgress.h"

#include <algorithm>

namespace qb::core {

double BookProgress::fraction() const
{
    // Checked before dividing, so a zero target is never the divisor.
    if (!(target > foundation::Decimal(0)))
        return 0;
    return std::min((spent / target).toDouble(), 1.0);
}

foundation::Decimal BookProgress::remaining() const
{
    const foundation::Decimal left = target - spent;
    return left > foundation::Decimal(0) ? left : foundation::Decimal(0);
}

} // namespace qb::core
