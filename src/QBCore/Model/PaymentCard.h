#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace qb::core {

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        name,
        lastFours,
        sortOrder,
        createdAt,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new card, not in any context: defaults first, then `name` and
    // `lastFours`. The caller sets `sortOrder` afterwards.
    static std::shared_ptr<PaymentCard> make(const QString& name, const QStringList& lastFours);

    QUuid id() const;
    void setId(const QUuid& value);
    QString name() const;
    void setName(const QString& value);
    QStringList lastFours() const;
    void setLastFours(const QStringList& value);
    qint64 sortOrder() const;
    void setSortOrder(qint64 value);
    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);

private:
    PaymentCard();                       // a new object: the base applies the defaults
    explicit PaymentCard(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
