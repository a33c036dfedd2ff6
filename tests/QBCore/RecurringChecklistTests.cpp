// The monthly checklist of recurring bills: which receipts count for which
// bill, the status and expected amount of each line, the order of lines and
// the bills still missing from earlier months.

#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/RecurringBills.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "StoreAssertions.h"
#include "StoreTest.h"
#include "TestCalendars.h"

#include <QUuid>

#include <optional>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Calendar;
using foundation::Date;
using objectstore::ModelContext;
using RecurringBills::Status;
using testsupport::at;
using testsupport::dec;
using testsupport::local;
using testsupport::newYork;

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when Status gains a value.
const char* statusName(Status status)
{
    switch (status) {
    case Status::received:
        return "received";
    case Status::skipped:
        return "skipped";
    case Status::missing:
        return "missing";
    case Status::expected:
        return "expected";
    }
    // Reached only for a value outside the four cases; it also gives every path a return value.
    return "?";
}

// "12.5 USD", or "12.5" for an amount without a currency code.
std::string render(const CurrencyAmount& amount)
{
    // An empty currency code drops the separating space as well. An amount taken from a merchant's
    // default prints this way, as "~49.99", while one taken from a receipt carries the receipt's
    // currency.
    return amount.amount.toStdString() +
           (amount.currencyCode.isEmpty() ? "" : " " + amount.currencyCode.toStdString());
}

// "Name key status [totals] ~expected", e.g. "Power 2025-03 received [12.5] ~40 USD".
std::string render(const RecurringBills::Line& line)
{
    std::string out = line.merchant->name().toStdString() + " " + line.period.key.toStdString() + " " +
                      statusName(line.status) + " [";
    // The totals keep the line's own order, so comparing the text checks the order of the receipts
    // as well as which ones were counted.
    for (qsizetype i = 0; i < line.receipts.size(); ++i)
        out += (i ? " " : "") + line.receipts[i]->total().toStdString();
    out += "]";
    // With no expected amount the "~" part is left out entirely, so a comparison tells a missing
    // amount from an amount of zero.
    if (line.expectedAmount)
        out += " ~" + render(*line.expectedAmount);
    return out;
}

// Each currency's received total, in the line's order: "5.5 EUR, 11 USD".
std::string renderReceived(const RecurringBills::Line& line)
{
    std::string out;
    // Nothing is sorted here: the order in which receivedTotal() lists the currencies is part of
    // what the tests check.
    for (const CurrencyAmount& total : line.receivedTotal())
        out += (out.empty() ? "" : ", ") + render(total);
    return out;
}

// One string for each line lets a single comparison cover names, keys, statuses, receipts,
// expected amounts and the order of lines. The due instant and the id are not in the text and are
// checked on their own.
std::vector<std::string> render(const QList<RecurringBills::Line>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(render(line));
    return out;
}

