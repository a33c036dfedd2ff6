#pragma once

#include "Platform/ObjectStore/ModelFields.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace qb::core {

class ReceiptAttachment;

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_ATTACHMENT_BLOB_FIELDS(attribute, toOne, toMany)                                                  \
    attribute(data, setData, std::optional<QByteArray>, absent, external)                                    \
    toOne(attachment, setAttachment, ReceiptAttachment, blob, inverseSide)
// clang-format on

// The bytes of one attached file, exactly as attached, in an entity of its own
// (and stored outside the row when large) so that rows stay small. Reached
// through its attachment; it has no `id`, its identity is its record's.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class AttachmentBlob : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(AttachmentBlob, QB_ATTACHMENT_BLOB_FIELDS)

    // A new blob holding `data`, not in any context and not attached.
    static std::shared_ptr<AttachmentBlob> make(const std::optional<QByteArray>& data);
};

} // namespace qb::core
