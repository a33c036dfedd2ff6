#pragma once

// Internal to the object store: carrying a store from one schema version to
// the next (see MigrationPlan).

#include "Schema.h"
#include "SqliteDatabase.h"

#include <optional>

namespace qb::objectstore {

// Applies one lightweight stage from `from` to `to` in one transaction: new
// entities get their tables (and entity numbers after the highest so far),
// new fields their columns with defaults written into every existing row, new
// to-many pairs their join tables; the recorded version becomes `to`'s. On
// failure nothing of the stage remains and the error is returned.
StoreStatus migrateStage(SqliteDatabase& db, const Schema& from, const Schema& to);

// The schema version the store records ("4.0.0").
StoreResult<QString> storedSchemaVersion(SqliteDatabase& db);

} // namespace qb::objectstore
