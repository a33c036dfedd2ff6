#include "LibrarySettings.h"

#include "Platform/Foundation/RawEnum.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::core {

using foundation::Date;

const objectstore::EntityDescription& LibrarySettings::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("LibrarySettings"),
        {
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            attribute(QStringLiteral("regionRaw"), AttributeType::string,
                      AttributeValue(QStringLiteral("US"))),
            attribute(QStringLiteral("baseCurrencyCode"), AttributeType::string,
                      AttributeValue(QStringLiteral("USD"))),
            optionalAttribute(QStringLiteral("defaultCategoriesSeededAt"), AttributeType::date),
        },
        [] { return std::shared_ptr<PersistentModel>(new LibrarySettings(ForRecord{})); });
    return description;
}

std::shared_ptr<LibrarySettings> LibrarySettings::make(RegionProfile region)
{
    std::shared_ptr<LibrarySettings> object(new LibrarySettings());
    object->setRegionRaw(foundation::rawValue(region));
    object->setBaseCurrencyCode(defaultCurrencyCode(region));
    return object;
}

LibrarySettings::LibrarySettings()
    : PersistentModel(schemaMetadata())
{}

LibrarySettings::LibrarySettings(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

foundation::Date LibrarySettings::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void LibrarySettings::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

QString LibrarySettings::regionRaw() const
{
    return valueAs<QString>(Field::regionRaw);
}

void LibrarySettings::setRegionRaw(const QString& value)
{
    setValue(Field::regionRaw, value);
}

QString LibrarySettings::baseCurrencyCode() const
{
    return valueAs<QString>(Field::baseCurrencyCode);
}

void LibrarySettings::setBaseCurrencyCode(const QString& value)
{
    setValue(Field::baseCurrencyCode, value);
}

std::optional<foundation::Date> LibrarySettings::defaultCategoriesSeededAt() const
{
    return optionalValueAs<foundation::Date>(Field::defaultCategoriesSeededAt);
}

void LibrarySettings::setDefaultCategoriesSeededAt(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::defaultCategoriesSeededAt, value);
}

RegionProfile LibrarySettings::region() const
{
    return foundation::fromRaw<RegionProfile>(regionRaw()).value_or(RegionProfile::generic);
}

void LibrarySettings::setRegion(RegionProfile region)
{
    setRegionRaw(foundation::rawValue(region));
}

objectstore::StoreResult<std::shared_ptr<LibrarySettings>>
LibrarySettings::fetchOrCreate(objectstore::ModelContext& context, RegionProfile region)
{
    using objectstore::FetchDescriptor;
    using objectstore::SortDescriptor;
    FetchDescriptor oldest = FetchDescriptor::of<LibrarySettings>(
        std::nullopt, {SortDescriptor{QStringLiteral("createdAt"), true}});
    oldest.fetchLimit = 1;
    auto rows = context.fetch<LibrarySettings>(oldest);
    if (!rows)
        return rows.error();
    if (!rows->isEmpty())
        return rows->constFirst();
    std::shared_ptr<LibrarySettings> settings = make(region);
    context.insert(settings);
    return settings;
}

objectstore::StoreResult<std::shared_ptr<LibrarySettings>>
LibrarySettings::current(objectstore::ModelContext& context, RegionProfile region)
{
    return fetchOrCreate(context, region);
}

} // namespace qb::core