// Tests write through the long-lived context_, call save(), and then read through checklist(),
// which opens a context of its own. Anything not saved by then is invisible to the checklist.
class RecurringChecklistTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base has to run first, because container_ is used right after. If the assertion on
        // it fails, SetUp() returns before the dereference and GoogleTest skips the test body.
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    // A recurring merchant; `from` is the anchor when given.
    std::shared_ptr<Merchant> bill(const char* name, qint64 repeatMonths, const char* from = nullptr)
    {
        auto merchant = Merchant::make(QString::fromUtf8(name));
        merchant->setRepeatMonths(repeatMonths);
        // Here absence is a null pointer, unlike the empty strings of the period tests. Without an
        // anchor, months are counted from January, so a bill with 12 months is due in January
        // alone.
        if (from)
            merchant->setRepeatsFrom(at(from));
        // Inserted but not saved. The returned pointer lets a test set further fields, such as an
        // expected day or skipped periods, before it calls save().
        context_->insert(merchant);
        return merchant;
    }

    // An unlinked receipt named `name`, purchased at `date`.
    std::shared_ptr<Receipt> receipt(const char* name, const char* date, const char* total,
                                     const char* billPeriod = nullptr, const char* currency = "USD")
    {
        auto made = Receipt::make(dec(total), QString::fromLatin1(currency));
        // A null name leaves the receipt without a merchant name, which together with no link
        // means that no bill can claim it.
        if (name)
            made->setMerchantName(QString::fromUtf8(name));
        made->setPurchaseDate(at(date));
        // Left unset, the receipt counts for the month it is dated in; set, the key decides and
        // the date does not.
        if (billPeriod)
            made->setBillPeriod(QString::fromLatin1(billPeriod));
        context_->insert(made);
        return made;
    }

    // The assertion leaves only this function. A failed save marks the test as failed, but its
    // remaining statements still run.
    void save() { ASSERT_TRUE(testsupport::succeeded(context_->save())); }

    // The checklist of the month of `month` in New York, read through a fresh
    // context so that only what was saved counts.
    RecurringBills::Checklist checklist(const char* month, const char* today)
    {
        ModelContext reading(*container_);
        // Both dates are arguments and nothing depends on the clock. The month may be any instant
        // within it, and today decides between expected and missing.
        auto result = RecurringBills::checklist(at(month), reading, at(today), newYork());
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one. The error text is read only when there is an error.
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description().toStdString());
        // After a failure an empty checklist is returned, so the caller can go on to its
        // comparisons without dereferencing an error.
        return result.ok() ? *result : RecurringBills::Checklist{};
    }

    // Makes later reads of one table fail, so a test can tell whether the checklist touched it. It
    // must come after save(), which still needs the table.
    void dropTable(const char* table)
    {
        auto connection = container_->connect();
        ASSERT_TRUE(connection.ok()) << connection.error().description().toStdString();
        // A table name cannot be bound as an SQL parameter, so it is put into the statement text.
        // The callers here pass literals.
        ASSERT_TRUE(testsupport::succeeded(
            (*connection)->execute(QStringLiteral("DROP TABLE %1;").arg(QString::fromLatin1(table)))));
    }

    std::unique_ptr<ModelContext> context_;
};

// ---------------------------------------------------------------------------
// Fetching

TEST_F(RecurringChecklistTest, withoutRecurringMerchantsTheChecklistIsEmptyAndReceiptsAreNotRead)
{
    // Given a merchant that does not recur and receipts the store can no
    // longer read
    bill("Kiosk", 0);
    receipt("Kiosk", "2025-03-10T12:00:00-04:00", "5");
    save();
    dropTable("ZRECEIPT");

    // Then the checklist still succeeds: it never asked for receipts
    ModelContext reading(*container_);
    // With no recurring merchant there is nothing to match receipts against, so the lookup of
    // merchants alone settles the result. Had the receipts been fetched, the dropped table would
    // turn this into an error.
    auto result = RecurringBills::checklist(at("2025-03-17T15:00:00-04:00"), reading,
                                            at("2025-03-20T00:00:00-04:00"), newYork());
    ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
    // The checklist reports the start of the month, not the instant passed in: 15:00 on March 17
    // comes back as midnight on March 1.
    EXPECT_EQ(local(newYork(), result->month), "2025-03-01T00:00:00-05:00");
    EXPECT_TRUE(result->lines.isEmpty());
    EXPECT_TRUE(result->stillMissing.isEmpty());
    EXPECT_EQ(result->missingCount(), 0);
}

TEST_F(RecurringChecklistTest, aFailedFetchFailsTheChecklist)
{
    // With a recurring merchant the receipts are read, so their loss shows.
    bill("Power", 1);
    save();
    dropTable("ZRECEIPT");
    {
        ModelContext reading(*container_);
        // Called directly and not through the helper, which would record the failure expected here
        // as a test failure.
        EXPECT_FALSE(RecurringBills::checklist(at("2025-03-17T15:00:00-04:00"), reading,
                                               at("2025-03-20T00:00:00-04:00"), newYork())
                         .ok());
    }
    dropTable("ZMERCHANT");
    ModelContext reading(*container_);
    EXPECT_FALSE(RecurringBills::checklist(at("2025-03-17T15:00:00-04:00"), reading,
                                           at("2025-03-20T00:00:00-04:00"), newYork())
                     .ok());
}

// ---------------------------------------------------------------------------
// Which receipts count

