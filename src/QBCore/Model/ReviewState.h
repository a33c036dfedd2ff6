#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>

#include <array>

namespace qb::core {

// Whether a receipt still waits for the person's confirmation. The only domain
// enumeration with an integer raw value: stored in a receipt's 64-bit
// `reviewStateRaw` and written to JSON as a number. The receipt's accessor
// reads 1 as `needsReview` and every other stored integer as `confirmed`.
//
// A plain value; any thread. rawValue(), fromRaw<ReviewState>() (exact match,
// no fallback), allCases<ReviewState>() and the JSON coding come from
// RawEnum.h. The raw values are stored: never renumber.
enum class ReviewState { confirmed, needsReview };

constexpr auto rawCases(ReviewState)
{
    return std::array{foundation::RawCase{ReviewState::confirmed, 0},
                      foundation::RawCase{ReviewState::needsReview, 1}};
}

// Feeds the raw integer, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(ReviewState value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

} // namespace qb::core
