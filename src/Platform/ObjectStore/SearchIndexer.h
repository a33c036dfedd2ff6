#pragma once

// Internal to the object store: keeps the search indexes of a store (see
// SearchIndex in Schema.h) up to date on a thread of its own.

#include "Schema.h"

#include <QString>

#include <atomic>
#include <chrono>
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
// Saves come in bursts (a shoebox of receipts read one after another, each
// saved twice): the indexer looks once the saves have paused a moment, or
// at the latest a while after the first of them, so that its writes seldom
// meet a save, and a save wakes it only when it is not already due to look.
//
// Made and destroyed by its container; wake() and waitUntilIdle() from any
// thread.
class SearchIndexer {
public:
    SearchIndexer(QString path, const Schema& schema);
    ~SearchIndexer();
    SearchIndexer(const SearchIndexer&) = delete;
    SearchIndexer& operator=(const SearchIndexer&) = delete;

    // How long after the last save the indexer looks, and at the latest
    // after the first one not yet looked at.
    static constexpr std::chrono::milliseconds quietTime{200};
    static constexpr std::chrono::milliseconds longestWait{2000};

    // Records may be pending: look, once the saves pause.
    void wake();
    // Returns once a look that began after the call found nothing pending
    // (or the indexer stopped).
    void waitUntilIdle();

private:
    void run();
    // Holding `lock`: returns once no save was told for quietTime, at the
    // latest longestWait from now, or at once for someone waiting.
    void waitForQuiet(std::unique_lock<std::mutex>& lock);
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
    bool due_ = false;                  // guarded by mutex_: waiting for the saves to pause
    bool urgent_ = false;               // guarded by mutex_: someone waits for the look
    std::thread thread_;
};

} // namespace qb::objectstore
