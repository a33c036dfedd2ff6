#pragma once

#include "BookProgress.h"
#include "ReceiptTotals.h"

#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace qb::objectstore {
class ModelContainer;
}

namespace qb::core {

// Reads one library in the background: the totals of the receipts a filter
// matches and the progress of every book towards its target. The reader
// runs its requests one at a time, in the order asked, on a thread of its
// own with a context of its own, so it sees only what has been saved. Sums
// are made inside the store, per currency; model objects never leave the
// reader, only plain values do.
//
// Requests are made on any thread that runs an event loop; each answer is
// handed to `done` on the thread of `receiver`, and dropped when the
// receiver is gone by then. Destroying the reader drops the requests not
// answered yet: the one running is interrupted inside the store, the others
// never run, and none is answered; so destroying it on the GUI thread waits
// only for the interruption to land. The container must outlive the reader.
class LibraryReader {
public:
    using TotalsResult = objectstore::StoreResult<ReceiptTotals>;
    using BookProgressResult = objectstore::StoreResult<QHash<QUuid, BookProgress>>;

    explicit LibraryReader(objectstore::ModelContainer& container);
    ~LibraryReader();
    LibraryReader(const LibraryReader&) = delete;
    LibraryReader& operator=(const LibraryReader&) = delete;

    // Totals of the receipts `filter` admits, whatever their review state,
    // with its date tokens in the person's calendar as of this call.
    void totals(const ReceiptFilter& filter, QObject* receiver, std::function<void(TotalsResult)> done);
    // The progress of every book with a target above zero, by book id.
    void bookProgress(QObject* receiver, std::function<void(BookProgressResult)> done);

    // What the requests compute, on the caller's thread and context.
    static TotalsResult totals(const ReceiptFilter& filter, objectstore::ModelContext& context,
                               const foundation::Calendar& calendar);
    static BookProgressResult bookProgress(objectstore::ModelContext& context,
                                           const foundation::Calendar& calendar);

private:
    // Runs `job` on the reader's thread with the reader's context.
    void enqueue(std::function<void(objectstore::ModelContext&)> job);

    struct Worker;
    objectstore::ModelContainer& container_;
    std::unique_ptr<QThread> thread_;
    Worker* worker_;
};

} // namespace qb::core
