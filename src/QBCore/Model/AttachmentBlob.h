#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace qb::core {

class ReceiptAttachment;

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        data,
        attachment,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new blob holding `data`, not in any context and not attached.
    static std::shared_ptr<AttachmentBlob> make(const std::optional<QByteArray>& data);

    std::optional<QByteArray> data() const;
    void setData(const std::optional<QByteArray>& value);
    std::shared_ptr<ReceiptAttachment> attachment() const;
    void setAttachment(const std::shared_ptr<ReceiptAttachment>& value);

private:
    AttachmentBlob();                       // a new object: the base applies the defaults
    explicit AttachmentBlob(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
