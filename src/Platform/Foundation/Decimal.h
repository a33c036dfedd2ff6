#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::foundation {

// An exact base-10 number: a mantissa of at most 38 significant decimal
// digits times a power of ten. Every amount, rate and percentage of the
// system is one of these; none of them ever passes through a binary float.
//
// Arithmetic is exact where the result fits in 38 significant digits and is
// otherwise rounded to 38 significant digits, half away from zero, so a
// quotient that does not end (200 / 120) carries the full precision rather
// than cents. Values are kept in one canonical form (no trailing zeros in the
// mantissa, zero without sign), so 12.50 and 12.5 are the same value with the
// same hash.
//
// Range: magnitudes up to (10^38 - 1) x 10^127. A result beyond that, and a
// division by zero, gives not-a-number (NaN), which propagates through every
// later operation. A result smaller than 10^-128 in its last digit is rounded
// to that digit, half away from zero. No operation has undefined behaviour.
//
// Decimal is a small value type, copyable on purpose; const members are safe
// to call from any thread.
class Decimal {
public:
    static constexpr int maxDigits = 38;
    static constexpr int minExponent = -128;
    static constexpr int maxExponent = 127;

    // Zero.
    constexpr Decimal() = default;
    // Exact integer value.
    Decimal(int value)
        : Decimal(static_cast<long long>(value))
    {}
    Decimal(long value)
        : Decimal(static_cast<long long>(value))
    {}
    Decimal(long long value);

    // sign x mantissa x 10^exponent, rounded to 38 digits where needed.
    static Decimal fromParts(bool negative, unsigned __int128 mantissa, int exponent);
    static Decimal nan();

    // Reads plain or exponent notation: an optional sign, digits with at most
    // one point (at least one digit in all), then optionally "e" or "E" with
    // an optionally signed integer. Nothing else is allowed, not even
    // surrounding spaces. More than 38 significant digits are rounded half away
    // from zero. Text outside the range reads as NaN; malformed text as nothing.
    static std::optional<Decimal> fromString(std::string_view text);
    static std::optional<Decimal> fromString(QStringView text);

    // Canonical plain text: "-" for negatives, no exponent, no trailing zeros
    // after the point, "0" for zero and "NaN" for not-a-number.
    std::string toStdString() const;
    QString toString() const;
    // Plain text with exactly `scale` fraction digits (0 to 127), rounded half
    // away from zero. NaN gives "NaN".
    QString toFixedString(int scale) const;

    bool isNaN() const { return nan_; }
    bool isZero() const { return !nan_ && mantissa_ == 0; }
    bool isNegative() const { return negative_; }
    // Canonical parts: the mantissa has no trailing zeros; zero is 0 x 10^0.
    unsigned __int128 mantissa() const { return mantissa_; }
    int exponent() const { return exponent_; }
    // Number of fraction digits of the canonical form (0 for integers).
    int scale() const { return exponent_ < 0 ? -exponent_ : 0; }

    // Rounded to `scale` digits after the point, half away from zero:
    // 1.005 -> 1.01, -1.005 -> -1.01, 2.5 to 0 digits -> 3.
    Decimal rounded(int scale) const;

    // The exact integer value when there is one that fits in 64 bits.
    std::optional<long long> toInt64() const;
    // The nearest double, for drawing charts only; amounts are never computed
    // with it.
    double toDouble() const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
    Decimal& operator/=(const Decimal& other) { return *this = *this / other; }

    // Equality and order by value. NaN is unordered and equal to nothing, not
    // even itself; use compareTotal() where a total order is needed.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::partial_ordering operator<=>(const Decimal& a, const Decimal& b);
    // A total order for sorting: NaN first, then by value. Returns -1, 0 or 1.
    static int compareTotal(const Decimal& a, const Decimal& b);

    std::size_t hash() const;

private:
    // Aligned to 8 bytes rather than 16: a Decimal then takes 24 bytes, and
    // a stored value that may hold one (every field of every record in
    // memory) 32 rather than 48.
    using Mantissa = unsigned __int128 __attribute__((aligned(8)));
    // Requires: mantissa_ < 10^38 and canonical form (see class comment).
    Mantissa mantissa_ = 0;
    int exponent_ = 0;
    bool negative_ = false;
    bool nan_ = false;

    friend struct DecimalMath;
};

static_assert(sizeof(Decimal) == 24 && alignof(Decimal) == 8);

inline std::size_t qHash(const Decimal& value, std::size_t seed = 0) noexcept
{
    return value.hash() ^ (seed + 0x9e3779b97f4a7c15ULL + (value.hash() << 6));
}

} // namespace qb::foundation

template <>
struct std::hash<qb::foundation::Decimal> {
    std::size_t operator()(const qb::foundation::Decimal& value) const noexcept { return value.hash(); }
};
