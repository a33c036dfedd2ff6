/*
 * Creates tags from a name; the colour stays absent and no receipt is linked until set.
 */
#include "ReceiptTag.h"

#include "QBCore/Model/Receipt.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(ReceiptTag, QB_RECEIPT_TAG_FIELDS)

std::shared_ptr<ReceiptTag> ReceiptTag::make(const QString& name)
{
    std::shared_ptr<ReceiptTag> object(new ReceiptTag());
    object->setName(name);
    return object;
}

} // namespace qb::core
