/*
 * Serves as the process-wide index where the system has none: each request is answered on the
 * caller's thread, before it returns, with the same failure text.
 */
#include "UnavailableSearchIndex.h"

namespace qb::searchindex {

namespace {

// An empty callback is allowed; calling it would throw std::bad_function_call.
void refuse(const SearchIndex::Done& done)
{
    if (done)
        done(UnavailableSearchIndex::failureText());
}

} // namespace

QString UnavailableSearchIndex::failureText()
{
    return QStringLiteral("This system has no search index that applications can add to.");
}

void UnavailableSearchIndex::indexItems(std::vector<SearchableItem>, Done done)
{
    refuse(done);
}

void UnavailableSearchIndex::deleteItems(const QStringList&, Done done)
{
    refuse(done);
}

void UnavailableSearchIndex::deleteDomains(const QStringList&, Done done)
{
    refuse(done);
}

void UnavailableSearchIndex::deleteAllItems(Done done)
{
    refuse(done);
}

SearchIndex& SearchIndex::standard()
{
    // Created on first use, which C++ makes thread-safe.
    static UnavailableSearchIndex index;
    return index;
}

} // namespace qb::searchindex
