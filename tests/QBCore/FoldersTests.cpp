// Folders and smart folders: creating, listing, filing receipts, deleting
// (with the saved searches they came from), the inside test, and turning
// saved searches into smart folders; parent chains that loop included.

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using testsupport::succeeded;
using FolderList = QList<std::shared_ptr<Folder>>;

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList names(const FolderList& folders)
{
    QStringList out;
    for (const auto& folder : folders)
        out.append(folder->name());
    return out;
}

// For lists that come in no promised order, such as the folders of a receipt or a plain fetch.
QStringList sortedNames(const FolderList& folders)
{
    QStringList out = names(folders);
    out.sort();
    return out;
}

// The "version" a stored filter was written with.
qint64 storedVersion(const std::optional<QByteArray>& bytes)
{
    EXPECT_TRUE(bytes);
    if (!bytes)
        return -1;
    // Bytes that are not JSON, a missing key and a version that is no whole number all end as -1,
    // so a comparison with 1 or 2 fails without a crash.
    return qint64(QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("version")).toInteger(-1));
}

// Holds the context that tests write through. Tests that care about the stored state save it and
// open a second ModelContext on the same container, so they check what reached the store and not
// the objects still in memory.
class FoldersInLibrary : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Leaves before the container is dereferenced below; gtest does not run the test body
        // after a fatal failure in SetUp.
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    // A folder made directly, as sync or an older release could have left it.
    std::shared_ptr<Folder> folder(const char* name, qint64 sortOrder,
                                   const std::shared_ptr<Folder>& parent = nullptr)
    {
        auto made = Folder::make(q(name));
        // The order is taken as given, so tests can set up gaps and ties among siblings without
        // the placing done by Folders::create.
        made->setSortOrder(sortOrder);
        context_->insert(made);
        made->setParent(parent);
        return made;
    }

    // Goes through Folders::create, which picks the order itself. A failure is recorded and gives
    // null, so tests assert the pointer before using it. Nothing is saved here.
    std::shared_ptr<Folder> create(const char* name, const std::shared_ptr<Folder>& parent = nullptr,
                                   const std::optional<ReceiptFilter>& filter = std::nullopt)
    {
        auto created = Folders::create(q(name), parent, filter, *context_);
        EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().description().toStdString());
        return created.ok() ? *created : nullptr;
    }

    std::shared_ptr<Receipt> receipt()
    {
        auto made = Receipt::make(Decimal(10), QStringLiteral("EUR"));
        context_->insert(made);
        return made;
    }

    // The query bytes are stored without being parsed, so a test can pass damaged data, or nullopt
    // for a search without a query.
    std::shared_ptr<SavedSearch> savedSearch(const char* name, qint64 sortOrder,
                                             std::optional<QByteArray> query)
    {
        auto made = SavedSearch::make(q(name));
        made->setSortOrder(sortOrder);
        made->setQueryData(std::move(query));
        context_->insert(made);
        return made;
    }

    // No sort order is asked for, so tests compare sorted names, counts or a single row. A failed
    // fetch is recorded and reads as an empty list.
    template <typename Model>
    QList<std::shared_ptr<Model>> all(ModelContext& context)
    {
        auto rows = context.fetch<Model>(FetchDescriptor::of<Model>());
        EXPECT_TRUE(rows.ok());
        return rows.ok() ? *rows : QList<std::shared_ptr<Model>>{};
    }

    FolderList children(const std::shared_ptr<Folder>& parent, ModelContext& context)
    {
        auto listed = Folders::children(parent, context);
        EXPECT_TRUE(listed.ok());
        return listed.ok() ? *listed : FolderList{};
    }

    // Returns the first match in a fetch without an order, so it is only useful for names used
    // once in a test. Folders inserted but not yet saved are found too. The object belongs to the
    // context passed in, and the result is null when no name matches.
    std::shared_ptr<Folder> byName(ModelContext& context, const char* name)
    {
        for (const auto& each : all<Folder>(context)) {
            if (each->name() == q(name))
                return each;
        }
        return nullptr;
    }

    // True when the migration changed something; a failed run is recorded and reads as no change.
    // The changes stay pending until the test saves the context.
    bool migrate()
    {
        auto changed = Folders::migrateSavedSearches(*context_);
        EXPECT_TRUE(changed.ok());
        return changed.ok() && *changed;
    }

    // Some tests replace it with a new context, so that they work on objects read from the store.
    std::unique_ptr<ModelContext> context_;
};

