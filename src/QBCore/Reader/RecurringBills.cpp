#include "RecurringBills.h"

#include "QBCore/Model/Merchant.h"

#include <QDate>

#include <algorithm>

namespace qb::core::RecurringBills {

using foundation::Calendar;
using foundation::Date;

namespace {

qint64 monthNumber(const Calendar::Components& components)
{
    return qint64(components.year) * 12 + (components.month - 1);
}

// The first instant of the month `months` after the month of `monthStart`.
// Built from the month's components rather than by adding months to an
// instant, so that consecutive periods meet exactly even where a month's
// first midnight is skipped and its first instant is later in the day.
std::optional<Date> monthStartAfter(Date monthStart, qint64 months, const Calendar& calendar)
{
    // Far beyond any month the calendar forms; keeps the sum from overflowing
    // for a stored repeatMonths of any size.
    constexpr qint64 monthLimit = 1'000'000'000;
    if (months > monthLimit || months < -monthLimit)
        return std::nullopt;
    const Calendar::Components month = calendar.components(monthStart);
    return calendar.date(month.year, qint64(month.month) + months, 1);
}

Date anchorStart(const Merchant& merchant, const Calendar& calendar)
{
    if (const auto from = merchant.repeatsFrom())
        return startOfMonth(*from, calendar);
    return startOfMonth(calendar.date(2000, 1, 1).value_or(Date()), calendar);
}

} // namespace

QString periodKey(int year, int month)
{
    // asprintf rather than a QLocale: the key is stored and must not follow
    // the person's digits.
    return QString::asprintf("%04d-%02d", year, month);
}

Date startOfMonth(Date date, const Calendar& calendar)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    const Calendar::Components components = gregorian.components(date);
    return gregorian.date(components.year, components.month, 1).value_or(date);
}

QString periodKey(Date monthStart, const Calendar& calendar)
{
    const Calendar::Components components = calendar.gregorianEquivalent().components(monthStart);
    return periodKey(components.year, components.month);
}

std::optional<Period> period(const Merchant& merchant, Date month, const Calendar& calendar)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    const qint64 repeatMonths = merchant.repeatMonths();
    if (repeatMonths < 1)
        return std::nullopt;
    const Date start = startOfMonth(month, gregorian);
    const qint64 count = monthNumber(gregorian.components(start)) -
                         monthNumber(gregorian.components(anchorStart(merchant, gregorian)));
    if (count < 0 || count % repeatMonths != 0)
        return std::nullopt;
    if (const auto until = merchant.repeatsUntil()) {
        if (start > startOfMonth(*until, gregorian))
            return std::nullopt;
    }
    const auto end = monthStartAfter(start, repeatMonths, gregorian);
    if (!end)
        return std::nullopt;
    return Period{start, *end, periodKey(start, gregorian)};
}

std::optional<Period> periodContaining(const Merchant& merchant, Date date, const Calendar& calendar)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    const qint64 repeatMonths = merchant.repeatMonths();
    if (repeatMonths < 1)
        return std::nullopt;
    // Of the repeatMonths months ending with the date's month, only the one
    // whose distance from the anchor is a multiple of repeatMonths can begin
    // a period; it is found by arithmetic rather than by stepping back month
    // by month, which a large stored repeatMonths would make endless.
    const Date month = startOfMonth(date, gregorian);
    const qint64 sinceAnchor = monthNumber(gregorian.components(month)) -
                               monthNumber(gregorian.components(anchorStart(merchant, gregorian)));
    if (sinceAnchor < 0)
        return std::nullopt;
    const auto candidate = monthStartAfter(month, -(sinceAnchor % repeatMonths), gregorian);
    if (!candidate)
        return std::nullopt;
    const auto found = period(merchant, *candidate, gregorian);
    if (!found || !(date < found->end))
        return std::nullopt;
    return found;
}

Date dueDate(const Merchant& merchant, const Period& period, const Calendar& calendar)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    const auto expectedDay = merchant.expectedDay();
    if (!expectedDay)
        return period.end;
    const Calendar::Components first = gregorian.components(period.start);
    const qint64 daysInMonth = QDate(first.year, first.month, 1).daysInMonth();
    if (daysInMonth < 1)
        return period.end;
    const qint64 day = std::min(daysInMonth, std::max<qint64>(*expectedDay, 1));
    // The start of the day after the expected day, counted on the calendar
    // so that a daylight-saving change in between moves nothing.
    return gregorian.startOfDay(period.start, day).value_or(period.end);
}

} // namespace qb::core::RecurringBills
