// The read side of an open library: pages of the receipt list and their
// count, totals per currency summed inside the store, book progress, and the
// background reader that computes them on a thread and context of its own.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/LibraryReader.h"
#include "QBCore/Reader/ReceiptPaging.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "CoreApplication.h"
#include "DecimalText.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <random>

namespace qb::core {
namespace {

using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using objectstore::FetchDescriptor;
using objectstore::GroupedSum;
using objectstore::ModelContext;
using objectstore::StoreError;
using testsupport::dec;
using testsupport::succeeded;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

// Both totals() and progress() pass this calendar on, so years begin at midnight in Athens
// whatever time zone the machine runs in. It has to name the same zone as at(), or the receipts
// placed at the turn of the year would land on the wrong side.
const Calendar athens(QTimeZone("Europe/Athens"));

// The instant of a wall-clock time in Athens.
Date at(int year, int month, int day, int hour = 12)
{
    // Athens is two hours ahead of UTC in winter, so at(2024, 1, 1, 0) is 22:00 UTC on 31 December
    // 2023. A year worked out in UTC would therefore differ from the expected one.
    return Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone("Europe/Athens")));
}

// The receipt() and book() helpers only insert into the context they are given; saving is left to
// the test. The totals() and progress() helpers each open a context of their own on the container,
// so whatever they should count must be saved first.
class LibraryReaderTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // The amount is passed as text and turned into a Decimal, so no binary rounding enters the
    // expected sums. Without a date the receipt stays undated, which the book progress test relies
    // on.
    std::shared_ptr<Receipt> receipt(ModelContext& context, const char* total, const char* currency,
                                     std::optional<Date> date = std::nullopt)
    {
        auto made = Receipt::make(dec(total), QString::fromLatin1(currency));
        made->setPurchaseDate(date);
        context.insert(made);
        return made;
    }

    // A target of std::nullopt leaves the amount unset, which is a different case from a target of
    // "0"; the book progress test uses both.
    std::shared_ptr<Book> book(ModelContext& context, const char* name, std::optional<const char*> target,
                               std::optional<qint64> year = std::nullopt)
    {
        auto made = Book::make(QString::fromLatin1(name), year);
        if (target)
            made->setTargetAmount(dec(*target));
        context.insert(made);
        return made;
    }

    // A failed read is recorded with EXPECT and answered with default totals, because ASSERT can
    // only be used in a function that returns void. The test goes on after such a failure, so
    // later mismatches may just follow from it.
    ReceiptTotals totals(const ReceiptFilter& filter = ReceiptFilter())
    {
        ModelContext reader(*container_);
        auto result = LibraryReader::totals(filter, reader, athens);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description().toStdString());
        return result.ok() ? *result : ReceiptTotals();
    }

    // On failure this yields an empty hash, so value() in the calling test gives a default
    // BookProgress and the comparison fails without a crash.
    QHash<QUuid, BookProgress> progress()
    {
        ModelContext reader(*container_);
        auto result = LibraryReader::bookProgress(reader, athens);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description().toStdString());
        return result.ok() ? *result : QHash<QUuid, BookProgress>();
    }
};

// --- Sums inside the store -------------------------------------------------