// ---------------------------------------------------------------------------
// Creating and listing

TEST_F(FoldersInLibrary, createPlacesAFolderAfterItsSiblingsOnly)
{
    // A new folder goes one past the largest order among its own siblings. Under Parent the orders
    // 0, 1 and 5 give 6; at the top level 3, 0 and 9 give 10; a parent without children gives 0.
    // Counting all folders together would give wrong numbers for the nested ones.
    auto parent = folder("Parent", 3);
    folder("Top 0", 0);
    folder("Top 9", 9);
    for (qint64 order : {0, 1, 5})
        folder("Sibling", order, parent);

    auto nested = create("New", parent);
    auto top = create("Top new");
    // Made only after "Top new" has been placed: this folder also takes order 10 at the top level,
    // and made earlier it would push "Top new" to 11.
    auto emptyParent = folder("Empty", 10);
    auto first = create("First", emptyParent);
    ASSERT_TRUE(nested && top && first);
    ASSERT_TRUE(succeeded(context_->save()));

    EXPECT_EQ(nested->sortOrder(), 6);
    EXPECT_EQ(top->sortOrder(), 10);
    EXPECT_EQ(first->sortOrder(), 0);

    ModelContext reader(*container_);
    auto stored = byName(reader, "New");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->parent());
    EXPECT_EQ(stored->parent()->id(), parent->id());
    // A folder created without a filter has the plain symbol and no filter bytes at all, not the
    // bytes of an empty filter.
    EXPECT_EQ(stored->symbolName(), QStringLiteral("folder"));
    EXPECT_FALSE(stored->filterData());
    EXPECT_FALSE(stored->filter());
    EXPECT_FALSE(byName(reader, "Top new")->parent());
}

TEST_F(FoldersInLibrary, createDoesNotOverflowPastTheLargestOrder)
{
    // One past the largest qint64 would be signed overflow. The new folder shares the largest
    // order instead, and a listing then falls back on the names to order the two.
    folder("Last", std::numeric_limits<qint64>::max());
    auto created = create("After");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->sortOrder(), std::numeric_limits<qint64>::max());
}

TEST_F(FoldersInLibrary, createStoresASmartFoldersFilterWithTheLowestVersionThatHoldsIt)
{
    auto parent = folder("Parent", 0);
    const ReceiptFilter older(ReceiptFilter::Scope::all(), QStringLiteral("coffee"),
                              {ReceiptFilter::Token::year(2025), ReceiptFilter::Token::business(true)});
    // The toPay token needs version 2, while the text, year and business tokens above still fit
    // version 1. Writing the lowest version that holds the filter lets a reader that knows only
    // version 1 read the first one.
    const ReceiptFilter newer(ReceiptFilter::Scope::all(), QString(), {ReceiptFilter::Token::toPay()});

    auto first = create("Version 1", parent, older);
    auto second = create("Version 2", parent, newer);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    auto storedFirst = byName(reader, "Version 1");
    auto storedSecond = byName(reader, "Version 2");
    ASSERT_TRUE(storedFirst && storedSecond);
    EXPECT_EQ(storedVersion(storedFirst->filterData()), 1);
    EXPECT_EQ(storedVersion(storedSecond->filterData()), 2);
    for (const auto& smart : {storedFirst, storedSecond}) {
        EXPECT_EQ(smart->symbolName(), QStringLiteral("folder.badge.gearshape"));
        ASSERT_TRUE(smart->parent());
        EXPECT_EQ(smart->parent()->id(), parent->id());
    }
    ASSERT_TRUE(storedFirst->filter());
    // The filter read back carries the version it was written with, here 1, so it is compared with
    // a stamped copy. The newer filter compares equal just as it was built.
    EXPECT_EQ(*storedFirst->filter(), older.stampedWithVersion());
    EXPECT_EQ(storedFirst->filter()->version, 1);
    ASSERT_TRUE(storedSecond->filter());
    EXPECT_EQ(*storedSecond->filter(), newer);
}

