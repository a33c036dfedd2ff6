#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace qb::core {

// Where a purchase stands in a return. Stored as the raw value in a receipt's
// `returnStateRaw`; the receipt's accessor reads a value that names no case as `none`.
//
// A plain value; any thread. rawValue(), fromRaw<ReturnState>() (exact match, no
// fallback), allCases<ReturnState>() and the JSON coding (the raw value alone) come
// from RawEnum.h. The raw values are stored: never change or reuse one.
enum class ReturnState { none, deciding, toReturn, returned, refunded };

constexpr auto rawCases(ReturnState)
{
    return std::array{foundation::RawCase{ReturnState::none, u"none"},
                      foundation::RawCase{ReturnState::deciding, u"deciding"},
                      foundation::RawCase{ReturnState::toReturn, u"toReturn"},
                      foundation::RawCase{ReturnState::returned, u"returned"},
                      foundation::RawCase{ReturnState::refunded, u"refunded"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(ReturnState value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

} // namespace qb::core