TEST_F(RecurringChecklistTest, aReceiptCountsForItsBillPeriodOrElseForTheMonthItIsDatedIn)
{
    // Three receipts show the two ways of counting. A bill period wins over the date in either
    // direction: the second receipt leaves its own month for an earlier one, and the third reaches
    // a month three years after its purchase.
    bill("Power", 1, "2025-01-01T00:00:00-05:00");
    receipt("Power", "2025-03-10T12:00:00-04:00", "10");
    // Dated in March, paying February.
    receipt("Power", "2025-03-03T12:00:00-05:00", "20", "2025-02");
    // Three years old, paying April.
    receipt("Power", "2022-03-05T12:00:00-05:00", "30", "2025-04");
    save();

    const char* today = "2025-06-01T00:00:00-04:00";
    // The expected amount goes by purchase date alone. Before February 1, 2025 the latest receipt
    // is the one from 2022, so it supplies 30 although it pays April. It is found despite its age
    // because it names a bill period.
    EXPECT_EQ(render(checklist("2025-02-14T12:00:00-05:00", today).lines),
              (std::vector<std::string>{"Power 2025-02 received [20] ~30 USD"}));
    // The receipt of March 3 is dated in this month but pays February, so it is not listed. It is
    // not before March 1 either, which leaves the one from 2022 to give the amount again.
    EXPECT_EQ(render(checklist("2025-03-14T12:00:00-04:00", today).lines),
              (std::vector<std::string>{"Power 2025-03 received [10] ~30 USD"}));
    // Before April 1 the latest purchase is that of March 10, with 10; March 3 with 20 is older.
    EXPECT_EQ(render(checklist("2025-04-14T12:00:00-04:00", today).lines),
              (std::vector<std::string>{"Power 2025-04 received [30] ~10 USD"}));
}

TEST_F(RecurringChecklistTest, monthsAreCountedInTheCalendarsZone)
{
    bill("Power", 1, "2025-01-01T00:00:00-05:00");
    // Still March 31 in New York, already April 1 in UTC.
    receipt("Power", "2025-03-31T23:30:00-04:00", "10");
    save();

    // No "~" part, since the one receipt lies inside the period and nothing precedes it.
    EXPECT_EQ(render(checklist("2025-03-14T12:00:00-04:00", "2025-03-20T00:00:00-04:00").lines),
              (std::vector<std::string>{"Power 2025-03 received [10]"}));
    ModelContext reading(*container_);
    const Calendar utc(QTimeZone::utc());
    // The helper is fixed to New York, so the UTC reading calls the function itself. The receipt's
    // instant is 03:30 on April 1 in UTC, and the same stored row now counts for April.
    auto april =
        RecurringBills::checklist(at("2025-04-14T12:00:00Z"), reading, at("2025-04-20T00:00:00Z"), utc);
    ASSERT_TRUE(april.ok());
    EXPECT_EQ(render(april->lines), (std::vector<std::string>{"Power 2025-04 received [10]"}));
}

// A link settles the matter by itself, for or against the bill. Names are compared only for
// unlinked receipts, and then as whole names after folding case, accents, character width and
// surrounding whitespace.
TEST_F(RecurringChecklistTest, receiptsCountByLinkOrElseByAnyOfTheBillsNames)
{
    auto water = bill("City Water", 1, "2025-01-01T00:00:00-05:00");
    water->setOtherNames({QStringLiteral("Wasserwerk")});
    // A merchant of the same name that is not a bill.
    auto other = Merchant::make(QStringLiteral("City Water"));
    // No month count is set, so this merchant is not a bill and gets no line.
    context_->insert(other);

    // The name fits the bill, but the link to the other merchant takes the receipt away from it.
    // The total 1 must be absent below.
    receipt("City Water", "2025-03-02T12:00:00-05:00", "1")->setMerchant(other);
    // Differs from the stored other name by a leading space, a trailing line break, capitals and
    // an accent, and still matches.
    receipt(" WASSERWÉRK\n", "2025-03-03T12:00:00-05:00", "2");
    receipt("ＷＡＳＳＥＲＷＥＲＫ", "2025-03-04T12:00:00-05:00", "3");
    // Only begins with the other name. Matching on a prefix would wrongly bring in the 4.
    receipt("Wasserwerk Nord", "2025-03-05T12:00:00-05:00", "4");
    receipt("city water", "2025-03-06T12:00:00-05:00", "5");
    // The reverse of the first receipt: the name fits no bill, but the link is enough.
    receipt("Any Name", "2025-03-07T12:00:00-05:00", "6")->setMerchant(water);
    receipt(nullptr, "2025-03-08T12:00:00-05:00", "7");
    save();

    // The totals double as labels for the receipts, and each is dated a day after the one before,
    // so the list reads in ascending order. Missing are 1 (linked elsewhere), 4 (a longer name)
    // and 7 (no name and no link).
    EXPECT_EQ(render(checklist("2025-03-14T12:00:00-04:00", "2025-03-20T00:00:00-04:00").lines),
              (std::vector<std::string>{"City Water 2025-03 received [2 3 5 6]"}));
}

