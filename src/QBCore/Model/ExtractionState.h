#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace qb::core {

// Where automatic reading of a receipt stands. Stored as the raw value in a
// receipt's `extractionStateRaw`; the receipt's accessor reads a value that names no
// case as `none`.
//
// A plain value; any thread. rawValue(), fromRaw<ExtractionState>() (exact match, no
// fallback), allCases<ExtractionState>() and the JSON coding (the raw value alone) come
// from RawEnum.h. The raw values are stored: never change or reuse one.
enum class ExtractionState { none, pending, reading, done, failed };

constexpr auto rawCases(ExtractionState)
{
    return std::array{foundation::RawCase{ExtractionState::none, u"none"},
                      foundation::RawCase{ExtractionState::pending, u"pending"},
                      foundation::RawCase{ExtractionState::reading, u"reading"},
                      foundation::RawCase{ExtractionState::done, u"done"},
                      foundation::RawCase{ExtractionState::failed, u"failed"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(ExtractionState value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

} // namespace qb::core
