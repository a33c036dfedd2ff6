#pragma once

#include "QBCore/Model/RegionProfile.h"

#include "Platform/ObjectStore/PersistentModel.h"
#include "Platform/ObjectStore/SqliteDatabase.h"

#include <QString>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {

// The library's settings row: its region, base currency and when the default
// categories were seeded. A library works with its oldest row by `createdAt`
// (fetchOrCreate); sync can briefly bring in more rows. No `id`: the identity
// is the record's.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class LibrarySettings : public objectstore::PersistentModel {
public:
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        createdAt,
        regionRaw,
        baseCurrencyCode,
        defaultCategoriesSeededAt,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new row, not in any context: defaults first, then the region's raw
    // value and its default currency (for `generic`, the current locale's).
    static std::shared_ptr<LibrarySettings> make(RegionProfile region);

    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);
    QString regionRaw() const;
    void setRegionRaw(const QString& value);
    QString baseCurrencyCode() const;
    void setBaseCurrencyCode(const QString& value);
    // Absent until the default categories are seeded.
    std::optional<foundation::Date> defaultCategoriesSeededAt() const;
    void setDefaultCategoriesSeededAt(const std::optional<foundation::Date>& value);

    // Typed accessor over `regionRaw`: "US", "GR", "ES" and "generic" exactly
    // name their regions; anything else reads as `generic` (while a new row's
    // default is "US"). Writing stores the raw value only: `baseCurrencyCode`
    // stays as it is.
    RegionProfile region() const;
    void setRegion(RegionProfile region);

    // The library's settings row in `context`: the oldest by `createdAt`, found
    // with one fetch (ascending, limit 1) and returned unchanged whatever
    // `region` is. When there is none, a row made with `region` is inserted and
    // returned, unsaved. A failed fetch is returned as is and creates nothing.
    // Use on the context's thread.
    static objectstore::StoreResult<std::shared_ptr<LibrarySettings>>
    fetchOrCreate(objectstore::ModelContext& context, RegionProfile region);
    // The same as fetchOrCreate.
    static objectstore::StoreResult<std::shared_ptr<LibrarySettings>>
    current(objectstore::ModelContext& context, RegionProfile region);

private:
    LibrarySettings();                       // a new object: the base applies the defaults
    explicit LibrarySettings(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
