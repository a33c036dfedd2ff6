/*
 * Pins the tax arithmetic on exact decimals: the tax contained in a total, the deductible share of
 * an amount, and a plain sum. Amounts are written as text and turned into Decimal by dec, so no
 * binary fraction enters a case and results can be compared for equality.
 */
#include "QBCore/Model/TaxMath.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ParamNames.h"

#include <vector>

using qb::foundation::Decimal;
namespace TaxMath = qb::core::TaxMath;

namespace {

using qb::testsupport::dec;

struct IncludedTaxCase {
    const char* total;
    const char* tip;
    const char* rate;
    const char* expected;
};

class IncludedTax : public testing::TestWithParam<IncludedTaxCase> {};

TEST_P(IncludedTax, followsTheFormula)
{
    const IncludedTaxCase& c = GetParam();
    EXPECT_EQ(TaxMath::includedTax(dec(c.total), dec(c.tip), dec(c.rate)), dec(c.expected))
        << c.total << " " << c.tip << " " << c.rate;
}

// The tax is (total - tip) x rate / (100 + rate): for 121, 11 and 10 that is 110 x 10 / 110 = 10.
// The tip comes off first because it bears no tax, and a negative total keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Table, IncludedTax,
    testing::Values(IncludedTaxCase{"121", "11", "10", "10"}, IncludedTaxCase{"121", "11", "0", "0"},
                    IncludedTaxCase{"121", "11", "-5", "0"}, IncludedTaxCase{"-110", "0", "10", "-10"},
                    // Not rounded to cents: 100 x 7 / 107 carries 38 digits.
                    IncludedTaxCase{"107", "7", "7", "6.5420560747663551401869158878504672897"},
                    IncludedTaxCase{"124", "0", "24", "24"},
                    // A rate of -100 would divide by zero; it is not above 0.
                    IncludedTaxCase{"50", "0", "-100", "0"}),
    qb::testsupport::paramNames([](const IncludedTaxCase& c) {
        return qb::testsupport::nameOf(c.total, "tip", c.tip, "rate", c.rate);
    }));

TEST(TaxMath, deductibleAmountIsAPlainPercentage)
{
    EXPECT_EQ(TaxMath::deductibleAmount(dec("200"), dec("50")), dec("100"));
    EXPECT_EQ(TaxMath::deductibleAmount(dec("200"), dec("0")), dec("0"));
    // The percentage is not capped at 100: 200 x 150 / 100 = 300.
    EXPECT_EQ(TaxMath::deductibleAmount(dec("200"), dec("150")), dec("300"));
    EXPECT_EQ(TaxMath::deductibleAmount(dec("-80"), dec("50")), dec("-40"));
    EXPECT_EQ(TaxMath::deductibleAmount(dec("10"), dec("33.3")), dec("3.33"));
}

TEST(TaxMath, sumAddsExactly)
{
    EXPECT_EQ(TaxMath::sum(std::vector<Decimal>{}), Decimal());
    // In binary doubles these three leave a small remainder instead of zero.
    EXPECT_EQ(TaxMath::sum({dec("0.1"), dec("0.2"), dec("-0.3")}), Decimal());
    std::vector<Decimal> cents(1000, dec("0.01"));
    EXPECT_EQ(TaxMath::sum(cents), dec("10"));
}

} // namespace
