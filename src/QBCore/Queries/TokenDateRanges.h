#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <QtGlobal>

#include <optional>

namespace qb::core {

// A span of instants: `start` included, `end` excluded. A plain value,
// copyable on purpose.
struct DateInterval {
    foundation::Date start;
    foundation::Date end;

    friend constexpr bool operator==(const DateInterval&, const DateInterval&) = default;
};

// The spans of days that the date tokens of a receipt filter stand for, in
// whole days of a Gregorian calendar in the person's time zone: every bound
// is the first instant of a day in the calendar's zone (midnight, or the
// first instant after it on a day whose midnight is skipped), so daylight-
// saving changes make a day 23 or 25 hours long and never move a bound.
//
// Callers hand in the Gregorian equivalent of the person's calendar and,
// where the span is relative to today, the current moment; nothing here
// reads the clock. Nothing fails: a span the calendar cannot form is either
// no span (nothing) or open at that end, as each function says. Pure
// functions; any thread.
namespace TokenDateRanges {

// From the earliest to the latest instant the system works with; every real
// date lies inside.
constexpr DateInterval unbounded()
{
    return {foundation::Date::distantPast(), foundation::Date::distantFuture()};
}

// Year `year` of `calendar` itself (no further conversion): its first instant
// up to the first instant of the next year. An end the calendar cannot form
// (the largest year included) is the latest instant; a start it cannot form
// the earliest.
DateInterval year(qint64 year, const foundation::Calendar& calendar);

// Month `month` of `year`, the month unchecked (13 is January of the next
// year, 0 December of the one before): its first instant up to the first
// instant of the following month, open at an end the calendar cannot form.
DateInterval month(qint64 year, qint64 month, const foundation::Calendar& calendar);

// Quarter `quarter` (1 is January to March, 4 October to December) of
// `year`; nothing for a quarter outside 1 to 4 or one the calendar cannot
// form.
std::optional<DateInterval> quarter(qint64 year, qint64 quarter, const foundation::Calendar& calendar);

// The last `days` days up to the end of the day that holds `now`, today
// included: 1 is today alone, 7 today and the six days before it. Nothing for
// a count of 0 or less, or a start the calendar cannot form.
std::optional<DateInterval> lastDays(qint64 days, const foundation::Calendar& calendar, foundation::Date now);

// The day before the one that holds `now`.
std::optional<DateInterval> yesterday(const foundation::Calendar& calendar, foundation::Date now);

} // namespace TokenDateRanges

} // namespace qb::core
