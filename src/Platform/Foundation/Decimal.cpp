#include "Decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace qb::foundation {

namespace {

using u128 = unsigned __int128;
using u64 = std::uint64_t;

constexpr u128 pow10u128(int n)
{
    u128 value = 1;
    for (int i = 0; i < n; ++i)
        value *= 10;
    return value;
}

constexpr std::array<u128, 39> kPow10 = [] {
    std::array<u128, 39> table{};
    for (int i = 0; i < 39; ++i)
        table[static_cast<std::size_t>(i)] = pow10u128(i);
    return table;
}();

constexpr u128 kLimit = kPow10[38]; // first value with 39 digits

// The largest mantissa that can be scaled by 10^n and stay below 2^127, so
// that adding another mantissa to it cannot overflow 128 bits.
constexpr std::array<u128, 39> kMaxScalable = [] {
    std::array<u128, 39> table{};
    for (int i = 0; i < 39; ++i)
        table[static_cast<std::size_t>(i)] =
            ((static_cast<u128>(1) << 127) - 1) / kPow10[static_cast<std::size_t>(i)];
    return table;
}();
constexpr u64 kPow10_19 = 10000000000000000000ULL;

int digitCount(u128 value)
{
    // kPow10 is sorted; the count is the number of powers not above value.
    if (value == 0)
        return 1;
    const auto it = std::upper_bound(kPow10.begin(), kPow10.end(), value);
    return static_cast<int>(it - kPow10.begin());
}

// Enough of an unsigned big integer for exact intermediate results:
// 512 bits hold every aligned sum, product and scaled dividend we form
// (at most about 10^117).
class BigUInt {
public:
    static constexpr int kLimbs = 8;

    BigUInt() = default;
    explicit BigUInt(u128 value)
    {
        limbs_[0] = static_cast<u64>(value);
        limbs_[1] = static_cast<u64>(value >> 64);
    }

    bool isZero() const
    {
        return std::all_of(limbs_.begin(), limbs_.end(), [](u64 limb) { return limb == 0; });
    }

    bool fitsU128() const
    {
        return std::all_of(limbs_.begin() + 2, limbs_.end(), [](u64 limb) { return limb == 0; });
    }

    u128 toU128() const { return (static_cast<u128>(limbs_[1]) << 64) | limbs_[0]; }

    void mulSmall(u64 factor)
    {
        u64 carry = 0;
        for (u64& limb : limbs_) {
            const u128 product = static_cast<u128>(limb) * factor + carry;
            limb = static_cast<u64>(product);
            carry = static_cast<u64>(product >> 64);
        }
    }

    void mulPow10(int n)
    {
        while (n >= 19) {
            mulSmall(kPow10_19);
            n -= 19;
        }
        if (n > 0)
            mulSmall(static_cast<u64>(kPow10[static_cast<std::size_t>(n)]));
    }

    // Divides in place and returns the remainder. Requires: divisor != 0.
    u64 divSmall(u64 divisor)
    {
        u128 remainder = 0;
        for (int i = kLimbs - 1; i >= 0; --i) {
            const u128 current = (remainder << 64) | limbs_[static_cast<std::size_t>(i)];
            limbs_[static_cast<std::size_t>(i)] = static_cast<u64>(current / divisor);
            remainder = current % divisor;
        }
        return static_cast<u64>(remainder);
    }

    // Divides in place and returns the remainder.
    // Requires: 0 < divisor < 2^127, so that twice the remainder cannot overflow.
    u128 divU128(u128 divisor)
    {
        if ((divisor >> 64) == 0)
            return divSmall(static_cast<u64>(divisor));
        u128 remainder = 0;
        for (int i = kLimbs - 1; i >= 0; --i) {
            u64 quotientLimb = 0;
            const u64 limb = limbs_[static_cast<std::size_t>(i)];
            for (int bit = 63; bit >= 0; --bit) {
                remainder = (remainder << 1) | ((limb >> bit) & 1U);
                quotientLimb <<= 1;
                if (remainder >= divisor) {
                    remainder -= divisor;
                    quotientLimb |= 1U;
                }
            }
            limbs_[static_cast<std::size_t>(i)] = quotientLimb;
        }
        return remainder;
    }

