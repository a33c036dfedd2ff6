/*
 * Tests the search index used where none is available. It must report itself unavailable, and each
 * of its four requests must call its callback exactly once with the shared failure text. A second
 * test pins the standard index to that same class, so it holds only on builds that choose it.
 */
#include "Platform/SearchIndex/UnavailableSearchIndex.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qb::searchindex {
namespace {

// Every request answers at once, with the failure, before it returns.
TEST(UnavailableSearchIndexTest, everyRequestFailsAtOnce)
{
    UnavailableSearchIndex index;
    EXPECT_FALSE(index.isAvailable());
    const std::function<void(SearchIndex&, SearchIndex::Done)> requests[] = {
        [](SearchIndex& i, SearchIndex::Done done) { i.indexItems({SearchableItem{}}, std::move(done)); },
        [](SearchIndex& i, SearchIndex::Done done) {
            i.deleteItems({QStringLiteral("main/x")}, std::move(done));
        },
        [](SearchIndex& i, SearchIndex::Done done) {
            i.deleteDomains({QStringLiteral("main")}, std::move(done));
        },
        [](SearchIndex& i, SearchIndex::Done done) { i.deleteAllItems(std::move(done)); },
    };
    for (const auto& request : requests) {
        // The callback writes to these locals by reference, so an answer arriving after request()
        // returned would leave the count at 0.
        int answers = 0;
        std::optional<QString> failure;
        request(index, [&](std::optional<QString> text) {
            ++answers;
            failure = std::move(text);
        });
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(failure, UnavailableSearchIndex::failureText());
    }
}

TEST(UnavailableSearchIndexTest, theStandardIndexIsUnavailableHere)
{
    EXPECT_FALSE(SearchIndex::standard().isAvailable());
    EXPECT_NE(dynamic_cast<UnavailableSearchIndex*>(&SearchIndex::standard()), nullptr);
}

} // namespace
} // namespace qb::searchindex
