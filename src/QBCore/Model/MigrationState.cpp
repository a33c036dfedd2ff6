#include "MigrationState.h"

namespace qb::core {

using foundation::Date;

const objectstore::EntityDescription& MigrationState::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("MigrationState"),
        {
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            optionalAttribute(QStringLiteral("legacyImportedAt"), AttributeType::date),
            optionalAttribute(QStringLiteral("legacyModelVersion"), AttributeType::integer64),
            optionalAttribute(QStringLiteral("reportData"), AttributeType::binary),
        },
        [] { return std::shared_ptr<PersistentModel>(new MigrationState(ForRecord{})); });
    return description;
}

std::shared_ptr<MigrationState> MigrationState::make()
{
    std::shared_ptr<MigrationState> object(new MigrationState());
    return object;
}

MigrationState::MigrationState()
    : PersistentModel(schemaMetadata())
{}

MigrationState::MigrationState(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

foundation::Date MigrationState::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void MigrationState::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

std::optional<foundation::Date> MigrationState::legacyImportedAt() const
{
    return optionalValueAs<foundation::Date>(Field::legacyImportedAt);
}

void MigrationState::setLegacyImportedAt(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::legacyImportedAt, value);
}

std::optional<qint64> MigrationState::legacyModelVersion() const
{
    return optionalValueAs<qint64>(Field::legacyModelVersion);
}

void MigrationState::setLegacyModelVersion(const std::optional<qint64>& value)
{
    setOptionalValue(Field::legacyModelVersion, value);
}

std::optional<QByteArray> MigrationState::reportData() const
{
    return optionalValueAs<QByteArray>(Field::reportData);
}

void MigrationState::setReportData(const std::optional<QByteArray>& value)
{
    setOptionalValue(Field::reportData, value);
}

} // namespace qb::core
