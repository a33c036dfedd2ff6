#pragma once

#include "Platform/ObjectStore/ModelFields.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class CustomField;
class Receipt;

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_CUSTOM_FIELD_VALUE_FIELDS(attribute, toOne, toMany)                                               \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(text, setText, std::optional<QString>, absent)                                                 \
    attribute(number, setNumber, std::optional<foundation::Decimal>, absent)                                 \
    attribute(date, setDate, std::optional<foundation::Date>, absent)                                        \
    attribute(flag, setFlag, std::optional<bool>, absent)                                                    \
    attribute(currencyCode, setCurrencyCode, std::optional<QString>, absent)                                 \
    attribute(modifiedAt, setModifiedAt, foundation::Date, now)                                              \
    toOne(field, setField, CustomField, values, inverseSide)                                                 \
    toOne(receipt, setReceipt, Receipt, customValues, inverseSide)
// clang-format on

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
    QB_MODEL_FIELDS(CustomFieldValue, QB_CUSTOM_FIELD_VALUE_FIELDS)

    // A new value, not in any context, with no field, no receipt and every
    // value absent.
    static std::shared_ptr<CustomFieldValue> make();

    // True when the value holds nothing a person entered: no `text` or an
    // empty one (not trimmed), no `number`, no `date` and a `flag` that is
    // not true, so an unticked checkbox is empty. `currencyCode` plays no
    // part. Every slot is read, whatever the field's kind, so a value keeps
    // what was entered under an earlier kind.
    bool isEmpty() const;
};

} // namespace qb::core