    void add(const BigUInt& other)
    {
        u64 carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            const u128 sum = static_cast<u128>(limbs_[static_cast<std::size_t>(i)]) +
                             other.limbs_[static_cast<std::size_t>(i)] + carry;
            limbs_[static_cast<std::size_t>(i)] = static_cast<u64>(sum);
            carry = static_cast<u64>(sum >> 64);
        }
    }

    // Requires: *this >= other.
    void subtract(const BigUInt& other)
    {
        u64 borrow = 0;
        for (int i = 0; i < kLimbs; ++i) {
            const u64 a = limbs_[static_cast<std::size_t>(i)];
            const u64 b = other.limbs_[static_cast<std::size_t>(i)];
            const u64 difference = a - b - borrow;
            borrow = (a < b || (a == b && borrow)) ? 1 : 0;
            limbs_[static_cast<std::size_t>(i)] = difference;
        }
    }

    int compare(const BigUInt& other) const
    {
        for (int i = kLimbs - 1; i >= 0; --i) {
            const u64 a = limbs_[static_cast<std::size_t>(i)];
            const u64 b = other.limbs_[static_cast<std::size_t>(i)];
            if (a != b)
                return a < b ? -1 : 1;
        }
        return 0;
    }

    static BigUInt multiply(u128 a, u128 b)
    {
        const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
        const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
        BigUInt result;
        const std::array<std::pair<int, u128>, 4> parts = {{
            {0, static_cast<u128>(a0) * b0},
            {1, static_cast<u128>(a0) * b1},
            {1, static_cast<u128>(a1) * b0},
            {2, static_cast<u128>(a1) * b1},
        }};
        for (const auto& [shift, product] : parts) {
            BigUInt term;
            term.limbs_[static_cast<std::size_t>(shift)] = static_cast<u64>(product);
            term.limbs_[static_cast<std::size_t>(shift + 1)] = static_cast<u64>(product >> 64);
            result.add(term);
        }
        return result;
    }

    // Number of decimal digits (1 for zero).
    int digits() const
    {
        if (fitsU128())
            return digitCount(toU128());
        BigUInt copy = *this;
        int count = 0;
        while (!copy.fitsU128()) {
            copy.divSmall(kPow10_19);
            count += 19;
        }
        return count + digitCount(copy.toU128());
    }

private:
    std::array<u64, kLimbs> limbs_{};
};

} // namespace

// Internal arithmetic, a friend of Decimal so it can build values from
// parts without going through the public rounding entry.
struct DecimalMath {
    static Decimal make(bool negative, u128 mantissa, int exponent)
    {
        Decimal d;
        d.negative_ = negative;
        d.mantissa_ = mantissa;
        d.exponent_ = exponent;
        return d;
    }

    // Divisions of 128-bit values are library calls; amounts almost always
    // fit in 64 bits, where they are single instructions.
    static void stripTrailingZeros(u128& mantissa, long long& exponent)
    {
        if ((mantissa >> 64) == 0) {
            auto small = static_cast<u64>(mantissa);
            while (small % 10 == 0) {
                small /= 10;
                ++exponent;
            }
            mantissa = small;
            return;
        }
        while (mantissa % 10 == 0) {
            mantissa /= 10;
            ++exponent;
        }
    }

    // Rounds `mantissa` down by `drop` digits, half away from zero.
    // Requires: 0 < drop <= 39.
    static u128 dropDigits(u128 mantissa, int drop)
    {
        if (drop > 38)
            return 0; // mantissa <= 10^38, below half of 10^39
        const u128 divisor = kPow10[static_cast<std::size_t>(drop)];
        const u128 quotient = mantissa / divisor;
        const u128 remainder = mantissa % divisor;
        return remainder >= divisor / 2 ? quotient + 1 : quotient;
    }

