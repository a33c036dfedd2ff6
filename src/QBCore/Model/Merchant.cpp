/*
 * Builds merchants and answers from their stored fields whether one is pinned or has a repeating
 * bill.
 */
#include "Merchant.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(Merchant, QB_MERCHANT_FIELDS)

std::shared_ptr<Merchant> Merchant::make(const QString& name)
{
    std::shared_ptr<Merchant> object(new Merchant());
    object->setName(name);
    return object;
}

bool Merchant::isRecurring() const
{
    // A negative count reads as not recurring: 12 gives true, 0 and -1 false.
    return repeatMonths() > 0;
}

bool Merchant::isPinnedOrRecurring() const
{
    if (isPinned())
        return true;
    return repeatMonths() > 0;
}

} // namespace qb::core