TEST_F(RecurringChecklistTest, deletedReceiptsNeitherCountNorGiveTheExpectedAmount)
{
    bill("Power", 1, "2025-01-01T00:00:00-05:00");
    // Were it not deleted, this February receipt would be the latest before March and the line
    // would end in "~40 USD".
    receipt("Power", "2025-02-10T12:00:00-05:00", "40")->setDeletedAt(at("2025-03-01T00:00:00-05:00"));
    // Dated in March and naming March as well, so it would count by either rule if it were not
    // deleted.
    receipt("Power", "2025-03-10T12:00:00-04:00", "41", "2025-03")
        ->setDeletedAt(at("2025-03-11T00:00:00-04:00"));
    save();

    // Today is exactly the end of the March period, so with no receipt left the bill is missing
    // and not merely expected.
    EXPECT_EQ(render(checklist("2025-03-14T12:00:00-04:00", "2025-04-01T00:00:00-04:00").lines),
              (std::vector<std::string>{"Power 2025-03 missing []"}));
}

TEST_F(RecurringChecklistTest, receiptsWithoutBillPeriodOutsideTheWindowAreNotRead)
{
    // A monthly bill: the window reaches back 2 + 3 months, to October.
    bill("Power", 1, "2024-01-01T00:00:00-05:00");
    receipt("Power", "2024-09-30T12:00:00-04:00", "9");
    save();
    // One day before the window opens, the receipt does not even supply an expected amount.
    EXPECT_EQ(render(checklist("2025-03-14T12:00:00-04:00", "2025-03-20T00:00:00-04:00").lines),
              (std::vector<std::string>{"Power 2025-03 expected []"}));

    // Midnight on October 1 is the first instant of the window and belongs to it. The older
    // receipt is still stored, and the amount of 10 comes from this one.
    receipt("Power", "2024-10-01T00:00:00-04:00", "10");
    save();
    EXPECT_EQ(render(checklist("2025-03-14T12:00:00-04:00", "2025-03-20T00:00:00-04:00").lines),
              (std::vector<std::string>{"Power 2025-03 expected [] ~10 USD"}));
}

// ---------------------------------------------------------------------------
// Status

TEST_F(RecurringChecklistTest, statusFollowsReceiptsSkipsAndTheDueInstant)
{
    // Both skipped and paid for March: the receipt wins and the status is received.
    auto skippedButPaid = bill("A", 1, "2025-01-01T00:00:00-05:00");
    skippedButPaid->setSkippedPeriods({QStringLiteral("2025-03")});
    receipt("A", "2025-03-05T12:00:00-05:00", "1");
    bill("B", 1, "2025-01-01T00:00:00-05:00")
        ->setSkippedPeriods({QStringLiteral("2025-02"), QStringLiteral("2025-03")});
    // Has neither a receipt nor a skip, so its status depends on today alone.
    bill("C", 1, "2025-01-01T00:00:00-05:00")->setExpectedDay(15);
    save();

    struct Case {
        const char* today;
        // The expected text of bill C's line. The lines of A and B are the same on both days, so
        // they are written out in the loop.
        const char* c;
    };
    // C is due from the start of March 16.
    const Case table[] = {{"2025-03-15T23:59:59-04:00", "C 2025-03 expected []"},
                          {"2025-03-16T00:00:00-04:00", "C 2025-03 missing []"}};
    // The two days are one second apart, on either side of the due instant. The instant itself
    // already counts as missing.
    for (const Case& c : table) {
        EXPECT_EQ(render(checklist("2025-03-01T00:00:00-05:00", c.today).lines),
                  (std::vector<std::string>{"A 2025-03 received [1]", "B 2025-03 skipped []", c.c}))
            << c.today;
    }
}

// With no expected day the due instant is the end of the period, April 1 at midnight in New York.
// One second earlier the bill is still expected.
TEST_F(RecurringChecklistTest, withoutExpectedDayABillIsMissingOnceItsPeriodHasPassed)
{
    bill("Power", 1, "2025-01-01T00:00:00-05:00");
    save();
    EXPECT_EQ(render(checklist("2025-03-01T00:00:00-05:00", "2025-03-31T23:59:59-04:00").lines),
              (std::vector<std::string>{"Power 2025-03 expected []"}));
    EXPECT_EQ(render(checklist("2025-03-01T00:00:00-05:00", "2025-04-01T00:00:00-04:00").lines),
              (std::vector<std::string>{"Power 2025-03 missing []"}));
}

