#include "DocumentType.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"

namespace qb::core {

using foundation::Date;

const objectstore::EntityDescription& DocumentType::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("DocumentType"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            attribute(QStringLiteral("symbolName"), AttributeType::string,
                      AttributeValue(QStringLiteral("doc.text"))),
            optionalAttribute(QStringLiteral("colorHex"), AttributeType::string),
            attribute(QStringLiteral("hiddenFields"), AttributeType::binary,
                      AttributeValue(SchemaV4::encodeStringList({}))),
            attribute(QStringLiteral("fieldOrder"), AttributeType::binary,
                      AttributeValue(SchemaV4::encodeStringList({}))),
            optionalAttribute(QStringLiteral("sourceID"), AttributeType::string),
            toOne(QStringLiteral("defaultCategory"), QStringLiteral("ReceiptCategory"),
                  QStringLiteral("defaultForTypes")),
            toOne(QStringLiteral("defaultBook"), QStringLiteral("Book"), QStringLiteral("defaultForTypes")),
            attribute(QStringLiteral("sortOrder"), AttributeType::integer64, AttributeValue(qint64{0})),
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            toMany(QStringLiteral("receipts"), QStringLiteral("Receipt"), QStringLiteral("documentType"),
                   DeleteRule::nullify),
            toMany(QStringLiteral("fields"), QStringLiteral("CustomField"), QStringLiteral("documentTypes"),
                   DeleteRule::nullify),
        },
        [] { return std::shared_ptr<PersistentModel>(new DocumentType(ForRecord{})); });
    return description;
}

std::shared_ptr<DocumentType> DocumentType::make(const QString& name, const QString& symbolName)
{
    std::shared_ptr<DocumentType> object(new DocumentType());
    object->setName(name);
    object->setSymbolName(symbolName);
    return object;
}

DocumentType::DocumentType()
    : PersistentModel(schemaMetadata())
{}

DocumentType::DocumentType(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid DocumentType::id() const
{
    return valueAs<QUuid>(Field::id);
}

void DocumentType::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString DocumentType::name() const
{
    return valueAs<QString>(Field::name);
}

void DocumentType::setName(const QString& value)
{
    setValue(Field::name, value);
}

QString DocumentType::symbolName() const
{
    return valueAs<QString>(Field::symbolName);
}

void DocumentType::setSymbolName(const QString& value)
{
    setValue(Field::symbolName, value);
}

std::optional<QString> DocumentType::colorHex() const
{
    return optionalValueAs<QString>(Field::colorHex);
}

void DocumentType::setColorHex(const std::optional<QString>& value)
{
    setOptionalValue(Field::colorHex, value);
}

QStringList DocumentType::hiddenFields() const
{
    return SchemaV4::decodeStringList(optionalValueAs<QByteArray>(Field::hiddenFields));
}

void DocumentType::setHiddenFields(const QStringList& value)
{
    setValue(Field::hiddenFields, SchemaV4::encodeStringList(value));
}

QStringList DocumentType::fieldOrder() const
{
    return SchemaV4::decodeStringList(optionalValueAs<QByteArray>(Field::fieldOrder));
}

void DocumentType::setFieldOrder(const QStringList& value)
{
    setValue(Field::fieldOrder, SchemaV4::encodeStringList(value));
}

std::optional<QString> DocumentType::sourceID() const
{
    return optionalValueAs<QString>(Field::sourceID);
}

void DocumentType::setSourceID(const std::optional<QString>& value)
{
    setOptionalValue(Field::sourceID, value);
}

std::shared_ptr<ReceiptCategory> DocumentType::defaultCategory() const
{
    return relatedAs<ReceiptCategory>(Field::defaultCategory);
}

void DocumentType::setDefaultCategory(const std::shared_ptr<ReceiptCategory>& value)
{
    setRelated(Field::defaultCategory, value);
}

std::shared_ptr<Book> DocumentType::defaultBook() const
{
    return relatedAs<Book>(Field::defaultBook);
}

void DocumentType::setDefaultBook(const std::shared_ptr<Book>& value)
{
    setRelated(Field::defaultBook, value);
}

qint64 DocumentType::sortOrder() const
{
    return valueAs<qint64>(Field::sortOrder);
}

void DocumentType::setSortOrder(qint64 value)
{
    setValue(Field::sortOrder, value);
}

foundation::Date DocumentType::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void DocumentType::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

QList<std::shared_ptr<Receipt>> DocumentType::receipts() const
{
    return relatedListAs<Receipt>(Field::receipts);
}

void DocumentType::setReceipts(const QList<std::shared_ptr<Receipt>>& value)
{
    setRelatedListOf(Field::receipts, value);
}

QList<std::shared_ptr<CustomField>> DocumentType::fields() const
{
    return relatedListAs<CustomField>(Field::fields);
}

void DocumentType::setFields(const QList<std::shared_ptr<CustomField>>& value)
{
    setRelatedListOf(Field::fields, value);
}

} // namespace qb::core