    // Puts an exact magnitude of at most 10^38 into canonical form and checks
    // the range: strips trailing zeros, rounds away digits below 10^-128 and
    // turns a value beyond the largest representable one into NaN.
    static Decimal finish(bool negative, u128 mantissa, long long exponent)
    {
        if (mantissa == 0)
            return Decimal();
        stripTrailingZeros(mantissa, exponent);
        if (exponent < Decimal::minExponent) {
            const long long shift = Decimal::minExponent - exponent;
            if (shift > 39)
                return Decimal();
            mantissa = dropDigits(mantissa, static_cast<int>(shift));
            exponent = Decimal::minExponent;
            if (mantissa == 0)
                return Decimal();
            stripTrailingZeros(mantissa, exponent);
        }
        // A value fits when some mantissa below 10^38 reaches it with an
        // exponent of at most maxExponent.
        if (exponent - (Decimal::maxDigits - digitCount(mantissa)) > Decimal::maxExponent)
            return Decimal::nan();
        return make(negative, mantissa, static_cast<int>(exponent));
    }

    // Rounds an exact big magnitude to 38 significant digits, or to 10^-128
    // where that digit lies higher, half away from zero: only the first
    // dropped digit decides. One rounding at the higher place; rounding to 38
    // digits first could leave a 5 that the second rounding would carry up.
    static Decimal roundBig(bool negative, BigUInt magnitude, long long exponent)
    {
        const int digits = magnitude.digits();
        const long long drop =
            std::max<long long>(digits - Decimal::maxDigits, Decimal::minExponent - exponent);
        if (drop <= 0)
            return finish(negative, magnitude.toU128(), exponent);
        if (drop > digits)
            return Decimal(); // below a tenth of 10^-128
        exponent += drop;
        // Discard all but the last dropped digit, then read it.
        auto keep = static_cast<int>(drop - 1);
        while (keep >= 19) {
            magnitude.divSmall(kPow10_19);
            keep -= 19;
        }
        if (keep > 0)
            magnitude.divSmall(static_cast<u64>(kPow10[static_cast<std::size_t>(keep)]));
        const u64 roundDigit = magnitude.divSmall(10);
        u128 mantissa = magnitude.toU128();
        if (roundDigit >= 5)
            ++mantissa; // may reach 10^38, which finish() strips back
        return finish(negative, mantissa, exponent);
    }

    static int topPosition(const Decimal& d) { return d.exponent_ + digitCount(d.mantissa_) - 1; }

    static Decimal add(const Decimal& a, bool negateB, const Decimal& bIn)
    {
        if (a.nan_ || bIn.nan_)
            return Decimal::nan();
        Decimal b = bIn;
        if (negateB && b.mantissa_ != 0)
            b.negative_ = !b.negative_;
        if (b.mantissa_ == 0)
            return a;
        if (a.mantissa_ == 0)
            return b;

        // Fast path: scaling the operand with the larger exponent fits in 127
        // bits, so the exact sum fits in 128.
        const Decimal& high = a.exponent_ >= b.exponent_ ? a : b;
        const Decimal& low = a.exponent_ >= b.exponent_ ? b : a;
        const int shift = high.exponent_ - low.exponent_;
        if (shift <= 38) {
            const u128 factor = kPow10[static_cast<std::size_t>(shift)];
            if (high.mantissa_ <= kMaxScalable[static_cast<std::size_t>(shift)]) {
                const u128 x = high.mantissa_ * factor;
                const u128 y = low.mantissa_;
                u128 sum;
                bool negative;
                if (high.negative_ == low.negative_) {
                    sum = x + y;
                    negative = high.negative_;
                } else if (x >= y) {
                    sum = x - y;
                    negative = high.negative_;
                } else {
                    sum = y - x;
                    negative = low.negative_;
                }
                if (sum <= kLimit)
                    return finish(negative, sum, low.exponent_);
                return roundBig(negative, BigUInt(sum), low.exponent_);
            }
        }

        // General path. When the smaller operand lies wholly below the round
        // digit of the larger one, only its sign and its being nonzero can
        // change the rounded result, so it is replaced by a tiny value of the
        // same sign just below that digit; this keeps the exact sum small.
        const Decimal& big = topPosition(a) >= topPosition(b) ? a : b;
        Decimal small = topPosition(a) >= topPosition(b) ? b : a;
        const int bigTop = topPosition(big);
        if (topPosition(small) < bigTop - 41)
            small = make(small.negative_, 1, bigTop - 42);
        const int base = std::min(big.exponent_, small.exponent_);
        BigUInt x(big.mantissa_);
        x.mulPow10(big.exponent_ - base);
        BigUInt y(small.mantissa_);
        y.mulPow10(small.exponent_ - base);
        bool negative = big.negative_;
        if (big.negative_ == small.negative_) {
            x.add(y);
        } else if (x.compare(y) >= 0) {
            x.subtract(y);
        } else {
            y.subtract(x);
            x = y;
            negative = small.negative_;
        }
        if (x.isZero())
            return Decimal();
        return roundBig(negative, x, base);
    }

