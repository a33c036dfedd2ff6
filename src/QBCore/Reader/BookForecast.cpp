/*
 * Scales the part of the spending that falls in the book's year to a full year and adds the rest
 * unscaled.
 */
#include "BookForecast.h"

#include <QDate>

namespace qb::core::BookForecast {

std::optional<foundation::Decimal> projection(const BookProgress& progress, foundation::Date now,
                                              const foundation::Calendar& calendar, int minimumDays)
{
    if (!progress.year || !progress.spentInYear)
        return std::nullopt;
    const foundation::Calendar::Components today = calendar.components(now);
    if (today.year != *progress.year)
        return std::nullopt;
    const QDate date(today.year, today.month, today.day);
    // From the first day of the year up to today, today counted.
    const int daysCounted = date.dayOfYear();
    if (daysCounted < minimumDays)
        return std::nullopt;
    const foundation::Decimal inYear = *progress.spentInYear;
    const foundation::Decimal before = progress.spent - inYear;
    // With 50 spent in the year by day 73 of 365, this gives 50 * 365 / 73 = 250; another 100
    // spent outside the year makes the projection 350.
    const foundation::Decimal paced =
        inYear * foundation::Decimal(date.daysInYear()) / foundation::Decimal(daysCounted);
    return (before + paced).rounded(2);
}

} // namespace qb::core::BookForecast
