#include "ModelContainer.h"

#include "ModelContext.h"
#include "StoreLayout.h"

#include "Platform/Foundation/JsonCoding.h"
#include "Platform/Foundation/Uuid.h"

#include <QFileInfo>
#include <QVersionNumber>

namespace qb::objectstore {

namespace {

StoreResult<QString> readStoredVersion(SqliteDatabase& db)
{
    auto statement = db.prepare(QStringLiteral("SELECT Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1"));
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

} // namespace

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

StoreResult<std::unique_ptr<ModelContainer>> ModelContainer::open(const QString& path, const Schema& schema)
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
    {
        auto db = SqliteDatabase::open(container->path_, SqliteDatabase::Mode::readOnly);
        if (!db)
            return db.error();
        auto version = readStoredVersion(**db);
        if (!version)
            return version.error();
        const QVersionNumber stored = QVersionNumber::fromString(*version);
        const QVersionNumber current = QVersionNumber::fromString(schema.versionIdentifier());
        if (stored > current) {
            return StoreError{
                StoreError::Kind::newerFormat, container->path_,
                QStringLiteral("The store was written by a newer version (%1) than this one reads (%2).")
                    .arg(*version, schema.versionIdentifier())};
        }
        if (stored != current) {
            return StoreError{StoreError::Kind::incompatible, container->path_,
                              QStringLiteral("The store has schema version %1, not %2.")
                                  .arg(*version, schema.versionIdentifier())};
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
    }
    auto db = SqliteDatabase::open(container->path_, SqliteDatabase::Mode::readWrite);
    if (!db)
        return db.error();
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
