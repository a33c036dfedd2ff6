#include "ModelContainer.h"

#include "Migration.h"
#include "ModelContext.h"
#include "StoreLayout.h"

#include "Platform/Foundation/Uuid.h"

#include <QFileInfo>
#include <QVersionNumber>

namespace qb::objectstore {

ModelContainer::ModelContainer(QString path, const Schema& schema)
    : path_(std::move(path))
    , schema_(schema)
    , external_(path_)
{}

ModelContainer::~ModelContainer()
{
    // The main context goes first; it uses the container.
    main_.reset();
}

StoreResult<std::unique_ptr<ModelContainer>> ModelContainer::open(const QString& path, const Schema& schema,
                                                                  const MigrationPlan* plan)
{
    std::unique_ptr<ModelContainer> container(new ModelContainer(QFileInfo(path).absoluteFilePath(), schema));
    if (!QFileInfo::exists(path)) {
        auto db = SqliteDatabase::open(container->path_, SqliteDatabase::Mode::create);
        if (!db)
            return db.error();
        const QHash<QString, int> numbers = StoreLayout::numbersFor(schema);
        const StoreLayout layout(schema, numbers);
        if (auto error = (*db)->execute(QStringLiteral("BEGIN IMMEDIATE")))
            return *error;
        for (const QString& statement :
             layout.createStatements(foundation::uuid::toString(foundation::uuid::make()))) {
            if (auto error = (*db)->execute(statement)) {
                (*db)->execute(QStringLiteral("ROLLBACK"));
                return *error;
            }
        }
        if (auto error = (*db)->execute(QStringLiteral("COMMIT")))
            return *error;
        container->numbers_ = numbers;
        return container;
    }

    // Look before changing anything: a store of a newer version stays as it is.
    QString storedVersion;
    {
        auto db = SqliteDatabase::open(container->path_, SqliteDatabase::Mode::readOnly);
        if (!db)
            return db.error();
        auto version = storedSchemaVersion(**db);
        if (!version)
            return version.error();
        storedVersion = *version;
    }
    const QVersionNumber current = QVersionNumber::fromString(schema.versionIdentifier());
    if (QVersionNumber::fromString(storedVersion) > current) {
        return StoreError{
            StoreError::Kind::newerFormat, container->path_,
            QStringLiteral("The store was written by a newer version (%1) than this one reads (%2).")
                .arg(storedVersion, schema.versionIdentifier())};
    }

    auto db = SqliteDatabase::open(container->path_, SqliteDatabase::Mode::readWrite);
    if (!db)
        return db.error();
    if (storedVersion != schema.versionIdentifier()) {
        // Find the recorded version in the plan and take every stage after it.
        std::size_t start = plan ? plan->schemas.size() : 0;
        if (plan) {
            for (std::size_t i = 0; i < plan->schemas.size(); ++i) {
                if (plan->schemas[i]->versionIdentifier() == storedVersion)
                    start = i;
            }
        }
        const bool planEndsHere = plan && !plan->schemas.empty() &&
                                  plan->schemas.back()->versionIdentifier() == schema.versionIdentifier();
        if (!plan || start >= plan->schemas.size() || !planEndsHere) {
            return StoreError{
                StoreError::Kind::incompatible, container->path_,
                QStringLiteral("The store has schema version %1, and no migration leads from it to %2.")
                    .arg(storedVersion, schema.versionIdentifier())};
        }
        for (std::size_t i = start; i + 1 < plan->schemas.size(); ++i) {
            const Schema& from = *plan->schemas[i];
            const Schema& to = *plan->schemas[i + 1];
            if (auto error = migrateStage(**db, from, to))
                return *error;
            container->stages_ << from.versionIdentifier() + QStringLiteral(" -> ") + to.versionIdentifier();
        }
    }
    auto numbers = StoreLayout::readNumbers(**db);
    if (!numbers)
        return numbers.error();
    for (const EntityDescription* entity : schema.entities()) {
        if (!numbers->contains(entity->name())) {
            return StoreError{StoreError::Kind::incompatible, container->path_,
                              QStringLiteral("The store has no table for %1.").arg(entity->name())};
        }
    }
    container->numbers_ = std::move(numbers).value();
    return container;
}

ModelContext& ModelContainer::mainContext()
{
    if (!main_)
        main_ = std::make_unique<ModelContext>(*this);
    return *main_;
}

StoreResult<std::unique_ptr<SqliteDatabase>> ModelContainer::connect() const
{
    return SqliteDatabase::open(path_, SqliteDatabase::Mode::readWrite);
}

} // namespace qb::objectstore
