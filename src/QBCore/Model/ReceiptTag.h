#pragma once

#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class Receipt;

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_RECEIPT_TAG_FIELDS(attribute, toOne, toMany)                                                      \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    /* "#RRGGBB" */                                                                                          \
    attribute(colorHex, setColorHex, std::optional<QString>, absent)                                         \
    toMany(receipts, setReceipts, Receipt, tags, inverseSide)
// clang-format on

// A tag: a name and an optional colour ("#RRGGBB"), on any number of receipts.
// Names need not be unique. Deleting a tag only removes it from its receipts.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class ReceiptTag : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(ReceiptTag, QB_RECEIPT_TAG_FIELDS)

    // A new tag, not in any context: defaults first, then `name`.
    static std::shared_ptr<ReceiptTag> make(const QString& name);

    // The store predicate true exactly for the object whose `id` equals `id`
    // (see Queries/IdentifiedByUUID.h).
    static objectstore::Predicate idPredicate(const QUuid& id);
};

} // namespace qb::core
