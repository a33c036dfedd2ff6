#pragma once

#include "JsonCoding.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

namespace qb::foundation {

// Enumerations stored and exchanged by raw value.
//
// An enumeration takes part by declaring, in its own namespace, a constexpr
// function `rawCases(E)` that returns a std::array of RawCase entries in
// declaration order:
//
//   enum class PaymentMethod { cash, card };
//   constexpr auto rawCases(PaymentMethod) {
//       return std::array{RawCase{PaymentMethod::cash, u"cash"},
//                         RawCase{PaymentMethod::card, u"card"}};
//   }
//
// Raw values are either text (u"...") or 64-bit integers. They are what the
// store and JSON hold: never change or reuse one.
//
// Every such enumeration then has the same members: rawValue(), fromRaw<E>()
// (exact match, no fallback), allCases<E>(), and a JSON coding as the raw
// value alone.
template <typename E, typename Raw>
struct RawCase {
    E value;
    Raw raw;
};

template <typename E, std::size_t N>
RawCase(E, const char16_t (&)[N]) -> RawCase<E, std::u16string_view>;
template <typename E>
RawCase(E, int) -> RawCase<E, long long>;

template <typename E>
concept RawEnum = std::is_enum_v<E> && requires
{
    rawCases(E{});
};

template <RawEnum E>
using RawTypeOf = decltype(rawCases(E{})[0].raw);

template <typename E>
concept RawTextEnum = RawEnum<E> && std::is_same_v<RawTypeOf<E>, std::u16string_view>;

template <typename E>
concept RawIntegerEnum = RawEnum<E> && std::is_same_v < RawTypeOf<E>,
long long > ;

// The cases in declaration order.
template <RawEnum E>
constexpr auto allCases()
{
    constexpr auto table = rawCases(E{});
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i)
        cases[i] = table[i].value;
    return cases;
}

template <RawTextEnum E>
QString rawValue(E value)
{
    for (const auto& entry : rawCases(E{})) {
        if (entry.value == value)
            return QStringView(entry.raw.data(), static_cast<qsizetype>(entry.raw.size())).toString();
    }
    return {};
}

template <RawIntegerEnum E>
constexpr long long rawValue(E value)
{
    for (const auto& entry : rawCases(E{})) {
        if (entry.value == value)
            return entry.raw;
    }
    return 0;
}

// The case whose raw value equals `raw` exactly (letter case included, no
// trimming), or nothing.
template <RawTextEnum E>
std::optional<E> fromRaw(QStringView raw)
{
    for (const auto& entry : rawCases(E{})) {
        if (QStringView(entry.raw.data(), static_cast<qsizetype>(entry.raw.size())) == raw)
            return entry.value;
    }
    return std::nullopt;
}

template <RawIntegerEnum E>
constexpr std::optional<E> fromRaw(long long raw)
{
    for (const auto& entry : rawCases(E{})) {
        if (entry.raw == raw)
            return entry.value;
    }
    return std::nullopt;
}

// JSON: the raw value alone. A raw value that names no case is dataCorrupted;
// a value of the other JSON type is typeMismatch.
template <RawTextEnum E>
struct JsonCoding<E> {
    static JsonValue encode(E value) { return rawValue(value); }
    static E decode(const JsonNode& node)
    {
        const QString raw = node.decode<QString>();
        if (const std::optional<E> value = fromRaw<E>(raw))
            return *value;
        node.fail(JsonError::Kind::dataCorrupted,
                  QStringLiteral("Cannot initialize from invalid raw value \"%1\"").arg(raw));
    }
};

template <RawIntegerEnum E>
struct JsonCoding<E> {
    static JsonValue encode(E value) { return rawValue(value); }
    static E decode(const JsonNode& node)
    {
        const long long raw = node.decode<long long>();
        if (const std::optional<E> value = fromRaw<E>(raw))
            return *value;
        node.fail(JsonError::Kind::dataCorrupted,
                  QStringLiteral("Cannot initialize from invalid raw value %1").arg(raw));
    }
};

} // namespace qb::foundation