    static Decimal multiply(const Decimal& a, const Decimal& b)
    {
        if (a.nan_ || b.nan_)
            return Decimal::nan();
        if (a.mantissa_ == 0 || b.mantissa_ == 0)
            return Decimal();
        const bool negative = a.negative_ != b.negative_;
        const long long exponent = static_cast<long long>(a.exponent_) + b.exponent_;
        if ((a.mantissa_ >> 64) == 0 && (b.mantissa_ >> 64) == 0) {
            const u128 product = a.mantissa_ * b.mantissa_;
            if (product <= kLimit)
                return finish(negative, product, exponent);
            return roundBig(negative, BigUInt(product), exponent);
        }
        return roundBig(negative, BigUInt::multiply(a.mantissa_, b.mantissa_), exponent);
    }

    static Decimal divide(const Decimal& a, const Decimal& b)
    {
        if (a.nan_ || b.nan_ || b.mantissa_ == 0)
            return Decimal::nan();
        if (a.mantissa_ == 0)
            return Decimal();
        const bool negative = a.negative_ != b.negative_;
        // Scale the dividend so the integer quotient has at least 40 digits:
        // 38 to keep, the round digit and one more; the remainder then lies
        // below the round digit and cannot change a half-away rounding.
        const int k = 40 + digitCount(b.mantissa_) - digitCount(a.mantissa_);
        BigUInt quotient(a.mantissa_);
        quotient.mulPow10(k);
        quotient.divU128(b.mantissa_);
        const long long exponent = static_cast<long long>(a.exponent_) - b.exponent_ - k;
        return roundBig(negative, quotient, exponent);
    }

    static std::optional<Decimal> parse(std::string_view text)
    {
        if (text == "NaN")
            return Decimal::nan();
        std::size_t i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        u128 mantissa = 0;
        int significant = 0; // significant digits seen
        int dropped = 0;     // significant digits beyond the 38th
        int roundDigit = 0;  // the 39th significant digit
        long long fractionDigits = 0;
        bool anyDigit = false;
        bool seenPoint = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '.') {
                if (seenPoint)
                    return std::nullopt;
                seenPoint = true;
                continue;
            }
            if (c < '0' || c > '9')
                break;
            anyDigit = true;
            if (seenPoint)
                ++fractionDigits;
            const int digit = c - '0';
            if (significant == 0 && digit == 0)
                continue;
            if (significant < Decimal::maxDigits) {
                mantissa = mantissa * 10 + static_cast<u128>(digit);
            } else {
                if (dropped == 0)
                    roundDigit = digit;
                ++dropped;
            }
            ++significant;
        }
        if (!anyDigit)
            return std::nullopt;
        long long exponent = 0;
        if (i < text.size()) {
            if (text[i] != 'e' && text[i] != 'E')
                return std::nullopt;
            ++i;
            bool exponentNegative = false;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
                exponentNegative = text[i] == '-';
                ++i;
            }
            if (i >= text.size())
                return std::nullopt;
            for (; i < text.size(); ++i) {
                const char c = text[i];
                if (c < '0' || c > '9')
                    return std::nullopt;
                // Saturate: anything this large is out of range either way.
                exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000LL);
            }
            if (exponentNegative)
                exponent = -exponent;
        }
        exponent += dropped - fractionDigits;
        // When the 38th digit lies below 10^-128, finish() rounds the kept
        // digits at 10^-128; rounding at the 39th digit first would round twice.
        if (roundDigit >= 5 && exponent >= Decimal::minExponent)
            ++mantissa;
        return finish(negative, mantissa, exponent);
    }
};

