#pragma once

#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_MIGRATION_STATE_FIELDS(attribute, toOne, toMany)                                                  \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    attribute(legacyImportedAt, setLegacyImportedAt, std::optional<foundation::Date>, absent)                \
    attribute(legacyModelVersion, setLegacyModelVersion, std::optional<qint64>, absent)                      \
    attribute(reportData, setReportData, std::optional<QByteArray>, absent)
// clang-format on

// The record of importing the predecessor's library into this one: when it
// finished, from which model version, and the import report's JSON (opaque
// here). A library works with its oldest row by `createdAt`. No `id`: the
// identity is the record's.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class MigrationState : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(MigrationState, QB_MIGRATION_STATE_FIELDS)

    // A new row with every field at its default, not in any context.
    static std::shared_ptr<MigrationState> make();

    // The row a library works with: the oldest by `createdAt` (one fetch,
    // ascending, limit 1), or null when there is none. Inserts nothing; a
    // failed fetch is returned as is. Use on the context's thread.
    static objectstore::StoreResult<std::shared_ptr<MigrationState>>
    fetchOldest(objectstore::ModelContext& context);
};

} // namespace qb::core
