#pragma once

#include "ReceiptFact.h"

#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/ObjectStore/StoreError.h"

#include <memory>

namespace qb::objectstore {
class ModelContainer;
}

namespace qb::core {

// Reads the facts of the receipts a filter selects, with the library's base
// currency, through a context of its own on the library's container: it sees
// the library as saved, never writes, and keeps nothing between reads.
//
// Belongs to the thread that makes it (its context does): make one on the
// worker that reads and let it go there. interrupt() alone may be called
// from any thread, to end a read nobody waits for any more.
class InsightsReader {
public:
    explicit InsightsReader(std::shared_ptr<objectstore::ModelContainer> container);
    ~InsightsReader();
    InsightsReader(const InsightsReader&) = delete;
    InsightsReader& operator=(const InsightsReader&) = delete;

    // The facts in the store's order (none asked for) and the base currency
    // of the library's settings row ("USD" when it has none). Fails with the
    // store's error; there is no partial snapshot.
    objectstore::StoreResult<InsightsSnapshot> snapshot(const ReceiptFilter& filter);

    // Makes the running read, and every later one, fail as interrupted.
    void interrupt();

private:
    std::shared_ptr<objectstore::ModelContainer> container_;
    std::unique_ptr<objectstore::ModelContext> context_;
};

} // namespace qb::core
