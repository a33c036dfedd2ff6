#pragma once

#include "ExternalStorage.h"
#include "MigrationPlan.h"
#include "Schema.h"
#include "SqliteDatabase.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace qb::objectstore {

class ModelContext;

// One store file opened with a schema: creates the tables of a new store,
// checks an existing one, and hands out contexts. The main context is for
// the GUI thread; background work makes contexts of its own, each on its
// own SQLite connection.
//
// The store is the SQLite file at `path` (e.g. "Library.store", with its
// "-wal" and "-shm" files) and the folder ".<base>_SUPPORT/_EXTERNAL_DATA"
// beside it for values stored outside the rows.
//
// The container must outlive every context made on it. Safe to make
// contexts from any thread; each context is then used on one thread.
class ModelContainer {
public:
    // Opens the store at `path`, making a new one when there is none. A store
    // of an earlier version listed in `plan` is first brought to `schema`'s
    // version, stage by stage, each stage in one transaction; a failed stage
    // leaves the store at the version before it and the error is returned. A
    // store of a newer version is refused (newerFormat) and left as it is.
    static StoreResult<std::unique_ptr<ModelContainer>> open(const QString& path, const Schema& schema,
                                                             const MigrationPlan* plan = nullptr);
    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    const Schema& schema() const { return schema_; }
    const QString& path() const { return path_; }
    const ExternalStorage& externalStorage() const { return external_; }

    // The context for the GUI thread, made on first use.
    ModelContext& mainContext();
    // A new connection to the store, for a new context.
    StoreResult<std::unique_ptr<SqliteDatabase>> connect() const;
    // The entity numbers recorded in the store (see StoreLayout).
    const QHash<QString, int>& entityNumbers() const { return numbers_; }
    // The stages opening applied, as "1.0.0 -> 2.0.0", in order.
    const QStringList& stagesApplied() const { return stages_; }

private:
    ModelContainer(QString path, const Schema& schema);

    QString path_;
    const Schema& schema_;
    ExternalStorage external_;
    QHash<QString, int> numbers_;
    QStringList stages_;
    std::unique_ptr<ModelContext> main_;
};

} // namespace qb::objectstore
