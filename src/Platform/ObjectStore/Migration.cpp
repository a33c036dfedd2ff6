/*
 * Carries a store from one schema version to the next and reads which version it is at.
 * migrateStage() wraps applyStage() in a transaction; applyStage() creates the tables of new
 * entities, then adds new fields to the existing ones, and records the new version last. That
 * record is the JSON storedSchemaVersion() reads back, so the two must agree on its form.
 */
#include "Migration.h"

#include "PredicateEngine.h"
#include "StoreLayout.h"

#include "Platform/Foundation/Json.h"

namespace qb::objectstore {

StoreResult<QString> storedSchemaVersion(SqliteDatabase& db)
{
    auto statement = db.prepare(QStringLiteral("SELECT Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1"));
    // A missing Z_METADATA table or Z_PLIST column already fails here, when the statement is
    // prepared, so the failure is reported as an incompatible file.
    if (!statement) {
        return StoreError{
            StoreError::Kind::incompatible, db.path(),
            QStringLiteral("The file is not a store of this program (%1).").arg(statement.error().message)};
    }
    if (!statement->step()) {
        return StoreError{StoreError::Kind::incompatible, db.path(),
                          QStringLiteral("The store records no schema version.")};
    }
    const auto document = foundation::json::parse(statement->blob(0));
    const foundation::JsonValue* version = document ? document->find(u"schemaVersion") : nullptr;
    if (!version || version->type() != foundation::JsonValue::Type::string) {
        return StoreError{StoreError::Kind::incompatible, db.path(),
                          QStringLiteral("The store's schema version is unreadable.")};
    }
    return version->toString();
}

namespace {

// Turns a status into an optional error, empty on success, so that callers can test and return it
// in one step.
std::optional<StoreError> run(SqliteDatabase& db, const QString& sql)
{
    const StoreStatus status = db.execute(sql);
    return status.ok() ? std::nullopt : std::optional<StoreError>(status.error());
}

// Writes the default of a field that a stage adds into every existing row.
std::optional<StoreError> fillDefault(SqliteDatabase& db, const EntityDescription& entity, int property)
{
    const PropertyDescription& p = entity.property(property);
    // The new column already holds NULL in every existing row, which is how an absent value is
    // stored.
    if (p.defaultValue.kind == DefaultValue::Kind::absent)
        return std::nullopt;
    if (p.defaultValue.kind == DefaultValue::Kind::value) {
        if (isAbsent(p.defaultValue.value))
            return std::nullopt;
        // A fixed value is the same for every row, so one UPDATE without a WHERE clause covers the
        // table.
        auto statement = db.prepare(
            QStringLiteral("UPDATE %1 SET %2 = ?").arg(entity.tableName(), entity.column(property)));
        if (!statement)
            return statement.error();
        PredicateEngine::bind(*statement, 1, p.defaultValue.value);
        statement->step();
        // This is the error met while stepping, empty after success; statement.error() above is
        // the reason preparing failed.
        return statement->error();
    }
    // A generated default (a new identifier, the current time) is made
    // afresh for each row, as for each new object.
    std::vector<qint64> keys;
    {
        // The keys are collected first and this statement ends with its block, so the table is not
        // being scanned while its rows are updated.
        auto rows = db.prepare(QStringLiteral("SELECT Z_PK FROM %1").arg(entity.tableName()));
        if (!rows)
            return rows.error();
        while (rows->step())
            keys.push_back(rows->int64(0));
        // The loop ends on a failure as well as after the last row; without this check a partial
        // list would pass for a whole one.
        if (rows->error())
            return rows->error();
    }
    auto statement = db.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE Z_PK = ?")
                                    .arg(entity.tableName(), entity.column(property)));
    if (!statement)
        return statement.error();
    for (const qint64 key : keys) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        statement->reset();
        PredicateEngine::bind(*statement, 1, p.defaultValue.make());
        statement->bindInt64(2, key);
        statement->step();
        if (statement->error())
            return statement->error();
    }
    return std::nullopt;
}

