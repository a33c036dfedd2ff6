#pragma once

#include "QBCore/Model/TaxLine.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QString>

#include <optional>

// The sixteen categories a library starts with, and putting them into a
// library once.
namespace qb::core::DefaultCategories {

// One built-in category. A plain value.
struct Seed {
    // Stable identifier, written into the category's `seedKey`.
    QString key;
    // The English name: the key of the core's string table and the fallback.
    QString name;
    QString symbolName;
    // "#" and six hexadecimal digits.
    QString colorHex;
    // Absent for personal spending.
    std::optional<TaxLine> taxLine;
    // Deductible share in percent.
    foundation::Decimal deductiblePercent;

    // The name in `locale`, from the core's string table (CoreStrings).
    QString localizedName(const foundation::Locale& locale) const;
};

// The sixteen seeds; their order is the categories' `sortOrder` (0 to 15).
// Built once on first use, safely from any thread, and never changed.
const QList<Seed>& seeds();

// Seeds the library of `context` unless it was seeded before or already has
// a category:
// - its settings row (LibrarySettings::fetchOrCreate, creating one for the
//   United States when there is none) carries a seeding date: 0, nothing
//   inserted or saved;
// - it has any category, archived ones included: 0, nothing inserted, no
//   date written and nothing saved, so a later call asks again;
// - otherwise one category per seed is inserted, named in `locale`, with the
//   seed's symbol, colour, tax line, deductible share, its position as
//   `sortOrder` and its key as `seedKey`; the settings row gets the current
//   time as its seeding date; the context is saved and the result is 16.
// A failed fetch, count or save is returned as is; after a failed save the
// categories and the date stay unsaved in the context. Use on the context's
// thread.
objectstore::StoreResult<int> seedIfNeeded(objectstore::ModelContext& context,
                                           const foundation::Locale& locale);

} // namespace qb::core::DefaultCategories