TEST_F(LibraryReaderTest, sumsGroupByTheExactStoredTextAndAgreeWithUnsavedChanges)
{
    ModelContext context(*container_);
    receipt(context, "10.10", "USD");
    receipt(context, "5.05", "USD");
    receipt(context, "0.001", "usd"); // another code: never folded into USD
    receipt(context, "7", "");
    receipt(context, "-2.5", "");
    ASSERT_TRUE(succeeded(context.save()));

    // The tests do not rely on the order in which groups come back, so both results are sorted
    // before comparing. std::get throws when the group is not text, so this fits only sums grouped
    // by a text field.
    const auto sorted = [](std::vector<GroupedSum> groups) {
        std::sort(groups.begin(), groups.end(), [](const GroupedSum& a, const GroupedSum& b) {
            return std::get<QString>(a.group) < std::get<QString>(b.group);
        });
        return groups;
    };
    // The receipts without a currency form a group of their own: 7 - 2.5 = 4.5 over two receipts.
    // The rows stand in the order of the sort above, where capitals come before small letters, so
    // "usd" is at index 2.
    const std::vector<GroupedSum> expected = {{QString(), dec("4.5"), 2},
                                              {QStringLiteral("USD"), dec("15.15"), 2},
                                              {QStringLiteral("usd"), dec("0.001"), 1}};
    // Everything is saved at this point, so this is the answer for a context with no pending
    // changes; the second call below repeats it with one pending receipt.
    const auto stored = context.fetchSums(FetchDescriptor::of<Receipt>(), QStringLiteral("total"),
                                          QStringLiteral("currencyCode"));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(sorted(*stored), expected);

    // With an unsaved receipt the same sums come from the objects.
    receipt(context, "1", "usd");
    auto merged = context.fetchSums(FetchDescriptor::of<Receipt>(), QStringLiteral("total"),
                                    QStringLiteral("currencyCode"));
    ASSERT_TRUE(merged.ok());
    auto withNew = expected;
    // Only the "usd" group changes: 0.001 + 1 = 1.001, now over two receipts.
    withNew[2] = {QStringLiteral("usd"), dec("1.001"), 2};
    EXPECT_EQ(sorted(*merged), withNew);

    // Ungrouped: one group, or none when nothing is selected.
    ASSERT_TRUE(succeeded(context.save()));
    const auto all = context.fetchSums(FetchDescriptor::of<Receipt>(), QStringLiteral("total"));
    ASSERT_TRUE(all.ok());
    // The whole is 4.5 + 15.15 + 1.001 = 20.651 over six receipts, with different currencies added
    // together because no grouping was asked for.
    EXPECT_EQ(*all, (std::vector<GroupedSum>{{{}, dec("20.651"), 6}}));
    // A freshly made identifier matches no receipt. The answer is then a success with no groups,
    // not one group with a sum of zero.
    const auto none = context.fetchSums(
        FetchDescriptor::of<Receipt>(Receipt::idPredicate(QUuid::createUuid())), QStringLiteral("total"));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

TEST_F(LibraryReaderTest, sumsRefuseWhatTheyCannotAnswer)
{
    ModelContext context(*container_);
    FetchDescriptor paged = FetchDescriptor::of<Receipt>();
    paged.fetchLimit = 10;
    // Each row has one thing wrong with an otherwise valid request, so a refusal can be traced to
    // that one cause. A request that cannot be answered must come back as invalidRequest, not as a
    // partial or empty sum.
    const struct {
        const char* name;
        FetchDescriptor descriptor;
        QString summed;
        std::optional<QString> groupedBy;
    } cases[] = {
        {"paged", paged, QStringLiteral("total"), std::nullopt},
        {"no such field", FetchDescriptor::of<Receipt>(), QStringLiteral("nothing"), std::nullopt},
        {"not a decimal", FetchDescriptor::of<Receipt>(), QStringLiteral("notes"), std::nullopt},
        {"to-many group", FetchDescriptor::of<Receipt>(), QStringLiteral("total"), QStringLiteral("tags")},
    };
    for (const auto& c : cases) {
        const auto result = context.fetchSums(c.descriptor, c.summed, c.groupedBy);
        // This must be the fatal form, since the next line reads the error, which exists only when
        // the result is not ok.
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind, StoreError::Kind::invalidRequest) << c.name;
    }
}

TEST_F(LibraryReaderTest, aDamagedAmountFailsTheSumInsteadOfBeingSkipped)
{
    {
        // The block closes this context before the row is changed behind its back, and the read
        // below uses a new one, so no object still in memory can hide the damaged amount.
        ModelContext context(*container_);
        receipt(context, "10", "USD");
        receipt(context, "20", "USD");
        ASSERT_TRUE(succeeded(context.save()));
    }
    // Plain SQL is needed because the model takes a Decimal and could not store the word.
    // MIN(Z_PK) picks a single row, so one good amount remains and a sum that skipped the bad one
    // would look plausible.
    shell(QStringLiteral(
        "UPDATE ZRECEIPT SET ZTOTAL = 'twelve' WHERE Z_PK = (SELECT MIN(Z_PK) FROM ZRECEIPT);"));
    ModelContext reader(*container_);
    const auto result = LibraryReader::totals(ReceiptFilter(), reader, athens);
    ASSERT_FALSE(result.ok());
    // Finding the name of the summing function in the description ties the failure to the sum
    // itself and not to some earlier step of the read.
    EXPECT_TRUE(result.error().description().contains(QStringLiteral("qb_decsum")))
        << result.error().description().toStdString();
}

// --- Totals ----------------------------------------------------------------

