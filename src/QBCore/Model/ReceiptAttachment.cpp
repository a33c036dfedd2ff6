/*
 * Creates attachment records from a content type and an optional file name.
 */
#include "ReceiptAttachment.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(ReceiptAttachment, QB_RECEIPT_ATTACHMENT_FIELDS)

std::shared_ptr<ReceiptAttachment> ReceiptAttachment::make(const QString& contentType,
                                                           const std::optional<QString>& originalFilename)
{
    std::shared_ptr<ReceiptAttachment> object(new ReceiptAttachment());
    // Replaces the default type with whatever is passed, even an empty text; the page count stays
    // 1 and the sort order 0 until set.
    object->setContentType(contentType);
    object->setOriginalFilename(originalFilename);
    return object;
}

} // namespace qb::core
