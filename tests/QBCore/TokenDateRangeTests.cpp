// The spans of days behind the date tokens: whole days of the person's time
// zone, across daylight-saving changes and year ends, and nothing (or an
// open end) where a span cannot be formed.

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/TokenDateRanges.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "TestCalendars.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace qb::core {
namespace {

using foundation::Calendar;
using foundation::Date;
using testsupport::at;
using testsupport::render;

// The extreme counts push the date arithmetic past its range: there is no year after kMax to end a
// span, and kMin has no positive counterpart in qint64. The cases expect open ends for years and
// months, and no span for quarters and day counts.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

Calendar calendarIn(const char* zone)
{
    const QTimeZone timeZone(zone);
    // An unknown zone name is recorded as a failure but does not stop the test; the calendar is
    // still built, so later mismatches in the same test may only follow from this one.
    EXPECT_TRUE(timeZone.isValid()) << zone;
    return Calendar(timeZone);
}

// One span to form and the text it should render as. The span is held as a function because the
// calendar is built from the zone only when the test runs.
struct IntervalCase {
    const char* zone;
    const char* what;
    std::function<std::optional<DateInterval>(const Calendar&)> interval;
    const char* expected;
};

// The std::function member has no readable form, so a failing case is named by its zone and
// description.
void PrintTo(const IntervalCase& c, std::ostream* out)
{
    *out << c.zone << ": " << c.what;
}

class TokenDateRange : public testing::TestWithParam<IntervalCase> {};

TEST_P(TokenDateRange, coversWholeDaysOfTheCalendarsZone)
{
    const IntervalCase& c = GetParam();
    const Calendar calendar = calendarIn(c.zone);
    // Compared as text in the calendar's own zone, so the offsets are part of the expectation.
    // March 2026 in Athens has to start at +02:00 and end at +03:00, and a bound that is an hour
    // off shows as 23:00 or 01:00. A missing span renders as "none", which keeps it apart from one
    // with open ends.
    EXPECT_EQ(render(calendar, c.interval(calendar)), c.expected);
}

// The year is captured by value, as the function runs long after this call has returned.
// TokenDateRanges::year gives a plain interval, so it is wrapped in an optional to fit the type
// shared by the table.
auto yearOf(qint64 y)
{
    return [y](const Calendar& c) { return std::optional(TokenDateRanges::year(y, c)); };
}
// The month is passed on unchecked and rolls over into the neighbouring year: month 13 of 2025 is
// January 2026, and month 0 of 2026 is December 2025.
auto monthOf(qint64 y, qint64 m)
{
    return [y, m](const Calendar& c) { return std::optional(TokenDateRanges::month(y, m, c)); };
}
// No wrapping is needed, since quarter already returns an optional: a number outside 1 to 4 has no
// span. Quarter 4 of 2025 runs from 1 October to 1 January 2026, so its end lies in the next year.
auto quarterOf(qint64 y, qint64 q)
{
    return [y, q](const Calendar& c) { return TokenDateRanges::quarter(y, q, c); };
}
// Today counts as one of the n days, so 7 on 10 March starts 6 days earlier, on 4 March, and ends
// at the midnight that opens 11 March. In New York that span is an hour short, and going back 7 x
// 24 hours from its end would land at 23:00 on 3 March; the days have to be counted on the
// calendar. The text of now is parsed only when the test runs, so a malformed instant fails that
// test.
auto lastDaysAt(qint64 n, const char* now)
{
    return [n, now](const Calendar& c) { return TokenDateRanges::lastDays(n, c, at(now)); };
}
// The span ends where today starts. Taking 24 hours off the instant would not do: 00:30 on 30
// March 2026 in Athens, less 24 hours, is 23:30 on 28 March, because the 29th has only 23 hours.
auto yesterdayAt(const char* now)
{
    return [now](const Calendar& c) { return TokenDateRanges::yesterday(c, at(now)); };
}

// Athens changes to summer time on 30 March 2025 and 29 March 2026 and back
// on 26 October 2025; New York on 9 March 2025 and 8 March 2026 and back on
// 2 November 2025 and 1 November 2026.
const IntervalCase intervalCases[] = {
    // A year runs from its first midnight to the next year's.
    {"Europe/Athens", "year 2025", yearOf(2025), "2025-01-01T00:00:00+02:00 / 2026-01-01T00:00:00+02:00"},
    {"America/New_York", "year 2025", yearOf(2025), "2025-01-01T00:00:00-05:00 / 2026-01-01T00:00:00-05:00"},
    // A month, unchecked; a leap February has 29 days.
    {"Europe/Athens", "month 2024-02", monthOf(2024, 2),
     "2024-02-01T00:00:00+02:00 / 2024-03-01T00:00:00+02:00"},
    {"America/New_York", "month 2024-02", monthOf(2024, 2),
     "2024-02-01T00:00:00-05:00 / 2024-03-01T00:00:00-05:00"},
    {"Europe/Athens", "month 2026-03 (summer time begins)", monthOf(2026, 3),
     "2026-03-01T00:00:00+02:00 / 2026-04-01T00:00:00+03:00"},
    {"America/New_York", "month 2026-11 (summer time ends)", monthOf(2026, 11),
     "2026-11-01T00:00:00-04:00 / 2026-12-01T00:00:00-05:00"},
    {"America/New_York", "month 2025-12 (year end)", monthOf(2025, 12),
     "2025-12-01T00:00:00-05:00 / 2026-01-01T00:00:00-05:00"},
    {"Europe/Athens", "month 2025-13 is January 2026", monthOf(2025, 13),
     "2026-01-01T00:00:00+02:00 / 2026-02-01T00:00:00+02:00"},
    {"Europe/Athens", "month 2026-00 is December 2025", monthOf(2026, 0),
     "2025-12-01T00:00:00+02:00 / 2026-01-01T00:00:00+02:00"},
    // Quarters, the fourth into the next year; others restrict nothing.
    {"Europe/Athens", "quarter 2025 Q4", quarterOf(2025, 4),
     "2025-10-01T00:00:00+03:00 / 2026-01-01T00:00:00+02:00"},
    {"America/New_York", "quarter 2025 Q4", quarterOf(2025, 4),
     "2025-10-01T00:00:00-04:00 / 2026-01-01T00:00:00-05:00"},
    {"Europe/Athens", "quarter 2026 Q1", quarterOf(2026, 1),
     "2026-01-01T00:00:00+02:00 / 2026-04-01T00:00:00+03:00"},
    {"America/New_York", "quarter 2026 Q2", quarterOf(2026, 2),
     "2026-04-01T00:00:00-04:00 / 2026-07-01T00:00:00-04:00"},
    {"Europe/Athens", "quarter 2025 Q0", quarterOf(2025, 0), "none"},
    {"Europe/Athens", "quarter 2025 Q5", quarterOf(2025, 5), "none"},
    {"America/New_York", "quarter 2025 Q-1", quarterOf(2025, -1), "none"},
    // The last n days end with today; 1 is today alone.
    {"Europe/Athens", "lastDays 7 on 10 March", lastDaysAt(7, "2026-03-10T12:00:00+02:00"),
     "2026-03-04T00:00:00+02:00 / 2026-03-11T00:00:00+02:00"},
    {"America/New_York", "lastDays 7 on 10 March (across summer time)",
     lastDaysAt(7, "2026-03-10T12:00:00-04:00"), "2026-03-04T00:00:00-05:00 / 2026-03-11T00:00:00-04:00"},
    {"Europe/Athens", "lastDays 1 on the day summer time begins", lastDaysAt(1, "2026-03-29T12:00:00+03:00"),
     "2026-03-29T00:00:00+02:00 / 2026-03-30T00:00:00+03:00"},
    {"America/New_York", "lastDays 1 on the day summer time ends", lastDaysAt(1, "2026-11-01T12:00:00-05:00"),
     "2026-11-01T00:00:00-04:00 / 2026-11-02T00:00:00-05:00"},
    {"America/New_York", "lastDays 1 in the repeated hour", lastDaysAt(1, "2026-11-01T01:30:00-05:00"),
     "2026-11-01T00:00:00-04:00 / 2026-11-02T00:00:00-05:00"},
    {"America/New_York", "lastDays 1 in the last minute of the year",
     lastDaysAt(1, "2025-12-31T23:59:59-05:00"), "2025-12-31T00:00:00-05:00 / 2026-01-01T00:00:00-05:00"},
    {"America/New_York", "lastDays 365 early in January", lastDaysAt(365, "2026-01-05T08:00:00-05:00"),
     "2025-01-06T00:00:00-05:00 / 2026-01-06T00:00:00-05:00"},
    {"Europe/Athens", "lastDays 0", lastDaysAt(0, "2026-03-10T12:00:00+02:00"), "none"},
    {"Europe/Athens", "lastDays -3", lastDaysAt(-3, "2026-03-10T12:00:00+02:00"), "none"},
    {"Europe/Athens", "lastDays of the smallest count", lastDaysAt(kMin, "2026-03-10T12:00:00+02:00"),
     "none"},
    {"Europe/Athens", "lastDays of the largest count", lastDaysAt(kMax, "2026-03-10T12:00:00+02:00"), "none"},
    // Yesterday, across a month end, a year end and both changes.
    {"Europe/Athens", "yesterday at 00:30 on 1 March", yesterdayAt("2026-03-01T00:30:00+02:00"),
     "2026-02-28T00:00:00+02:00 / 2026-03-01T00:00:00+02:00"},
    {"America/New_York", "yesterday at 00:30 on 1 March", yesterdayAt("2026-03-01T00:30:00-05:00"),
     "2026-02-28T00:00:00-05:00 / 2026-03-01T00:00:00-05:00"},
    {"Europe/Athens", "yesterday on New Year's Day", yesterdayAt("2026-01-01T00:10:00+02:00"),
     "2025-12-31T00:00:00+02:00 / 2026-01-01T00:00:00+02:00"},
    {"Europe/Athens", "yesterday was 23 hours long", yesterdayAt("2026-03-30T00:30:00+03:00"),
     "2026-03-29T00:00:00+02:00 / 2026-03-30T00:00:00+03:00"},
    {"America/New_York", "yesterday was 25 hours long", yesterdayAt("2026-11-02T00:30:00-05:00"),
     "2026-11-01T00:00:00-04:00 / 2026-11-02T00:00:00-05:00"},
    // Sao Paulo skipped midnight on 4 November 2018: that day begins at
    // 01:00, and the days around it still begin at midnight.
    {"America/Sao_Paulo", "yesterday after a skipped midnight", yesterdayAt("2018-11-05T10:00:00-02:00"),
     "2018-11-04T01:00:00-02:00 / 2018-11-05T00:00:00-02:00"},
    {"America/Sao_Paulo", "yesterday on the day of a skipped midnight",
     yesterdayAt("2018-11-04T12:00:00-02:00"), "2018-11-03T00:00:00-03:00 / 2018-11-04T01:00:00-02:00"},
    {"America/Sao_Paulo", "lastDays 3 over a skipped midnight", lastDaysAt(3, "2018-11-05T10:00:00-02:00"),
     "2018-11-03T00:00:00-03:00 / 2018-11-06T00:00:00-02:00"},
    // Years and months the calendar cannot form leave that end open.
    {"Europe/Athens", "year of the largest integer", yearOf(kMax), "distantPast / distantFuture"},
    {"Europe/Athens", "year of the smallest integer", yearOf(kMin), "distantPast / distantFuture"},
    {"America/New_York", "month of the largest integers", monthOf(kMax, kMax), "distantPast / distantFuture"},
    {"America/New_York", "month of the smallest integers", monthOf(kMin, kMin),
     "distantPast / distantFuture"},
    {"America/New_York", "month 2025 of the largest month", monthOf(2025, kMax),
     "distantPast / distantFuture"},
    {"Europe/Athens", "quarter of the largest year", quarterOf(kMax, 4), "none"},
};

// The zone has to be part of the name: descriptions such as "year 2025" and "quarter 2025 Q4"
// occur for both Athens and New York, and googletest requires the names within a suite to be
// unique.
INSTANTIATE_TEST_SUITE_P(Cases, TokenDateRange, testing::ValuesIn(intervalCases),
                         qb::testsupport::paramNames([](const IntervalCase& c) {
                             return qb::testsupport::nameOf(c.zone, c.what);
                         }));

// 23:30 at -05:00 is 04:30 UTC, which is 06:30 on 1 January in Athens. A span formed in UTC or in
// the machine's own zone would get at least one of the two calendars wrong.
TEST(TokenDateRanges, todayIsTheDayOfTheCalendarsZone)
{
    // Given one instant that is still 31 December in New York but already
    // 1 January in Athens,
    const Date now = at("2025-12-31T23:30:00-05:00");
    const Calendar athens = calendarIn("Europe/Athens");
    const Calendar newYork = calendarIn("America/New_York");

    // then today and yesterday are days of each calendar's own zone.
    EXPECT_EQ(render(newYork, TokenDateRanges::lastDays(1, newYork, now)),
              "2025-12-31T00:00:00-05:00 / 2026-01-01T00:00:00-05:00");
    EXPECT_EQ(render(athens, TokenDateRanges::lastDays(1, athens, now)),
              "2026-01-01T00:00:00+02:00 / 2026-01-02T00:00:00+02:00");
    EXPECT_EQ(render(newYork, TokenDateRanges::yesterday(newYork, now)),
              "2025-12-30T00:00:00-05:00 / 2025-12-31T00:00:00-05:00");
    // This is the same date as today in New York, yet the span starts seven hours earlier, since
    // each zone has its own midnight.
    EXPECT_EQ(render(athens, TokenDateRanges::yesterday(athens, now)),
              "2025-12-31T00:00:00+02:00 / 2026-01-01T00:00:00+02:00");
}

// A span is as long as its days really were, so its length is not always a multiple of 24 hours.
TEST(TokenDateRanges, lengthsFollowTheWallClock)
{
    const Calendar athens = calendarIn("Europe/Athens");
    const Calendar newYork = calendarIn("America/New_York");
    // The difference is in seconds, so dividing by 3600 gives hours.
    const auto hours = [](const DateInterval& i) {
        return (i.end.timeIntervalSinceReferenceDate() - i.start.timeIntervalSinceReferenceDate()) / 3600;
    };
    EXPECT_EQ(hours(TokenDateRanges::month(2024, 2, athens)), 29 * 24);
    EXPECT_EQ(hours(TokenDateRanges::month(2024, 2, newYork)), 29 * 24);
    // Athens loses an hour on 29 March 2026: 744 - 1 = 743.
    EXPECT_EQ(hours(TokenDateRanges::month(2026, 3, athens)), 31 * 24 - 1);
    // New York repeats an hour on 1 November 2026: 720 + 1 = 721.
    EXPECT_EQ(hours(TokenDateRanges::month(2026, 11, newYork)), 30 * 24 + 1);
    // Over a whole year the hour lost in spring comes back in autumn, which leaves the plain 366
    // days of a leap year.
    EXPECT_EQ(hours(TokenDateRanges::year(2024, newYork)), 366 * 24);
    // The seven days run from 27 March to 2 April and take in the short 29 March, so they last 167
    // hours. The result can be dereferenced because a count of 7 yields a span.
    EXPECT_EQ(hours(*TokenDateRanges::lastDays(7, athens, at("2026-04-02T09:00:00+03:00"))), 7 * 24 - 1);
}

// The end of a span is exclusive: it is the same instant as the start of the next. A bound kept a
// second short would leave a gap, and an instant in it would belong to no month.
TEST(TokenDateRanges, consecutiveSpansMeetWithoutGapOrOverlap)
{
    // Every month of two years, in both zones, ends where the next begins,
    // and the quarters and years are made of the same bounds.
    for (const char* zone : {"Europe/Athens", "America/New_York"}) {
        const Calendar calendar = calendarIn(zone);
        for (qint64 year = 2025; year <= 2026; ++year) {
            EXPECT_EQ(TokenDateRanges::month(year, 1, calendar).start,
                      TokenDateRanges::year(year, calendar).start);
            EXPECT_EQ(TokenDateRanges::month(year, 12, calendar).end,
                      TokenDateRanges::year(year, calendar).end);
            for (qint64 month = 1; month <= 12; ++month) {
                const DateInterval current = TokenDateRanges::month(year, month, calendar);
                // Empty or reversed spans could also meet end to start, so each month must have a
                // positive length as well.
                EXPECT_LT(current.start, current.end);
                // For December this asks for month 13, which rolls over to the next January, so
                // the turn of the year is checked without a special case.
                EXPECT_EQ(current.end, TokenDateRanges::month(year, month + 1, calendar).start)
                    << zone << ' ' << year << '-' << month;
            }
            for (qint64 q = 1; q <= 4; ++q) {
                const std::optional<DateInterval> quarter = TokenDateRanges::quarter(year, q, calendar);
                // Stops the test here, since the lines below dereference the optional.
                ASSERT_TRUE(quarter);
                // Quarter q covers months 3q - 2 to 3q: 1 to 3 for the first, 10 to 12 for the
                // fourth.
                EXPECT_EQ(quarter->start, TokenDateRanges::month(year, 3 * q - 2, calendar).start);
                EXPECT_EQ(quarter->end, TokenDateRanges::month(year, 3 * q, calendar).end);
            }
        }
    }
}

// Checks that each token hands its own numbers to the matching function. A token without a span of
// its own gives an empty optional, just as an impossible quarter or a count of 0 does, so the
// caller cannot tell the two apart from the result.
TEST(TokenDateRanges, aTokenGivesTheSpanOfItsKindAndNothingForOthers)
{
    using Token = ReceiptFilter::Token;
    const Calendar athens = calendarIn("Europe/Athens");
    // Half past midnight in Athens is 22:30 UTC on 28 February, so a token that ignored the
    // calendar and counted in UTC would call 27 February yesterday.
    const Date now = at("2026-03-01T00:30:00+02:00");
    const struct {
        const char* what;
        Token token;
        std::optional<DateInterval> expected;
    } cases[] = {
        {"quarter", Token::quarter(2025, 4), TokenDateRanges::quarter(2025, 4, athens)},
        {"quarter out of range", Token::quarter(2025, 5), std::nullopt},
        {"last 7 days", Token::lastDays(7), TokenDateRanges::lastDays(7, athens, now)},
        {"last 0 days", Token::lastDays(0), std::nullopt},
        {"yesterday", Token::yesterday(), TokenDateRanges::yesterday(athens, now)},
        // Years and months need no clock; the token predicate forms them.
        {"year", Token::year(2025), std::nullopt},
        {"month", Token::month(2025, 2), std::nullopt},
        {"not a date", Token::business(true), std::nullopt},
        {"toPay", Token::toPay(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render(athens, c.token.dateRange(athens, now)), render(athens, c.expected)) << c.what;
    // The table takes its expected spans from the same functions the tokens are compared with, so
    // it would not notice a wrong date. This one is written out.
    EXPECT_EQ(render(athens, Token::yesterday().dateRange(athens, now)),
              "2026-02-28T00:00:00+02:00 / 2026-03-01T00:00:00+02:00");
}

TEST(TokenDateRanges, theUnboundedSpanHoldsEveryRealDate)
{
    // Both ends are the named distant dates, the same ones that stand in for a bound that cannot
    // be formed. They have to lie strictly outside the years 100 to 3999, so that comparing with
    // them excludes no date in between.
    const DateInterval all = TokenDateRanges::unbounded();
    EXPECT_EQ(all.start, Date::distantPast());
    EXPECT_EQ(all.end, Date::distantFuture());
    EXPECT_LT(all.start, at("0100-01-01T00:00:00Z"));
    EXPECT_GT(all.end, at("3999-12-31T23:59:59Z"));
}

} // namespace
} // namespace qb::core