std::optional<StoreError> applyStage(SqliteDatabase& db, const Schema& from, const Schema& to)
{
    auto numbers = StoreLayout::readNumbers(db);
    if (!numbers)
        return numbers.error();
    // New numbers continue from those the store records, whatever the schema's order: with 1, 2
    // and 3 in use, two new entities get 4 and 5, and existing rows keep numbers that still hold.
    int highest = 0;
    for (const int n : *numbers)
        highest = std::max(highest, n);
    std::vector<const EntityDescription*> added;
    for (const EntityDescription* entity : to.entities()) {
        if (!from.entity(entity->name())) {
            numbers->insert(entity->name(), ++highest);
            added.push_back(entity);
        }
    }
    // Built only now, because the layout needs the numbers of the added entities too.
    const StoreLayout layout(to, *numbers);

    // These tables are created whole, with all their fields, so the loop after this one skips
    // their entities.
    for (const EntityDescription* entity : added) {
        for (const QString& statement : layout.entityStatements(*entity)) {
            if (auto error = run(db, statement))
                return error;
        }
    }
    for (const EntityDescription* entity : to.entities()) {
        const EntityDescription* before = from.entity(entity->name());
        if (!before)
            continue;
        for (int i = 0; i < entity->propertyCount(); ++i) {
            const PropertyDescription& p = entity->property(i);
            // Fields match by name alone. A renamed field therefore counts as new and gets its own
            // column, while the old column stays in the table untouched.
            if (before->indexOf(p.name) >= 0)
                continue;
            if (p.isAttribute()) {
                if (auto error = run(
                        db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                .arg(entity->tableName(), entity->column(i), StoreLayout::sqlType(p.type))))
                    return error;
                if (auto error = fillDefault(db, *entity, i))
                    return error;
            } else if (p.kind == PropertyDescription::Kind::toOne) {
                // Existing rows start with NULL here, that is, linked to nothing.
                if (auto error = run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER")
                                             .arg(entity->tableName(), entity->column(i))))
                    return error;
                if (auto error = run(db, layout.toOneIndexStatement(*entity, i)))
                    return error;
            } else if (layout.isManyToMany(p)) {
                // The declaring side makes the table, once, whichever side is new.
                for (const QString& statement : layout.joinTableStatements(*entity, i)) {
                    if (auto error = run(db, statement))
                        return error;
                }
            }
            // A new one-to-many side lives in the other side's new column.
        }
        // A to-many pair whose other side came with a new entity, declared here
        // before: nothing to do, its table came with that entity.
    }
    // Written inside the same transaction as the changes, so the recorded version and the tables
    // move together. The whole Z_PLIST is replaced, for example by {"schemaVersion":"4.0.0"}, and
    // cast to a blob because storedSchemaVersion() reads it as one.
    return run(
        db,
        QStringLiteral(
            "UPDATE Z_METADATA SET Z_PLIST = CAST('{\"schemaVersion\":\"%1\"}' AS BLOB) WHERE Z_VERSION = 1")
            .arg(to.versionIdentifier()));
}

} // namespace

// Each stage commits by itself. If a plan goes from 1 to 2 to 3 and the second stage fails, the
// store stays at 2, and the next opening continues from there.
StoreStatus migrateStage(SqliteDatabase& db, const Schema& from, const Schema& to)
{
    // IMMEDIATE takes the write lock at once, so a competing writer is met here, before anything
    // has changed, and there is nothing to roll back.
    if (const StoreStatus begun = db.execute(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return begun;
    if (auto error = applyStage(db, from, to)) {
        (void)db.execute(QStringLiteral("ROLLBACK"));
        // The copy keeps the kind and path of the first error; only the message gains the two
        // versions. The rollback's own result is dropped so that it cannot hide the cause.
        StoreError described = *error;
        described.message = QStringLiteral("Bringing the store from version %1 to %2 failed: %3")
                                .arg(from.versionIdentifier(), to.versionIdentifier(), error->message);
        return described;
    }
    return db.execute(QStringLiteral("COMMIT"));
}

} // namespace qb::objectstore
