#include "SearchIndexer.h"

#include "SqliteDatabase.h"
#include "StoreLayout.h"

#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/Worker.h"

#include <QLoggingCategory>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcObjectStore)

namespace qb::objectstore {

namespace {

// Records per transaction: short enough that a save waiting for the write
// lock hardly notices.
constexpr int kBatch = 256;

} // namespace

// The thread starts inside the initializer list, which works because thread_ is declared last and
// the other members are ready by then. The schema is held by reference and must outlive the
// indexer.
SearchIndexer::SearchIndexer(QString path, const Schema& schema)
    : path_(std::move(path))
    , schema_(schema)
    , thread_([this] { run(); })
{}

SearchIndexer::~SearchIndexer()
{
    // Set before taking the mutex, so a drain in progress ends after its current batch instead of
    // emptying the whole table.
    stopping_ = true;
    {
        // Changing stop_ under the mutex keeps the thread from missing the signal between testing
        // its condition and going to sleep.
        const std::lock_guard guard(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SearchIndexer::wake()
{
    {
        const std::lock_guard guard(mutex_);
        ++requested_;
        // Already waiting for the saves to pause: it sees this one there.
        if (due_)
            return;
    }
    wake_.notify_one();
}

void SearchIndexer::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    const qint64 wanted = ++requested_;
    urgent_ = true;
    wake_.notify_one();
    idle_.wait(lock, [&] { return stop_ || completed_ >= wanted; });
}

void SearchIndexer::waitForQuiet(std::unique_lock<std::mutex>& lock)
{
    due_ = true;
    const auto latest = std::chrono::steady_clock::now() + longestWait;
    qint64 seen = requested_;
    while (!stop_ && !urgent_) {
        const auto until = std::min(latest, std::chrono::steady_clock::now() + quietTime);
        // Woken early only to stop or for someone waiting; a save counts here.
        wake_.wait_until(lock, until, [this] { return stop_ || urgent_; });
        if (requested_ == seen || std::chrono::steady_clock::now() >= latest)
            break;
        seen = requested_;
    }
    due_ = false;
    urgent_ = false;
}

void SearchIndexer::run()
{
    // Not at a lower priority: a batch holds the store's write lock, which a
    // save on the GUI thread may be waiting for.
    std::unique_ptr<SqliteDatabase> db;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || requested_ > completed_; });
        waitForQuiet(lock);
        if (stop_)
            break;
        const qint64 look = requested_;
        lock.unlock();
        if (!db) {
            auto opened = SqliteDatabase::open(path_, SqliteDatabase::Mode::readWrite);
            if (opened)
                db = std::move(opened).value();
        }
        if (db) {
            const auto caught = foundation::runCatching("The search indexer", [&] {
                for (const SearchIndex& index : schema_.searchIndexes()) {
                    while (!stopping_ && indexBatch(*db, index)) {
                    }
                }
            });
            // A batch that failed (the store busy for long) is tried again
            // at the next look; this look still ends. One that threw (a row
            // too large for memory) leaves its transaction with the
            // connection, which goes.
            if (caught)
                db.reset();
        }
        const bool drained = db != nullptr;
        lock.lock();
        if (drained)
            completed_ = look;
        else
            completed_ = requested_; // no store to index: nobody waits forever
        idle_.notify_all();
        if (!db) {
            // Try again a little later rather than spin.
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
        }
    }
    idle_.notify_all();
}

bool SearchIndexer::indexBatch(SqliteDatabase& db, const SearchIndex& index)
{
    const EntityDescription* entity = schema_.entity(index.entity);
    if (!entity)
        return false;
    const QString pending = StoreLayout::pendingTable(*entity);
    const QString search = StoreLayout::searchTable(*entity);
    {
        // Most looks find nothing: ask without taking the write lock.
        auto any = db.cached(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(pending));
        if (!any || !any->step() || any->int64(0) == 0)
            return false;
    }
    // Taking the write lock before reading the keys means no save can mark a record again between
    // the read of its text and the removal of its pending row.
    if (!db.execute(QStringLiteral("BEGIN IMMEDIATE")).ok())
        return false;
    // The rollback brings back the batch's pending rows, and the false result ends the drain of
    // this index.
    const auto failed = [&](const StoreError& error) {
        (void)db.execute(QStringLiteral("ROLLBACK"));
        qCWarning(lcObjectStore).noquote()
            << "Updating the search index failed; it is tried again later:" << error.description();
        return false;
    };
    // Keys are collected first because the loop below deletes from the table they come from.
    std::vector<qint64> keys;
    {
        auto statement = db.cached(QStringLiteral("SELECT Z_PK FROM %1 LIMIT %2").arg(pending).arg(kBatch));
        if (!statement)
            return failed(statement.error());
        while (statement->step())
            keys.push_back(statement->int64(0));
        if (statement->error())
            return failed(*statement->error());
    }
    QStringList columns;
    for (const QString& field : index.fields)
        columns << EntityDescription::columnName(field);
    const QString read = QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
                             .arg(columns.join(QStringLiteral(", ")), entity->tableName());
    for (const qint64 key : keys) {
        // Stays empty when the record no longer exists; its old search row is then removed and
        // none is added.
        std::optional<QString> text;
        {
            auto row = db.cached(read);
            if (!row)
                return failed(row.error());
            row->bindInt64(1, key);
            if (row->step()) {
                QStringList parts;
                for (int c = 0; c < columns.size(); ++c) {
                    if (!row->isNull(c))
                        parts << row->text(c);
                }
                // The line break keeps a match from running across fields: "ab" and "cd" do not
                // match "bc". Needles of qb_contains go through the same folding.
                text = foundation::text::foldForContains(parts.join(u'\n'));
            }
            if (row->error())
                return failed(*row->error());
        }
        for (const QString& sql : {QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(search),
                                   QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(pending)}) {
            auto statement = db.cached(sql);
            if (!statement)
                return failed(statement.error());
            statement->bindInt64(1, key);
            statement->step();
            if (statement->error())
                return failed(*statement->error());
        }
        if (text) {
            // The rowid is the record's Z_PK, which is how the delete above finds the earlier
            // text.
            auto insert = db.cached(QStringLiteral("INSERT INTO %1 (rowid, text) VALUES (?, ?)").arg(search));
            if (!insert)
                return failed(insert.error());
            insert->bindInt64(1, key);
            insert->bindText(2, *text);
            insert->step();
            if (insert->error())
                return failed(*insert->error());
        }
    }
    if (const StoreStatus committed = db.execute(QStringLiteral("COMMIT")); !committed.ok())
        return failed(committed.error());
    // True even after a partial batch: 600 pending rows take batches of 256, 256 and 88, and a
    // fourth call finds nothing and returns false.
    return true;
}

} // namespace qb::objectstore
