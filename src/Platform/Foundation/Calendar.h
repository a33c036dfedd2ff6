#pragma once

#include "Date.h"
#include "Locale.h"

#include <QTimeZone>

#include <optional>

namespace qb::foundation {

// The Gregorian calendar in one time zone: days, months, quarters and years
// as the person counts them, daylight-saving changes included. Arithmetic
// keeps the wall-clock time and never wraps (adding a month to a date in
// December moves into the next year; to 31 January gives the last day of
// February); a day whose midnight does not exist starts at its first
// instant. A value, copyable on purpose; any thread.
class Calendar {
public:
    // How a calendar divides years into weeks: the weekday a week begins on
    // (1 Sunday, 2 Monday, ... 7 Saturday) and how many days of the new year
    // its first week holds at least. The default is ISO 8601's (Monday, 4).
    struct WeekRule {
        int firstWeekday = 2;
        int minimumDaysInFirstWeek = 4;

        friend bool operator==(const WeekRule&, const WeekRule&) = default;
    };
    // The rule of `locale` (its region's), as ICU knows it.
    static WeekRule weekRuleOf(const Locale& locale);

    // ISO 8601 weeks.
    explicit Calendar(QTimeZone zone);
    Calendar(QTimeZone zone, WeekRule weeks);
    // The person's calendar: the system time zone, and the weeks of the
    // current locale.
    static Calendar current();

    const QTimeZone& timeZone() const { return zone_; }
    const WeekRule& weekRule() const { return weeks_; }
    // This calendar is Gregorian already; kept so callers can say what they
    // mean.
    Calendar gregorianEquivalent() const { return *this; }

    // The first instant of the day (month, year) given by its components, the
    // month and day unchecked: month 13 is January of the next year, day 0
    // the last day of the month before. Nothing beyond the dates the calendar
    // can form.
    std::optional<Date> date(qint64 year, qint64 month = 1, qint64 day = 1) const;
    // The first instant of the day that holds `instant`.
    Date startOfDay(Date instant) const;
    // The first instant of the day `daysLater` days after the one that holds
    // `instant`. Counted on the date, not by adding 24-hour days, so a day
    // whose midnight is skipped does not shift the other days' starts.
    std::optional<Date> startOfDay(Date instant, qint64 daysLater) const;
    std::optional<Date> addingDays(Date instant, qint64 days) const;
    std::optional<Date> addingMonths(Date instant, qint64 months) const;

    struct Components {
        int year = 0;
        int month = 0; // 1 to 12
        int day = 0;   // 1 to 31
    };
    Components components(Date instant) const;

    // A week as the calendar counts it: its number in its year, and that
    // year, which near the turn of a year can be the one before or after the
    // day's own.
    struct Week {
        int yearForWeekOfYear = 0;
        int weekOfYear = 0; // 1 to 53

        friend bool operator==(const Week&, const Week&) = default;
    };
    // The week that holds `instant`: weeks begin on the rule's first
    // weekday, and week 1 of a year is the first that holds at least the
    // rule's minimum of that year's days.
    Week week(Date instant) const;

private:
    QDateTime local(Date instant) const;
    QTimeZone zone_;
    WeekRule weeks_;
};

} // namespace qb::foundation
