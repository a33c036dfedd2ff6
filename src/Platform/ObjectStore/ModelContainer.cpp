#include "ModelContainer.h"

#include "ContextState.h"
#include "Migration.h"
#include "ModelContext.h"
#include "SearchIndexer.h"
#include "StoreLayout.h"

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Foundation/Worker.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QVersionNumber>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::objectstore {

namespace {

// The stores this process has open, by file identity. Closing any
// descriptor of a file drops every POSIX lock the process holds on it,
// SQLite's included, whichever thread holds them. So opening reads a store
// around SQLite (its header, a read-only look at its version) only while
// no container of this process has it open.
class OpenStores {
public:
    using Key = std::pair<dev_t, ino_t>;

    static OpenStores& instance()
    {
        static OpenStores stores;
        return stores;
    }
    std::mutex mutex;
    std::map<Key, int> counts; // guarded by mutex
};

} // namespace

// Counts the container among the openers of its store file while it lives.
class ModelContainer::OpenStoreToken {
public:
    explicit OpenStoreToken(OpenStores::Key key)
        : key_(key)
    {}
    ~OpenStoreToken()
    {
        OpenStores& stores = OpenStores::instance();
        const std::lock_guard guard(stores.mutex);
        if (--stores.counts[key_] <= 0)
            stores.counts.erase(key_);
    }
    OpenStoreToken(const OpenStoreToken&) = delete;
    OpenStoreToken& operator=(const OpenStoreToken&) = delete;

private:
    OpenStores::Key key_;
};

namespace {

StoreError damaged(const QString& path, const QString& why)
{
    return StoreError{StoreError::Kind::damaged, path, QStringLiteral("The store is damaged: %1").arg(why)};
}

quint32 bigEndian(const unsigned char* bytes, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Whether a non-empty file lies at `path`.
bool holdsBytes(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.size() > 0;
}

// What the file's header says before SQLite reads it.
enum class HeaderVerdict {
    whole,
    // A log beside the store holds pages the file lacks: SQLite's recovery
    // decides, and the store is checked once it is open.
    checkAfterOpening,
};

// Looks at the file's SQLite header before SQLite does: a file cut short is
// damaged (SQLite would read an empty file as an empty database, and a short
// one as far as it goes), and one that is no SQLite database is not ours.
// A write-ahead log or a hot rollback journal beside it may hold what the
// file lacks: a checkpoint writes the first page, whose header counts every
// page, before the file grows to hold them, and a crash between the two is
// undone by the log at the next opening.
StoreResult<HeaderVerdict> checkFileHeader(const QString& path)
{
    // Never a pipe (reading it would wait for ever) nor through a link.
    const int fd = foundation::files::openForReading(path);
    if (fd < 0)
        return StoreError{StoreError::Kind::io, path, QString::fromLocal8Bit(std::strerror(errno))};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return StoreError{StoreError::Kind::io, path, file.errorString()};
    }
    const qint64 size = file.size();
    const QByteArray header = file.read(100);
    const bool hasLog =
        holdsBytes(path + QStringLiteral("-wal")) || holdsBytes(path + QStringLiteral("-journal"));
    if (header.size() < 100) {
        if (hasLog)
            return HeaderVerdict::checkAfterOpening;
        return damaged(path, QStringLiteral("the file is cut short (%1 bytes).").arg(size));
    }
    if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return StoreError{StoreError::Kind::incompatible, path,
                          QStringLiteral("The file is not a store of this program.")};
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.constData());
    quint32 pageSize = bigEndian(bytes + 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = bigEndian(bytes + 28, 4);
    const quint32 changeCounter = bigEndian(bytes + 24, 4);
    const quint32 validFor = bigEndian(bytes + 92, 4);
    // The page count in the header is valid only when written by the same
    // change as the counter; then the file must hold every page.
    if (pages > 0 && validFor == changeCounter && size < qint64(pages) * pageSize) {
        if (hasLog)
            return HeaderVerdict::checkAfterOpening;
        return damaged(path, QStringLiteral("the file is cut short (%1 of %2 bytes).")
                                 .arg(size)
                                 .arg(qint64(pages) * pageSize));
    }
    return HeaderVerdict::whole;
}

// SQLite's own check of every page of the store: what it finds, a few of
// its lines, is why the store is damaged.
std::optional<StoreError> checkPages(SqliteDatabase& db)
{
    auto statement = db.prepare(QStringLiteral("PRAGMA quick_check(5)"));
    if (!statement)
        return damaged(db.path(), statement.error().message);
    QStringList found;
    while (statement->step())
        found << statement->text(0);
    if (statement->error())
        return damaged(db.path(), statement->error()->message);
    if (found == QStringList{QStringLiteral("ok")})
        return std::nullopt;
    return damaged(db.path(), found.join(QStringLiteral("; ")));
}

// The layout makes no triggers and no views, so one in the file was made
// by someone else: a trigger runs inside saves (and may never end, or fail
// each one), a view runs wherever its name is read. Such a store is refused
// before anything of it is read or written, naming what it holds.
std::optional<StoreError> refuseForeignObjects(SqliteDatabase& db)
{
    auto statement = db.prepare(QStringLiteral(
        "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY type, name"));
    if (!statement)
        return statement.error();
    // Names come from the file: a few, each cut short, are enough to say why.
    constexpr int kNamed = 5;
    constexpr int kNameLength = 60;
    QStringList named;
    int count = 0;
    while (statement->step()) {
        if (++count > kNamed)
            continue;
        QString name = statement->text(1);
        if (name.size() > kNameLength)
            name = name.left(kNameLength) + QStringLiteral("…");
        named << QStringLiteral("%1 “%2”").arg(statement->text(0), name);
    }
    if (statement->error())
        return *statement->error();
    if (count == 0)
        return std::nullopt;
    if (count > kNamed)
        named << QStringLiteral("%1 more").arg(count - kNamed);
    return StoreError{StoreError::Kind::foreignObjects, db.path(),
                      QStringLiteral("The store holds triggers or views this program does not make: %1.")
                          .arg(named.join(QStringLiteral(", ")))};
}

// Every table and column the schema needs.
std::optional<StoreError> checkLayout(SqliteDatabase& db, const Schema& schema, const StoreLayout& layout)
{
    const auto columnsOf = [&](const QString& table) -> StoreResult<QSet<QString>> {
        auto statement = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        if (!statement)
            return statement.error();
        statement->bindText(1, table);
        QSet<QString> columns;
        while (statement->step())
            columns.insert(statement->text(0).toUpper());
        if (statement->error())
            return *statement->error();
        return columns;
    };
    for (const EntityDescription* entity : schema.entities()) {
        auto columns = columnsOf(entity->tableName());
        if (!columns)
            return columns.error();
        if (columns->isEmpty())
            return damaged(db.path(), QStringLiteral("the table %1 is missing.").arg(entity->tableName()));
        QStringList needed = {QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        for (int i = 0; i < entity->propertyCount(); ++i) {
            const PropertyDescription& p = entity->property(i);
            if (p.kind != PropertyDescription::Kind::toMany)
                needed << entity->column(i);
            if (!layout.isManyToMany(p))
                continue;
            const StoreLayout::JoinTable& join = layout.cachedJoinTable(*entity, i);
            auto joinColumns = columnsOf(join.table);
            if (!joinColumns)
                return joinColumns.error();
            if (joinColumns->isEmpty())
                return damaged(db.path(), QStringLiteral("the table %1 is missing.").arg(join.table));
            for (const QString& column : {join.ownerColumn, join.destinationColumn}) {
                if (!joinColumns->contains(column.toUpper()))
                    return damaged(db.path(),
                                   QStringLiteral("the table %1 has no column %2.").arg(join.table, column));
            }
        }
        for (const QString& column : std::as_const(needed)) {
            if (!columns->contains(column.toUpper()))
                return damaged(
                    db.path(),
                    QStringLiteral("the table %1 has no column %2.").arg(entity->tableName(), column));
        }
    }
    return std::nullopt;
}

// The sort keys of the text fields that order indexes keep, in the current
// locale: columns made when missing, and every key made again when the store
// was last keyed in another locale (or never).
StoreStatus ensureSortKeys(SqliteDatabase& db, const Schema& schema, const StoreLayout& layout)
{
    const QString locale = foundation::Locale::current().identifier();
    std::vector<std::pair<const EntityDescription*, std::vector<int>>> keyed;
    for (const EntityDescription* entity : schema.entities()) {
        std::vector<int> properties = layout.sortKeyed(*entity);
        if (!properties.empty())
            keyed.emplace_back(entity, std::move(properties));
    }
    if (keyed.empty())
        return {};
    bool rekey = false;
    if (const StoreStatus made =
            db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS Z_SORTKEYLOCALE (Z_LOCALE VARCHAR)"));
        !made.ok())
        return made;
    {
        auto stored = db.prepare(QStringLiteral("SELECT Z_LOCALE FROM Z_SORTKEYLOCALE"));
        if (!stored)
            return stored.error();
        rekey = !stored->step() || stored->text(0) != locale;
    }
    for (const auto& [entity, properties] : keyed) {
        auto columns = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        if (!columns)
            return columns.error();
        columns->bindText(1, entity->tableName());
        QStringList present;
        while (columns->step())
            present << columns->text(0).toUpper();
        for (const int property : properties) {
            const QString column = StoreLayout::sortKeyColumn(*entity, property);
            if (present.contains(column))
                continue;
            if (const StoreStatus added = db.execute(
                    QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BLOB").arg(entity->tableName(), column));
                !added.ok())
                return added;
            rekey = true;
        }
    }
    if (!rekey)
        return {};
    if (const StoreStatus begun = db.execute(QStringLiteral("BEGIN IMMEDIATE")); !begun.ok())
        return begun;
    const auto fail = [&](const StoreError& error) -> StoreStatus {
        (void)db.execute(QStringLiteral("ROLLBACK"));
        return error;
    };
    for (const auto& [entity, properties] : keyed) {
        QStringList fields;
        QStringList assignments;
        for (const int property : properties) {
            fields << entity->column(property);
            assignments << StoreLayout::sortKeyColumn(*entity, property) + QStringLiteral(" = ?");
        }
        auto rows = db.prepare(QStringLiteral("SELECT Z_PK, %1 FROM %2")
                                   .arg(fields.join(QStringLiteral(", ")), entity->tableName()));
        if (!rows)
            return fail(rows.error());
        auto update = db.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?")
                                     .arg(entity->tableName(), assignments.join(QStringLiteral(", "))));
        if (!update)
            return fail(update.error());
        while (rows->step()) {
            update->reset();
            for (int c = 0; c < static_cast<int>(properties.size()); ++c) {
                if (rows->isNull(c + 1))
                    update->bindNull(c + 1);
                else
                    update->bindBlob(c + 1,
                                     foundation::text::localizedStandardSortKey(rows->text(c + 1), locale));
            }
            update->bindInt64(static_cast<int>(properties.size()) + 1, rows->int64(0));
            update->step();
            if (update->error())
                return fail(*update->error());
        }
        if (rows->error())
            return fail(*rows->error());
    }
    auto record = db.prepare(QStringLiteral("INSERT INTO Z_SORTKEYLOCALE (Z_LOCALE) VALUES (?)"));
    if (!record)
        return fail(record.error());
    record->bindText(1, locale);
    if (const StoreStatus cleared = db.execute(QStringLiteral("DELETE FROM Z_SORTKEYLOCALE")); !cleared.ok())
        return fail(cleared.error());
    record->step();
    if (record->error())
        return fail(*record->error());
    if (const StoreStatus committed = db.execute(QStringLiteral("COMMIT")); !committed.ok())
        return fail(committed.error());
    return {};
}

// The names of every file a row refers to.
StoreResult<QSet<QString>> referencedFiles(SqliteDatabase& db, const Schema& schema)
{
    QSet<QString> names;
    for (const EntityDescription* entity : schema.entities()) {
        for (int i = 0; i < entity->propertyCount(); ++i) {
            if (!entity->property(i).externalStorage)
                continue;
            auto statement = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE substr(%1, 1, 1) = x'02'")
                                            .arg(entity->column(i), entity->tableName()));
            if (!statement)
                return statement.error();
            while (statement->step()) {
                if (auto name = ExternalStorage::referencedFile(statement->blob(0)))
                    names.insert(*name);
            }
            if (statement->error())
                return *statement->error();
        }
    }
    return names;
}

// Makes a new store under a temporary name and moves it into place whole,
// so that no half-made store is ever left at `path`.
StoreStatus createStore(const QString& path, const Schema& schema)
{
    const QString temporary =
        path + QStringLiteral(".creating-") + foundation::uuid::toString(foundation::uuid::make());
    {
        // Made with the owner's mode only before SQLite opens it.
        const int fd =
            ::open(temporary.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return StoreError{StoreError::Kind::io, path, QString::fromLocal8Bit(std::strerror(errno))};
        ::close(fd);
    }
    const auto cleanUp = [&] {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
    };
    {
        auto db = SqliteDatabase::open(temporary, SqliteDatabase::Mode::createPlain);
        if (!db) {
            cleanUp();
            return db.error();
        }
        const StoreLayout layout(schema, StoreLayout::numbersFor(schema));
        // Larger pages than SQLite's 4 KiB suit rows that carry a receipt's
        // recognised text: fewer pages to write, scan and map.
        StoreStatus status = (*db)->execute(QStringLiteral("PRAGMA page_size=16384"));
        if (status.ok())
            status = (*db)->execute(QStringLiteral("BEGIN IMMEDIATE"));
        for (const QString& statement :
             layout.createStatements(foundation::uuid::toString(foundation::uuid::make()))) {
            if (!status.ok())
                break;
            status = (*db)->execute(statement);
        }
        if (status.ok())
            status = (*db)->execute(QStringLiteral("COMMIT"));
        if (!status.ok()) {
            cleanUp();
            return status;
        }
    }
    if (::renameat2(AT_FDCWD, temporary.toLocal8Bit().constData(), AT_FDCWD, path.toLocal8Bit().constData(),
                    RENAME_NOREPLACE) != 0) {
        const StoreError error{StoreError::Kind::io, path, QString::fromLocal8Bit(std::strerror(errno))};
        cleanUp();
        return error;
    }
    // The new name must reach the disk too.
    const int folder =
        ::open(QFileInfo(path).absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

} // namespace

// Folds the write-ahead log into the store file on a thread of its own once
// commits have grown it past a threshold: SQLite would otherwise do it
// inside the commit that crosses it, and a large save would wait for it.
class Checkpointer {
public:
    explicit Checkpointer(QString path)
        : path_(std::move(path))
        , thread_([this] { run(); })
    {}
    ~Checkpointer()
    {
        {
            const std::lock_guard guard(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Any thread: a commit left `pages` pages in the log.
    void committed(int pages)
    {
        if (pages < kThresholdPages)
            return;
        {
            const std::lock_guard guard(mutex_);
            due_ = true;
            logPages_ = pages;
        }
        wake_.notify_one();
    }

private:
    // SQLite's own threshold.
    static constexpr int kThresholdPages = 1000;
    // What is left at the log's end for the checkpoint's own sync: the part
    // commits append to, in whole pieces of the largest size the page cache
    // keeps a file's bytes in.
    static constexpr qint64 kLogTail = qint64(2) << 20;

    // Starts the log's pages on their way to the disk and waits for them,
    // all but its end. The checkpoint's sync of the log would write them all
    // at once, and on a new store, where the log's blocks are new, that takes
    // tens of milliseconds; a commit appending to the log meanwhile, on the
    // GUI thread, waited for the writing of the page it appends to. Here the
    // commits' end of the log is left alone; the sync finds little to write.
    void writeLogAhead(SqliteDatabase& db, int pages)
    {
        if (pageSize_ == 0) {
            auto statement = db.prepare(QStringLiteral("PRAGMA page_size"));
            if (statement && statement->step())
                pageSize_ = statement->int64(0);
        }
        // The log's header, then each page with its own header.
        constexpr qint64 kLogHeader = 32;
        constexpr qint64 kFrameHeader = 24;
        const qint64 end = kLogHeader + qint64(pages) * (pageSize_ + kFrameHeader);
        const qint64 settled = (end - kLogTail) & ~(kLogTail - 1);
        if (pageSize_ <= 0 || settled <= 0)
            return;
        const int fd =
            ::open(QFile::encodeName(path_ + QStringLiteral("-wal")).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        (void)::sync_file_range(
            fd, 0, settled, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        ::close(fd);
    }

    void run()
    {
        std::unique_ptr<SqliteDatabase> db;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || due_; });
            if (stop_)
                return;
            due_ = false;
            const int pages = logPages_;
            lock.unlock();
            (void)foundation::runCatching("The checkpointer", [&] {
                if (!db) {
                    auto opened = SqliteDatabase::open(path_, SqliteDatabase::Mode::readWrite);
                    if (opened)
                        db = std::move(opened).value();
                }
                if (!db)
                    return;
                writeLogAhead(*db, pages);
                // Passive: it copies what no reader still needs and never
                // waits for, or blocks, a context.
                (void)db->execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
            });
            lock.lock();
        }
    }

    const QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;  // guarded by mutex_
    bool stop_ = false; // guarded by mutex_
    int logPages_ = 0;  // guarded by mutex_
    qint64 pageSize_ = 0;
    std::thread thread_;
};

ModelContainer::ModelContainer(QString path, const Schema& schema)
    : path_(std::move(path))
    , schema_(schema)
    , external_(path_)
    , changes_(std::make_unique<ContainerChanges>())
{}

ModelContainer::~ModelContainer()
{
    // The main context goes first; it uses the container.
    main_.reset();
}

StoreResult<std::unique_ptr<ModelContainer>> ModelContainer::open(const QString& path, const Schema& schema,
                                                                  const MigrationPlan* plan)
{
    qRegisterMetaType<SaveInfo>();
    std::unique_ptr<ModelContainer> container(new ModelContainer(QFileInfo(path).absoluteFilePath(), schema));
    const QString& file = container->path_;
    // Only a regular file is a store: a pipe would make every read wait.
    if (foundation::files::kindAt(file) == foundation::files::Kind::other)
        return StoreError{StoreError::Kind::io, file, QStringLiteral("The store is not a regular file.")};
    if (!QFileInfo::exists(file)) {
        if (StoreStatus created = createStore(file, schema); !created.ok()) {
            // Another opener may have made it meanwhile; then it is opened.
            if (!QFileInfo::exists(file))
                return created.error();
        }
    }
    // Look before changing anything: a store of a newer version stays as it is.
    auto storedVersion = container->registerOpening();
    if (!storedVersion)
        return storedVersion.error();
    if (auto refused = container->refuseNewer(*storedVersion))
        return *refused;

    auto lock = container->external_.lockFolder();
    if (!lock)
        return lock.error();
    container->lock_ = std::move(lock).value();

    auto db = SqliteDatabase::open(file, SqliteDatabase::Mode::readWrite);
    if (!db)
        return db.error();
    if (auto refused = refuseForeignObjects(**db))
        return *refused;
    if (storedVersion->isEmpty()) {
        auto version = storedSchemaVersion(**db);
        if (!version)
            return version.error();
        storedVersion = std::move(version);
        if (auto refused = container->refuseNewer(*storedVersion))
            return *refused;
    }
    if (const StoreStatus migrated = container->migrate(**db, *storedVersion, plan); !migrated.ok())
        return migrated.error();
    if (const StoreStatus read = container->readLayout(**db); !read.ok())
        return read.error();
    if (const StoreStatus indexed = container->prepareIndexes(**db); !indexed.ok())
        return indexed.error();
    if (const StoreStatus cleaned = container->removeLeftovers(**db); !cleaned.ok())
        return cleaned.error();
    container->startServices(std::move(db).value());
    return container;
}

StoreResult<QString> ModelContainer::registerOpening()
{
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) != 0)
        return StoreError{StoreError::Kind::io, path_, QString::fromLocal8Bit(std::strerror(errno))};
    const OpenStores::Key key{info.st_dev, info.st_ino};
    // A store another container of this process has open was looked at when
    // it opened; its version is then read on the connection of our own.
    QString storedVersion;
    OpenStores& stores = OpenStores::instance();
    const std::lock_guard guard(stores.mutex);
    if (stores.counts[key] == 0) {
        const StoreResult<HeaderVerdict> header = checkFileHeader(path_);
        if (!header) {
            stores.counts.erase(key);
            return header.error();
        }
        auto db = SqliteDatabase::open(path_, SqliteDatabase::Mode::readOnly);
        // Checked before the version is read: a view may stand in for the
        // table that holds it.
        std::optional<StoreError> refused = db ? refuseForeignObjects(**db) : std::nullopt;
        if (!refused && db && *header == HeaderVerdict::checkAfterOpening)
            refused = checkPages(**db);
        auto version = refused ? StoreResult<QString>(*refused)
                       : db    ? storedSchemaVersion(**db)
                               : StoreResult<QString>(db.error());
        if (!version) {
            stores.counts.erase(key);
            return version.error();
        }
        storedVersion = *version;
    }
    ++stores.counts[key];
    openToken_ = std::make_unique<OpenStoreToken>(key);
    return storedVersion;
}

std::optional<StoreError> ModelContainer::refuseNewer(const QString& storedVersion) const
{
    if (QVersionNumber::fromString(storedVersion) <= QVersionNumber::fromString(schema_.versionIdentifier()))
        return std::nullopt;
    return StoreError{
        StoreError::Kind::newerFormat, path_,
        QStringLiteral("The store was written by a newer version (%1) than this one reads (%2).")
            .arg(storedVersion, schema_.versionIdentifier())};
}

StoreStatus ModelContainer::migrate(SqliteDatabase& db, const QString& storedVersion,
                                    const MigrationPlan* plan)
{
    if (storedVersion == schema_.versionIdentifier())
        return {};
    // Find the recorded version in the plan and take every stage after it.
    std::size_t start = plan ? plan->schemas.size() : 0;
    if (plan) {
        for (std::size_t i = 0; i < plan->schemas.size(); ++i) {
            if (plan->schemas[i]->versionIdentifier() == storedVersion)
                start = i;
        }
    }
    const bool planEndsHere = plan && !plan->schemas.empty() &&
                              plan->schemas.back()->versionIdentifier() == schema_.versionIdentifier();
    if (!plan || start >= plan->schemas.size() || !planEndsHere) {
        return StoreError{
            StoreError::Kind::incompatible, path_,
            QStringLiteral("The store has schema version %1, and no migration leads from it to %2.")
                .arg(storedVersion, schema_.versionIdentifier())};
    }
    for (std::size_t i = start; i + 1 < plan->schemas.size(); ++i) {
        const Schema& from = *plan->schemas[i];
        const Schema& to = *plan->schemas[i + 1];
        if (const StoreStatus migrated = migrateStage(db, from, to); !migrated.ok())
            return migrated;
        stages_ << from.versionIdentifier() + QStringLiteral(" -> ") + to.versionIdentifier();
    }
    return {};
}

StoreStatus ModelContainer::readLayout(SqliteDatabase& db)
{
    auto numbers = StoreLayout::readNumbers(db);
    if (!numbers)
        return numbers.error();
    for (const EntityDescription* entity : schema_.entities()) {
        if (!numbers->contains(entity->name()))
            return damaged(path_, QStringLiteral("it records no table for %1.").arg(entity->name()));
    }
    numbers_ = std::move(numbers).value();
    if (auto problem = checkLayout(db, schema_, StoreLayout(schema_, numbers_)))
        return *problem;
    return {};
}

StoreStatus ModelContainer::prepareIndexes(SqliteDatabase& db)
{
    const StoreLayout layout(schema_, numbers_);
    if (const StoreStatus keyed = ensureSortKeys(db, schema_, layout); !keyed.ok())
        return keyed;
    // Order indexes a former version made and this schema no longer names
    // cost every save and take room: they go. Only those on this schema's
    // tables, named as order indexes are. The names are read from the file,
    // which anyone may have made: one of another form is left alone, and
    // the one dropped goes into the statement as a quoted identifier.
    static const QRegularExpression orderIndexName(QStringLiteral("^Z[A-Z0-9_]*_ORDER$"));
    QSet<QString> named;
    for (const QString& statement : layout.orderIndexStatements())
        named.insert(statement.section(u' ', 5, 5));
    QStringList dropped;
    for (const EntityDescription* entity : schema_.entities()) {
        auto stale = db.prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND name GLOB '*_ORDER' AND tbl_name = ?"));
        if (!stale)
            return stale.error();
        stale->bindText(1, entity->tableName());
        while (stale->step()) {
            const QString name = stale->text(0);
            if (!named.contains(name) && orderIndexName.match(name).hasMatch())
                dropped << name;
        }
        if (stale->error())
            return *stale->error();
    }
    for (const QString& name : std::as_const(dropped)) {
        if (const StoreStatus gone =
                db.execute(QStringLiteral("DROP INDEX IF EXISTS %1").arg(SqliteDatabase::quoted(name)));
            !gone.ok())
            return gone;
    }
    for (const QString& statement : layout.orderIndexStatements()) {
        if (const StoreStatus made = db.execute(statement); !made.ok())
            return made;
    }
    // A search index that is missing (a store made before it, or one whose
    // index was dropped) is made, and every record waits to be indexed.
    for (const SearchIndex& index : schema_.searchIndexes()) {
        const EntityDescription* entity = schema_.entity(index.entity);
        auto exists = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"));
        if (!exists)
            return exists.error();
        exists->bindText(1, StoreLayout::searchTable(*entity));
        if (exists->step())
            continue;
        QStringList statements = {QStringLiteral("BEGIN IMMEDIATE")};
        statements << layout.searchIndexStatements();
        statements << QStringLiteral("INSERT OR IGNORE INTO %1 (Z_PK) SELECT Z_PK FROM %2")
                          .arg(StoreLayout::pendingTable(*entity), entity->tableName());
        statements << QStringLiteral("COMMIT");
        for (const QString& statement : std::as_const(statements)) {
            if (const StoreStatus made = db.execute(statement); !made.ok()) {
                (void)db.execute(QStringLiteral("ROLLBACK"));
                return made;
            }
        }
    }
    return {};
}

StoreStatus ModelContainer::removeLeftovers(SqliteDatabase& db)
{
    // Only when nobody else has the store open: another opener's save may be
    // writing its files right now.
    if (lock_->wasExclusive()) {
        auto referenced = referencedFiles(db, schema_);
        if (!referenced)
            return referenced.error();
        leftoversRemoved_ = external_.removeLeftovers(*referenced);
    }
    lock_->downgrade();
    return {};
}

void ModelContainer::startServices(std::unique_ptr<SqliteDatabase> db)
{
    // This connection stays open, holding its shared lock, until the
    // container's threads have stopped: while one connection of the process
    // holds a lock, SQLite keeps the descriptors of the others open when they
    // close. A descriptor really closed on one thread while another takes
    // its first lock would drop that lock, and another process could then
    // take the store's log for unused and delete it under us.
    anchor_ = std::move(db);
    checkpointer_ = std::make_unique<Checkpointer>(path_);
    if (!schema_.searchIndexes().empty()) {
        indexer_ = std::make_unique<SearchIndexer>(path_, schema_);
        indexer_->wake(); // what earlier sessions left pending
    }
}

ModelContext& ModelContainer::mainContext()
{
    if (!main_) {
        main_ = std::make_unique<ModelContext>(*this);
        main_->setAutosaveEnabled(true);
    }
    return *main_;
}

StoreResult<std::unique_ptr<SqliteDatabase>> ModelContainer::connect() const
{
    auto db = SqliteDatabase::open(path_, SqliteDatabase::Mode::readWrite);
    if (db && checkpointer_)
        (*db)->onCommit([checkpointer = checkpointer_.get()](int pages) { checkpointer->committed(pages); });
    return db;
}

void ModelContainer::attach(const std::shared_ptr<ContextState>& state)
{
    const std::lock_guard guard(contextsMutex_);
    contexts_.push_back({state.get(), state});
}

void ModelContainer::detach(const ContextState* state)
{
    const std::lock_guard guard(contextsMutex_);
    std::erase_if(contexts_, [state](const auto& entry) { return entry.first == state; });
}

void ModelContainer::announceSave(const ContextState& origin, const SaveInfo& info)
{
    std::vector<std::shared_ptr<ContextState>> here;
    {
        const std::lock_guard guard(contextsMutex_);
        for (const auto& [state, weak] : contexts_) {
            if (state == &origin)
                continue;
            if (state->thread == QThread::currentThread()) {
                // Taken on the context's own thread, so it is also let go there.
                if (auto strong = weak.lock())
                    here.push_back(std::move(strong));
                continue;
            }
            // Another thread: the notice travels through the context's host,
            // which lives until the context detaches (under this lock).
            std::weak_ptr<ContextState> target = weak;
            QMetaObject::invokeMethod(
                state->host.get(),
                [target, info] {
                    if (const auto strong = target.lock())
                        strong->mergeSave(info);
                },
                Qt::QueuedConnection);
        }
    }
    for (const auto& state : here)
        state->mergeSave(info);
    if (indexer_)
        indexer_->wake();
    Q_EMIT changes_->didSave(info);
    Q_EMIT ContainerChanges::anyContainer().didSave(info);
}

ContainerChanges& ContainerChanges::anyContainer()
{
    static ContainerChanges* changes = new ContainerChanges;
    return *changes;
}

void ModelContainer::waitForSearchIndexes() const
{
    if (indexer_)
        indexer_->waitUntilIdle();
}

} // namespace qb::objectstore
