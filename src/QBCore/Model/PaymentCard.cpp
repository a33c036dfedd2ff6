#include "PaymentCard.h"

#include "QBCore/Model/SchemaV4.h"

namespace qb::core {

using foundation::Date;

const objectstore::EntityDescription& PaymentCard::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("PaymentCard"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            attribute(QStringLiteral("lastFours"), AttributeType::binary,
                      AttributeValue(SchemaV4::encodeStringList({}))),
            attribute(QStringLiteral("sortOrder"), AttributeType::integer64, AttributeValue(qint64{0})),
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
        },
        [] { return std::shared_ptr<PersistentModel>(new PaymentCard(ForRecord{})); });
    return description;
}

std::shared_ptr<PaymentCard> PaymentCard::make(const QString& name, const QStringList& lastFours)
{
    std::shared_ptr<PaymentCard> object(new PaymentCard());
    object->setName(name);
    object->setLastFours(lastFours);
    return object;
}

PaymentCard::PaymentCard()
    : PersistentModel(schemaMetadata())
{}

PaymentCard::PaymentCard(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid PaymentCard::id() const
{
    return valueAs<QUuid>(Field::id);
}

void PaymentCard::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString PaymentCard::name() const
{
    return valueAs<QString>(Field::name);
}

void PaymentCard::setName(const QString& value)
{
    setValue(Field::name, value);
}

QStringList PaymentCard::lastFours() const
{
    return SchemaV4::decodeStringList(optionalValueAs<QByteArray>(Field::lastFours));
}

void PaymentCard::setLastFours(const QStringList& value)
{
    setValue(Field::lastFours, SchemaV4::encodeStringList(value));
}

qint64 PaymentCard::sortOrder() const
{
    return valueAs<qint64>(Field::sortOrder);
}

void PaymentCard::setSortOrder(qint64 value)
{
    setValue(Field::sortOrder, value);
}

foundation::Date PaymentCard::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void PaymentCard::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

} // namespace qb::core