TEST_F(LibraryReaderTest, totalsArePerCurrencyAndSortedByAmount)
{
    // With no receipts at all the result equals empty(), which is checked before anything is
    // inserted.
    EXPECT_EQ(totals(), ReceiptTotals::empty());
    {
        ModelContext context(*container_);
        receipt(context, "10.10", "USD");
        receipt(context, "5.05", "USD");
        receipt(context, "7.00", "EUR");
        ASSERT_TRUE(succeeded(context.save()));
    }
    const ReceiptTotals result = totals();
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(result.byCurrency.size(), 2);
    EXPECT_EQ(result.byCurrency.value(QStringLiteral("USD")), dec("15.15"));
    EXPECT_EQ(result.byCurrency.value(QStringLiteral("EUR")), dec("7"));
    // The larger sum comes first, 15.15 before 7. Decimals compare by value, so the stored "7.00"
    // equals dec("7").
    EXPECT_EQ(result.sortedAmounts(), (QList<ReceiptTotals::Amount>{{QStringLiteral("USD"), dec("15.15")},
                                                                    {QStringLiteral("EUR"), dec("7")}}));
}

TEST_F(LibraryReaderTest, sortedAmountsBreakTiesByCodeAndPutNegativeSumsLast)
{
    ReceiptTotals totals;
    // The totals are filled in by hand, so only the ordering is tested and no store is read. 5 and
    // 5.00 are the same value, which makes EUR and USD a tie that the code must settle; a QHash
    // has no order of its own to fall back on.
    totals.byCurrency = {{QStringLiteral("USD"), dec("5")},
                         {QStringLiteral("EUR"), dec("5.00")},
                         {QStringLiteral("GBP"), dec("-1")},
                         {QStringLiteral("JPY"), dec("0")}};
    EXPECT_EQ(totals.sortedAmounts(), (QList<ReceiptTotals::Amount>{{QStringLiteral("EUR"), dec("5")},
                                                                    {QStringLiteral("USD"), dec("5")},
                                                                    {QStringLiteral("JPY"), dec("0")},
                                                                    {QStringLiteral("GBP"), dec("-1")}}));
}

TEST_F(LibraryReaderTest, totalsFollowTheFilterAndCountReceiptsInReview)
{
    QUuid travel;
    {
        ModelContext context(*container_);
        auto trip = book(context, "Travel", std::nullopt);
        // The identifier is copied out because the book object belongs to a context that is gone
        // when the filter is built.
        travel = trip->id();
        receipt(context, "100", "EUR", at(2024, 1, 1, 0))->setBook(trip); // the first hour of 2024 in Athens
        // One hour before the receipt above, yet in 2023 by the Athens calendar, so the year token
        // must leave it out.
        receipt(context, "40", "EUR", at(2023, 12, 31, 23))->setBook(trip);
        auto waiting = receipt(context, "3.5", "EUR", at(2024, 6, 1));
        waiting->setReviewStateRaw(1);
        waiting->setBook(trip);
        receipt(context, "-20", "EUR", at(2024, 7, 1))->setBook(trip); // a refund lowers the sum
        // This receipt has a 2024 date but is deleted and in no book. It must be missing from the
        // book's totals and be the only one in the recently deleted scope.
        receipt(context, "999", "EUR", at(2024, 2, 1))->setDeletedAt(at(2024, 3, 1));
        receipt(context, "1", "USD", at(2024, 2, 1));
        ASSERT_TRUE(succeeded(context.save()));
    }
    // The expected sum is 100 + 3.5 - 20 = 83.5 over three receipts. The 40 falls in 2023, and the
    // 999 and the dollar receipt are not in the book, so no USD entry may appear either.
    const ReceiptTotals inBook = totals(ReceiptFilter(Scope::book(travel), QString(), {Token::year(2024)}));
    EXPECT_EQ(inBook.count, 3);
    EXPECT_EQ(inBook.byCurrency, (QHash<QString, Decimal>{{QStringLiteral("EUR"), dec("83.5")}}));

    const ReceiptTotals deleted = totals(ReceiptFilter(Scope::recentlyDeleted(), QString(), {}));
    EXPECT_EQ(deleted.count, 1);
    EXPECT_EQ(deleted.byCurrency.value(QStringLiteral("EUR")), dec("999"));

    // A search that finds nothing must equal the totals of an empty library, with no currency left
    // behind at zero.
    const ReceiptTotals nothing = totals(ReceiptFilter(Scope::all(), QStringLiteral("no such words"), {}));
    EXPECT_EQ(nothing, ReceiptTotals::empty());
}

