#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace qb::core {

// Which receipts of a book count towards its spending target: `all` of them, or
// with `electronicPaymentsOnly` only those whose stored payment method is exactly
// "card" or "bankTransfer". Stored as the raw value in a book's `targetRuleRaw`;
// the book's accessor reads a value that names no case as `all`.
//
// A plain value; any thread. rawValue(), fromRaw<TargetRule>() (exact match, no
// fallback), allCases<TargetRule>() and the JSON coding (the raw value alone) come
// from RawEnum.h. The raw values are stored: never change or reuse one.
enum class TargetRule { all, electronicPaymentsOnly };

constexpr auto rawCases(TargetRule)
{
    return std::array{foundation::RawCase{TargetRule::all, u"all"},
                      foundation::RawCase{TargetRule::electronicPaymentsOnly, u"electronicPaymentsOnly"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(TargetRule value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

} // namespace qb::core
