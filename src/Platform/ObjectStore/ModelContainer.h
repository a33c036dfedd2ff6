#pragma once

#include "ExternalStorage.h"
#include "Schema.h"
#include "SqliteDatabase.h"

#include <QHash>
#include <QString>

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
    static StoreResult<std::unique_ptr<ModelContainer>> open(const QString& path, const Schema& schema);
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

private:
    ModelContainer(QString path, const Schema& schema);

    QString path_;
    const Schema& schema_;
    ExternalStorage external_;
    QHash<QString, int> numbers_;
    std::unique_ptr<ModelContext> main_;
};

} // namespace qb::objectstore
