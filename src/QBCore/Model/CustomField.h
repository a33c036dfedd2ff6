#pragma once

#include "QBCore/Model/CustomFieldKind.h"
#include "QBCore/Model/StoredStringList.h"

#include "Platform/ObjectStore/ModelFields.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class CustomFieldValue;
class DocumentType;

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_CUSTOM_FIELD_FIELDS(attribute, toOne, toMany)                                                     \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    attribute(kindRaw, setKindRaw, QString, QStringLiteral("text"))                                          \
    attribute(choices, setChoices, QStringList, QStringList())                                               \
    attribute(sortOrder, setSortOrder, qint64, qint64{0})                                                    \
    attribute(isArchived, setIsArchived, bool, false)                                                        \
    attribute(showsWithoutType, setShowsWithoutType, bool, true)                                             \
    attribute(sourceID, setSourceID, std::optional<QString>, absent)                                         \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    toMany(documentTypes, setDocumentTypes, DocumentType, fields, inverseSide)                               \
    toMany(values, setValues, CustomFieldValue, field, cascade)
// clang-format on

// A field of the person's own (text, number, money, date, checkbox or choice)
// that receipts can carry values for. Its inspector key is "custom." + `id`.
// Deleting a field deletes all its values. `choices` is a list stored whole in
// the row (see SchemaV4::encodeStringList).
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class CustomField : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(CustomField, QB_CUSTOM_FIELD_FIELDS)

    // A new field, not in any context: defaults first, then `name` and the
    // kind's raw value.
    static std::shared_ptr<CustomField> make(const QString& name, CustomFieldKind kind);

    // Typed accessor over `kindRaw`: a text that names no kind exactly reads
    // as `text` and stays stored until written.
    CustomFieldKind kind() const;
    void setKind(CustomFieldKind kind);
};

} // namespace qb::core