// --- Paging ----------------------------------------------------------------

TEST(ReceiptPagingRules, pagesExactlyTheSortsTheStoreCanProduce)
{
    const ReceiptFilter filter;
    // The loops walk the enumerations by number from 0 to the named last value. A value added
    // after fileName or category would not be covered until these bounds are moved.
    for (int s = 0; s <= static_cast<int>(ReceiptSort::fileName); ++s) {
        const auto sort = static_cast<ReceiptSort>(s);
        for (int t = 0; t <= static_cast<int>(ReceiptThenBy::category); ++t) {
            const auto thenBy = static_cast<ReceiptThenBy>(t);
            // A sort can be paged only when it stands no later than addedOldest in the enumeration
            // and the second sort has no effect on it. Reordering ReceiptSort would change what
            // this expression expects.
            const bool paged = s <= static_cast<int>(ReceiptSort::addedOldest) && !isEffective(thenBy, sort);
            for (const bool reversed : {false, true}) {
                // Offset 400 with a limit of 200 asks for the third page. Where paging is
                // impossible, both must be dropped together: an offset kept without the limit
                // would lose the first 400 receipts.
                const FetchDescriptor d =
                    ReceiptPaging::fetchDescriptor(filter, sort, thenBy, reversed, 400, 200);
                SCOPED_TRACE(testing::Message()
                             << foundation::rawValue(sort).toStdString() << " then "
                             << foundation::rawValue(thenBy).toStdString() << (reversed ? " reversed" : ""));
                EXPECT_EQ(d.fetchLimit, paged ? std::optional<int>(200) : std::nullopt);
                EXPECT_EQ(d.fetchOffset, paged ? 400 : 0);
                // The store is given just the keys of the main sort, even when the second sort is
                // effective; the descriptor does not carry that second order.
                EXPECT_EQ(d.sortBy.size(), sortDescriptors(sort).size());
                EXPECT_FALSE(d.propertiesToFetch.has_value());
                EXPECT_TRUE(d.relationshipKeyPathsForPrefetching.isEmpty());
            }
        }
    }
    // The worked cases.
    EXPECT_TRUE(ReceiptPaging::fetchDescriptor(filter, ReceiptSort::totalHighest, ReceiptThenBy::dateNewest,
                                               false, 0, 200)
                    .fetchLimit);
    // Same main sort as the case above, but merchant is an effective second key, so the limit
    // disappears and the full list is fetched.
    EXPECT_FALSE(ReceiptPaging::fetchDescriptor(filter, ReceiptSort::totalHighest, ReceiptThenBy::merchant,
                                                false, 0, 200)
                     .fetchLimit);
}

TEST_F(LibraryReaderTest, pagesContinueOneAnotherInEveryPagedSort)
{
    // Many receipts share a date, a merchant, a total and even the moment
    // they were added, so the orders lean on their last keys.
    {
        ModelContext context(*container_);
        // The fixed seed repeats the same receipts from run to run, so a failure can be
        // reproduced.
        std::mt19937 random(7);
        // The names differ only by letter case, hold numbers of different length, or are empty,
        // which leaves the merchant unset below. In the amounts, "1" and "1.00" are equal in value
        // though not in text.
        const char* merchants[] = {"Alpha", "alpha", "Beta", "Item 9", "Item 10", ""};
        const char* amounts[] = {"1", "1.00", "20", "-3", "100.5"};
        for (int i = 0; i < 450; ++i) {
            auto r = receipt(context, amounts[random() % 5], "EUR",
                             random() % 4 == 0 ? std::nullopt
                                               : std::optional<Date>(at(2024, 1 + int(random() % 3), 1)));
            const char* name = merchants[random() % 6];
            if (*name)
                r->setMerchantName(QString::fromLatin1(name));
            // There are only 20 different creation times for 450 receipts, so many share one, and
            // a sort by date added cannot separate them by that key alone.
            r->setCreatedAt(Date(700000000.0 + double(random() % 20)));
        }
        ASSERT_TRUE(succeeded(context.save()));
    }
    ModelContext context(*container_);
    const ReceiptFilter filter;
    ASSERT_EQ(ReceiptPaging::count(filter, context).value(), 450);
    for (int s = 0; s <= static_cast<int>(ReceiptSort::addedOldest); ++s) {
        const auto sort = static_cast<ReceiptSort>(s);
        SCOPED_TRACE(foundation::rawValue(sort).toStdString());
        // The limit of 1000 is above the 450 receipts, so this single query gives the complete
        // order that the pages are measured against.
        const auto whole = context.fetchIdentifiers(
            ReceiptPaging::fetchDescriptor(filter, sort, ReceiptThenBy::dateNewest, false, 0, 1000));
        ASSERT_TRUE(whole.ok());
        ASSERT_EQ(whole->size(), 450u);
        std::vector<objectstore::PersistentIdentifier> paged;
        // Each page is a separate query, so they fit together only if the order is the same each
        // time, down to the last tie. With a page size of 200 the pages would hold 200, 200 and 50
        // receipts.
        for (int offset = 0; offset < 450; offset += ReceiptPaging::pageSize) {
            auto page = context.fetch<Receipt>(ReceiptPaging::fetchDescriptor(
                filter, sort, ReceiptThenBy::dateNewest, false, offset, ReceiptPaging::pageSize));
            ASSERT_TRUE(page.ok());
            EXPECT_EQ(page->size(), std::min<qsizetype>(ReceiptPaging::pageSize, 450 - offset));
            for (const auto& r : *page)
                paged.push_back(r->persistentModelID());
        }
        // Comparing the identifiers in sequence catches a receipt that appears on two pages, one
        // that is skipped, and one that has moved.
        EXPECT_EQ(paged, *whole);
    }
}

