#pragma once

#include "QBCore/Model/StoredStringList.h"

#include "Platform/ObjectStore/ModelFields.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace qb::core {

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_PAYMENT_CARD_FIELDS(attribute, toOne, toMany)                                                     \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    attribute(lastFours, setLastFours, QStringList, QStringList())                                           \
    attribute(sortOrder, setSortOrder, qint64, qint64{0})                                                    \
    attribute(createdAt, setCreatedAt, foundation::Date, now)
// clang-format on

// A payment card the person named, with the four-digit strings it is known by
// (`lastFours`, in the order recorded; a list stored whole in the row, see
// SchemaV4::encodeStringList). Receipts hold only the digits, never a link.
// Cards are listed by ascending `sortOrder`, then `createdAt`. The record does
// not test the entries; PaymentCards keeps the rules.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class PaymentCard : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(PaymentCard, QB_PAYMENT_CARD_FIELDS)

    // A new card, not in any context: defaults first, then `name` and
    // `lastFours`. The caller sets `sortOrder` afterwards.
    static std::shared_ptr<PaymentCard> make(const QString& name, const QStringList& lastFours);
};

} // namespace qb::core
