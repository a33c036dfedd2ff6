#include "TokenDateRanges.h"

#include <limits>

namespace qb::core::TokenDateRanges {

using foundation::Calendar;
using foundation::Date;

namespace {

// The calendar multiplies the year by twelve before it checks its range, so
// components beyond this are refused here; they lie far outside the years it
// can form anyway.
constexpr qint64 kLargestComponent = qint64(1) << 40;

std::optional<Date> firstInstant(const Calendar& calendar, qint64 year, qint64 month, qint64 day = 1)
{
    if (year > kLargestComponent || year < -kLargestComponent || month > kLargestComponent ||
        month < -kLargestComponent)
        return std::nullopt;
    return calendar.date(year, month, day);
}

// The first instant of the day `days` days after the day that holds `now`.
// Counted on the date rather than by adding days to today's first instant,
// so a day whose midnight is skipped does not shift the other days' starts.
std::optional<Date> dayStart(const Calendar& calendar, Date now, qint64 days)
{
    const Calendar::Components today = calendar.components(now);
    if (days > kLargestComponent || days < -kLargestComponent)
        return std::nullopt;
    return firstInstant(calendar, today.year, today.month, today.day + days);
}

} // namespace

DateInterval year(qint64 year, const Calendar& calendar)
{
    const std::optional<Date> start = firstInstant(calendar, year, 1);
    const std::optional<Date> end =
        year == std::numeric_limits<qint64>::max() ? std::nullopt : firstInstant(calendar, year + 1, 1);
    return {start.value_or(Date::distantPast()), end.value_or(Date::distantFuture())};
}

DateInterval month(qint64 year, qint64 month, const Calendar& calendar)
{
    const std::optional<Date> start = firstInstant(calendar, year, month);
    const std::optional<Date> end =
        month == std::numeric_limits<qint64>::max() ? std::nullopt : firstInstant(calendar, year, month + 1);
    return {start.value_or(Date::distantPast()), end.value_or(Date::distantFuture())};
}

std::optional<DateInterval> quarter(qint64 year, qint64 quarter, const Calendar& calendar)
{
    if (quarter < 1 || quarter > 4)
        return std::nullopt;
    const Calendar c = calendar.gregorianEquivalent();
    const qint64 firstMonth = 3 * quarter - 2;
    const std::optional<Date> start = firstInstant(c, year, firstMonth);
    const std::optional<Date> end = firstInstant(c, year, firstMonth + 3);
    if (!start || !end)
        return std::nullopt;
    return DateInterval{*start, *end};
}

std::optional<DateInterval> lastDays(qint64 days, const Calendar& calendar, Date now)
{
    if (days <= 0)
        return std::nullopt;
    const Calendar c = calendar.gregorianEquivalent();
    const std::optional<Date> start = dayStart(c, now, 1 - days);
    if (!start)
        return std::nullopt;
    return DateInterval{*start, dayStart(c, now, 1).value_or(now)};
}

std::optional<DateInterval> yesterday(const Calendar& calendar, Date now)
{
    const Calendar c = calendar.gregorianEquivalent();
    const std::optional<Date> start = dayStart(c, now, -1);
    if (!start)
        return std::nullopt;
    return DateInterval{*start, c.startOfDay(now)};
}

} // namespace qb::core::TokenDateRanges
