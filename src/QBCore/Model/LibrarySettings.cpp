/*
 * Finds or creates the library's settings row and maps its stored region text to a RegionProfile.
 * current() forwards to fetchOrCreate(), which turns to make() only when its fetch succeeds with
 * no rows.
 */
#include "LibrarySettings.h"

#include "Platform/Foundation/RawEnum.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(LibrarySettings, QB_LIBRARY_SETTINGS_FIELDS)

std::shared_ptr<LibrarySettings> LibrarySettings::make(RegionProfile region)
{
    std::shared_ptr<LibrarySettings> object(new LibrarySettings());
    object->setRegionRaw(foundation::rawValue(region));
    // Set here because the field's own default is USD whatever the region; a later setRegion()
    // does not repeat this step.
    object->setBaseCurrencyCode(defaultCurrencyCode(region));
    return object;
}

RegionProfile LibrarySettings::region() const
{
    // Text that names no case gives an empty optional, so "us" reads as generic while the stored
    // text stays.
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
    // With the ascending sort one row is enough: of rows created in March and May, March's comes
    // back.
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
