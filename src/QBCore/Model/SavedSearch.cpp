#include "SavedSearch.h"

namespace qb::core {

const objectstore::EntityDescription& SavedSearch::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("SavedSearch"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            optionalAttribute(QStringLiteral("queryData"), AttributeType::binary),
            attribute(QStringLiteral("sortOrder"), AttributeType::integer64, AttributeValue(qint64{0})),
        },
        [] { return std::shared_ptr<PersistentModel>(new SavedSearch(ForRecord{})); });
    return description;
}

std::shared_ptr<SavedSearch> SavedSearch::make(const QString& name)
{
    std::shared_ptr<SavedSearch> object(new SavedSearch());
    object->setName(name);
    return object;
}

SavedSearch::SavedSearch()
    : PersistentModel(schemaMetadata())
{}

SavedSearch::SavedSearch(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid SavedSearch::id() const
{
    return valueAs<QUuid>(Field::id);
}

void SavedSearch::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString SavedSearch::name() const
{
    return valueAs<QString>(Field::name);
}

void SavedSearch::setName(const QString& value)
{
    setValue(Field::name, value);
}

std::optional<QByteArray> SavedSearch::queryData() const
{
    return optionalValueAs<QByteArray>(Field::queryData);
}

void SavedSearch::setQueryData(const std::optional<QByteArray>& value)
{
    setOptionalValue(Field::queryData, value);
}

qint64 SavedSearch::sortOrder() const
{
    return valueAs<qint64>(Field::sortOrder);
}

void SavedSearch::setSortOrder(qint64 value)
{
    setValue(Field::sortOrder, value);
}

} // namespace qb::core
