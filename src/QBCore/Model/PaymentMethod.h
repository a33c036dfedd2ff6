#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace qb::core {

// How a receipt was paid. Stored as the raw value in a receipt's `paymentMethodRaw`;
// the receipt's accessor reads a value that names no case as `unknown`.
//
// A plain value; any thread. rawValue(), fromRaw<PaymentMethod>() (exact match, no
// fallback), allCases<PaymentMethod>() and the JSON coding (the raw value alone) come
// from RawEnum.h. The raw values are stored: never change or reuse one.
enum class PaymentMethod { cash, card, bankTransfer, other, unknown };

constexpr auto rawCases(PaymentMethod)
{
    return std::array{foundation::RawCase{PaymentMethod::cash, u"cash"},
                      foundation::RawCase{PaymentMethod::card, u"card"},
                      foundation::RawCase{PaymentMethod::bankTransfer, u"bankTransfer"},
                      foundation::RawCase{PaymentMethod::other, u"other"},
                      foundation::RawCase{PaymentMethod::unknown, u"unknown"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(PaymentMethod value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

} // namespace qb::core
