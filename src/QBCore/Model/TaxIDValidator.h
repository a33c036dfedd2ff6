#pragma once

#include "RegionProfile.h"

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qb::core::TaxIDValidator {

// Tells what kind of tax identifier a text is and whether it is well formed: a
// Greek AFM (nine digits with a check digit), a United States EIN (nine digits,
// optionally two-hyphen-seven) or an EU VAT number (a two-letter prefix, then
// digits and letters). Only the AFM has a check digit, so only an AFM can be
// answered as invalid; the other kinds are recognised by their shape.
//
// Stateless operations; pure functions of their arguments, callable from any
// thread. No operation reports an error: an empty or unknown text is simply
// unrecognised.

// The kind of a tax identifier. Has a raw value, fromRaw<Kind>() and equality,
// but no encoded form (see the end of this header).
enum class Kind { greekAFM, usEIN, euVAT };

constexpr auto rawCases(Kind)
{
    return std::array{foundation::RawCase{Kind::greekAFM, u"greekAFM"},
                      foundation::RawCase{Kind::usEIN, u"usEIN"}, foundation::RawCase{Kind::euVAT, u"euVAT"}};
}

// Feeds the raw value.
inline size_t qHash(Kind value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

// The answer of validate(): `valid` or `invalid` with the kind the text has the
// shape of, or `unrecognized` without one. `invalid` only ever carries
// `greekAFM`. A copyable value; equal when the same case with the same kind.
class Result {
public:
    enum class Case { valid, invalid, unrecognized };

    static constexpr Result valid(Kind kind) { return Result(Case::valid, kind); }
    static constexpr Result invalid(Kind kind) { return Result(Case::invalid, kind); }
    static constexpr Result unrecognized() { return Result(Case::unrecognized, std::nullopt); }

    constexpr Case resultCase() const { return case_; }
    // The kind of `valid` and `invalid`; nothing for `unrecognized`.
    constexpr std::optional<Kind> kind() const { return kind_; }

    friend constexpr bool operator==(const Result&, const Result&) = default;

private:
    constexpr Result(Case resultCase, std::optional<Kind> kind)
        : case_(resultCase)
        , kind_(kind)
    {}

    Case case_;
    std::optional<Kind> kind_;
};

// Trims Unicode space separators and tabs at both ends (not line breaks),
// upper-cases, then decides in this order:
// - In Greece, or when the text begins with "EL" or "GR": if the text holds
//   exactly nine ASCII digits (other characters ignored), it is judged as an
//   AFM by those digits, valid or invalid, and nothing else is tried.
// - A US EIN shape gives valid(usEIN); else an EU VAT shape gives valid(euVAT);
//   else unrecognized.
Result validate(QStringView text, RegionProfile region);

// The AFM check digit, on the text as given: exactly nine ASCII digits, not all
// zeros, whose ninth digit equals (sum of d1*2^8 ... d8*2^1) mod 11 mod 10.
bool isValidGreekAFM(QStringView text);

// The whole text, as given, is two digits, an optional "-", and seven digits.
// Only ASCII digits count, the same digits digitsOnly() keeps.
bool matchesUSEIN(QStringView text);

// With its U+0020 spaces removed, the text is two ASCII capitals and then 2 to
// 13 ASCII capitals or digits; the first two characters as given are both
// letters (no space inside the prefix); and at least one digit follows them.
// Case-sensitive: "de123456789" does not match. The prefix is not checked
// against a list of countries.
bool matchesEUVAT(QStringView text);

// The ASCII digits 0-9 of the text, in order; everything else (letters, spaces,
// punctuation, digits of other scripts) dropped. Used to compare tax IDs.
QString digitsOnly(QStringView text);

} // namespace qb::core::TaxIDValidator

// A kind is a value to compare, never to write out: it has no JSON coding,
// although its raw values would otherwise give it one.
template <>
struct qb::foundation::JsonCoding<qb::core::TaxIDValidator::Kind>;
