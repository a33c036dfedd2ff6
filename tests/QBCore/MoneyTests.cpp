/*
 * Checks the currency-aware Decimal helpers: reading an amount from text, looking up a currency's
 * fraction digits, rounding, writing plain text and converting from a double. Reading takes no
 * locale and is driven by a table in which a null expectation means the text must be refused. The
 * other tests call the helpers directly and compare with decimals built from text by dec, so no
 * expected value passes through a binary float.
 */
#include "QBCore/Model/Money.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ParamNames.h"

#include <cmath>
#include <limits>

using qb::foundation::Decimal;
namespace Money = qb::core::Money;

namespace {

using qb::testsupport::dec;

struct AmountCase {
    const char16_t* text;
    const char* expected; // nullptr: nothing
};

class ParseAmount : public testing::TestWithParam<AmountCase> {};

TEST_P(ParseAmount, readsOrRefuses)
{
    const AmountCase& c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    const std::optional<Decimal> amount = Money::parseAmount(text);
    if (c.expected == nullptr) {
        // The message dereferences amount, which is sound because gtest evaluates the streamed
        // part only when the expectation fails, that is, when a value is present.
        EXPECT_FALSE(amount.has_value()) << text.toStdString() << " read as " << amount->toStdString();
    } else {
        // This has to be an ASSERT: it leaves the test on an empty result, before the next line
        // dereferences it.
        ASSERT_TRUE(amount.has_value()) << text.toStdString();
        EXPECT_EQ(*amount, dec(c.expected)) << text.toStdString();
    }
}

// Text before the number is skipped, but text after it refuses the whole input: "USD 12.50" reads
// as 12.50, "12.50 USD" as nothing. The point is the decimal mark and commas are dropped wherever
// they stand, so "1.234,56" gives 1.23456 and "EUR12,50" gives 1250.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseAmount,
    testing::Values(
        AmountCase{u"$1,234.56", "1234.56"}, AmountCase{u"USD 12.50", "12.50"}, AmountCase{u"+5", "5"},
        AmountCase{u"12.50 USD", nullptr}, AmountCase{u"(12.00)", nullptr}, AmountCase{u"12.5e3", nullptr},
        AmountCase{u"1.234,56", "1.23456"}, AmountCase{u"1.234.567", nullptr}, AmountCase{u"-12", "-12"},
        AmountCase{u"\u20ac -3.5", "-3.5"}, AmountCase{u"12-", nullptr}, AmountCase{u"5-3", nullptr},
        AmountCase{u"--5", nullptr}, AmountCase{u"1 000.50", "1000.50"},
        AmountCase{u"1\u00a0000.50", "1000.50"}, AmountCase{u"1\u202f000.50", "1000.50"},
        AmountCase{u"\n12.5\t", "12.5"}, AmountCase{u"", nullptr}, AmountCase{u"   ", nullptr},
        AmountCase{u"total", nullptr}, AmountCase{u"\u00bd", nullptr}, AmountCase{u"\u0661\u0662", nullptr},
        AmountCase{u"SAR \u0661\u0662", nullptr}, AmountCase{u"-", nullptr}, AmountCase{u".", nullptr},
        AmountCase{u"-.", nullptr}, AmountCase{u".50", "0.5"}, AmountCase{u"7.", "7"},
        AmountCase{u"-.5", "-0.5"}, AmountCase{u"EUR12,50", "1250"},
        AmountCase{u"\u00a312.99\u00a3", nullptr}, AmountCase{u"\U0001F4B012.00", "12"},
        AmountCase{u"1e5", nullptr},
        // Too large for a Decimal: refused, not NaN.
        AmountCase{u"1000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   u"000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   u"0000000000000000000000000000000",
                   nullptr}),
    qb::testsupport::paramNames([](const AmountCase& c) { return c.text; }));

