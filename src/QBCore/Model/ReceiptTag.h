#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class Receipt;

// A tag: a name and an optional colour ("#RRGGBB"), on any number of receipts.
// Names need not be unique. Deleting a tag only removes it from its receipts.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class ReceiptTag : public objectstore::PersistentModel {
public:
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        name,
        colorHex,
        receipts,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new tag, not in any context: defaults first, then `name`.
    static std::shared_ptr<ReceiptTag> make(const QString& name);

    QUuid id() const;
    void setId(const QUuid& value);
    QString name() const;
    void setName(const QString& value);
    std::optional<QString> colorHex() const;
    void setColorHex(const std::optional<QString>& value);
    QList<std::shared_ptr<Receipt>> receipts() const;
    void setReceipts(const QList<std::shared_ptr<Receipt>>& value);

private:
    ReceiptTag();                       // a new object: the base applies the defaults
    explicit ReceiptTag(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
