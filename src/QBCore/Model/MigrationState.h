#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace qb::core {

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        createdAt,
        legacyImportedAt,
        legacyModelVersion,
        reportData,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new row with every field at its default, not in any context.
    static std::shared_ptr<MigrationState> make();

    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);
    std::optional<foundation::Date> legacyImportedAt() const;
    void setLegacyImportedAt(const std::optional<foundation::Date>& value);
    std::optional<qint64> legacyModelVersion() const;
    void setLegacyModelVersion(const std::optional<qint64>& value);
    std::optional<QByteArray> reportData() const;
    void setReportData(const std::optional<QByteArray>& value);

private:
    MigrationState();                       // a new object: the base applies the defaults
    explicit MigrationState(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