TEST_F(LibraryReaderTest, countComesFromTheStoreAndIncludesUnsavedReceipts)
{
    ModelContext context(*container_);
    for (int i = 0; i < 5; ++i)
        receipt(context, "1", "EUR");
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(ReceiptPaging::count(ReceiptFilter(), context).value(), 5);
    receipt(context, "1", "EUR");
    EXPECT_EQ(ReceiptPaging::count(ReceiptFilter(), context).value(), 6);
    // The count follows the scope of the filter: none of the six receipts is deleted, so this
    // scope holds none.
    EXPECT_EQ(ReceiptPaging::count(ReceiptFilter(Scope::recentlyDeleted(), QString(), {}), context).value(),
              0);
}

// --- Book progress ---------------------------------------------------------

TEST_F(LibraryReaderTest, bookProgressCountsLiveReceiptsInTheBaseCurrencyByTheBooksRule)
{
    // Identifiers are kept outside the block because the books themselves go with the context,
    // while the results are keyed by QUuid.
    QUuid trip, cards, odd, empty, noYear;
    QList<QUuid> skipped;
    {
        ModelContext context(*container_);
        // The base currency comes from this row. Without one the reader falls back to dollars, as
        // the next test shows, and all the euro amounts below would drop out.
        auto settings = LibrarySettings::make(RegionProfile::greece);
        settings->setBaseCurrencyCode(QStringLiteral("EUR"));
        context.insert(settings);

        auto travel = book(context, "Travel", "500", 2024);
        trip = travel->id();
        receipt(context, "100", "EUR", at(2024, 1, 1, 0))->setBook(travel);
        receipt(context, "50", "EUR", at(2023, 12, 31, 23))->setBook(travel);
        auto waiting = receipt(context, "25", "EUR", at(2024, 5, 1));
        waiting->setReviewStateRaw(1); // in review: counts
        waiting->setBook(travel);
        auto undated = receipt(context, "5", "EUR");
        undated->setCreatedAt(at(2024, 3, 1)); // placed by when it was added
        undated->setBook(travel);
        receipt(context, "70", "USD", at(2024, 2, 1))->setBook(travel);              // another currency
        receipt(context, "80", "EUR", at(2024, 2, 1))->setDeletedAt(at(2024, 2, 2)); // no book
        auto gone = receipt(context, "90", "EUR", at(2024, 2, 1));
        gone->setBook(travel);
        gone->setDeletedAt(at(2024, 2, 2)); // in Recently Deleted

        auto electronic = book(context, "Cards", "100", std::nullopt);
        electronic->setTargetRuleRaw(QStringLiteral("electronicPaymentsOnly"));
        cards = electronic->id();
        // Six receipts of 10 each are added, one per payment method. The expected 20 means that
        // exactly two of the methods count under this rule.
        const char* methods[] = {"card", "bankTransfer", "cash", "other", "unknown", "cheque"};
        for (const char* method : methods) {
            auto r = receipt(context, "10", "EUR", at(2024, 4, 1));
            r->setPaymentMethodRaw(QString::fromLatin1(method));
            r->setBook(electronic);
        }

        auto strange = book(context, "Odd rule", "10", std::nullopt);
        strange->setTargetRuleRaw(QStringLiteral("somethingElse")); // counts everything
        odd = strange->id();
        auto cash = receipt(context, "4", "EUR");
        cash->setPaymentMethodRaw(QStringLiteral("cash"));
        cash->setBook(strange);
        receipt(context, "-30", "EUR")->setBook(strange);

        // A book with a year but no receipts must still be reported, with zero for its year and
        // not with a missing value.
        empty = book(context, "Empty", "500", 2025)->id();
        noYear = book(context, "Receipts in no year", "1000", std::nullopt)->id();
        // An unset, a zero and a negative target all mean that there is no progress to show, so
        // these books must not appear in the result.
        skipped = {book(context, "No target", std::nullopt)->id(), book(context, "Zero", "0")->id(),
                   book(context, "Negative", "-5")->id()};
        ASSERT_TRUE(succeeded(context.save()));
    }
    const QHash<QUuid, BookProgress> result = progress();
    EXPECT_EQ(result.size(), 5);
    for (const QUuid& id : skipped)
        EXPECT_FALSE(result.contains(id));

    // The first amount ignores the year: 100 + 50 + 25 + 5 = 180. The last counts only 2024 and so
    // leaves out the 50 from 23:00 on 31 December 2023, giving 130. The dollar receipt and the
    // deleted one are in neither.
    EXPECT_EQ(result.value(trip), (BookProgress{dec("180"), dec("500"), 2024, dec("130")}));
    EXPECT_EQ(result.value(cards), (BookProgress{dec("20"), dec("100"), std::nullopt, std::nullopt}));
    // An unknown rule does not fail the read or hide the book: 4 - 30 = -26, so a sum below zero
    // is passed on as it is.
    EXPECT_EQ(result.value(odd), (BookProgress{dec("-26"), dec("10"), std::nullopt, std::nullopt}));
    EXPECT_EQ(result.value(empty), (BookProgress{dec("0"), dec("500"), 2025, dec("0")}));
    EXPECT_EQ(result.value(noYear), (BookProgress{dec("0"), dec("1000"), std::nullopt, std::nullopt}));
}

