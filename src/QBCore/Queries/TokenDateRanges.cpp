/*
 * Builds each interval from two calendar lookups, the first instant of the span and the first
 * instant after it. Where a bound cannot be formed, year and month stay open at that end, while
 * the functions returning an optional give nothing if the start is missing.
 */
#include "TokenDateRanges.h"

#include <limits>

namespace qb::core::TokenDateRanges {

using foundation::Calendar;
using foundation::Date;

DateInterval year(qint64 year, const Calendar& calendar)
{
    const std::optional<Date> start = calendar.date(year, 1);
    // Adding 1 to the largest qint64 would overflow, so that year never reaches the calendar.
    const std::optional<Date> end =
        year == std::numeric_limits<qint64>::max() ? std::nullopt : calendar.date(year + 1, 1);
    return {start.value_or(Date::distantPast()), end.value_or(Date::distantFuture())};
}

DateInterval month(qint64 year, qint64 month, const Calendar& calendar)
{
    const std::optional<Date> start = calendar.date(year, month);
    const std::optional<Date> end =
        month == std::numeric_limits<qint64>::max() ? std::nullopt : calendar.date(year, month + 1);
    return {start.value_or(Date::distantPast()), end.value_or(Date::distantFuture())};
}

std::optional<DateInterval> quarter(qint64 year, qint64 quarter, const Calendar& calendar)
{
    if (quarter < 1 || quarter > 4)
        return std::nullopt;
    const Calendar c = calendar.gregorianEquivalent();
    // Quarter 4 starts at month 10 and ends at month 13, January of the next year.
    const qint64 firstMonth = 3 * quarter - 2;
    const std::optional<Date> start = c.date(year, firstMonth);
    const std::optional<Date> end = c.date(year, firstMonth + 3);
    if (!start || !end)
        return std::nullopt;
    return DateInterval{*start, *end};
}

std::optional<DateInterval> lastDays(qint64 days, const Calendar& calendar, Date now)
{
    if (days <= 0)
        return std::nullopt;
    const Calendar c = calendar.gregorianEquivalent();
    // For 7 days the offset is -6, which makes today the seventh day counted.
    const std::optional<Date> start = c.startOfDay(now, 1 - days);
    if (!start)
        return std::nullopt;
    return DateInterval{*start, c.startOfDay(now, 1).value_or(now)};
}

std::optional<DateInterval> yesterday(const Calendar& calendar, Date now)
{
    const Calendar c = calendar.gregorianEquivalent();
    const std::optional<Date> start = c.startOfDay(now, -1);
    if (!start)
        return std::nullopt;
    return DateInterval{*start, c.startOfDay(now)};
}

} // namespace qb::core::TokenDateRanges
