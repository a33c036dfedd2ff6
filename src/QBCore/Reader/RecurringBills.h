#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>

// Recurring bills: the values by which a merchant's bills are scheduled and
// their periods named. A merchant's `repeatMonths` holds a Schedule raw
// value; its `skippedPeriods` and a receipt's `billPeriod` hold period keys.
// Plain values and pure functions; any thread.
namespace qb::core::RecurringBills {

// How often a bill comes; the raw value is the number of months one period
// spans, 0 for no recurring bill. The raw values are stored: never change.
enum class Schedule { never = 0, monthly = 1, quarterly = 3, yearly = 12 };

constexpr auto rawCases(Schedule)
{
    return std::array{foundation::RawCase{Schedule::never, 0}, foundation::RawCase{Schedule::monthly, 1},
                      foundation::RawCase{Schedule::quarterly, 3}, foundation::RawCase{Schedule::yearly, 12}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(Schedule value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

// One span covered by one bill: from `start` (inclusive) to `end` (the first
// moment after it), named by `key`. A plain value, copyable on purpose.
struct Period {
    foundation::Date start;
    foundation::Date end;
    QString key;

    friend bool operator==(const Period&, const Period&) = default;
};

// The key of the period that begins in `month` (1-12) of `year`: "%04d-%02d"
// without a locale, e.g. "2024-03". A period of several months is named by its
// first month.
QString periodKey(int year, int month);

} // namespace qb::core::RecurringBills
