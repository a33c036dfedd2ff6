#include "CustomField.h"

#include "Platform/Foundation/RawEnum.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/SchemaV4.h"

namespace qb::core {

using foundation::Date;

const objectstore::EntityDescription& CustomField::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("CustomField"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            attribute(QStringLiteral("kindRaw"), AttributeType::string,
                      AttributeValue(QStringLiteral("text"))),
            attribute(QStringLiteral("choices"), AttributeType::binary,
                      AttributeValue(SchemaV4::encodeStringList({}))),
            attribute(QStringLiteral("sortOrder"), AttributeType::integer64, AttributeValue(qint64{0})),
            attribute(QStringLiteral("isArchived"), AttributeType::boolean, AttributeValue(false)),
            attribute(QStringLiteral("showsWithoutType"), AttributeType::boolean, AttributeValue(true)),
            optionalAttribute(QStringLiteral("sourceID"), AttributeType::string),
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            toMany(QStringLiteral("documentTypes"), QStringLiteral("DocumentType"), QStringLiteral("fields")),
            toMany(QStringLiteral("values"), QStringLiteral("CustomFieldValue"), QStringLiteral("field"),
                   DeleteRule::cascade),
        },
        [] { return std::shared_ptr<PersistentModel>(new CustomField(ForRecord{})); });
    return description;
}

std::shared_ptr<CustomField> CustomField::make(const QString& name, CustomFieldKind kind)
{
    std::shared_ptr<CustomField> object(new CustomField());
    object->setName(name);
    object->setKind(kind);
    return object;
}

CustomField::CustomField()
    : PersistentModel(schemaMetadata())
{}

CustomField::CustomField(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid CustomField::id() const
{
    return valueAs<QUuid>(Field::id);
}

void CustomField::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString CustomField::name() const
{
    return valueAs<QString>(Field::name);
}

void CustomField::setName(const QString& value)
{
    setValue(Field::name, value);
}

QString CustomField::kindRaw() const
{
    return valueAs<QString>(Field::kindRaw);
}

void CustomField::setKindRaw(const QString& value)
{
    setValue(Field::kindRaw, value);
}

QStringList CustomField::choices() const
{
    return SchemaV4::decodeStringList(optionalValueAs<QByteArray>(Field::choices));
}

void CustomField::setChoices(const QStringList& value)
{
    setValue(Field::choices, SchemaV4::encodeStringList(value));
}

qint64 CustomField::sortOrder() const
{
    return valueAs<qint64>(Field::sortOrder);
}

void CustomField::setSortOrder(qint64 value)
{
    setValue(Field::sortOrder, value);
}

bool CustomField::isArchived() const
{
    return valueAs<bool>(Field::isArchived);
}

void CustomField::setIsArchived(bool value)
{
    setValue(Field::isArchived, value);
}

bool CustomField::showsWithoutType() const
{
    return valueAs<bool>(Field::showsWithoutType);
}

void CustomField::setShowsWithoutType(bool value)
{
    setValue(Field::showsWithoutType, value);
}

std::optional<QString> CustomField::sourceID() const
{
    return optionalValueAs<QString>(Field::sourceID);
}

void CustomField::setSourceID(const std::optional<QString>& value)
{
    setOptionalValue(Field::sourceID, value);
}

foundation::Date CustomField::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void CustomField::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

QList<std::shared_ptr<DocumentType>> CustomField::documentTypes() const
{
    return relatedListAs<DocumentType>(Field::documentTypes);
}

void CustomField::setDocumentTypes(const QList<std::shared_ptr<DocumentType>>& value)
{
    setRelatedListOf(Field::documentTypes, value);
}

QList<std::shared_ptr<CustomFieldValue>> CustomField::values() const
{
    return relatedListAs<CustomFieldValue>(Field::values);
}

void CustomField::setValues(const QList<std::shared_ptr<CustomFieldValue>>& value)
{
    setRelatedListOf(Field::values, value);
}

CustomFieldKind CustomField::kind() const
{
    return foundation::fromRaw<CustomFieldKind>(kindRaw()).value_or(CustomFieldKind::text);
}

void CustomField::setKind(CustomFieldKind kind)
{
    setKindRaw(foundation::rawValue(kind));
}

} // namespace qb::core
