/*
 * Checks how Decimal reads, computes, rounds, orders and prints, against fixed expected values.
 * Most tests build their operands from text with `dec`, run one operation and compare the result,
 * often as printed text through `str`. Text parsing and rounding to a scale are driven by tables,
 * where a new case is one more row. Many cases sit at the edges of the type: 38 significant
 * digits, a smallest digit at 10^-128, a largest exponent of 127, and NaN for results that leave
 * the range. Halves round away from zero throughout.
 */
#include "Platform/Foundation/Decimal.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ParamNames.h"

#include <climits>
#include <unordered_set>

using qb::foundation::Decimal;

namespace {

using qb::testsupport::dec;

// Comparing printed text also works for NaN, which is not equal to itself under `==`.
std::string str(const Decimal& d)
{
    return d.toStdString();
}

struct ParseCase {
    const char* text;
    const char* canonical; // nullptr: refused
};

// The class adds nothing to the fixture; it gives the table its own suite, so each row runs and is
// reported as a separate test.
class DecimalParse : public testing::TestWithParam<ParseCase> {};

TEST_P(DecimalParse, readsOrRefuses)
{
    const ParseCase& c = GetParam();
    const std::optional<Decimal> value = Decimal::fromString(std::string_view(c.text));
    if (c.canonical == nullptr) {
        // The message is built only when the check fails, that is when a value is present, so
        // `value->` does not touch an empty optional.
        EXPECT_FALSE(value.has_value()) << c.text << " read as " << value->toStdString();
    } else {
        // ASSERT rather than EXPECT: it leaves the test before the next line would dereference an
        // empty optional.
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(value->toStdString(), c.canonical) << c.text;
    }
}

// Reading yields one canonical text for each value: -0 loses its sign, outer zeros go, and
// exponents are written out. In the first 39-digit row the 38 kept digits end in 678, the dropped
// 5 raises them to 679, and a zero fills the last place. A zero mantissa stays zero however large
// its exponent. "NaN" is read only in that spelling, and spaces, commas, repeated signs and an
// exponent without digits are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, DecimalParse,
    testing::Values(
        ParseCase{"0", "0"}, ParseCase{"-0", "0"}, ParseCase{"+7", "7"}, ParseCase{"12.50", "12.5"},
        ParseCase{"0012.5000", "12.5"}, ParseCase{".5", "0.5"}, ParseCase{"5.", "5"},
        ParseCase{"-0.000100", "-0.0001"}, ParseCase{"1e3", "1000"}, ParseCase{"1E+3", "1000"},
        ParseCase{"1e-05", "0.00001"}, ParseCase{"2.5e-1", "0.25"}, ParseCase{"1000e-3", "1"},
        ParseCase{"0e999999999999", "0"},
        // 39 significant digits: rounded half away from zero.
        ParseCase{"123456789012345678901234567890123456785", "123456789012345678901234567890123456790"},
        ParseCase{"-1.000000000000000000000000000000000000049", "-1"},
        ParseCase{"99999999999999999999999999999999999999.5", "100000000000000000000000000000000000000"},
        ParseCase{"NaN", "NaN"}, ParseCase{"", nullptr}, ParseCase{"-", nullptr}, ParseCase{".", nullptr},
        ParseCase{"-.", nullptr}, ParseCase{"1..2", nullptr}, ParseCase{"1.2.3", nullptr},
        ParseCase{" 1", nullptr}, ParseCase{"1 ", nullptr}, ParseCase{"1,5", nullptr},
        ParseCase{"1e", nullptr}, ParseCase{"1e+", nullptr}, ParseCase{"e5", nullptr},
        ParseCase{"--1", nullptr}, ParseCase{"+-1", nullptr}, ParseCase{"0x10", nullptr},
        ParseCase{"1e5.5", nullptr}, ParseCase{"nan", nullptr}, ParseCase{"inf", nullptr}),
    qb::testsupport::paramNames([](const ParseCase& c) { return c.text; }));

// Well-formed text whose value is too large is not refused like malformed text: it reads as NaN.
TEST(Decimal, outOfRangeTextReadsAsNaN)
{
    EXPECT_TRUE(dec("1e200").isNaN());
    EXPECT_TRUE(dec("1e999999999999999999").isNaN());
    // Still representable: 38 digits with the largest exponent.
    EXPECT_FALSE(dec("1e164").isNaN());
    // 10^165 at exponent 127 would need the mantissa 10^38, which has 39 digits.
    EXPECT_TRUE(dec("1e165").isNaN());
}

