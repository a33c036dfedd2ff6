#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace qb::core {

// Whether an expense is paid back. Stored as the raw value in a receipt's
// `reimbursementRaw`; the receipt's accessor reads a value that names no case as `none`.
//
// A plain value; any thread. rawValue(), fromRaw<Reimbursement>() (exact match, no
// fallback), allCases<Reimbursement>() and the JSON coding (the raw value alone) come
// from RawEnum.h. The raw values are stored: never change or reuse one.
enum class Reimbursement { none, pending, reimbursed };

constexpr auto rawCases(Reimbursement)
{
    return std::array{foundation::RawCase{Reimbursement::none, u"none"},
                      foundation::RawCase{Reimbursement::pending, u"pending"},
                      foundation::RawCase{Reimbursement::reimbursed, u"reimbursed"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(Reimbursement value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

} // namespace qb::core
