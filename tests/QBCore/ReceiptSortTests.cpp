// The sorts of the receipt list: raw values kept in the user defaults, the
// store order of each sort, and the rules that decide when a fetch is paged.

#include "QBCore/Queries/ReceiptSort.h"

#include "Platform/Foundation/JsonCoding.h"

#include <QSet>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::allCases;
using foundation::fromRaw;
using foundation::JsonError;
using foundation::rawValue;
using objectstore::SortDescriptor;
namespace json = foundation::json;

// "purchaseDate desc, createdAt desc"; text keys are marked "(text)".
std::string render(const std::vector<SortDescriptor>& descriptors)
{
    std::string out;
    for (const SortDescriptor& d : descriptors) {
        // The separator goes in before every descriptor but the first, so an empty list renders as
        // an empty string, and the order of the keys is part of the text compared.
        if (!out.empty())
            out += ", ";
        out += d.keyPath.toStdString() + (d.ascending ? " asc" : " desc");
        // Only the localized comparison is marked, so a text key that lost it would no longer
        // match its "(text)" in the table.
        if (d.comparator == SortDescriptor::Comparator::localizedStandard)
            out += " (text)";
    }
    return out;
}

// Joins raw values with single spaces in the order given, without sorting. Expected strings must
// therefore list then-bys in the order of allCases, and an empty list gives "".
template <typename E>
std::string names(const std::vector<E>& values)
{
    std::string out;
    for (E value : values)
        out += (out.empty() ? "" : " ") + rawValue(value).toStdString();
    return out;
}

// Every sort as the sort menu lists it: its store order, its three flags,
// and the then-bys that add nothing to it.
struct SortRow {
    // Looked up with fromRaw to get the sort, and also compared as text with the declared cases.
    const char* raw;
    const char* storeOrder;
    // Expected from sortsInMemory. It equals allRows in every row but customField, which needs all
    // rows without being sorted in memory.
    bool inMemory;
    // Expected from needsAllRows. The sorts with true here are the ones whose pagedWith is empty
    // in pagingRows.
    bool allRows;
    bool listedOnlyWhenCurrent;
    // In the declaration order of ReceiptThenBy, since the test collects them that way. dateNewest
    // stands in every row, so it never adds anything to a sort.
    const char* ineffectiveThenBys;
};

// Shared by dateNewest and by the sorts that have no store key of their own, such as card or tags.
constexpr const char* kNewest = "purchaseDate desc, createdAt desc";

// The order of the rows matters: the first test compares it with the order in which ReceiptSort
// declares its cases.
const SortRow sortRows[] = {
    {"dateNewest", kNewest, false, false, false, "dateNewest dateOldest"},
    {"dateOldest", "purchaseDate asc, createdAt asc", false, false, false, "dateNewest dateOldest"},
    {"merchant", "merchantName asc (text), purchaseDate desc, createdAt desc", false, false, false,
     "dateNewest merchant"},
    {"merchantDescending", "merchantName desc (text), purchaseDate desc, createdAt desc", false, false, false,
     "dateNewest merchant"},
    {"totalHighest", "total desc, purchaseDate desc, createdAt desc", false, false, false,
     "dateNewest amountHighest amountLowest"},
    {"totalLowest", "total asc, purchaseDate desc, createdAt desc", false, false, false,
     "dateNewest amountHighest amountLowest"},
    {"added", "createdAt desc", false, false, false,
     "dateNewest dateOldest merchant amountHighest amountLowest category"},
    {"addedOldest", "createdAt asc", false, false, true,
     "dateNewest dateOldest merchant amountHighest amountLowest category"},
    {"returnBy", "returnBy asc, createdAt asc", true, true, false, "dateNewest"},
    {"payBy", "payBy asc, createdAt asc", true, true, true, "dateNewest"},
    {"card", kNewest, true, true, false, "dateNewest"},
    {"notes", "notes asc (text), purchaseDate desc, createdAt desc", true, true, true, "dateNewest"},
    {"category", kNewest, true, true, true, "dateNewest category"},
    {"book", kNewest, true, true, true, "dateNewest"},
    {"documentType", kNewest, true, true, true, "dateNewest"},
    {"customField", kNewest, false, true, true, "dateNewest"},
    {"warrantyUntil", kNewest, true, true, true, "dateNewest"},
    {"tax", kNewest, true, true, true, "dateNewest"},
    {"tags", kNewest, true, true, true, "dateNewest"},
    {"fileName", kNewest, true, true, true, "dateNewest"},
};

// Comparing whole lists catches a case that is added, removed, renamed or moved. A new sort needs
// a row at the same position in sortRows, and one in pagingRows too.
TEST(ReceiptSort, casesAreTheMenuInDeclarationOrder)
{
    std::vector<std::string> expected;
    for (const SortRow& row : sortRows)
        expected.push_back(row.raw);
    std::vector<std::string> actual;
    for (ReceiptSort sort : allCases<ReceiptSort>())
        actual.push_back(rawValue(sort).toStdString());
    EXPECT_EQ(actual, expected);

    const auto thenBys = allCases<ReceiptThenBy>();
    EXPECT_EQ(names(std::vector<ReceiptThenBy>(thenBys.begin(), thenBys.end())),
              "dateNewest dateOldest merchant amountHighest amountLowest category");
}

