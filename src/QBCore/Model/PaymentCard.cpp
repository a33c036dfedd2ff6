/*
 * Builds a payment card from a name and its list of last-four texts, both passed on unchecked.
 */
#include "PaymentCard.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(PaymentCard, QB_PAYMENT_CARD_FIELDS)

std::shared_ptr<PaymentCard> PaymentCard::make(const QString& name, const QStringList& lastFours)
{
    std::shared_ptr<PaymentCard> object(new PaymentCard());
    object->setName(name);
    object->setLastFours(lastFours);
    return object;
}

} // namespace qb::core
