#pragma once

#include "QBCore/Model/RegionProfile.h"

#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/SqliteDatabase.h"

#include <QString>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_LIBRARY_SETTINGS_FIELDS(attribute, toOne, toMany)                                                 \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    attribute(regionRaw, setRegionRaw, QString, QStringLiteral("US"))                                        \
    attribute(baseCurrencyCode, setBaseCurrencyCode, QString, QStringLiteral("USD"))                         \
    /* Absent until the default categories are seeded. */                                                    \
    attribute(defaultCategoriesSeededAt, setDefaultCategoriesSeededAt, std::optional<foundation::Date>,      \
              absent)
// clang-format on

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
    QB_MODEL_FIELDS(LibrarySettings, QB_LIBRARY_SETTINGS_FIELDS)

    // A new row, not in any context: defaults first, then the region's raw
    // value and its default currency (for `generic`, the current locale's).
    static std::shared_ptr<LibrarySettings> make(RegionProfile region);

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
};

} // namespace qb::core