TEST(Money, fractionDigitsFollowTheCurrencyData)
{
    EXPECT_EQ(Money::fractionDigits(QStringLiteral("USD")), 2);
    EXPECT_EQ(Money::fractionDigits(QStringLiteral("EUR")), 2);
    EXPECT_EQ(Money::fractionDigits(QStringLiteral("JPY")), 0);
    EXPECT_EQ(Money::fractionDigits(QStringLiteral("KWD")), 3);
    // A code that names no ISO 4217 currency, and the empty code below, fall back to two digits.
    EXPECT_EQ(Money::fractionDigits(QStringLiteral("XYZ")), 2);
    EXPECT_EQ(Money::fractionDigits(QString()), 2);
}

// The ties tell this rule from half to even, which would turn 1.005 into 1.00 and 2.5 yen into 2.
// The negative case rules out rounding ties upward, which would give -1.00.
TEST(Money, roundsToTheCurrencyHalfAwayFromZero)
{
    EXPECT_EQ(Money::rounded(dec("1.005"), QStringLiteral("USD")), dec("1.01"));
    EXPECT_EQ(Money::rounded(dec("-1.005"), QStringLiteral("USD")), dec("-1.01"));
    EXPECT_EQ(Money::rounded(dec("2.5"), QStringLiteral("JPY")), dec("3"));
    EXPECT_EQ(Money::rounded(dec("1.2345"), QStringLiteral("KWD")), dec("1.235"));
    EXPECT_EQ(Money::roundedToScale(dec("2.675"), 2), dec("2.68"));
    // A scale finer than the amount leaves its value unchanged.
    EXPECT_EQ(Money::roundedToScale(dec("12.3"), 4), dec("12.3"));
}

// The currency sets the minimum number of fraction digits, not a rounding scale: 999.5 JPY keeps
// its half. For USD the text stops at three fraction digits in all, so 1.23456 becomes 1.235.
TEST(Money, plainTextCarriesTheCurrencysDigitsAndAtMostThreeMore)
{
    const struct {
        const char* amount;
        const char* currency;
        const char* text;
    } cases[] = {
        {"4.2", "USD", "4.20"},      {"55.1", "EUR", "55.10"},
        {"12", "USD", "12.00"},      {"1234.567", "USD", "1234.567"},
        {"1.23456", "USD", "1.235"}, {"-3", "USD", "-3.00"},
        {"1000", "JPY", "1000"},     {"999.5", "JPY", "999.5"},
        {"1.2", "KWD", "1.200"},     {"0", "USD", "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(Money::plainText(dec(c.amount), QString::fromLatin1(c.currency)),
                  QString::fromLatin1(c.text));
    }
}

TEST(Money, decimalFromDoubleGoesThroughShortestText)
{
    // The double nearest 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. Its shortest text is exactly "2.675", a tie that rounds away from zero to 2.68.
    EXPECT_EQ(Money::decimalFromDouble(2.675, 2), dec("2.68"));
    EXPECT_EQ(Money::decimalFromDouble(0.1 + 0.2, 2), dec("0.30"));
    EXPECT_EQ(Money::decimalFromDouble(0.00001, 2), dec("0"));
    EXPECT_EQ(Money::decimalFromDouble(0.00001, 5), dec("0.00001"));
    EXPECT_EQ(Money::decimalFromDouble(-1.005, 2), dec("-1.01"));
    // Beyond the decimal range the text cannot be read either.
    EXPECT_EQ(Money::decimalFromDouble(1e300, 2), Decimal());
    // Infinities and NaN also give the default Decimal, which is zero, so a caller cannot tell
    // them from a real zero by the result.
    EXPECT_EQ(Money::decimalFromDouble(std::numeric_limits<double>::infinity(), 2), Decimal());
    EXPECT_EQ(Money::decimalFromDouble(-std::numeric_limits<double>::infinity(), 2), Decimal());
    EXPECT_EQ(Money::decimalFromDouble(std::nan(""), 2), Decimal());
}

} // namespace