TEST_F(FoldersInLibrary, aFilterWithoutAStoredFormCreatesNothing)
{
    // NaN has no JSON form, so this filter cannot be encoded. That has to be found out before a
    // folder is inserted: the context must hold neither a new folder nor a pending change
    // afterwards.
    const ReceiptFilter unstorable(ReceiptFilter::Scope::all(), QString(),
                                   {ReceiptFilter::Token::minimumTotal(Decimal::nan())});
    auto created = Folders::create(QStringLiteral("Broken"), nullptr, unstorable, *context_);
    ASSERT_FALSE(created.ok());
    EXPECT_TRUE(std::holds_alternative<foundation::JsonError>(created.error().reason));
    EXPECT_FALSE(created.error().description().isEmpty());
    EXPECT_TRUE(all<Folder>(*context_).isEmpty());
    EXPECT_FALSE(context_->hasChanges());
}

TEST_F(FoldersInLibrary, childrenAreOrderedByPositionThenByNameAsAFileBrowserDoes)
{
    auto parent = folder("Parent", 1);
    // This and "folder 2" tie at position 2, so the name decides. The comparison ignores case and
    // reads digits as a number, which puts 2 before 10; a plain string comparison would put
    // "Folder 10" first. "Zeta" leads because position 0 counts before any name.
    folder("Folder 10", 2, parent);
    folder("folder 2", 2, parent);
    folder("Zeta", 0, parent);
    // One level deeper than the list under test, which must hold direct children only.
    folder("Grandchild", 0, byName(*context_, "Zeta"));
    folder("Alpha", 0);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    auto storedParent = byName(reader, "Parent");
    EXPECT_EQ(names(children(storedParent, reader)), (QStringList{q("Zeta"), q("folder 2"), q("Folder 10")}));
    EXPECT_EQ(names(children(nullptr, reader)), (QStringList{q("Alpha"), q("Parent")}));
    EXPECT_TRUE(children(byName(reader, "Alpha"), reader).isEmpty());
}

// ---------------------------------------------------------------------------
// Reading stored filters

struct StoredFilterCase {
    const char* label;
    // Nullopt stands for a folder or search that has no filter stored.
    std::optional<QByteArray> bytes;
    bool readable;
};

// Needs no library: the folder and the saved search are made in memory and never inserted into a
// context.
class FoldersStoredFilter : public testing::TestWithParam<StoredFilterCase> {};

// The same bytes go into a folder and a saved search, because both readers must agree on what is
// readable and on the filter they give.
TEST_P(FoldersStoredFilter, givesAFilterOnlyForReadableDataOfAKnownVersion)
{
    const StoredFilterCase& c = GetParam();
    auto smart = Folder::make(QStringLiteral("Smart"));
    smart->setFilterData(c.bytes);
    auto search = SavedSearch::make(QStringLiteral("Search"));
    search->setQueryData(c.bytes);

    EXPECT_EQ(smart->filter().has_value(), c.readable);
    EXPECT_EQ(Folders::savedSearchFilter(*search).has_value(), c.readable);
    if (c.readable) {
        EXPECT_EQ(smart->filter()->text, QStringLiteral("tea"));
        EXPECT_EQ(*smart->filter(), *Folders::savedSearchFilter(*search));
    }
    // Holds for the unreadable cases too: failing to read a filter must not clear or rewrite its
    // data.
    EXPECT_EQ(smart->filterData(), c.bytes) << "the bytes stay as they are";
}

