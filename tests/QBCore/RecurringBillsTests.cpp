// Bill periods of a recurring merchant: due months, the span of each period,
// its key, the period holding a date and the instant a bill becomes missing.

#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/RecurringBills.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "StoreAssertions.h"
#include "StoreTest.h"
#include "TestCalendars.h"

#include <optional>
#include <string>

namespace qb::core {
namespace {

using foundation::Calendar;
using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::at;
using testsupport::local;
using testsupport::newYork;

// The calendar is a function-local static, built on the first call and kept to the end of the run.
// The case table below stores its address, so the function returns a reference; a calendar
// returned by value would have no lasting address to store.
const Calendar& utc()
{
    static const Calendar calendar(QTimeZone::utc());
    return calendar;
}

// A schedule as the tests write it: months per period, and the anchor, last
// month and expected day when given ("" or a missing day for none).
struct Plan {
    // The one field without a default, so a case has to state it. Zero and negative counts are
    // passed on unchanged, which is how the tests describe a merchant that does not recur.
    qint64 repeatMonths;
    // Absent is an empty string and not a null pointer, because bill() reads the first character
    // without checking the pointer.
    const char* from = "";
    const char* until = "";
    // Optional, so that a given day of 0 stays distinct from no day. The two lead to different due
    // instants: for April, day 0 gives April 2 and no day gives May 1.
    std::optional<qint64> expectedDay = std::nullopt;
};

// Builds the merchant in memory only. The period functions take the merchant and a calendar, so
// most tests here need no store; the stored-schedule test inserts the result into a context
// itself.
std::shared_ptr<Merchant> bill(const Plan& schedule)
{
    auto merchant = Merchant::make(QStringLiteral("Power"));
    merchant->setRepeatMonths(schedule.repeatMonths);
    // An empty string skips the setter, leaving the merchant without an anchor. The expected
    // periods then count due months from January: a quarterly bill falls due in October but not in
    // November.
    if (*schedule.from)
        merchant->setRepeatsFrom(at(schedule.from));
    if (*schedule.until)
        merchant->setRepeatsUntil(at(schedule.until));
    merchant->setExpectedDay(schedule.expectedDay);
    return merchant;
}

// "start / end key" as they read in the calendar's zone, or "none".
std::string render(const std::optional<RecurringBills::Period>& period, const Calendar& calendar)
{
    if (!period)
        return "none";
    // Both instants are written with their UTC offset, so a wrong daylight-saving offset fails the
    // comparison as surely as a wrong day. The end is the first instant after the period: March
    // 2025 reads as ending on 2025-04-01T00:00:00-04:00.
    return local(calendar, period->start) + " / " + local(calendar, period->end) + " " +
           period->key.toStdString();
}

// ---------------------------------------------------------------------------
// Start of month and keys

TEST(RecurringBillPeriods, monthsStartAtMidnightOfTheFirstInTheCalendarsZone)
{
    struct Case {
        const char* date;
        // A pointer, so that one instant can appear in two rows under different zones and fall
        // into different months.
        const Calendar* calendar;
        const char* start;
        const char* key;
    };
    const Case table[] = {
        // Already April in UTC, still March in New York.
        {"2025-03-31T23:30:00-04:00", &newYork(), "2025-03-01T00:00:00-05:00", "2025-03"},
        {"2025-03-31T23:30:00-04:00", &utc(), "2025-04-01T00:00:00+00:00", "2025-04"},
        {"2025-12-31T23:59:59-05:00", &newYork(), "2025-12-01T00:00:00-05:00", "2025-12"},
        {"2026-01-01T00:00:00-05:00", &newYork(), "2026-01-01T00:00:00-05:00", "2026-01"},
    };
    for (const Case& c : table) {
        const Date start = RecurringBills::startOfMonth(at(c.date), *c.calendar);
        // The start is rendered in the calendar that computed it. In another zone the same instant
        // would not read as midnight of the first.
        EXPECT_EQ(local(*c.calendar, start), c.start) << c.date;
        EXPECT_EQ(RecurringBills::periodKey(start, *c.calendar).toStdString(), c.key) << c.date;
        // The key must come out the same from any instant of the month as from its start. In the
        // second row 23:30 on March 31 in New York is 03:30 on April 1 in UTC, so both calls must
        // give 2025-04.
        EXPECT_EQ(RecurringBills::periodKey(at(c.date), *c.calendar).toStdString(), c.key) << c.date;
    }
}

// ---------------------------------------------------------------------------
// The period beginning in a month

struct PeriodCase {
    // Becomes the last part of the GoogleTest name through the generator lambda below, so it may
    // hold only letters, digits and underscores and must be unique within its suite.
    const char* name;
    Plan schedule;
    // For period() any instant of the month will do, since it asks whether a period begins in that
    // month. The second suite passes this field to periodContaining(), where it is the exact date
    // to look up.
    const char* month;
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of PeriodCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const PeriodCase& c, std::ostream* out)
{
    *out << c.name;
}

// Empty, and there only to give these cases a suite of their own: PeriodCase is shared with the
// periodContaining() tests, but a parameterized fixture runs each of its values through each of
// its TEST_P bodies.
class RecurringBillPeriodInMonth : public testing::TestWithParam<PeriodCase> {};

// A period begins in a month that lies a whole number of steps after the anchor month and not
// after the last month. With a quarterly anchor in February 2025, November is 9 months on, 9
// divides by 3, and the span runs to February 1, 2026. March is 1 month on and gives none. The
// last month is compared as a month: an until date of June 20 leaves June its full period and July
// none.
TEST_P(RecurringBillPeriodInMonth, followsTheAnchorAndTheLastMonth)
{
    const PeriodCase& c = GetParam();
    // The merchant is a temporary that lives to the end of the full expression, long enough for
    // period() to read the schedule. The calendar is passed twice, once to compute the period and
    // once to print it.
    EXPECT_EQ(render(RecurringBills::period(*bill(c.schedule), at(c.month), newYork()), newYork()),
              c.expected);
}

// New York: daylight-saving time begins on March 9, 2025, so March is a
// month of 31 days less one hour.
INSTANTIATE_TEST_SUITE_P(
    RecurringBills, RecurringBillPeriodInMonth,
    testing::Values(PeriodCase{"monthlyBeforeTheAnchor",
                               {1, "2025-03-17T12:00:00-04:00"},
                               "2025-02-10T12:00:00-05:00",
                               "none"},
                    PeriodCase{"monthlyInTheAnchorMonth",
                               {1, "2025-03-17T12:00:00-04:00"},
                               "2025-03-31T23:30:00-04:00",
                               "2025-03-01T00:00:00-05:00 / 2025-04-01T00:00:00-04:00 2025-03"},
                    PeriodCase{"monthlyTheYearBeforeTheAnchor",
                               {1, "2025-01-01T00:00:00-05:00"},
                               "2024-12-15T12:00:00-05:00",
                               "none"},
                    PeriodCase{"monthlyAcrossTheYearEnd",
                               {1, "2025-01-01T00:00:00-05:00"},
                               "2025-12-15T12:00:00-05:00",
                               "2025-12-01T00:00:00-05:00 / 2026-01-01T00:00:00-05:00 2025-12"},
                    PeriodCase{"quarterlyInAnAnchorMonth",
                               {3, "2025-02-01T00:00:00-05:00"},
                               "2025-05-20T12:00:00-04:00",
                               "2025-05-01T00:00:00-04:00 / 2025-08-01T00:00:00-04:00 2025-05"},
                    PeriodCase{"quarterlyBetweenDueMonths",
                               {3, "2025-02-01T00:00:00-05:00"},
                               "2025-03-15T12:00:00-04:00",
                               "none"},
                    PeriodCase{"quarterlyAcrossTheYearEnd",
                               {3, "2025-02-01T00:00:00-05:00"},
                               "2025-11-03T12:00:00-05:00",
                               "2025-11-01T00:00:00-04:00 / 2026-02-01T00:00:00-05:00 2025-11"},
                    PeriodCase{"quarterlyWithoutAnchorInOctober",
                               {3},
                               "2025-10-02T12:00:00-04:00",
                               "2025-10-01T00:00:00-04:00 / 2026-01-01T00:00:00-05:00 2025-10"},
                    PeriodCase{"quarterlyWithoutAnchorInNovember", {3}, "2025-11-02T12:00:00-05:00", "none"},
                    PeriodCase{"yearlyWithoutAnchorInJanuary",
                               {12},
                               "2026-01-31T12:00:00-05:00",
                               "2026-01-01T00:00:00-05:00 / 2027-01-01T00:00:00-05:00 2026-01"},
                    PeriodCase{"yearlyWithoutAnchorInJune", {12}, "2026-06-10T12:00:00-04:00", "none"},
                    PeriodCase{"twoMonthsInADueMonth",
                               {2, "2025-01-01T00:00:00-05:00"},
                               "2025-11-11T12:00:00-05:00",
                               "2025-11-01T00:00:00-04:00 / 2026-01-01T00:00:00-05:00 2025-11"},
                    PeriodCase{"twoMonthsBetweenDueMonths",
                               {2, "2025-01-01T00:00:00-05:00"},
                               "2025-02-11T12:00:00-05:00",
                               "none"},
                    PeriodCase{"untilMonthStillHasItsPeriod",
                               {1, "2025-01-01T00:00:00-05:00", "2025-06-20T15:00:00-04:00"},
                               "2025-06-01T00:00:00-04:00",
                               "2025-06-01T00:00:00-04:00 / 2025-07-01T00:00:00-04:00 2025-06"},
                    PeriodCase{"afterTheUntilMonth",
                               {1, "2025-01-01T00:00:00-05:00", "2025-06-20T15:00:00-04:00"},
                               "2025-07-01T00:00:00-04:00",
                               "none"},
                    PeriodCase{"notRecurring", {0}, "2025-01-15T12:00:00-05:00", "none"},
                    PeriodCase{"negativeMonths", {-1}, "2025-01-15T12:00:00-05:00", "none"}),
    [](const testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The period holding a date

class RecurringBillPeriodContaining : public testing::TestWithParam<PeriodCase> {};

// Unlike period(), this also answers for the months between due months, by finding the period that
// began earlier. For a quarterly bill anchored in February, March 15 has no period beginning in
// its month, yet it lies in the span from February 1 to May 1. A last month limits where periods
// begin, not how far they reach: with an until date of February 10, April 10 still belongs to the
// February period, while May 10 has none.
TEST_P(RecurringBillPeriodContaining, findsThePeriodWhoseSpanHoldsTheDate)
{
    const PeriodCase& c = GetParam();
    EXPECT_EQ(render(RecurringBills::periodContaining(*bill(c.schedule), at(c.month), newYork()), newYork()),
              c.expected);
}

// The spans are half open, and two rows pin the edge: 23:30 on March 31 is still in the March
// period, while midnight on April 1 opens the April one. For the two-month bill anchored in
// January the due months are January, March and May, so April 30 falls back to March.
INSTANTIATE_TEST_SUITE_P(
    RecurringBills, RecurringBillPeriodContaining,
    testing::Values(
        PeriodCase{"quarterlyInItsSecondMonth",
                   {3, "2025-02-01T00:00:00-05:00"},
                   "2025-03-15T12:00:00-04:00",
                   "2025-02-01T00:00:00-05:00 / 2025-05-01T00:00:00-04:00 2025-02"},
        PeriodCase{"quarterlyInItsLastMonthAcrossTheYearEnd",
                   {3, "2025-02-01T00:00:00-05:00"},
                   "2026-01-31T23:59:59-05:00",
                   "2025-11-01T00:00:00-04:00 / 2026-02-01T00:00:00-05:00 2025-11"},
        PeriodCase{"yearlyWithoutAnchor",
                   {12},
                   "2026-06-10T12:00:00-04:00",
                   "2026-01-01T00:00:00-05:00 / 2027-01-01T00:00:00-05:00 2026-01"},
        PeriodCase{"lateOnTheLastDayInTheCalendarsZone",
                   {1},
                   "2025-03-31T23:30:00-04:00",
                   "2025-03-01T00:00:00-05:00 / 2025-04-01T00:00:00-04:00 2025-03"},
        PeriodCase{"exactlyAtTheEndIsTheNextPeriod",
                   {1},
                   "2025-04-01T00:00:00-04:00",
                   "2025-04-01T00:00:00-04:00 / 2025-05-01T00:00:00-04:00 2025-04"},
        PeriodCase{"twoMonthsInTheSecondMonth",
                   {2, "2025-01-01T00:00:00-05:00"},
                   "2025-04-30T12:00:00-04:00",
                   "2025-03-01T00:00:00-05:00 / 2025-05-01T00:00:00-04:00 2025-03"},
        PeriodCase{
            "beforeTheFirstDueMonth", {1, "2025-03-01T00:00:00-05:00"}, "2025-02-28T23:59:59-05:00", "none"},
        PeriodCase{"theLastPeriodStillHoldsItsLaterMonths",
                   {3, "2025-02-01T00:00:00-05:00", "2025-02-10T00:00:00-05:00"},
                   "2025-04-10T12:00:00-04:00",
                   "2025-02-01T00:00:00-05:00 / 2025-05-01T00:00:00-04:00 2025-02"},
        PeriodCase{"afterTheLastPeriod",
                   {3, "2025-02-01T00:00:00-05:00", "2025-02-10T00:00:00-05:00"},
                   "2025-05-10T12:00:00-04:00",
                   "none"},
        PeriodCase{"notRecurring", {0}, "2025-01-15T12:00:00-05:00", "none"},
        // A stored month count no calendar can add gives no period (and
        // answers at once).
        PeriodCase{"absurdMonthCount", {1'000'000'000'000'000}, "2025-01-15T12:00:00-05:00", "none"}),
    [](const testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Due instants

TEST(RecurringBillPeriods, dueInstantIsTheStartOfTheDayAfterTheExpectedDay)
{
    struct Case {
        // Shown only in failure messages, so it can be a phrase with spaces, unlike the names of
        // PeriodCase.
        const char* name;
        Plan schedule;
        const char* month;
        const char* expected;
    };
    // The expected day is first brought into the range from 1 to the length of the period's first
    // month, and the due instant is midnight after that day. Day 31 in February 2025 becomes 28
    // and gives March 1; day -7 in April becomes 1 and gives April 2. A quarterly bill uses its
    // first month, so day 31 gives February 1 and not a date in March. Without a day the due
    // instant is the end of the period.
    const Case table[] = {
        {"day 15 of April", {1, "", "", 15}, "2025-04-01T00:00:00-04:00", "2025-04-16T00:00:00-04:00"},
        {"day 31 cut to February's 28",
         {1, "", "", 31},
         "2025-02-01T00:00:00-05:00",
         "2025-03-01T00:00:00-05:00"},
        {"day 31 cut to a leap February's 29",
         {1, "", "", 31},
         "2024-02-01T00:00:00-05:00",
         "2024-03-01T00:00:00-05:00"},
        {"day 29 of February 2025",
         {1, "", "", 29},
         "2025-02-01T00:00:00-05:00",
         "2025-03-01T00:00:00-05:00"},
        {"day 0 counts as day 1", {1, "", "", 0}, "2025-04-01T00:00:00-04:00", "2025-04-02T00:00:00-04:00"},
        {"a negative day counts as day 1",
         {1, "", "", -7},
         "2025-04-01T00:00:00-04:00",
         "2025-04-02T00:00:00-04:00"},
        {"an absurd day is the month's last",
         {1, "", "", 1'000'000'000'000},
         "2025-04-01T00:00:00-04:00",
         "2025-05-01T00:00:00-04:00"},
        {"no expected day: the period's end", {1}, "2025-04-01T00:00:00-04:00", "2025-05-01T00:00:00-04:00"},
        {"quarterly: in the first month",
         {3, "", "", 31},
         "2025-01-01T00:00:00-05:00",
         "2025-02-01T00:00:00-05:00"},
        {"quarterly without a day: the quarter's end",
         {3},
         "2025-01-01T00:00:00-05:00",
         "2025-04-01T00:00:00-04:00"},
        // Daylight-saving time begins on March 9: the due day starts at
        // midnight all the same, not 24-hour days after the first.
        {"across the clock change",
         {1, "", "", 20},
         "2025-03-01T00:00:00-05:00",
         "2025-03-21T00:00:00-04:00"},
    };
    for (const Case& c : table) {
        // Kept in a variable because the merchant is read twice: period() takes the month count
        // and anchor from it, dueDate() the expected day.
        const auto merchant = bill(c.schedule);
        const auto period = RecurringBills::period(*merchant, at(c.month), newYork());
        // Fatal, because the next statement dereferences the period. A failure here leaves the
        // whole test, so the rows after it do not run.
        ASSERT_TRUE(period) << c.name;
        EXPECT_EQ(local(newYork(), RecurringBills::dueDate(*merchant, *period, newYork())), c.expected)
            << c.name;
    }
}

TEST(RecurringBillPeriods, athensMarchIsShortenedByTheClockChange)
{
    // Athens moves to summer time on March 29, 2026: the month still runs
    // from midnight to midnight.
    const auto merchant = bill({1, "", "", 30});
    const auto period =
        RecurringBills::period(*merchant, at("2026-03-15T12:00:00+02:00"), testsupport::athens());
    // This needs no check beforehand, since render() turns an absent period into the text "none".
    // The start carries +02:00 and the end +03:00, which shows the clock change inside the month.
    EXPECT_EQ(render(period, testsupport::athens()),
              "2026-03-01T00:00:00+02:00 / 2026-04-01T00:00:00+03:00 2026-03");
    // Guards the dereference of the period in the due-date check.
    ASSERT_TRUE(period);
    // Day 30 is over at midnight on March 31. Adding 30 days of 24 hours to March 1 at +02:00
    // would land on 01:00 that day at +03:00, so the days have to be counted by the calendar.
    EXPECT_EQ(
        local(testsupport::athens(), RecurringBills::dueDate(*merchant, *period, testsupport::athens())),
        "2026-03-31T00:00:00+03:00");
}

// ---------------------------------------------------------------------------
// Stored schedules

class RecurringBillStoredSchedule : public testsupport::StoreTest<&SchemaV4::schema> {};

// Checks that the anchor, last month, month count and expected day survive being saved and
// fetched, by running the period functions on a merchant read back from the store.
TEST_F(RecurringBillStoredSchedule, periodsComeFromTheFieldsAsStored)
{
    {
        // The writing context lives in its own block and is gone before the reading one opens, so
        // the merchant examined below has to come from the store and not from objects still in
        // memory.
        ModelContext context(*container_);
        context.insert(bill({3, "2025-02-01T00:00:00-05:00", "2025-08-15T00:00:00-04:00", 12}));
        ASSERT_TRUE(testsupport::succeeded(context.save()));
    }
    ModelContext reading(*container_);
    auto merchants = reading.fetch<Merchant>(FetchDescriptor::of<Merchant>());
    // The result is dereferenced from here on, so a failed fetch must stop the test. The size
    // check does the same for first(), which needs at least one element.
    ASSERT_TRUE(merchants.ok());
    ASSERT_EQ(merchants->size(), 1);
    const Merchant& stored = *merchants->first();

    // August is 6 months after the anchor and so a due month, and it is also the last month.
    // August 20 lies after the stored until date of August 15, but the month still has its period,
    // which runs on to November.
    EXPECT_EQ(render(RecurringBills::period(stored, at("2025-08-20T00:00:00-04:00"), newYork()), newYork()),
              "2025-08-01T00:00:00-04:00 / 2025-11-01T00:00:00-04:00 2025-08");
    // November would be the next due month, 9 months after the anchor, but it lies after the last
    // month.
    EXPECT_EQ(render(RecurringBills::period(stored, at("2025-11-20T00:00:00-05:00"), newYork()), newYork()),
              "none");
    // June has no period beginning in it, so the lookup goes back to May, 3 months after the
    // anchor.
    const auto may = RecurringBills::periodContaining(stored, at("2025-06-30T12:00:00-04:00"), newYork());
    ASSERT_TRUE(may);
    EXPECT_EQ(may->key, QStringLiteral("2025-05"));
    // The expected day 12 applies to May, the first month of the span, although the date looked up
    // was in June. The instant is therefore midnight on May 13.
    EXPECT_EQ(local(newYork(), RecurringBills::dueDate(stored, *may, newYork())),
              "2025-05-13T00:00:00-04:00");
}

} // namespace
} // namespace qb::core
