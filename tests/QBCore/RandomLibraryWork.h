#pragma once

// Random work on a library, as people and background jobs do it at once:
// receipts made, edited, filed in books, tagged, given attachments with
// files, refunded and deleted, in random order, saved now and then. Used by
// a test with two contexts and by a second process on the same store.

#include "Platform/ObjectStore/ModelContext.h"

#include <QString>

#include <random>

namespace qb::testsupport {

struct WorkTally {
    int steps = 0;
    int saves = 0;
    int conflicts = 0;
    // The first save that failed for another reason than a conflict, or
    // that failed without keeping the context's changes.
    QString failure;
};

class RandomLibraryWork {
public:
    RandomLibraryWork(objectstore::ModelContext& context, std::uint32_t seed);

    // One random change, or a save (after which a conflict is rolled back).
    void step();
    // Saves what is left (rolling back on a conflict).
    void finish();
    const WorkTally& tally() const { return tally_; }

private:
    void save();
    template <typename Model>
    std::shared_ptr<Model> pick();

    objectstore::ModelContext& context_;
    std::mt19937 rng_;
    WorkTally tally_;
};

} // namespace qb::testsupport
