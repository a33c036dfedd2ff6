/*
 * Defines the record's accessors from the field list and builds unattached blobs, passing absent
 * data on as absent.
 */
#include "AttachmentBlob.h"

#include "QBCore/Model/ReceiptAttachment.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(AttachmentBlob, QB_ATTACHMENT_BLOB_FIELDS)

std::shared_ptr<AttachmentBlob> AttachmentBlob::make(const std::optional<QByteArray>& data)
{
    std::shared_ptr<AttachmentBlob> object(new AttachmentBlob());
    object->setData(data);
    return object;
}

} // namespace qb::core
