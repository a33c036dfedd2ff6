#pragma once

#include "SearchableItem.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qb::searchindex {

// The system's index of searchable items of this application: adding and
// replacing items, and removing them by identifier, by domain or all at
// once. Every request answers through `done` exactly once, on any thread
// (possibly before the request returns), with the failure's text or none.
// An implementation may be asked from any thread.
class SearchIndex {
public:
    using Done = std::function<void(std::optional<QString> failure)>;

    virtual ~SearchIndex() = default;

    // Whether the system keeps an index that items reach at all; when not,
    // every request fails at once and callers need not build items.
    virtual bool isAvailable() const = 0;

    virtual void indexItems(std::vector<SearchableItem> items, Done done) = 0;
    virtual void deleteItems(const QStringList& identifiers, Done done) = 0;
    virtual void deleteDomains(const QStringList& domains, Done done) = 0;
    virtual void deleteAllItems(Done done) = 0;

    // The system's own index for this process.
    static SearchIndex& standard();

protected:
    SearchIndex() = default;
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;
};

} // namespace qb::searchindex