// The unit here is 10^-128. 4e-129 is 0.4 of it and becomes zero, while 5e-129 is exactly half and
// moves away from zero, to 1e-128 or -1e-128 by its sign.
TEST(Decimal, tinyTextRoundsToTheSmallestDigit)
{
    EXPECT_EQ(str(dec("1e-128")), "0." + std::string(127, '0') + "1");
    EXPECT_TRUE(dec("4e-129").isZero());
    EXPECT_EQ(dec("5e-129"), dec("1e-128"));
    EXPECT_EQ(dec("-5e-129"), dec("-1e-128"));
    EXPECT_TRUE(dec("1e-999999999").isZero());
}

// Below 10^-91 the 38th significant digit lies under 10^-128, so the exact
// result is rounded once at 10^-128; rounding first to 38 digits and then
// again to 10^-128 is off by one in the last place.
unsigned __int128 wide(const std::string& digits)
{
    // There is no overflow check: the digits must stay below 2^128, about 3.4 x 10^38. The
    // 39-digit values used below, about 1.4 and 1.5 x 10^38, fit.
    unsigned __int128 value = 0;
    for (const char c : digits)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

TEST(Decimal, tinyResultsAreRoundedOnce)
{
    // 39 digits whose first 38 round up to 5 x 10^-129, itself exactly half.
    const std::string belowHalf = "4" + std::string(38, '9') + "e-167";
    // The expected quotient and product begin at 10^-92 and so carry 37 digits down to 10^-128,
    // one fewer than a mantissa can hold. The wide mantissas work out as 1.4999... x 10^-128,
    // which rounds down to one unit, and -1.5 x 10^-128, a half that goes away from zero to two
    // units.
    const struct {
        const char* what;
        Decimal actual;
        Decimal expected;
    } cases[] = {
        {"quotient", dec("-7.5344E-123") / dec("4.7597863690560637181307889631056E-31"),
         dec("-1.582928185387064618570316837751188795E-92")},
        {"product", dec("7.1E-96") * dec("6497.408541133875630943873099144401157"),
         dec("4.613160064205051697970149900392524821E-92")},
        {"text below half", dec(belowHalf.c_str()), Decimal()},
        {"negative text below half", dec(("-" + belowHalf).c_str()), Decimal()},
        // 1.4999... x 10^-128 in 39 digits, within the 128 bits of a mantissa.
        {"wide mantissa below half", Decimal::fromParts(false, wide("14" + std::string(37, '9')), -166),
         dec("1e-128")},
        {"wide mantissa at half", Decimal::fromParts(true, wide("15" + std::string(37, '0')), -166),
         dec("-2e-128")},
        {"text above half", dec(("5" + std::string(38, '0') + "1e-168").c_str()), dec("1e-128")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(c.actual), str(c.expected)) << c.what;
}

// Equal values must hash alike whatever text they came from, or a hashed container would hold one
// value twice. The set shows it: 1.0, 1 and 1.00 collapse into one element, which leaves two with
// the 2.
TEST(Decimal, equalValuesAreEqualWithEqualHashes)
{
    EXPECT_EQ(dec("12.50"), dec("12.5"));
    EXPECT_EQ(dec("12.50").hash(), dec("12.5").hash());
    EXPECT_EQ(dec("1e2"), Decimal(100));
    EXPECT_EQ(dec("-0"), Decimal());
    EXPECT_EQ(dec("-0").hash(), Decimal().hash());
    EXPECT_NE(dec("12.5"), dec("-12.5"));
    std::unordered_set<Decimal> set{dec("1.0"), dec("1"), dec("1.00"), dec("2")};
    EXPECT_EQ(set.size(), 2U);
}

TEST(Decimal, nanIsUnorderedAndPropagates)
{
    const Decimal nan = Decimal::nan();
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < Decimal(1));
    EXPECT_FALSE(nan > Decimal(1));
    EXPECT_TRUE((nan + Decimal(1)).isNaN());
    EXPECT_TRUE((Decimal(1) * nan).isNaN());
    EXPECT_TRUE((nan / Decimal(1)).isNaN());
    EXPECT_TRUE(nan.rounded(2).isNaN());
    // `compareTotal` gives NaN a place where the operators give none: it comes before -5 and ties
    // with itself, so a sort that meets NaN still has a consistent order.
    EXPECT_EQ(Decimal::compareTotal(nan, Decimal(-5)), -1);
    EXPECT_EQ(Decimal::compareTotal(nan, nan), 0);
    EXPECT_EQ(nan.toStdString(), "NaN");
}

// There is no infinity to return, so both x/0 and 0/0 give NaN instead of failing.
TEST(Decimal, divisionByZeroIsNaN)
{
    EXPECT_TRUE((Decimal(1) / Decimal(0)).isNaN());
    EXPECT_TRUE((Decimal(0) / Decimal(0)).isNaN());
}

TEST(Decimal, overflowIsNaN)
{
    // 38 nines at exponent 127, so each operation below needs a 39th digit or an exponent of 128,
    // and neither exists.
    const Decimal largest = dec("99999999999999999999999999999999999999e127");
    EXPECT_FALSE(largest.isNaN());
    EXPECT_TRUE((largest * Decimal(10)).isNaN());
    EXPECT_TRUE((largest + largest).isNaN());
    EXPECT_TRUE((largest / dec("0.1")).isNaN());
    // One digit shorter leaves room for a factor of ten.
    const Decimal shorter = dec("9999999999999999999999999999999999999e127");
    // The product is 37 nines times 10^128. It stays in range because the factor of ten can be
    // held as a 38th mantissa digit, a zero, at exponent 127.
    EXPECT_EQ(shorter * Decimal(10), dec("99999999999999999999999999999999999990e127"));
}

// Digits are counted from the first nonzero one: -2/3 prints 38 digits after "0.", while 200/120
// prints 37 after "1.". A quotient that ends early, such as 1/8, is not padded.
TEST(Decimal, nonTerminatingQuotientsCarry38Digits)
{
    EXPECT_EQ(str(Decimal(200) / Decimal(120)), "1.6666666666666666666666666666666666667");
    EXPECT_EQ(str(Decimal(100) * Decimal(7) / Decimal(107)), "6.5420560747663551401869158878504672897");
    EXPECT_EQ(str(Decimal(-2) / Decimal(3)), "-0.66666666666666666666666666666666666667");
    EXPECT_EQ(str(Decimal(1) / Decimal(8)), "0.125");
}

// The terms of 1e50 - 1e-50 lie 100 places apart. The exact difference is a run of 100 nines,
// which rounds up to 1e50 again at 38 digits. Adding 1 or 0.5 to 38 nines carries through every
// digit to 10^38.
TEST(Decimal, sumsAndProducts)
{
    EXPECT_EQ(str(dec("0.1") + dec("0.2")), "0.3");
    EXPECT_EQ(str(dec("12.34") - dec("12.34")), "0");
    EXPECT_EQ(str(dec("-1.5") * dec("-2")), "3");
    EXPECT_EQ(str(dec("1e50") + dec("1e-50")),
              "100000000000000000000000000000000000000" + std::string(12, '0'));
    // The lone far-away term still decides a subtraction's rounding.
    EXPECT_EQ(str(dec("1e50") - dec("1e-50")),
              "100000000000000000000000000000000000000" + std::string(12, '0'));
    EXPECT_EQ(str(dec("99999999999999999999999999999999999999") + Decimal(1)),
              "100000000000000000000000000000000000000");
    EXPECT_EQ(str(dec("99999999999999999999999999999999999999") + dec("0.5")),
              "100000000000000000000000000000000000000");
}

// The magnitude of LLONG_MIN is one more than LLONG_MAX, so it cannot be negated as a long long.
// `toInt64` returns nothing for a value beyond the range or with a fraction; 1.5e3 passes because
// its value is whole.
TEST(Decimal, integerConstructionCoversTheWholeRange)
{
    EXPECT_EQ(str(Decimal(LLONG_MIN)), "-9223372036854775808");
    EXPECT_EQ(str(Decimal(LLONG_MAX)), "9223372036854775807");
    EXPECT_EQ(Decimal(LLONG_MIN).toInt64(), LLONG_MIN);
    EXPECT_EQ(Decimal(LLONG_MAX).toInt64(), LLONG_MAX);
    EXPECT_FALSE((Decimal(LLONG_MAX) + Decimal(1)).toInt64().has_value());
    EXPECT_FALSE(dec("1.5").toInt64().has_value());
    EXPECT_EQ(dec("1.5e3").toInt64(), 1500);
}

// The scale counts places after the decimal point. A negative one counts to the left of it, so
// 1250 at scale -2 becomes 1300.
struct RoundCase {
    const char* value;
    int scale;
    const char* expected;
};

class DecimalRound : public testing::TestWithParam<RoundCase> {};

TEST_P(DecimalRound, roundsHalfAwayFromZero)
{
    const RoundCase& c = GetParam();
    // Both sides are compared as text so that the NaN rows can match, and `expected` goes through
    // `dec` first so that a row may write it in short form, such as 4e164.
    EXPECT_EQ(str(dec(c.value).rounded(c.scale)), str(dec(c.expected))) << c.value << " to " << c.scale;
}

// At scale -165 the rounding unit is 10^165: 4e164 is under half and gives 0, while 5e164 rounds
// up to 10^165, which is out of range and so NaN. At the other end, scale 127 turns 1e-128, a
// tenth of the unit, into 0, and 5e-128, exactly half, into 1e-127.
INSTANTIATE_TEST_SUITE_P(
    Table, DecimalRound,
    testing::Values(RoundCase{"1.005", 2, "1.01"}, RoundCase{"-1.005", 2, "-1.01"}, RoundCase{"2.5", 0, "3"},
                    RoundCase{"-2.5", 0, "-3"}, RoundCase{"2.4999", 0, "2"}, RoundCase{"1.2345", 3, "1.235"},
                    RoundCase{"1.2", 5, "1.2"}, RoundCase{"0.004", 2, "0"}, RoundCase{"0.005", 2, "0.01"},
                    RoundCase{"9.995", 2, "10"}, RoundCase{"1250", -2, "1300"}, RoundCase{"1249", -2, "1200"},
                    RoundCase{"0.5", 0, "1"}, RoundCase{"0.4", 0, "0"}, RoundCase{"1e-100", 2, "0"},
                    RoundCase{"123", 0, "123"},
                    // Every int is a valid scale, INT_MIN included.
                    RoundCase{"12.5", INT_MIN, "0"}, RoundCase{"-1e-128", INT_MIN + 1, "0"},
                    RoundCase{"-99999999999999999999999999999999999999e127", INT_MIN, "0"},
                    RoundCase{"12.5", -1'000'000, "0"}, RoundCase{"4e164", -165, "0"},
                    RoundCase{"5e164", -165, "NaN"}, RoundCase{"4e164", -164, "4e164"},
                    RoundCase{"12.5", INT_MAX, "12.5"}, RoundCase{"-1e-128", INT_MAX, "-1e-128"},
                    RoundCase{"-1e-128", 128, "-1e-128"}, RoundCase{"-1e-128", 127, "0"},
                    RoundCase{"5e-128", 127, "1e-127"}, RoundCase{"NaN", INT_MIN, "NaN"}),
    qb::testsupport::paramNames([](const RoundCase& c) {
        // The scale is part of the name because one value appears with several scales, and test
        // names within a suite must be unique.
        return qb::testsupport::nameOf(c.value, "to", c.scale);
    }));

TEST(Decimal, fixedTextPadsAndRounds)
{
    EXPECT_EQ(dec("12.5").toFixedString(2), QStringLiteral("12.50"));
    EXPECT_EQ(dec("12").toFixedString(2), QStringLiteral("12.00"));
    EXPECT_EQ(dec("-0.005").toFixedString(2), QStringLiteral("-0.01"));
    EXPECT_EQ(dec("1.5").toFixedString(0), QStringLiteral("2"));
    // A value that rounds to zero still shows all the places asked for.
    EXPECT_EQ(dec("0.0001").toFixedString(3), QStringLiteral("0.000"));
    // A negative scale acts as 0 here, unlike in `rounded`, where 12.5 at INT_MIN becomes 0.
    EXPECT_EQ(dec("-12.5").toFixedString(INT_MIN), QStringLiteral("-13"));
    EXPECT_EQ(dec("12.5").toFixedString(INT_MAX), QStringLiteral("12.5") + QString(126, u'0'));
}

// Only neighbours are compared, so the list must stay in strictly ascending order when a value is
// added.
TEST(Decimal, ordersByValue)
{
    const std::vector<const char*> ascending = {"-1e100", "-12.5", "-1",  "-0.001", "0",    "1e-128", "0.001",
                                                "0.01",   "1",     "1.5", "12.49",  "12.5", "1e100"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(dec(ascending[i]), dec(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(dec(ascending[i + 1]), dec(ascending[i]));
        EXPECT_EQ(Decimal::compareTotal(dec(ascending[i]), dec(ascending[i + 1])), -1);
    }
    EXPECT_EQ(Decimal::compareTotal(dec("12.50"), dec("12.5")), 0);
}

// 12.5 has an exact binary form and 0.1 has none, so the second check covers a conversion that
// must round.
TEST(Decimal, doubleForChartsIsNearest)
{
    EXPECT_DOUBLE_EQ(dec("12.5").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(dec("-0.1").toDouble(), -0.1);
}

// Arabic-Indic and fullwidth digits count as digits in Unicode, so a parser built on a general
// digit test would accept them. Only ASCII digits may be read.
TEST(Decimal, qStringParsingRefusesNonAscii)
{
    EXPECT_EQ(Decimal::fromString(QStringView(u"12.5")), dec("12.5"));
    EXPECT_FALSE(Decimal::fromString(QStringView(u"\u0661\u0662")).has_value());
    EXPECT_FALSE(Decimal::fromString(QStringView(u"１２")).has_value());
}

} // namespace
