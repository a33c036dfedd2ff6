#pragma once

#include "ExternalStorage.h"
#include "MigrationPlan.h"
#include "Schema.h"
#include "SqliteDatabase.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qb::objectstore {

class Checkpointer;
class SearchIndexer;
class ContextState;
class ModelContext;
struct SaveInfo;

// Tells of every save of a container's contexts, for list models and the
// like: a Qt signal, so that a receiver on another thread hears it on its
// own thread (queued). Lives on the thread that opened the container.
class ContainerChanges : public QObject {
    Q_OBJECT
public:
    // Tells of the saves of every container of the process, whichever
    // library saved: what a window that follows every save listens to.
    static ContainerChanges& anyContainer();

Q_SIGNALS:
    // Emitted on the saving thread after the commit.
    void didSave(const qb::objectstore::SaveInfo& info);
};

// One store file opened with a schema: creates the tables of a new store,
// checks an existing one, and hands out contexts. The main context is for
// the GUI thread; background work makes contexts of its own, each on its
// own SQLite connection.
//
// The store is the SQLite file at `path` (e.g. "Library.store", with its
// "-wal" and "-shm" files) and the folder ".<base>_SUPPORT/_EXTERNAL_DATA"
// beside it for values stored outside the rows.
//
// Opening refuses a store holding triggers or views (foreignObjects): the
// layout makes none, and one made elsewhere would run inside saves and
// reads. It checks that every table and column the schema needs is there (a
// store lacking one is refused as damaged) and, when no other container has
// the store open, removes files an interrupted save left in the data folder.
//
// The container must outlive every context made on it. Safe to make
// contexts from any thread; each context is then used on its own thread.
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

    // The context for the GUI thread, made on first use, with autosave on.
    ModelContext& mainContext();
    // A new connection to the store, for a new context. Its commits leave
    // checkpoints (folding the write-ahead log into the store file) to a
    // thread of the container's, so that no save waits for one.
    StoreResult<std::unique_ptr<SqliteDatabase>> connect() const;
    // The entity numbers recorded in the store (see StoreLayout).
    const QHash<QString, int>& entityNumbers() const { return numbers_; }
    // The stages opening applied, as "1.0.0 -> 2.0.0", in order.
    const QStringList& stagesApplied() const { return stages_; }
    // How many leftover files opening removed from the data folder.
    int leftoversRemoved() const { return leftoversRemoved_; }

    ContainerChanges* changes() const { return changes_.get(); }

    // Returns once every record saved so far is in the search indexes (for
    // measurements; searches are exact whether or not it has caught up).
    void waitForSearchIndexes() const;

private:
    friend class ContextState;
    friend class ModelContext;
    friend class SaveTransaction;
    ModelContainer(QString path, const Schema& schema);

    // The steps of open(), in order.
    // Counts the container among the openers of its store file; when it is
    // the first in this process, checks the file's header and reads the
    // schema version recorded in it (an empty text otherwise).
    StoreResult<QString> registerOpening();
    std::optional<StoreError> refuseNewer(const QString& storedVersion) const;
    // Requires: the folder lock. Brings a store of an earlier version to the
    // schema's, stage by stage along `plan`.
    StoreStatus migrate(SqliteDatabase& db, const QString& storedVersion, const MigrationPlan* plan);
    // Assumes: migrated. Reads the entity numbers and checks that every
    // table and column is there.
    StoreStatus readLayout(SqliteDatabase& db);
    // Assumes: layout read. Sort keys in the current locale, order indexes
    // and missing search indexes.
    StoreStatus prepareIndexes(SqliteDatabase& db);
    // Files an interrupted save left go, when nobody else has the store
    // open; the folder lock is then shared.
    StoreStatus removeLeftovers(SqliteDatabase& db);
    // Keeps `db` open as the anchor and starts the checkpointer and indexer.
    void startServices(std::unique_ptr<SqliteDatabase> db);

    // Contexts register while they live, so a save can tell the others.
    void attach(const std::shared_ptr<ContextState>& state);
    void detach(const ContextState* state);
    void announceSave(const ContextState& origin, const SaveInfo& info);

    class OpenStoreToken;

    QString path_;
    const Schema& schema_;
    ExternalStorage external_;
    std::unique_ptr<OpenStoreToken> openToken_;
    QHash<QString, int> numbers_;
    QStringList stages_;
    int leftoversRemoved_ = 0;
    std::unique_ptr<ExternalStorage::FolderLock> lock_;
    // Destroyed after the threads below and before the folder lock.
    std::unique_ptr<SqliteDatabase> anchor_;
    std::unique_ptr<Checkpointer> checkpointer_;
    std::unique_ptr<SearchIndexer> indexer_;
    std::unique_ptr<ContainerChanges> changes_;

    std::mutex contextsMutex_;
    std::vector<std::pair<const ContextState*, std::weak_ptr<ContextState>>>
        contexts_; // guarded by contextsMutex_

    std::unique_ptr<ModelContext> main_;
};

} // namespace qb::objectstore
