#include "CustomFieldValue.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Receipt.h"

namespace qb::core {

using foundation::Date;
using foundation::Decimal;

const objectstore::EntityDescription& CustomFieldValue::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("CustomFieldValue"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            optionalAttribute(QStringLiteral("text"), AttributeType::string),
            optionalAttribute(QStringLiteral("number"), AttributeType::decimal),
            optionalAttribute(QStringLiteral("date"), AttributeType::date),
            optionalAttribute(QStringLiteral("flag"), AttributeType::boolean),
            optionalAttribute(QStringLiteral("currencyCode"), AttributeType::string),
            attribute(QStringLiteral("modifiedAt"), AttributeType::date, DefaultValue::now()),
            toOne(QStringLiteral("field"), QStringLiteral("CustomField"), QStringLiteral("values")),
            toOne(QStringLiteral("receipt"), QStringLiteral("Receipt"), QStringLiteral("customValues")),
        },
        [] { return std::shared_ptr<PersistentModel>(new CustomFieldValue(ForRecord{})); });
    return description;
}

std::shared_ptr<CustomFieldValue> CustomFieldValue::make()
{
    std::shared_ptr<CustomFieldValue> object(new CustomFieldValue());
    return object;
}

CustomFieldValue::CustomFieldValue()
    : PersistentModel(schemaMetadata())
{}

CustomFieldValue::CustomFieldValue(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid CustomFieldValue::id() const
{
    return valueAs<QUuid>(Field::id);
}

void CustomFieldValue::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

std::optional<QString> CustomFieldValue::text() const
{
    return optionalValueAs<QString>(Field::text);
}

void CustomFieldValue::setText(const std::optional<QString>& value)
{
    setOptionalValue(Field::text, value);
}

std::optional<foundation::Decimal> CustomFieldValue::number() const
{
    return optionalValueAs<foundation::Decimal>(Field::number);
}

void CustomFieldValue::setNumber(const std::optional<foundation::Decimal>& value)
{
    setOptionalValue(Field::number, value);
}

std::optional<foundation::Date> CustomFieldValue::date() const
{
    return optionalValueAs<foundation::Date>(Field::date);
}

void CustomFieldValue::setDate(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::date, value);
}

std::optional<bool> CustomFieldValue::flag() const
{
    return optionalValueAs<bool>(Field::flag);
}

void CustomFieldValue::setFlag(const std::optional<bool>& value)
{
    setOptionalValue(Field::flag, value);
}

std::optional<QString> CustomFieldValue::currencyCode() const
{
    return optionalValueAs<QString>(Field::currencyCode);
}

void CustomFieldValue::setCurrencyCode(const std::optional<QString>& value)
{
    setOptionalValue(Field::currencyCode, value);
}

foundation::Date CustomFieldValue::modifiedAt() const
{
    return valueAs<foundation::Date>(Field::modifiedAt);
}

void CustomFieldValue::setModifiedAt(const foundation::Date& value)
{
    setValue(Field::modifiedAt, value);
}

std::shared_ptr<CustomField> CustomFieldValue::field() const
{
    return relatedAs<CustomField>(Field::field);
}

void CustomFieldValue::setField(const std::shared_ptr<CustomField>& value)
{
    setRelated(Field::field, value);
}

std::shared_ptr<Receipt> CustomFieldValue::receipt() const
{
    return relatedAs<Receipt>(Field::receipt);
}

void CustomFieldValue::setReceipt(const std::shared_ptr<Receipt>& value)
{
    setRelated(Field::receipt, value);
}

} // namespace qb::core
