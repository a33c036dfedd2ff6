#include "Folder.h"

#include "QBCore/Model/Receipt.h"

namespace qb::core {

using foundation::Date;

const objectstore::EntityDescription& Folder::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("Folder"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            attribute(QStringLiteral("symbolName"), AttributeType::string,
                      AttributeValue(QStringLiteral("folder"))),
            optionalAttribute(QStringLiteral("colorHex"), AttributeType::string),
            optionalAttribute(QStringLiteral("descriptionText"), AttributeType::string),
            optionalAttribute(QStringLiteral("sourceID"), AttributeType::string),
            attribute(QStringLiteral("sortOrder"), AttributeType::integer64, AttributeValue(qint64{0})),
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            optionalAttribute(QStringLiteral("filterData"), AttributeType::binary),
            toOne(QStringLiteral("parent"), QStringLiteral("Folder"), QStringLiteral("children")),
            toMany(QStringLiteral("children"), QStringLiteral("Folder"), QStringLiteral("parent"),
                   DeleteRule::nullify),
            toMany(QStringLiteral("receipts"), QStringLiteral("Receipt"), QStringLiteral("folders")),
        },
        [] { return std::shared_ptr<PersistentModel>(new Folder(ForRecord{})); });
    return description;
}

std::shared_ptr<Folder> Folder::make(const QString& name)
{
    std::shared_ptr<Folder> object(new Folder());
    object->setName(name);
    return object;
}

Folder::Folder()
    : PersistentModel(schemaMetadata())
{}

Folder::Folder(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid Folder::id() const
{
    return valueAs<QUuid>(Field::id);
}

void Folder::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString Folder::name() const
{
    return valueAs<QString>(Field::name);
}

void Folder::setName(const QString& value)
{
    setValue(Field::name, value);
}

QString Folder::symbolName() const
{
    return valueAs<QString>(Field::symbolName);
}

void Folder::setSymbolName(const QString& value)
{
    setValue(Field::symbolName, value);
}

std::optional<QString> Folder::colorHex() const
{
    return optionalValueAs<QString>(Field::colorHex);
}

void Folder::setColorHex(const std::optional<QString>& value)
{
    setOptionalValue(Field::colorHex, value);
}

std::optional<QString> Folder::descriptionText() const
{
    return optionalValueAs<QString>(Field::descriptionText);
}

void Folder::setDescriptionText(const std::optional<QString>& value)
{
    setOptionalValue(Field::descriptionText, value);
}

std::optional<QString> Folder::sourceID() const
{
    return optionalValueAs<QString>(Field::sourceID);
}

void Folder::setSourceID(const std::optional<QString>& value)
{
    setOptionalValue(Field::sourceID, value);
}

qint64 Folder::sortOrder() const
{
    return valueAs<qint64>(Field::sortOrder);
}

void Folder::setSortOrder(qint64 value)
{
    setValue(Field::sortOrder, value);
}

foundation::Date Folder::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void Folder::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

std::optional<QByteArray> Folder::filterData() const
{
    return optionalValueAs<QByteArray>(Field::filterData);
}

void Folder::setFilterData(const std::optional<QByteArray>& value)
{
    setOptionalValue(Field::filterData, value);
}

std::shared_ptr<Folder> Folder::parent() const
{
    return relatedAs<Folder>(Field::parent);
}

void Folder::setParent(const std::shared_ptr<Folder>& value)
{
    setRelated(Field::parent, value);
}

QList<std::shared_ptr<Folder>> Folder::children() const
{
    return relatedListAs<Folder>(Field::children);
}

void Folder::setChildren(const QList<std::shared_ptr<Folder>>& value)
{
    setRelatedListOf(Field::children, value);
}

QList<std::shared_ptr<Receipt>> Folder::receipts() const
{
    return relatedListAs<Receipt>(Field::receipts);
}

void Folder::setReceipts(const QList<std::shared_ptr<Receipt>>& value)
{
    setRelatedListOf(Field::receipts, value);
}

} // namespace qb::core
