/*
 * Checks how a calendar turns year, month and day into instants and back in a given time zone, and
 * how it numbers weeks. The day and month tests pick zones and dates where fixed 24-hour steps go
 * wrong, then push components and instants to the limits of their types. The week tests check the
 * rule taken from a locale and compare the numbering with ICU's calendar, used as an independent
 * reference. Results are mostly compared as text that includes the UTC offset.
 */
#include "Platform/Foundation/Calendar.h"

#include <QDateTime>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include "ScopedLocale.h"

using qb::foundation::Calendar;
using qb::foundation::Date;
using qb::foundation::Locale;

namespace {

// "2026-03-29T00:00:00+03:00": an instant as it reads in the calendar's zone.
std::string local(const Calendar& calendar, Date instant)
{
    // The offset is part of the text, so a result on the wrong side of a clock change shows up
    // even if its wall time looks right.
    return instant.toDateTime().toTimeZone(calendar.timeZone()).toString(Qt::ISODate).toStdString();
}

// The text must carry an offset or "Z", which makes it the same instant whatever time zone the
// machine is set to.
Date at(const char* isoWithOffset)
{
    return Date::fromDateTime(QDateTime::fromString(QString::fromLatin1(isoWithOffset), Qt::ISODate));
}

TEST(Calendar, daysAroundDaylightSavingChangesKeepMidnight)
{
    const Calendar athens(QTimeZone("Europe/Athens"));
    // Summer time starts at 03:00 on 29 March 2026: that day has 23 hours.
    const Date start = athens.date(2026, 3, 29).value();
    EXPECT_EQ(local(athens, start), "2026-03-29T00:00:00+02:00");
    const Date next = athens.addingDays(start, 1).value();
    EXPECT_EQ(local(athens, next), "2026-03-30T00:00:00+03:00");
    // Adding 24 hours instead would give 01:00 on 30 March.
    EXPECT_EQ(next.timeIntervalSinceReferenceDate() - start.timeIntervalSinceReferenceDate(), 23 * 3600);
    // The clock reads 22:15, but only 21 hours and 15 minutes have passed since midnight.
    // Subtracting the wall time would land on 23:00 of the day before.
    EXPECT_EQ(local(athens, athens.startOfDay(at("2026-03-29T22:15:00+03:00"))), "2026-03-29T00:00:00+02:00");

    const Calendar newYork(QTimeZone("America/New_York"));
    // Summer time ends on 1 November 2026: that day has 25 hours.
    const Date first = newYork.date(2026, 11, 1).value();
    // Here a step of 24 hours would fall short, at 23:00 on the same day.
    EXPECT_EQ(newYork.addingDays(first, 1)->timeIntervalSinceReferenceDate() -
                  first.timeIntervalSinceReferenceDate(),
              25 * 3600);
}

TEST(Calendar, aMidnightThatDoesNotExistStartsTheDayAtItsFirstInstant)
{
    // Sao Paulo moved its clocks from 00:00 to 01:00 on 4 November 2018.
    const Calendar saoPaulo(QTimeZone("America/Sao_Paulo"));
    EXPECT_EQ(local(saoPaulo, saoPaulo.date(2018, 11, 4).value()), "2018-11-04T01:00:00-02:00");
    // An instant later that day must lead to the same first moment as building the date from its
    // components.
    EXPECT_EQ(local(saoPaulo, saoPaulo.startOfDay(at("2018-11-04T15:00:00-02:00"))),
              "2018-11-04T01:00:00-02:00");
}

TEST(Calendar, startsOfLaterDaysAreCountedOnTheDate)
{
    const Calendar saoPaulo(QTimeZone("America/Sao_Paulo"));
    const Date afternoon = at("2018-11-03T15:00:00-03:00");
    // The next day starts at 01:00 (its midnight was skipped); the day after
    // still starts at midnight, not 24 hours after 01:00.
    EXPECT_EQ(local(saoPaulo, saoPaulo.startOfDay(afternoon, 1).value()), "2018-11-04T01:00:00-02:00");
    EXPECT_EQ(local(saoPaulo, saoPaulo.startOfDay(afternoon, 2).value()), "2018-11-05T00:00:00-02:00");
    // Counting back crosses into October and to before the clock change, so the offset is -03:00
    // again.
    EXPECT_EQ(local(saoPaulo, saoPaulo.startOfDay(afternoon, -3).value()), "2018-10-31T00:00:00-03:00");
    EXPECT_EQ(saoPaulo.startOfDay(afternoon, 0), saoPaulo.startOfDay(afternoon));
}

TEST(Calendar, componentsAreUncheckedAndArithmeticNeverWraps)
{
    const Calendar tokyo(QTimeZone("Asia/Tokyo"));
    // Components out of range carry over: month 13 is January of the next year, month 0 is
    // December of the year before, and day 0 is the last day of the previous month, here 29
    // February in a leap year.
    EXPECT_EQ(local(tokyo, tokyo.date(2025, 13).value()), "2026-01-01T00:00:00+09:00");
    EXPECT_EQ(local(tokyo, tokyo.date(2025, 0).value()), "2024-12-01T00:00:00+09:00");
    EXPECT_EQ(local(tokyo, tokyo.date(2024, 3, 0).value()), "2024-02-29T00:00:00+09:00");
    const Date december = tokyo.date(2025, 12, 15).value();
    EXPECT_EQ(local(tokyo, tokyo.addingMonths(december, 1).value()), "2026-01-15T00:00:00+09:00");
    // February has no 31st, so adding a month stops at its last day and does not spill into March.
    EXPECT_EQ(local(tokyo, tokyo.addingMonths(tokyo.date(2024, 1, 31).value(), 1).value()),
              "2024-02-29T00:00:00+09:00");
    EXPECT_EQ(local(tokyo, tokyo.addingDays(tokyo.date(2025, 12, 31).value(), 1).value()),
              "2026-01-01T00:00:00+09:00");
    const auto parts = tokyo.components(at("2025-12-31T16:00:00Z"));
    EXPECT_EQ(parts.year, 2026); // already New Year in Tokyo
    EXPECT_EQ(parts.month, 1);
    EXPECT_EQ(parts.day, 1);
    // This year count still fits in 64 bits when multiplied by 12 months but not by 365 days, so a
    // check on the months alone would let the day count wrap.
    EXPECT_FALSE(tokyo.date(std::numeric_limits<qint64>::max() / 24).has_value());
}

TEST(Calendar, extremeComponentsAndInstantsAreRefusedOrClampedWithoutOverflow)
{
    const Calendar athens(QTimeZone("Europe/Athens"));
    // Each argument takes the extreme in turn while the others stay ordinary, so every one of them
    // has to be checked by itself.
    for (const qint64 extreme : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        EXPECT_FALSE(athens.date(extreme).has_value());
        EXPECT_FALSE(athens.date(2025, extreme).has_value());
        EXPECT_FALSE(athens.date(2025, 1, extreme).has_value());
        EXPECT_FALSE(athens.addingDays(Date(0), extreme).has_value());
        EXPECT_FALSE(athens.addingMonths(Date(0), extreme).has_value());
        EXPECT_FALSE(athens.startOfDay(Date(0), extreme).has_value());
    }
    // Instants beyond the distant past and future, or not a number, count as
    // those ends.
    const auto past = athens.components(Date::distantPast());
    const auto nan = athens.components(Date(std::numeric_limits<double>::quiet_NaN()));
    // Not a number has no order, so comparisons alone would not clamp it. It is expected to count
    // as the distant past.
    EXPECT_EQ(std::tie(nan.year, nan.month, nan.day), std::tie(past.year, past.month, past.day));
    // 1e300 is far beyond any 64-bit integer, and converting such a double is undefined in C++, so
    // it has to be clamped first.
    EXPECT_EQ(athens.components(Date(1e300)).year, athens.components(Date::distantFuture()).year);
    EXPECT_EQ(athens.startOfDay(Date(-1e300)), athens.startOfDay(Date::distantPast()));
}

// --- Weeks ---------------------------------------------------------------------

TEST(CalendarWeeks, rulesComeFromTheLocale)
{
    struct Case {
        const char* locale;
        // Holds the first weekday, from 1 for Sunday to 7 for Saturday, then the fewest days of
        // the new year that week 1 must contain. Under {2, 4}, Friday 1 January 2021 belongs to
        // the last week of 2020, as its week has just three days in January.
        Calendar::WeekRule rule;
    };
    const Case cases[] = {
        {"en_US", {1, 1}}, // Sunday; the week of 1 January is week 1
        {"de_DE", {2, 4}}, // ISO 8601
        {"en_GB", {2, 4}}, {"fr_FR", {2, 4}}, {"pt_BR", {1, 1}}, {"ar_EG", {7, 1}}, // Saturday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(Calendar::weekRuleOf(Locale(QString::fromLatin1(c.locale))), c.rule);
    }
    // A calendar made for a time zone alone counts ISO weeks.
    EXPECT_EQ(Calendar(QTimeZone::utc()).weekRule(), (Calendar::WeekRule{2, 4}));
}

TEST(CalendarWeeks, currentCalendarCountsTheCurrentLocalesWeeks)
{
    // The locale is in force only while current() runs. The weeks are compared after both scopes
    // have ended, so each calendar must keep the rule it was made with.
    const auto calendarIn = [](const char* locale) {
        const qb::testsupport::ScopedLocale scoped(QString::fromLatin1(locale));
        return Calendar::current();
    };
    const Calendar american = calendarIn("en_US");
    const Calendar german = calendarIn("de_DE");

    // Sunday 8 June 2025 begins an American week and ends a German one.
    const Date sunday = at("2025-06-08T12:00:00Z");
    const Date saturday = at("2025-06-07T12:00:00Z");
    EXPECT_NE(american.week(sunday), american.week(saturday));
    EXPECT_EQ(german.week(sunday), german.week(saturday));
}

TEST(CalendarWeeks, weeksAgreeWithICUForEveryRuleAcrossTurnsOfTheYear)
{
    // Every weekday to begin on, with the usual minimums, over days around
    // several turns of the year (one of them into a leap year).
    for (int first = 1; first <= 7; ++first) {
        for (const int minimum : {1, 4, 7}) {
            const Calendar calendar(QTimeZone::utc(), Calendar::WeekRule{first, minimum});
            UErrorCode status = U_ZERO_ERROR;
            // The ICU calendar takes ownership of the zone it is given, while getGMT() returns a
            // shared one, hence the clone.
            icu::GregorianCalendar oracle(icu::TimeZone::getGMT()->clone(), status);
            ASSERT_TRUE(U_SUCCESS(status));
            oracle.setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(first));
            oracle.setMinimalDaysInFirstWeek(static_cast<uint8_t>(minimum));
            for (QDate day(2019, 12, 1); day <= QDate(2028, 1, 31); day = day.addDays(1)) {
                // Only December and January are compared, as that is where a week can belong to a
                // different year than its days.
                if (day.month() != 12 && day.month() != 1)
                    continue;
                const Date noon = Date::fromDateTime(QDateTime(day, QTime(12, 0), QTimeZone::utc()));
                // ICU counts time in milliseconds since 1970.
                oracle.setTime(noon.unixSeconds() * 1000.0, status);
                // The year is the one the week belongs to, not the one the day is in. With Monday
                // and a minimum of 4, 1 January 2021 gives 2020 and week 53.
                const Calendar::Week expected{oracle.get(UCAL_YEAR_WOY, status),
                                              oracle.get(UCAL_WEEK_OF_YEAR, status)};
                // ICU functions leave a status that already holds a failure as it is, so one check
                // covers the three calls above.
                ASSERT_TRUE(U_SUCCESS(status));
                ASSERT_EQ(calendar.week(noon), expected)
                    << day.toString(Qt::ISODate).toStdString() << ", first weekday " << first << ", minimum "
                    << minimum << ": " << calendar.week(noon).yearForWeekOfYear << "-W"
                    << calendar.week(noon).weekOfYear;
            }
        }
    }
}

} // namespace
