#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class Book;
class CustomField;
class Receipt;
class ReceiptCategory;

// A kind of document (invoice, bill, ticket) with its own symbol, defaults and
// custom fields, and which inspector fields it hides or orders. Types are
// listed by `sortOrder`, then `createdAt`. Deleting a type deletes nothing
// else.
//
// `hiddenFields` and `fieldOrder` hold inspector keys (a built-in field key,
// "custom." + a custom field's upper-case `id`, or "divider." + an identifier)
// in a list stored whole in the row (see SchemaV4::encodeStringList); the
// record checks no entry.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class DocumentType : public objectstore::PersistentModel {
public:
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        name,
        symbolName,
        colorHex,
        hiddenFields,
        fieldOrder,
        sourceID,
        defaultCategory,
        defaultBook,
        sortOrder,
        createdAt,
        receipts,
        fields,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new type, not in any context: defaults first, then `name` and
    // `symbolName`.
    static std::shared_ptr<DocumentType> make(const QString& name, const QString& symbolName);

    QUuid id() const;
    void setId(const QUuid& value);
    QString name() const;
    void setName(const QString& value);
    QString symbolName() const;
    void setSymbolName(const QString& value);
    std::optional<QString> colorHex() const;
    void setColorHex(const std::optional<QString>& value);
    QStringList hiddenFields() const;
    void setHiddenFields(const QStringList& value);
    QStringList fieldOrder() const;
    void setFieldOrder(const QStringList& value);
    std::optional<QString> sourceID() const;
    void setSourceID(const std::optional<QString>& value);
    std::shared_ptr<ReceiptCategory> defaultCategory() const;
    void setDefaultCategory(const std::shared_ptr<ReceiptCategory>& value);
    std::shared_ptr<Book> defaultBook() const;
    void setDefaultBook(const std::shared_ptr<Book>& value);
    qint64 sortOrder() const;
    void setSortOrder(qint64 value);
    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);
    QList<std::shared_ptr<Receipt>> receipts() const;
    void setReceipts(const QList<std::shared_ptr<Receipt>>& value);
    QList<std::shared_ptr<CustomField>> fields() const;
    void setFields(const QList<std::shared_ptr<CustomField>>& value);

private:
    DocumentType();                       // a new object: the base applies the defaults
    explicit DocumentType(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
