#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace qb::core {

// The region of a library: the United States, Greece, Spain, or `generic` for
// the rest of the world. It decides a new library's default currency, whether a
// tax ID is tried as a Greek AFM, and which decimal separator wins when a text
// is ambiguous. Stored as the raw value in the library settings' `regionRaw`;
// the settings' accessor reads a value that names no case as `generic`.
//
// A plain value; any thread. rawValue(), fromRaw<RegionProfile>() (exact match:
// "us" gives nothing), allCases<RegionProfile>() and the JSON coding come from
// RawEnum.h. The raw values are stored: never change or reuse one.
//
// The region's own operations are free functions beside the enumeration, named
// as the members they stand for: defaultCurrencyCode(region) and
// usesDecimalComma(region) are found through the argument, and
// fromRegionCode(code), which takes no region, is spelled qb::core::fromRegionCode
// outside this namespace. No other type here converts from a region code, so the
// short name stays unambiguous.
enum class RegionProfile { unitedStates, greece, spain, generic };

constexpr auto rawCases(RegionProfile)
{
    return std::array{foundation::RawCase{RegionProfile::unitedStates, u"US"},
                      foundation::RawCase{RegionProfile::greece, u"GR"},
                      foundation::RawCase{RegionProfile::spain, u"ES"},
                      foundation::RawCase{RegionProfile::generic, u"generic"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(RegionProfile value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

// The ISO 4217 code a new library of this region takes as its base currency:
// "USD" for the United States, "EUR" for Greece and Spain; for `generic` the
// current locale's currency, or "USD" when the locale names none.
QString defaultCurrencyCode(RegionProfile region);

// The region for a locale's region code. No code gives `unitedStates`; a code is
// compared upper-cased, so "gr" gives `greece`; only "US", "GR" and "ES" name a
// region of their own, and every other code ("", "DE", "USA") gives `generic`.
RegionProfile fromRegionCode(const std::optional<QString>& regionCode);

// True for Greece and Spain. Readers of amounts in free text ask this only when
// a text has as many decimal commas as decimal points: true means the comma.
constexpr bool usesDecimalComma(RegionProfile region)
{
    switch (region) {
    case RegionProfile::greece:
    case RegionProfile::spain:
        return true;
    case RegionProfile::unitedStates:
    case RegionProfile::generic:
        return false;
    }
    return false;
}

} // namespace qb::core
