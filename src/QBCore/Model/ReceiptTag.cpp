#include "ReceiptTag.h"

#include "QBCore/Model/Receipt.h"

namespace qb::core {

const objectstore::EntityDescription& ReceiptTag::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("ReceiptTag"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            optionalAttribute(QStringLiteral("colorHex"), AttributeType::string),
            toMany(QStringLiteral("receipts"), QStringLiteral("Receipt"), QStringLiteral("tags")),
        },
        [] { return std::shared_ptr<PersistentModel>(new ReceiptTag(ForRecord{})); });
    return description;
}

std::shared_ptr<ReceiptTag> ReceiptTag::make(const QString& name)
{
    std::shared_ptr<ReceiptTag> object(new ReceiptTag());
    object->setName(name);
    return object;
}

ReceiptTag::ReceiptTag()
    : PersistentModel(schemaMetadata())
{}

ReceiptTag::ReceiptTag(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid ReceiptTag::id() const
{
    return valueAs<QUuid>(Field::id);
}

void ReceiptTag::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString ReceiptTag::name() const
{
    return valueAs<QString>(Field::name);
}

void ReceiptTag::setName(const QString& value)
{
    setValue(Field::name, value);
}

std::optional<QString> ReceiptTag::colorHex() const
{
    return optionalValueAs<QString>(Field::colorHex);
}

void ReceiptTag::setColorHex(const std::optional<QString>& value)
{
    setOptionalValue(Field::colorHex, value);
}

QList<std::shared_ptr<Receipt>> ReceiptTag::receipts() const
{
    return relatedListAs<Receipt>(Field::receipts);
}

void ReceiptTag::setReceipts(const QList<std::shared_ptr<Receipt>>& value)
{
    setRelatedListOf(Field::receipts, value);
}

} // namespace qb::core