// ---------------------------------------------------------------------------
// Expected amounts

TEST_F(RecurringChecklistTest, expectedAmountIsTheDefaultElseTheLatestEarlierReceipt)
{
    // The default amount takes precedence over the February receipt of 45. It has no currency of
    // its own, so the line ends in a bare "~49.99".
    bill("Gas", 1, "2025-01-01T00:00:00-05:00")->setDefaultAmount(dec("49.99"));
    receipt("Gas", "2025-02-10T12:00:00-05:00", "45");
    bill("Power", 1, "2025-01-01T00:00:00-05:00");
    receipt("Power", "2025-01-20T12:00:00-05:00", "30");
    // The latest before March, whatever period it paid.
    receipt("Power", "2025-02-20T12:00:00-05:00", "35", "2025-01");
    // Inserted after the receipt of February 20 but dated before it. The amount must come from the
    // later date, not from the later insertion.
    receipt("Power", "2025-02-05T12:00:00-05:00", "33");
    // In March itself: counts, but is not before the period.
    receipt("Power", "2025-03-01T00:00:00-05:00", "99");
    // Has neither a default nor a receipt, so its line carries no amount.
    bill("Water", 1, "2025-01-01T00:00:00-05:00");
    save();

    // For Power the candidates before March 1 are 30, 35 and 33, and the latest by date is the 35
    // of February 20. The 99 is dated at the very start of the period, which makes it a payment
    // for March and not an earlier amount.
    EXPECT_EQ(render(checklist("2025-03-14T12:00:00-04:00", "2025-03-20T00:00:00-04:00").lines),
              (std::vector<std::string>{"Gas 2025-03 expected [] ~49.99",
                                        "Power 2025-03 received [99] ~35 USD", "Water 2025-03 expected []"}));
}

TEST_F(RecurringChecklistTest, storedReceiptsInTwoCurrenciesAreTotalledApart)
{
    // A bill paid in euros before, and in March partly in dollars.
    bill("Rent", 1, "2025-01-01T00:00:00-05:00");
    receipt("Rent", "2025-02-03T12:00:00-05:00", "800", nullptr, "EUR");
    receipt("Rent", "2025-03-03T12:00:00-05:00", "500", nullptr, "EUR");
    receipt("Rent", "2025-03-04T12:00:00-05:00", "300", nullptr, "USD");
    receipt("Rent", "2025-03-05T12:00:00-05:00", "250.50", nullptr, "EUR");
    save();

    // The lines are kept in a variable because the test looks at the received totals and the
    // expected amount separately, not at the rendered line.
    const auto lines = checklist("2025-03-14T12:00:00-04:00", "2025-03-20T00:00:00-04:00").lines;

    ASSERT_EQ(lines.size(), 1);
    // 500 and 250.50 make 750.5 euros, with the 300 dollars kept apart. Euros come first because
    // the oldest receipt of March is in euros.
    EXPECT_EQ(renderReceived(lines.front()), "750.5 EUR, 300 USD");
    // The expected amount keeps the currency of the receipt it came from, here the one of
    // February.
    EXPECT_EQ(lines.front().expectedAmount, (CurrencyAmount{QStringLiteral("EUR"), dec("800")}));
}

// Works on objects in memory and calls line() directly, so the test controls the order of the
// receipts, which a fetch from the store would decide otherwise.
TEST(RecurringChecklistLines, amongReceiptsOfTheSameLatestDateTheFirstGivenGivesTheAmount)
{
    const Calendar& calendar = newYork();
    auto merchant = Merchant::make(QStringLiteral("Power"));
    merchant->setRepeatMonths(1);
    auto first = Receipt::make(dec("11"), QStringLiteral("USD"));
    auto second = Receipt::make(dec("22"), QStringLiteral("EUR"));
    // Equal dates force a tie, and the different currencies show which receipt won it.
    for (const auto& r : {first, second})
        r->setPurchaseDate(at("2025-02-10T12:00:00-05:00"));
    const auto march = RecurringBills::period(*merchant, at("2025-03-01T00:00:00-05:00"), calendar);
    ASSERT_TRUE(march);

    const Date today = at("2025-03-02T00:00:00-05:00");
    EXPECT_EQ(RecurringBills::line(merchant, *march, {first, second}, today, calendar).expectedAmount,
              (CurrencyAmount{QStringLiteral("USD"), dec("11")}));
    // Swapping the two receipts swaps the result. A search that let a later receipt of equal date
    // replace the earlier one would fail both comparisons.
    EXPECT_EQ(RecurringBills::line(merchant, *march, {second, first}, today, calendar).expectedAmount,
              (CurrencyAmount{QStringLiteral("EUR"), dec("22")}));
    EXPECT_FALSE(RecurringBills::line(merchant, *march, {}, today, calendar).expectedAmount);
}