TEST_F(LibraryReaderTest, bookProgressWithoutSettingsUsesDollarsAndStoresNothing)
{
    QUuid id;
    {
        ModelContext context(*container_);
        auto b = book(context, "B", "50");
        id = b->id();
        receipt(context, "20", "USD")->setBook(b);
        receipt(context, "20", "EUR")->setBook(b);
        ASSERT_TRUE(succeeded(context.save()));
    }
    // Only the dollar receipt counts; adding both currencies would give 40.
    EXPECT_EQ(progress().value(id).spent, dec("20"));
    // A context of its own looks at what is really stored: reading progress must not leave a
    // default settings row in the library.
    ModelContext check(*container_);
    EXPECT_EQ(check.fetchCount(FetchDescriptor::of<LibrarySettings>()).value(), 0);
}

TEST(BookProgressValues, fractionIsCappedButNotFlooredAndRemainingNeverNegative)
{
    // 600 of 500 would be 1.2 and is capped at 1, with 0 remaining instead of -100. Refunds can
    // push the fraction below zero: -50 of 500 gives -0.1 and leaves 550. A zero target gives 0
    // and avoids a division by zero.
    const struct {
        const char* spent;
        const char* target;
        double fraction;
        const char* remaining;
    } cases[] = {
        {"600", "500", 1.0, "0"},    {"250", "500", 0.5, "250"}, {"0", "500", 0.0, "500"},
        {"-50", "500", -0.1, "550"}, {"10", "0", 0.0, "0"},      {"500", "500", 1.0, "0"},
    };
    for (const auto& c : cases) {
        const BookProgress p{dec(c.spent), dec(c.target), std::nullopt, std::nullopt};
        EXPECT_DOUBLE_EQ(p.fraction(), c.fraction) << c.spent << " of " << c.target;
        EXPECT_EQ(p.remaining(), dec(c.remaining)) << c.spent << " of " << c.target;
    }
}

// --- The background reader -------------------------------------------------

