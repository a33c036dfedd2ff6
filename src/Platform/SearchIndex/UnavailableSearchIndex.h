#pragma once

#include "SearchIndex.h"

namespace qb::searchindex {

// The index on a system that offers none an application can feed: Linux
// desktops each have their own file indexers, none of which takes items
// from applications reliably. Every request fails at once with
// failureText. Any thread.
class UnavailableSearchIndex final : public SearchIndex {
public:
    static QString failureText();

    UnavailableSearchIndex() = default;

    bool isAvailable() const override { return false; }
    void indexItems(std::vector<SearchableItem> items, Done done) override;
    void deleteItems(const QStringList& identifiers, Done done) override;
    void deleteDomains(const QStringList& domains, Done done) override;
    void deleteAllItems(Done done) override;
};

} // namespace qb::searchindex
