#pragma once

#include "BookProgress.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <optional>

namespace qb::core::BookForecast {

// What a book's spending comes to by the end of its year if the year's
// spending goes on at its pace so far: what was spent outside the year plus
// the year's spending stretched over all its days, rounded to cents. None
// unless the progress counts a year, that year is `now`'s in `calendar`, and
// at least `minimumDays` of it (today included) have passed: too early in
// the year the pace says little.
std::optional<foundation::Decimal> projection(const BookProgress& progress, foundation::Date now,
                                              const foundation::Calendar& calendar, int minimumDays);

} // namespace qb::core::BookForecast
