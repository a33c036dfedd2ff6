#pragma once

#include "QBCore/Model/CustomFieldKind.h"

#include "Platform/ObjectStore/PersistentModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class CustomFieldValue;
class DocumentType;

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        name,
        kindRaw,
        choices,
        sortOrder,
        isArchived,
        showsWithoutType,
        sourceID,
        createdAt,
        documentTypes,
        values,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new field, not in any context: defaults first, then `name` and the
    // kind's raw value.
    static std::shared_ptr<CustomField> make(const QString& name, CustomFieldKind kind);

    QUuid id() const;
    void setId(const QUuid& value);
    QString name() const;
    void setName(const QString& value);
    QString kindRaw() const;
    void setKindRaw(const QString& value);
    QStringList choices() const;
    void setChoices(const QStringList& value);
    qint64 sortOrder() const;
    void setSortOrder(qint64 value);
    bool isArchived() const;
    void setIsArchived(bool value);
    bool showsWithoutType() const;
    void setShowsWithoutType(bool value);
    std::optional<QString> sourceID() const;
    void setSourceID(const std::optional<QString>& value);
    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);
    QList<std::shared_ptr<DocumentType>> documentTypes() const;
    void setDocumentTypes(const QList<std::shared_ptr<DocumentType>>& value);
    QList<std::shared_ptr<CustomFieldValue>> values() const;
    void setValues(const QList<std::shared_ptr<CustomFieldValue>>& value);

    // Typed accessor over `kindRaw`: a text that names no kind exactly reads
    // as `text` and stays stored until written.
    CustomFieldKind kind() const;
    void setKind(CustomFieldKind kind);

private:
    CustomField();                       // a new object: the base applies the defaults
    explicit CustomField(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
