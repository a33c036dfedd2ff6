#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class CustomField;
class Receipt;

// One receipt's value for one custom field. The kind of the field says which
// member holds it: `text` (text, choice), `number` (number, and money with
// `currencyCode`), `date` or `flag` (checkbox); the record does not check that
// the value matches the kind. `modifiedAt` changes only when written itself.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class CustomFieldValue : public objectstore::PersistentModel {
public:
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        text,
        number,
        date,
        flag,
        currencyCode,
        modifiedAt,
        field,
        receipt,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new value, not in any context, with no field, no receipt and every
    // value absent.
    static std::shared_ptr<CustomFieldValue> make();

    QUuid id() const;
    void setId(const QUuid& value);
    std::optional<QString> text() const;
    void setText(const std::optional<QString>& value);
    std::optional<foundation::Decimal> number() const;
    void setNumber(const std::optional<foundation::Decimal>& value);
    std::optional<foundation::Date> date() const;
    void setDate(const std::optional<foundation::Date>& value);
    std::optional<bool> flag() const;
    void setFlag(const std::optional<bool>& value);
    std::optional<QString> currencyCode() const;
    void setCurrencyCode(const std::optional<QString>& value);
    foundation::Date modifiedAt() const;
    void setModifiedAt(const foundation::Date& value);
    std::shared_ptr<CustomField> field() const;
    void setField(const std::shared_ptr<CustomField>& value);
    std::shared_ptr<Receipt> receipt() const;
    void setReceipt(const std::shared_ptr<Receipt>& value);

private:
    CustomFieldValue();                       // a new object: the base applies the defaults
    explicit CustomFieldValue(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