TEST(ReceiptSort, everySortHasTheStoreOrderAndFlagsOfItsRow)
{
    for (const SortRow& row : sortRows) {
        const std::optional<ReceiptSort> sort = fromRaw<ReceiptSort>(QString::fromLatin1(row.raw));
        // The sort is dereferenced in the checks below, so an unknown raw value has to end the
        // test here.
        ASSERT_TRUE(sort) << row.raw;
        EXPECT_EQ(render(sortDescriptors(*sort)), row.storeOrder) << row.raw;
        EXPECT_EQ(sortsInMemory(*sort), row.inMemory) << row.raw;
        EXPECT_EQ(needsAllRows(*sort), row.allRows) << row.raw;
        EXPECT_EQ(listedOnlyWhenCurrent(*sort), row.listedOnlyWhenCurrent) << row.raw;
    }
}

TEST(ReceiptSort, thenByIsEffectiveUnlessTheSortImpliesIt)
{
    for (const SortRow& row : sortRows) {
        const ReceiptSort sort = *fromRaw<ReceiptSort>(QString::fromLatin1(row.raw));
        std::vector<ReceiptThenBy> ineffective;
        for (ReceiptThenBy thenBy : allCases<ReceiptThenBy>()) {
            if (!isEffective(thenBy, sort))
                ineffective.push_back(thenBy);
        }
        // For totalHighest the list is "dateNewest amountHighest amountLowest", which leaves
        // dateOldest, merchant and category as the then-bys that change its order.
        EXPECT_EQ(names(ineffective), row.ineffectiveThenBys) << row.raw;
    }

    // The pairs the rules name.
    EXPECT_FALSE(isEffective(ReceiptThenBy::dateOldest, ReceiptSort::dateNewest));
    // The direction of the sort makes no difference: merchant is implied by both merchant sorts,
    // as either amount then-by is by both total sorts.
    EXPECT_FALSE(isEffective(ReceiptThenBy::merchant, ReceiptSort::merchantDescending));
    EXPECT_FALSE(isEffective(ReceiptThenBy::amountLowest, ReceiptSort::totalHighest));
    EXPECT_FALSE(isEffective(ReceiptThenBy::category, ReceiptSort::category));
    EXPECT_TRUE(isEffective(ReceiptThenBy::category, ReceiptSort::merchant));
    EXPECT_TRUE(isEffective(ReceiptThenBy::merchant, ReceiptSort::totalHighest));
    // card has the same store order as dateNewest, yet dateOldest counts here and not there. The
    // rule depends on the sort itself and cannot be read off its descriptors.
    EXPECT_TRUE(isEffective(ReceiptThenBy::dateOldest, ReceiptSort::card));
    EXPECT_TRUE(isEffective(ReceiptThenBy::amountHighest, ReceiptSort::customField));
}

// For each sort, the then-bys with which a fetch takes one page; the
// reversal flag changes none of them.
struct PagingRow {
    ReceiptSort sort;
    // Empty when no then-by lets the sort be paged.
    const char* pagedWith;
};

// For the first eight sorts the list equals ineffectiveThenBys in sortRows: a page will do as long
// as the then-by adds nothing. The others need all rows, so even an ineffective then-by such as
// dateNewest does not make them paged.
const PagingRow pagingRows[] = {
    {ReceiptSort::dateNewest, "dateNewest dateOldest"},
    {ReceiptSort::dateOldest, "dateNewest dateOldest"},
    {ReceiptSort::merchant, "dateNewest merchant"},
    {ReceiptSort::merchantDescending, "dateNewest merchant"},
    {ReceiptSort::totalHighest, "dateNewest amountHighest amountLowest"},
    {ReceiptSort::totalLowest, "dateNewest amountHighest amountLowest"},
    {ReceiptSort::added, "dateNewest dateOldest merchant amountHighest amountLowest category"},
    {ReceiptSort::addedOldest, "dateNewest dateOldest merchant amountHighest amountLowest category"},
    {ReceiptSort::returnBy, ""},
    {ReceiptSort::payBy, ""},
    {ReceiptSort::card, ""},
    {ReceiptSort::notes, ""},
    {ReceiptSort::category, ""},
    {ReceiptSort::book, ""},
    {ReceiptSort::documentType, ""},
    {ReceiptSort::customField, ""},
    {ReceiptSort::warrantyUntil, ""},
    {ReceiptSort::tax, ""},
    {ReceiptSort::tags, ""},
    {ReceiptSort::fileName, ""},
};

