#pragma once

// Internal to the object store: keeps the search indexes of a store (see
// SearchIndex in Schema.h) up to date on a thread of its own.

#include "Schema.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qb::objectstore {

class SqliteDatabase;

// Every save records the records it wrote in the pending table of their
// search index; this indexes them, a batch per short transaction, and
// empties the table. Searches treat pending records as possible matches, so
// results never wait for it. Several indexers (of several containers or
// processes) may work on one store: each batch is one write transaction.
//
// Made and destroyed by its container; wake() and waitUntilIdle() from any
// thread.
class SearchIndexer {
public:
    SearchIndexer(QString path, const Schema& schema);
    ~SearchIndexer();
    SearchIndexer(const SearchIndexer&) = delete;
    SearchIndexer& operator=(const SearchIndexer&) = delete;

    // Records may be pending: look.
    void wake();
    // Returns once a look that began after the call found nothing pending
    // (or the indexer stopped).
    void waitUntilIdle();

private:
    void run();
    // Indexes one batch; false when nothing was pending or the batch failed.
    bool indexBatch(SqliteDatabase& db, const SearchIndex& index);

    const QString path_;
    const Schema& schema_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool stop_ = false;                 // guarded by mutex_
    std::atomic<bool> stopping_{false}; // read between batches without the lock
    qint64 requested_ = 0;              // guarded by mutex_: looks asked for
    qint64 completed_ = 0;              // guarded by mutex_: looks that ended with nothing pending
    std::thread thread_;
};

} // namespace qb::objectstore