TEST_F(LibraryReaderTest, readerAnswersOnTheCallersThreadFromItsOwnThreadAndSeesOnlySavedData)
{
    // The event loop below needs an application object, so this has to come first.
    testsupport::coreApplication();
    ModelContext main(*container_);
    receipt(main, "12.50", "EUR");
    ASSERT_TRUE(succeeded(main.save()));
    receipt(main, "1000", "EUR"); // unsaved: the reader does not see it

    // The receiver, the loop and the two results are declared before the reader, so they outlive
    // it; the callbacks hold references to them.
    QObject receiver;
    QEventLoop loop;
    std::optional<LibraryReader::TotalsResult> totals;
    std::optional<LibraryReader::BookProgressResult> books;
    QThread* answeredOn = nullptr;
    {
        LibraryReader reader(*container_);
        // These callbacks run while loop.exec() is processing events on this thread. The loop ends
        // only with the book answer, so the totals must be asked for first to be in by then.
        reader.totals(ReceiptFilter(), &receiver, [&](LibraryReader::TotalsResult result) {
            totals = std::move(result);
            answeredOn = QThread::currentThread();
        });
        reader.bookProgress(&receiver, [&](LibraryReader::BookProgressResult result) {
            books = std::move(result);
            loop.quit(); // asked last, answered last
        });
        loop.exec();
    }
    ASSERT_TRUE(totals && totals->ok());
    EXPECT_EQ((*totals)->count, 1);
    // The sum is 12.50 alone; 1012.50 would mean that the reader had seen the unsaved receipt of
    // the main context.
    EXPECT_EQ((*totals)->byCurrency.value(QStringLiteral("EUR")), dec("12.5"));
    ASSERT_TRUE(books && books->ok());
    EXPECT_TRUE((*books)->isEmpty());
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_TRUE(main.hasChanges()); // the main context is left as it was
}

TEST_F(LibraryReaderTest, answersForAReceiverThatIsGoneAreDropped)
{
    testsupport::coreApplication();
    int answers = 0;
    {
        LibraryReader reader(*container_);
        auto receiver = std::make_unique<QObject>();
        reader.totals(ReceiptFilter(), receiver.get(), [&](LibraryReader::TotalsResult) { ++answers; });
        // The receiver goes before this thread has processed any events, so an answer that is
        // already computed must be dropped as well as one still to come.
        receiver.reset();
    } // the reader drops its requests here
    // The reader is gone by now. An answer still waiting in the event queue would be delivered
    // here and raise the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}

// A person leaving a library while its totals are being summed must not
// wait for them: dropping the reader interrupts the request that runs and
// drops the queued ones.
TEST_F(LibraryReaderTest, droppingTheReaderInterruptsItsRequestsInsteadOfWaitingForThem)
{
    testsupport::coreApplication();
    {
        ModelContext context(*container_);
        // QString::arg replaces every %1, so each receipt gets its own number sixty times over, in
        // a text of about two thousand characters. That makes one search long enough to measure.
        const QString text = QStringLiteral("corner coffee beans espresso %1 ").repeated(60);
        for (int i = 0; i < 8'000; ++i)
            receipt(context, "4.20", "EUR")->setRecognizedText(text.arg(i));
        ASSERT_TRUE(succeeded(context.save()));
    }
    // Words every receipt holds: the search reads every receipt's text.
    const ReceiptFilter filter(Scope::all(), QStringLiteral("coffee espresso beans"), {});
    QElapsedTimer timer;
    timer.start();
    // This run is the yardstick for the limit below. The count of 8,000 also proves that the
    // search matched every receipt and did not finish early for want of matches.
    EXPECT_EQ(totals(filter).count, 8'000);
    const qint64 one = timer.elapsed();

    int answers = 0;
    QObject receiver;
    timer.restart();
    {
        // The measured time covers starting the reader, queuing thirty requests and destroying the
        // reader at the end of the block.
        LibraryReader reader(*container_);
        for (int i = 0; i < 30; ++i)
            reader.totals(filter, &receiver, [&](LibraryReader::TotalsResult) { ++answers; });
    }
    const qint64 dropped = timer.elapsed();
    // Here the receiver is still alive, unlike in the test before, so only the end of the reader
    // can have kept the answers back.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    // Waiting would take thirty times one request.
    EXPECT_LT(dropped, 3 * one + 100) << "one request: " << one << " ms, dropping the reader: " << dropped
                                     << " ms";
}

} // namespace
} // namespace qb::core
