#pragma once

#include "QBCore/Model/StoredStringList.h"

#include "Platform/ObjectStore/ModelFields.h"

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

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_DOCUMENT_TYPE_FIELDS(attribute, toOne, toMany)                                                    \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    attribute(symbolName, setSymbolName, QString, QStringLiteral("doc.text"))                                \
    attribute(colorHex, setColorHex, std::optional<QString>, absent)                                         \
    attribute(hiddenFields, setHiddenFields, QStringList, QStringList())                                     \
    attribute(fieldOrder, setFieldOrder, QStringList, QStringList())                                         \
    attribute(sourceID, setSourceID, std::optional<QString>, absent)                                         \
    toOne(defaultCategory, setDefaultCategory, ReceiptCategory, defaultForTypes, inverseSide)                \
    toOne(defaultBook, setDefaultBook, Book, defaultForTypes, inverseSide)                                   \
    attribute(sortOrder, setSortOrder, qint64, qint64{0})                                                    \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    toMany(receipts, setReceipts, Receipt, documentType, nullify)                                            \
    toMany(fields, setFields, CustomField, documentTypes, nullify)
// clang-format on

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
    QB_MODEL_FIELDS(DocumentType, QB_DOCUMENT_TYPE_FIELDS)

    // A new type, not in any context: defaults first, then `name` and
    // `symbolName`.
    static std::shared_ptr<DocumentType> make(const QString& name, const QString& symbolName);
};

} // namespace qb::core
