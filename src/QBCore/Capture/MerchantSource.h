#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>

#include <array>

namespace qb::core {

// Where a new receipt's merchant name may come from besides the text read
// from its page, asked in the person's order (the settings keep the order and
// which sources are off). The name read from the page is no source: it
// always comes last and cannot be turned off.
//
// Declaration order is the default order. rawValue(), fromRaw<MerchantSource>()
// and allCases<MerchantSource>() come from RawEnum.h; the raw values are
// stored: never change or reuse one.
enum class MerchantSource { rules, knownInFileName, fileNameAsWritten, knownInText };

constexpr auto rawCases(MerchantSource)
{
    using foundation::RawCase;
    return std::array{RawCase{MerchantSource::rules, u"rules"},
                      RawCase{MerchantSource::knownInFileName, u"knownInFileName"},
                      RawCase{MerchantSource::fileNameAsWritten, u"fileNameAsWritten"},
                      RawCase{MerchantSource::knownInText, u"knownInText"}};
}

inline size_t qHash(MerchantSource value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

} // namespace qb::core