Decimal::Decimal(long long value)
{
    negative_ = value < 0;
    // Negate in unsigned arithmetic so the smallest long long is safe.
    mantissa_ = negative_ ? static_cast<u128>(0) - static_cast<u128>(static_cast<__int128>(value))
                          : static_cast<u128>(value);
    *this = DecimalMath::finish(negative_, mantissa_, 0);
}

Decimal Decimal::fromParts(bool negative, unsigned __int128 mantissa, int exponent)
{
    if (mantissa <= kLimit)
        return DecimalMath::finish(negative, mantissa, exponent);
    return DecimalMath::roundBig(negative, BigUInt(mantissa), exponent);
}

Decimal Decimal::nan()
{
    Decimal d;
    d.nan_ = true;
    return d;
}

std::optional<Decimal> Decimal::fromString(std::string_view text)
{
    return DecimalMath::parse(text);
}

std::optional<Decimal> Decimal::fromString(QStringView text)
{
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    return DecimalMath::parse(ascii);
}

namespace {

std::string mantissaDigits(u128 value)
{
    char buffer[48];
    char* end = buffer + sizeof buffer;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return std::string(p, end);
}

} // namespace

std::string Decimal::toStdString() const
{
    if (nan_)
        return "NaN";
    std::string digits = mantissaDigits(mantissa_);
    std::string out;
    if (negative_)
        out.push_back('-');
    if (exponent_ >= 0) {
        out += digits;
        if (mantissa_ != 0)
            out.append(static_cast<std::size_t>(exponent_), '0');
        return out;
    }
    const std::size_t fraction = static_cast<std::size_t>(-exponent_);
    if (digits.size() > fraction) {
        out += digits.substr(0, digits.size() - fraction);
        out.push_back('.');
        out += digits.substr(digits.size() - fraction);
    } else {
        out += "0.";
        out.append(fraction - digits.size(), '0');
        out += digits;
    }
    return out;
}

QString Decimal::toString() const
{
    return QString::fromLatin1(toStdString());
}

QString Decimal::toFixedString(int scale) const
{
    if (nan_)
        return QStringLiteral("NaN");
    scale = std::clamp(scale, 0, 127);
    const Decimal value = rounded(scale);
    std::string text = value.toStdString();
    const int have = value.scale();
    if (have < scale) {
        if (have == 0)
            text.push_back('.');
        text.append(static_cast<std::size_t>(scale - have), '0');
    }
    return QString::fromLatin1(text);
}

Decimal Decimal::rounded(int scale) const
{
    // Negated in 64 bits: -INT_MIN does not fit in an int.
    const long long lastExponent = -static_cast<long long>(scale);
    if (nan_ || mantissa_ == 0 || exponent_ >= lastExponent)
        return *this;
    const long long drop = lastExponent - exponent_;
    if (drop > 39)
        return Decimal();
    const u128 mantissa = DecimalMath::dropDigits(mantissa_, static_cast<int>(drop));
    return DecimalMath::finish(negative_, mantissa, lastExponent);
}

