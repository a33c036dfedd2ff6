#include "ReadingRule.h"

namespace qb::core {

using foundation::Date;

const objectstore::EntityDescription& ReadingRule::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("ReadingRule"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("text"), AttributeType::string, AttributeValue(QString())),
            optionalAttribute(QStringLiteral("merchantName"), AttributeType::string),
            optionalAttribute(QStringLiteral("categoryID"), AttributeType::uuid),
            optionalAttribute(QStringLiteral("bookID"), AttributeType::uuid),
            attribute(QStringLiteral("isEnabled"), AttributeType::boolean, AttributeValue(true)),
            attribute(QStringLiteral("sortOrder"), AttributeType::integer64, AttributeValue(qint64{0})),
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            attribute(QStringLiteral("targetRaw"), AttributeType::string,
                      AttributeValue(QStringLiteral("text"))),
        },
        [] { return std::shared_ptr<PersistentModel>(new ReadingRule(ForRecord{})); });
    return description;
}

std::shared_ptr<ReadingRule> ReadingRule::make(const QString& text,
                                               const std::optional<QString>& merchantName)
{
    std::shared_ptr<ReadingRule> object(new ReadingRule());
    object->setText(text);
    object->setMerchantName(merchantName);
    return object;
}

ReadingRule::ReadingRule()
    : PersistentModel(schemaMetadata())
{}

ReadingRule::ReadingRule(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid ReadingRule::id() const
{
    return valueAs<QUuid>(Field::id);
}

void ReadingRule::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString ReadingRule::text() const
{
    return valueAs<QString>(Field::text);
}

void ReadingRule::setText(const QString& value)
{
    setValue(Field::text, value);
}

std::optional<QString> ReadingRule::merchantName() const
{
    return optionalValueAs<QString>(Field::merchantName);
}

void ReadingRule::setMerchantName(const std::optional<QString>& value)
{
    setOptionalValue(Field::merchantName, value);
}

std::optional<QUuid> ReadingRule::categoryID() const
{
    return optionalValueAs<QUuid>(Field::categoryID);
}

void ReadingRule::setCategoryID(const std::optional<QUuid>& value)
{
    setOptionalValue(Field::categoryID, value);
}

std::optional<QUuid> ReadingRule::bookID() const
{
    return optionalValueAs<QUuid>(Field::bookID);
}

void ReadingRule::setBookID(const std::optional<QUuid>& value)
{
    setOptionalValue(Field::bookID, value);
}

bool ReadingRule::isEnabled() const
{
    return valueAs<bool>(Field::isEnabled);
}

void ReadingRule::setIsEnabled(bool value)
{
    setValue(Field::isEnabled, value);
}

qint64 ReadingRule::sortOrder() const
{
    return valueAs<qint64>(Field::sortOrder);
}

void ReadingRule::setSortOrder(qint64 value)
{
    setValue(Field::sortOrder, value);
}

foundation::Date ReadingRule::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void ReadingRule::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

QString ReadingRule::targetRaw() const
{
    return valueAs<QString>(Field::targetRaw);
}

void ReadingRule::setTargetRaw(const QString& value)
{
    setValue(Field::targetRaw, value);
}

ReadingRule::Target ReadingRule::target() const
{
    return foundation::fromRaw<Target>(targetRaw()).value_or(Target::text);
}

void ReadingRule::setTarget(Target target)
{
    setTargetRaw(foundation::rawValue(target));
}

} // namespace qb::core
