#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace qb::core {

// The kind of value a custom field holds. Stored as the raw value in a custom
// field's `kindRaw`; the field's accessor reads a value that names no case as `text`.
//
// A plain value; any thread. rawValue(), fromRaw<CustomFieldKind>() (exact match, no
// fallback), allCases<CustomFieldKind>() and the JSON coding (the raw value alone) come
// from RawEnum.h. The raw values are stored: never change or reuse one.
enum class CustomFieldKind { text, number, money, date, checkbox, choice };

constexpr auto rawCases(CustomFieldKind)
{
    return std::array{foundation::RawCase{CustomFieldKind::text, u"text"},
                      foundation::RawCase{CustomFieldKind::number, u"number"},
                      foundation::RawCase{CustomFieldKind::money, u"money"},
                      foundation::RawCase{CustomFieldKind::date, u"date"},
                      foundation::RawCase{CustomFieldKind::checkbox, u"checkbox"},
                      foundation::RawCase{CustomFieldKind::choice, u"choice"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(CustomFieldKind value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

} // namespace qb::core