std::optional<long long> Decimal::toInt64() const
{
    if (nan_ || exponent_ < 0 || exponent_ > 18)
        return std::nullopt;
    const u128 factor = kPow10[static_cast<std::size_t>(exponent_)];
    const u128 limit = negative_ ? (static_cast<u128>(1) << 63) : (static_cast<u128>(1) << 63) - 1;
    if (mantissa_ > limit / factor)
        return std::nullopt;
    const u128 magnitude = mantissa_ * factor;
    if (magnitude > limit)
        return std::nullopt;
    return negative_ ? static_cast<long long>(static_cast<u128>(0) - magnitude)
                     : static_cast<long long>(magnitude);
}

double Decimal::toDouble() const
{
    if (nan_)
        return std::numeric_limits<double>::quiet_NaN();
    const std::string text = toStdString();
    double value = 0;
    // from_chars, unlike strtod, ignores the C locale's decimal separator.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

Decimal Decimal::operator-() const
{
    Decimal d = *this;
    if (!nan_ && mantissa_ != 0)
        d.negative_ = !negative_;
    return d;
}

Decimal operator+(const Decimal& a, const Decimal& b)
{
    return DecimalMath::add(a, false, b);
}

Decimal operator-(const Decimal& a, const Decimal& b)
{
    return DecimalMath::add(a, true, b);
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    return DecimalMath::multiply(a, b);
}

Decimal operator/(const Decimal& a, const Decimal& b)
{
    return DecimalMath::divide(a, b);
}

bool operator==(const Decimal& a, const Decimal& b)
{
    if (a.nan_ || b.nan_)
        return false;
    return a.mantissa_ == b.mantissa_ && a.exponent_ == b.exponent_ && a.negative_ == b.negative_;
}

namespace {

// Compares two canonical nonzero magnitudes.
int compareMagnitude(u128 ma, int ea, u128 mb, int eb)
{
    const int topA = ea + digitCount(ma) - 1;
    const int topB = eb + digitCount(mb) - 1;
    if (topA != topB)
        return topA < topB ? -1 : 1;
    // Same leading position: align to the smaller exponent; the difference is
    // at most 37 digits, so the scaled mantissa stays below 10^38 x 10^37.
    const int base = std::min(ea, eb);
    BigUInt x(ma), y(mb);
    x.mulPow10(ea - base);
    y.mulPow10(eb - base);
    return x.compare(y);
}

} // namespace

int Decimal::compareTotal(const Decimal& a, const Decimal& b)
{
    if (a.nan_ || b.nan_)
        return a.nan_ == b.nan_ ? 0 : (a.nan_ ? -1 : 1);
    const int signA = a.mantissa_ == 0 ? 0 : (a.negative_ ? -1 : 1);
    const int signB = b.mantissa_ == 0 ? 0 : (b.negative_ ? -1 : 1);
    if (signA != signB)
        return signA < signB ? -1 : 1;
    if (signA == 0)
        return 0;
    const int magnitude = compareMagnitude(a.mantissa_, a.exponent_, b.mantissa_, b.exponent_);
    return signA > 0 ? magnitude : -magnitude;
}

std::partial_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    if (a.nan_ || b.nan_)
        return std::partial_ordering::unordered;
    const int c = Decimal::compareTotal(a, b);
    return c < 0 ? std::partial_ordering::less
                 : (c > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent);
}

std::size_t Decimal::hash() const
{
    if (nan_)
        return 0x7ff8ULL;
    const u64 low = static_cast<u64>(mantissa_);
    const u64 high = static_cast<u64>(mantissa_ >> 64);
    u64 h = low * 0x9e3779b97f4a7c15ULL;
    h ^= (high + 0x632be59bd9b4e019ULL) + (h << 6) + (h >> 2);
    h ^= (static_cast<u64>(static_cast<std::int64_t>(exponent_)) * 0xff51afd7ed558ccdULL) + (h << 6) +
         (h >> 2);
    if (negative_)
        h = ~h;
    return static_cast<std::size_t>(h);
}

} // namespace qb::foundation