// ---------------------------------------------------------------------------
// Lines

TEST(RecurringChecklistLines, receiptsAreOldestFirstAndTotalsAddWithinEachCurrency)
{
    const Calendar& calendar = newYork();
    auto merchant = Merchant::make(QStringLiteral("Power"));
    merchant->setRepeatMonths(1);
    // A fixed id makes the text of the line's id predictable further down.
    merchant->setId(QUuid(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b}")));
    auto late = Receipt::make(dec("10.00"), QStringLiteral("USD"));
    late->setPurchaseDate(at("2025-03-20T12:00:00-04:00"));
    auto early = Receipt::make(dec("5.50"), QStringLiteral("EUR"));
    early->setPurchaseDate(at("2025-03-02T12:00:00-05:00"));
    // Without a purchase date, the time it was added stands in.
    auto added = Receipt::make(dec("1"), QStringLiteral("USD"));
    // Places this receipt between the other two. Its purchase date is left unset, so the sort has
    // to fall back on this time.
    added->setCreatedAt(at("2025-03-10T12:00:00-04:00"));
    const auto march = RecurringBills::period(*merchant, at("2025-03-01T00:00:00-05:00"), calendar);
    ASSERT_TRUE(march);

    // Passed out of order on purpose: March 20, March 2, March 10. Today lies before two of them,
    // which does not matter, since receipts make a line received whatever the day.
    const auto line = RecurringBills::line(merchant, *march, {late, early, added},
                                           at("2025-03-02T00:00:00-05:00"), calendar);
    // By date the order is March 2, 10 and 20, hence 5.5, 1 and 10.
    EXPECT_EQ(render(line), "Power 2025-03 received [5.5 1 10]");
    // Dollars and euros are never added together: one total per currency,
    // the oldest receipt's first.
    EXPECT_EQ(renderReceived(line), "5.5 EUR, 11 USD");
    // The merchant's id in upper case and without braces, followed directly by the period key with
    // no separator. The key is what tells lines of the same merchant in different periods apart.
    EXPECT_EQ(line.id(), QStringLiteral("6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B2025-03"));
    // The merchant has no expected day, so the due instant is the end of the period.
    EXPECT_EQ(local(calendar, line.dueDate), "2025-04-01T00:00:00-04:00");

    const auto empty = RecurringBills::line(merchant, *march, {}, at("2025-03-02T00:00:00-05:00"), calendar);
    // Without receipts there is no total at all, not a total of zero in some currency.
    EXPECT_TRUE(empty.receivedTotal().isEmpty());
}

TEST(RecurringChecklistLines, namesIndexOwnNamesOverOtherNamesAndLaterMerchantsOverEarlier)
{
    auto kiosk = Merchant::make(QStringLiteral("Kiosk"));
    kiosk->setOtherNames({QStringLiteral("Corner Shop"), QStringLiteral("Zeta")});
    auto corner = Merchant::make(QStringLiteral("corner shop"));
    auto zetaOne = Merchant::make(QStringLiteral("Zeta One"));
    zetaOne->setOtherNames({QStringLiteral("ZO")});
    auto zetaTwo = Merchant::make(QStringLiteral("Zeta Two"));
    zetaTwo->setOtherNames({QStringLiteral("zo")});

    // Keys are the folded names, so lookups below use lower case. The order of this list matters:
    // corner comes before kiosk, so the first check cannot succeed merely because a later merchant
    // overwrites an earlier one.
    const auto index = RecurringBills::nameIndex({corner, kiosk, zetaOne, zetaTwo});
    // Both merchants claim this name, kiosk as an other name and corner as its own. The own name
    // wins although kiosk comes later in the list.
    EXPECT_EQ(index.value(QStringLiteral("corner shop")), corner);
    EXPECT_EQ(index.value(QStringLiteral("zeta")), kiosk);
    // Here both claims are other names, so the later merchant takes the key.
    EXPECT_EQ(index.value(QStringLiteral("zo")), zetaTwo);
    EXPECT_EQ(index.value(QStringLiteral("kiosk")), kiosk);

    auto unlinked = Receipt::make(dec("1"), QStringLiteral("USD"));
    unlinked->setMerchantName(QStringLiteral("  CORNER SHOP "));
    EXPECT_EQ(RecurringBills::merchantOf(*unlinked, {corner, kiosk}, index), corner);
    // A name that is blank after trimming matches nobody. The receipt keeps this name, and the
    // grouping at the end relies on it.
    unlinked->setMerchantName(QStringLiteral(" \t"));
    EXPECT_EQ(RecurringBills::merchantOf(*unlinked, {corner, kiosk}, index), nullptr);
    // Linked to a merchant that is not listed: its name is not consulted.
    auto linked = Receipt::make(dec("1"), QStringLiteral("USD"));
    linked->setMerchantName(QStringLiteral("Kiosk"));
    linked->setMerchant(zetaOne);
    // The index does hold "kiosk", and kiosk is listed, yet the answer is null: a link outside the
    // list must not fall back to the name, or the payment would be credited to the wrong bill.
    EXPECT_EQ(RecurringBills::merchantOf(*linked, {corner, kiosk}, index), nullptr);
    EXPECT_EQ(RecurringBills::merchantOf(*linked, {corner, zetaOne}, index), zetaOne);

    // The unlinked receipt has a blank name by now, so it belongs to no merchant and is left out
    // instead of forming a group of its own. That leaves one group.
    const auto grouped = RecurringBills::groupByMerchant({unlinked, linked}, {corner, zetaOne}, index);
    ASSERT_EQ(grouped.size(), 1u);
    EXPECT_EQ(grouped.at(zetaOne), (QList<std::shared_ptr<Receipt>>{linked}));
}

TEST_F(RecurringChecklistTest, linesAreInTheLocalizedStandardOrderOfNames)
{
    bill("Water 10", 1);
    bill("banana", 1);
    bill("Water 9", 1);
    bill("Apple", 1);
    // Not due in March.
    bill("Aardvark", 12);
    save();
    // Plain code-point order would put "Water 10" before "Water 9" and "banana" last. The
    // localized order ignores case at first and compares runs of digits as numbers. The yearly
    // bill has no anchor, is due in January only, and would otherwise stand first.
    EXPECT_EQ(render(checklist("2025-03-14T12:00:00-04:00", "2025-03-02T00:00:00-05:00").lines),
              (std::vector<std::string>{"Apple 2025-03 expected []", "banana 2025-03 expected []",
                                        "Water 9 2025-03 expected []", "Water 10 2025-03 expected []"}));
}

// ---------------------------------------------------------------------------
// Still missing

TEST_F(RecurringChecklistTest, aQuarterlyBillStaysStillMissingForThreeMonths)
{
    // Due on January 10; nothing arrives.
    auto rates = bill("Rates", 3, "2025-01-01T00:00:00-05:00");
    rates->setExpectedDay(10);
    save();
    // Late enough that the January and April bills are both past their due instants, so only the
    // month asked for changes the result.
    const char* today = "2025-06-30T12:00:00-04:00";

    struct Case {
        const char* month;
        std::vector<std::string> lines;
        std::vector<std::string> stillMissing;
    };
    // The list of still-missing bills looks back three months from the month shown and leaves that
    // month to the ordinary lines. April therefore shows its own bill beside January's, three
    // months back. In May, January is four months back and has dropped out, while April has moved
    // into the list.
    const Case table[] = {
        {"2025-01-15T12:00:00-05:00", {"Rates 2025-01 missing []"}, {}},
        {"2025-02-15T12:00:00-05:00", {}, {"Rates 2025-01 missing []"}},
        {"2025-03-15T12:00:00-04:00", {}, {"Rates 2025-01 missing []"}},
        {"2025-04-15T12:00:00-04:00", {"Rates 2025-04 missing []"}, {"Rates 2025-01 missing []"}},
        {"2025-05-15T12:00:00-04:00", {}, {"Rates 2025-04 missing []"}},
    };
    for (const Case& c : table) {
        const auto result = checklist(c.month, today);
        EXPECT_EQ(render(result.lines), c.lines) << c.month;
        EXPECT_EQ(render(result.stillMissing), c.stillMissing) << c.month;
    }

    // Once skipped it drops out.
    RecurringBills::setSkipped(true, *rates,
                               *RecurringBills::period(*rates, at("2025-01-15T12:00:00-05:00"), newYork()));
    // The skip is set on the object in memory; the checklist reads the store, so it must be saved
    // first.
    save();
    // March listed the January bill in the table above, so the skip is what empties the list.
    EXPECT_TRUE(checklist("2025-03-15T12:00:00-04:00", today).stillMissing.isEmpty());
}

TEST_F(RecurringChecklistTest, stillMissingIsOldestMonthFirstAndByNameWithinAMonth)
{
    // Two bills of this month; bills of the three months before, stopped
    // before this month, without an expected day: missing once their month
    // has passed.
    for (const char* name : {"Phone", "Internet"})
        bill(name, 1, "2025-04-01T00:00:00-04:00")->setExpectedDay(1);
    // Due in January, February and March: its last month keeps it out of April's lines, but its
    // earlier periods are still looked back on.
    auto gym = bill("Gym", 1, "2025-01-01T00:00:00-05:00");
    gym->setRepeatsUntil(at("2025-03-01T00:00:00-05:00"));
    auto club = bill("Club", 1, "2025-02-01T00:00:00-05:00");
    club->setRepeatsUntil(at("2025-02-01T00:00:00-05:00"));
    bill("Late", 1, "2025-03-01T00:00:00-05:00")->setRepeatsUntil(at("2025-03-01T00:00:00-05:00"));
    save();

    // An hour before March ends in New York. The March periods of Gym and Late are not over, so
    // neither is listed yet, and the April bills are not due either.
    const auto result = checklist("2025-04-15T12:00:00-04:00", "2025-03-31T23:00:00-04:00");
    EXPECT_EQ(render(result.lines),
              (std::vector<std::string>{"Internet 2025-04 expected []", "Phone 2025-04 expected []"}));
    // Within February, Club comes before Gym by name, although January's Gym line stands ahead of
    // both. The month is compared first and the name second.
    EXPECT_EQ(render(result.stillMissing),
              (std::vector<std::string>{"Gym 2025-01 missing []", "Club 2025-02 missing []",
                                        "Gym 2025-02 missing []"}));

    // Midnight on April 2 is exactly the due instant of the two bills expected on day 1. By now
    // March has passed as well, which adds Gym and Late for that month.
    const auto later = checklist("2025-04-15T12:00:00-04:00", "2025-04-02T00:00:00-04:00");
    EXPECT_EQ(render(later.lines),
              (std::vector<std::string>{"Internet 2025-04 missing []", "Phone 2025-04 missing []"}));
    EXPECT_EQ(render(later.stillMissing),
              (std::vector<std::string>{"Gym 2025-01 missing []", "Club 2025-02 missing []",
                                        "Gym 2025-02 missing []", "Gym 2025-03 missing []",
                                        "Late 2025-03 missing []"}));
    // Two lines of April and five from earlier months.
    EXPECT_EQ(later.missingCount(), 7);
}

TEST_F(RecurringChecklistTest, missingCountAddsThisMonthsMissingLinesToTheStillMissing)
{
    for (const char* name : {"Phone", "Internet"})
        bill(name, 1, "2025-04-01T00:00:00-04:00")->setExpectedDay(1);
    bill("Paid", 1, "2025-04-01T00:00:00-04:00")->setExpectedDay(1);
    // Makes the bill received, so its line is shown but must not enter the count.
    receipt("Paid", "2025-04-01T09:00:00-04:00", "5");
    bill("Gym", 1, "2025-01-01T00:00:00-05:00")->setRepeatsUntil(at("2025-03-01T00:00:00-05:00"));
    save();

    const auto result = checklist("2025-04-15T12:00:00-04:00", "2025-04-20T00:00:00-04:00");
    EXPECT_EQ(render(result.lines),
              (std::vector<std::string>{"Internet 2025-04 missing []", "Paid 2025-04 received [5]",
                                        "Phone 2025-04 missing []"}));
    // Gym for January, February and March. The other bills start in April and have no earlier
    // periods.
    EXPECT_EQ(result.stillMissing.size(), 3);
    // Internet and Phone from this month and the three Gym lines. Counting the lines without
    // regard to status would give 6.
    EXPECT_EQ(result.missingCount(), 5);
}

} // namespace
} // namespace qb::core