TEST(ReceiptSort, pagingFollowsTheSortTheThenByAndTheReversalFlag)
{
    // Fails when a sort is added without a row here, which the loop alone would not notice.
    ASSERT_EQ(std::size(pagingRows), allCases<ReceiptSort>().size());
    for (const PagingRow& row : pagingRows) {
        for (const bool reversed : {false, true}) {
            // Collected afresh for each value of the flag and compared with the same string, which
            // is how the test shows that reversal changes nothing.
            std::vector<ReceiptThenBy> paged;
            for (ReceiptThenBy thenBy : allCases<ReceiptThenBy>()) {
                // Only isPaged takes the reversal flag. fetchesAllRows has no such parameter, so
                // the check below compares it with the unreversed answer in both passes.
                if (isPaged(row.sort, thenBy, reversed))
                    paged.push_back(thenBy);
                // Every fetch that is not paged fetches all rows, and the
                // other way round.
                EXPECT_EQ(fetchesAllRows(row.sort, thenBy), !isPaged(row.sort, thenBy, false))
                    << rawValue(row.sort).toStdString() << " then " << rawValue(thenBy).toStdString();
            }
            EXPECT_EQ(names(paged), row.pagedWith)
                << rawValue(row.sort).toStdString() << (reversed ? " reversed" : "");
        }
    }

    // dateNewest alone is paged; with the then-by merchant it is not.
    EXPECT_TRUE(isPaged(ReceiptSort::dateNewest, ReceiptThenBy::dateNewest, false));
    // merchant is effective after dateNewest, so the store order alone is not enough and all rows
    // are fetched.
    EXPECT_FALSE(isPaged(ReceiptSort::dateNewest, ReceiptThenBy::merchant, false));
    EXPECT_TRUE(fetchesAllRows(ReceiptSort::dateNewest, ReceiptThenBy::merchant));
    // customField needs all rows but is not reversed in memory.
    EXPECT_TRUE(needsAllRows(ReceiptSort::customField));
    EXPECT_FALSE(sortsInMemory(ReceiptSort::customField));
}

TEST(ReceiptSort, rawValuesMatchExactly)
{
    for (ReceiptSort sort : allCases<ReceiptSort>())
        EXPECT_EQ(fromRaw<ReceiptSort>(rawValue(sort)), sort);
    for (ReceiptThenBy thenBy : allCases<ReceiptThenBy>())
        EXPECT_EQ(fromRaw<ReceiptThenBy>(rawValue(thenBy)), thenBy);

    // Wrong case, surrounding spaces, a mere prefix and the empty string are all refused: nothing
    // is trimmed or folded before matching.
    const char* unknown[] = {"merchantdescending", "", "DateNewest", " dateNewest", "dateNewest ", "date"};
    for (const char* raw : unknown) {
        EXPECT_EQ(fromRaw<ReceiptSort>(QString::fromLatin1(raw)), std::nullopt) << '"' << raw << '"';
        EXPECT_EQ(fromRaw<ReceiptThenBy>(QString::fromLatin1(raw)), std::nullopt) << '"' << raw << '"';
    }
    // "tags" is a raw value of ReceiptSort but not of ReceiptThenBy, so each enum accepts only its
    // own cases.
    EXPECT_EQ(fromRaw<ReceiptThenBy>(QStringLiteral("tags")), std::nullopt);
}

TEST(ReceiptSort, codedAsTheRawValueAlone)
{
    for (ReceiptSort sort : allCases<ReceiptSort>()) {
        const auto bytes = json::encode(sort);
        ASSERT_TRUE(bytes.ok());
        // The whole document is one quoted string, such as "merchant" with its quotes, with no
        // object around it.
        EXPECT_EQ(bytes->toStdString(), '"' + rawValue(sort).toStdString() + '"');
        const auto decoded = json::decode<ReceiptSort>(*bytes);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(*decoded, sort);
    }
    const auto thenBy = json::encode(ReceiptThenBy::amountLowest);
    ASSERT_TRUE(thenBy.ok());
    EXPECT_EQ(thenBy->toStdString(), "\"amountLowest\"");

    // A string has the right JSON type but names no case, which is reported as corrupted data. The
    // number below already has the wrong type and gives a type mismatch instead.
    const auto unknown = json::decode<ReceiptSort>("\"merchantdescending\"");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().kind(), JsonError::Kind::dataCorrupted);
    const auto number = json::decode<ReceiptThenBy>("2");
    ASSERT_FALSE(number.ok());
    EXPECT_EQ(number.error().kind(), JsonError::Kind::typeMismatch);
}

TEST(ReceiptSort, hashedByTheRawValue)
{
    QSet<ReceiptSort> sorts;
    for (ReceiptSort sort : allCases<ReceiptSort>()) {
        // Both sides get the same seed, since a hash can be compared only under an equal seed.
        // ::qHash names Qt's global overload for the string.
        EXPECT_EQ(qHash(sort, 5), ::qHash(rawValue(sort), 5));
        sorts.insert(sort);
    }
    // No two sorts may collapse into one entry, so the set must hold as many elements as there are
    // cases.
    EXPECT_EQ(static_cast<std::size_t>(sorts.size()), allCases<ReceiptSort>().size());
    for (ReceiptThenBy thenBy : allCases<ReceiptThenBy>())
        EXPECT_EQ(qHash(thenBy, 5), ::qHash(rawValue(thenBy), 5));
}

} // namespace
} // namespace qb::core