// The first three rows differ only in the version number, so it alone decides that 1 and 2 are
// read and 3 is refused.
INSTANTIATE_TEST_SUITE_P(
    Folders, FoldersStoredFilter,
    testing::Values(
        StoredFilterCase{"version1",
                         QByteArray(R"({"version":1,"scope":{"all":{}},"text":"tea","tokens":[]})"), true},
        StoredFilterCase{"version2",
                         QByteArray(R"({"version":2,"scope":{"all":{}},"text":"tea","tokens":[]})"), true},
        StoredFilterCase{"version3",
                         QByteArray(R"({"version":3,"scope":{"all":{}},"text":"tea","tokens":[]})"), false},
        StoredFilterCase{"plain", std::nullopt, false},
        StoredFilterCase{"damaged", QByteArray(R"({"version":1,)"), false},
        StoredFilterCase{"notAFilter", QByteArray(R"(["tea"])"), false}),
    [](const testing::TestParamInfo<StoredFilterCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Filing receipts

TEST_F(FoldersInLibrary, addingFilesEachReceiptOnceAndNeverIntoASmartFolder)
{
    auto plain = folder("Plain", 0);
    auto other = folder("Other", 1);
    // A default filter is still a filter: passing one makes the folder smart, even though it names
    // no text or tokens.
    auto smart = create("Smart", nullptr, ReceiptFilter());
    auto already = receipt();
    auto elsewhere = receipt();
    auto fresh = receipt();
    already->setFolders({plain});
    elsewhere->setFolders({other});

    // The first receipt is in Plain already and must not be listed twice. The second keeps its
    // place in Other, since a receipt can be in several folders and filing adds without moving.
    Folders::addReceipts({already, elsewhere, fresh}, plain);
    // Has no effect: receipts are not filed by hand into a folder that has a filter.
    Folders::addReceipts({fresh}, smart);
    ASSERT_TRUE(succeeded(context_->save()));

    EXPECT_EQ(sortedNames(already->folders()), QStringList{q("Plain")});
    EXPECT_EQ(sortedNames(elsewhere->folders()), (QStringList{q("Other"), q("Plain")}));
    EXPECT_EQ(sortedNames(fresh->folders()), QStringList{q("Plain")});
    EXPECT_TRUE(smart->receipts().isEmpty());

    ModelContext reader(*container_);
    // Counted from the folder's side, which shows that setting a receipt's folders also fills the
    // folder's receipts.
    EXPECT_EQ(byName(reader, "Plain")->receipts().size(), 3);
    EXPECT_TRUE(byName(reader, "Smart")->receipts().isEmpty());
}

TEST_F(FoldersInLibrary, removingTakesReceiptsOutOfThatFolderOnly)
{
    auto plain = folder("Plain", 0);
    auto other = folder("Other", 1);
    auto inBoth = receipt();
    auto inOther = receipt();
    inBoth->setFolders({plain, other});
    inOther->setFolders({other});
    ASSERT_TRUE(succeeded(context_->save()));

    // The second receipt was never in Plain; taking it out must change nothing, its place in Other
    // included.
    Folders::removeReceipts({inBoth, inOther}, plain);
    EXPECT_EQ(sortedNames(inBoth->folders()), QStringList{q("Other")});
    EXPECT_EQ(sortedNames(inOther->folders()), QStringList{q("Other")});
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    EXPECT_TRUE(byName(reader, "Plain")->receipts().isEmpty());
    EXPECT_EQ(byName(reader, "Other")->receipts().size(), 2);
}

// ---------------------------------------------------------------------------
// Deleting

TEST_F(FoldersInLibrary, deletingAFolderDeletesEveryLevelBelowItAndKeepsTheReceipts)
{
    auto top = folder("Top", 0);
    auto middle = folder("Middle", 0, top);
    auto bottom = folder("Bottom", 0, middle);
    folder("Bottom sibling", 1, middle);
    folder("Unrelated", 1);
    auto r1 = receipt();
    auto r2 = receipt();
    auto r3 = receipt();
    r1->setFolders({top});
    // The only receipt that is also filed outside the deleted tree, to show that this other filing
    // survives.
    r2->setFolders({middle, byName(*context_, "Unrelated")});
    r3->setFolders({bottom});
    ASSERT_TRUE(succeeded(context_->save()));

    Folders::deleteFolder(top, *context_);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    EXPECT_EQ(names(all<Folder>(reader)), QStringList{q("Unrelated")});
    const auto receipts = all<Receipt>(reader);
    ASSERT_EQ(receipts.size(), 3);
    // Four filings were made, and three of them pointed into the deleted tree. Only the one in
    // Unrelated is left, so the count over all receipts is 1.
    int inUnrelated = 0;
    for (const auto& each : receipts) {
        for (const auto& holder : each->folders()) {
            EXPECT_EQ(holder->name(), QStringLiteral("Unrelated"));
            ++inUnrelated;
        }
    }
    EXPECT_EQ(inUnrelated, 1);
}

TEST_F(FoldersInLibrary, deletingAMigratedSmartFolderDeletesItsSavedSearch)
{
    auto kept = savedSearch("Kept", 0, QByteArray("{}"));
    auto migratedSearch = savedSearch("Migrated", 1, QByteArray("{}"));
    auto smart = folder("Smart", 0);
    // This text is the only link from a migrated folder to its search: a fixed prefix followed by
    // the id.
    smart->setSourceID(QStringLiteral("savedSearch.") + foundation::uuid::toString(migratedSearch->id()));
    auto malformed = folder("Malformed", 1);
    // The id is cut to 30 of its 36 characters and no longer reads as a UUID. Deleting this folder
    // must therefore leave "Kept" alone; an id is not matched by its beginning.
    malformed->setSourceID(QStringLiteral("savedSearch.") + foundation::uuid::toString(kept->id()).left(30));
    ASSERT_TRUE(succeeded(context_->save()));

    Folders::deleteFolder(smart, *context_);
    Folders::deleteFolder(malformed, *context_);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    EXPECT_TRUE(all<Folder>(reader).isEmpty());
    const auto searches = all<SavedSearch>(reader);
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches.first()->name(), QStringLiteral("Kept"));
}

TEST_F(FoldersInLibrary, savedSearchIDReadsOnlyAUUIDAfterThePrefix)
{
    const QUuid id = QUuid::fromString(QStringLiteral("9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"));
    struct Case {
        std::optional<QString> sourceID;
        std::optional<QUuid> expected;
    };
    // Letter case in the id does not matter. The form in braces is refused although
    // QUuid::fromString accepts it, so the text needs a check of its own before parsing. A bare id
    // and an id after another prefix belong to no saved search.
    const std::vector<Case> cases = {
        {QStringLiteral("savedSearch.9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"), id},
        {QStringLiteral("savedSearch.9b2e61d4-3c7a-4f05-8e19-a6d0c4b75f32"), id},
        {QStringLiteral("savedSearch.{9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32}"), std::nullopt},
        {QStringLiteral("savedSearch.9B2E61D4"), std::nullopt},
        {QStringLiteral("savedSearch."), std::nullopt},
        {QStringLiteral("paperless.9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"), std::nullopt},
        {QStringLiteral("9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        auto made = Folder::make(QStringLiteral("F"));
        made->setSourceID(c.sourceID);
        EXPECT_EQ(Folders::savedSearchID(*made), c.expected)
            << c.sourceID.value_or(q("<none>")).toStdString();
    }
}

// ---------------------------------------------------------------------------
// The inside test

TEST_F(FoldersInLibrary, aFolderIsInsideItselfAndEveryFolderAboveIt)
{
    auto top = folder("Top", 0);
    auto middle = folder("Middle", 0, top);
    auto bottom = folder("Bottom", 0, middle);
    auto other = folder("Other", 1);
    using Folders::isDescendant;

    // The first argument is the folder asked about, the second the one that may hold it. Swapping
    // them changes the answer except when both are the same folder.
    EXPECT_TRUE(isDescendant(*top, *top));
    EXPECT_TRUE(isDescendant(*bottom, *bottom));
    EXPECT_TRUE(isDescendant(*bottom, *middle));
    EXPECT_TRUE(isDescendant(*bottom, *top));
    EXPECT_FALSE(isDescendant(*top, *bottom));
    EXPECT_FALSE(isDescendant(*middle, *bottom));
    EXPECT_FALSE(isDescendant(*top, *other));
    EXPECT_FALSE(isDescendant(*other, *top));

    // Compared by id: another object of the same record answers alike.
    ASSERT_TRUE(succeeded(context_->save()));
    ModelContext reader(*container_);
    EXPECT_TRUE(isDescendant(*byName(reader, "Bottom"), *top));
}

// ---------------------------------------------------------------------------
// Parent chains that loop (damaged data)

class FoldersWithLoops : public FoldersInLibrary {
protected:
    // A <- B <- C <- A (each the parent of the next), D under C, E under
    // itself, and an unrelated folder; saved and read back, so the loops come
    // from the store.
    void SetUp() override
    {
        FoldersInLibrary::SetUp();
        auto a = folder("A", 0);
        auto b = folder("B", 0, a);
        auto c = folder("C", 0, b);
        // Closes the loop. It has to wait until C exists, so A starts out without a parent.
        a->setParent(c);
        folder("D", 1, c);
        auto e = folder("E", 0);
        e->setParent(e);
        folder("Unrelated", 0);
        ASSERT_TRUE(succeeded(context_->save()));
        context_ = std::make_unique<ModelContext>(*container_);
        // Makes sure the store kept the loop; if it had dropped the link, the tests below would
        // pass on ordinary chains and prove nothing.
        ASSERT_TRUE(byName(*context_, "A")->parent());
        ASSERT_EQ(byName(*context_, "A")->parent()->name(), QStringLiteral("C"));
    }
};

TEST_F(FoldersWithLoops, theInsideTestEndsAtTheFirstFolderSeenAgain)
{
    using Folders::isDescendant;
    auto a = byName(*context_, "A");
    auto c = byName(*context_, "C");
    auto d = byName(*context_, "D");
    auto e = byName(*context_, "E");
    auto unrelated = byName(*context_, "Unrelated");

    // C is A's direct parent, so one step answers this. D takes the longer way, over C and B to A.
    EXPECT_TRUE(isDescendant(*a, *c));
    EXPECT_TRUE(isDescendant(*d, *a));
    EXPECT_TRUE(isDescendant(*e, *e));
    // The walk goes A, C, B and then meets A again without having found the folder. Only
    // remembering the folders already seen ends it. From D the walk first enters the loop at C, so
    // the repeated folder need not be the one it started from.
    EXPECT_FALSE(isDescendant(*a, *unrelated));
    EXPECT_FALSE(isDescendant(*d, *e));
    EXPECT_FALSE(isDescendant(*e, *unrelated));
}

TEST_F(FoldersWithLoops, deletingAFolderInALoopDeletesTheLoopAndWhatHangsFromIt)
{
    // Going down from B reaches C, then A and D, and A leads back to B, which must not be entered
    // a second time. E is its own only child, the shortest loop.
    Folders::deleteFolder(byName(*context_, "B"), *context_);
    Folders::deleteFolder(byName(*context_, "E"), *context_);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    EXPECT_EQ(names(all<Folder>(reader)), QStringList{q("Unrelated")});
}

TEST_F(FoldersWithLoops, foldersInALoopAreNobodysChildrenButTheirParents)
{
    // The top level is made of folders without a parent. A, B, C and E each have one, so none of
    // them is listed there, and a looped folder shows up only under its own parent.
    EXPECT_EQ(names(children(nullptr, *context_)), QStringList{q("Unrelated")});
    EXPECT_EQ(names(children(byName(*context_, "C"), *context_)), (QStringList{q("A"), q("D")}));
    // E counts as its own child with order 0, so the next free order under it is 1.
    auto created = create("New", byName(*context_, "E"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->sortOrder(), 1);
}

// ---------------------------------------------------------------------------
// Turning saved searches into smart folders

TEST_F(FoldersInLibrary, migrationAppendsOneSmartFolderPerSavedSearchInTheirOrderOnce)
{
    folder("Top 0", 0);
    auto top4 = folder("Top 4", 4);
    // The highest order in the library, but not at the top level, so it must not count: the new
    // folders start at 5, one past "Top 4".
    folder("Nested 9", 9, top4);
    const QByteArray query(R"({"version":1,"scope":{"all":{}},"text":"rent","tokens":[]})");
    // The added space means nothing to a JSON reader but shows up in the comparison of bytes
    // below; decoding the query and encoding it again would lose it. This search is also inserted
    // first although its order is 2, so the result has to follow the sort order.
    auto third = savedSearch("Third", 2, query + " ");
    auto first = savedSearch("First", 0, query);
    // Bytes that cannot be read still get a folder, so the data is carried over as it is.
    auto second = savedSearch("Second", 1, QByteArray("not json"));
    // Without query data there is nothing to build a smart folder from, so this search gets none.
    savedSearch("Empty", 3, std::nullopt);
    ASSERT_TRUE(succeeded(context_->save()));

    EXPECT_TRUE(migrate());
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    const FolderList top = children(nullptr, reader);
    ASSERT_EQ(names(top), (QStringList{q("Top 0"), q("Top 4"), q("First"), q("Second"), q("Third")}));
    const std::vector<std::shared_ptr<SavedSearch>> searches{first, second, third};
    for (size_t i = 0; i < searches.size(); ++i) {
        // The two folders that were at the top level before take places 0 and 1, so the migrated
        // ones begin at place 2.
        const auto& smart = top.at(qsizetype(i) + 2);
        SCOPED_TRACE(smart->name().toStdString());
        EXPECT_EQ(smart->sortOrder(), qint64(5 + i));
        EXPECT_EQ(smart->sourceID(),
                  QStringLiteral("savedSearch.") + foundation::uuid::toString(searches[i]->id()));
        EXPECT_EQ(smart->filterData(), searches[i]->queryData()) << "byte for byte";
        EXPECT_EQ(smart->symbolName(), QStringLiteral("folder.badge.gearshape"));
        EXPECT_EQ(Folders::savedSearchID(*smart), searches[i]->id());
    }
    ASSERT_TRUE(top.at(2)->filter());
    EXPECT_EQ(top.at(2)->filter()->text, QStringLiteral("rent"));
    EXPECT_FALSE(top.at(3)->filter()) << "unreadable bytes make a smart folder without a filter";
    EXPECT_EQ(all<SavedSearch>(reader).size(), 4) << "the saved searches stay";

    // A second run in a new context has to recognise the migrated folders by their stored source
    // ids. It must also leave no pending change, so that repeating the migration writes nothing.
    context_ = std::make_unique<ModelContext>(*container_);
    EXPECT_FALSE(migrate());
    EXPECT_FALSE(context_->hasChanges());
    // Three folders from the start and three migrated ones; the second run added none.
    EXPECT_EQ(all<Folder>(*context_).size(), 6);
}

TEST_F(FoldersInLibrary, migrationIntoAnEmptyLibraryStartsAtZero)
{
    // With no top-level folder there is no largest order to go past, so the first position is 0.
    savedSearch("Only", 0, QByteArray("{}"));
    EXPECT_TRUE(migrate());
    const auto folders = all<Folder>(*context_);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.first()->sortOrder(), 0);
    EXPECT_FALSE(folders.first()->parent());
}

TEST_F(FoldersInLibrary, migrationKeepsTheOlderOfTwoFoldersForOneSavedSearch)
{
    auto search = savedSearch("Search", 0, QByteArray("{}"));
    const QString key = QStringLiteral("savedSearch.") + foundation::uuid::toString(search->id());
    auto older = folder("Older", 0);
    older->setSourceID(key);
    // The creation dates decide which of the two stays: 1000 is kept and 2000 goes.
    older->setCreatedAt(Date(1000));
    auto newer = folder("Newer", 1);
    newer->setSourceID(key);
    newer->setCreatedAt(Date(2000));
    // These hang from the folder that will go. They have to move to the kept one first, as
    // deleting a folder takes everything below it along.
    folder("Child 1", 0, newer);
    folder("Child 2", 1, newer);
    ASSERT_TRUE(succeeded(context_->save()));

    // Merging duplicates counts as a change too, even though no smart folder is created.
    EXPECT_TRUE(migrate());
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    EXPECT_EQ(sortedNames(all<Folder>(reader)), (QStringList{q("Child 1"), q("Child 2"), q("Older")}));
    EXPECT_EQ(names(children(byName(reader, "Older"), reader)), (QStringList{q("Child 1"), q("Child 2")}));
    // Folders::deleteFolder would have removed the search as well, because the source id of
    // "Newer" names it. Dropping a duplicate therefore has to leave the search out.
    EXPECT_EQ(all<SavedSearch>(reader).size(), 1) << "a duplicate goes without its saved search";
}

TEST_F(FoldersInLibrary, migrationMovesNoFolderUnderOneInsideIt)
{
    auto search = savedSearch("Search", 0, QByteArray("{}"));
    const QString key = QStringLiteral("savedSearch.") + foundation::uuid::toString(search->id());
    // The folder that will go is the one at the top: Newer holds Holder and Sibling, and Holder
    // holds Older. Its children cannot all simply move under Older.
    auto newer = folder("Newer", 0);
    newer->setSourceID(key);
    newer->setCreatedAt(Date(2000));
    auto holder = folder("Holder", 0, newer);
    // Earlier than both duplicates, yet no rival to them, since it has no source id.
    holder->setCreatedAt(Date(500));
    auto older = folder("Older", 0, holder);
    older->setSourceID(key);
    older->setCreatedAt(Date(1000));
    folder("Sibling", 1, newer);
    ASSERT_TRUE(succeeded(context_->save()));

    EXPECT_TRUE(migrate());
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    // Moving Holder under Older would close a loop, because Older is inside Holder, and both would
    // vanish from the top level. Holder becomes a top-level folder instead.
    EXPECT_EQ(names(children(nullptr, reader)), QStringList{q("Holder")});
    EXPECT_EQ(names(children(byName(reader, "Holder"), reader)), QStringList{q("Older")});
    // Sibling has nothing to do with the chain above Older, so it moves under the kept folder as
    // usual.
    EXPECT_EQ(names(children(byName(reader, "Older"), reader)), QStringList{q("Sibling")});
}

} // namespace
} // namespace qb::core
