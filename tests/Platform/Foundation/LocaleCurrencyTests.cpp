/*
 * Checks how region and currency are read from a locale identifier, how the process-wide current
 * locale is set and reset, and how many fraction digits a currency code has. Table rows are small
 * structs that feed parameterized tests, each with a PrintTo overload for failure output and a
 * generator that builds the test name from the row's key text. The current locale outlives a
 * single test, so the tests that change it run in a fixture that resets it on teardown.
 */
#include "Platform/Foundation/Currency.h"
#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "ReadableText.h"

#include <QList>
#include <QLocale>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using qb::foundation::Locale;
namespace currency = qb::foundation::currency;

namespace {

using qb::testsupport::readable;

// An absent value becomes "(none)" while a present but empty one stays "", so the two cannot be
// confused in a comparison.
std::string orNone(const std::optional<QString>& value)
{
    return value ? value->toStdString() : std::string("(none)");
}

// --- Locale ------------------------------------------------------------------

struct RegionCase {
    const char* identifier;
    const char* region;   // "(none)" when the identifier names no region
    const char* currency; // "(none)" when there is none
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as RegionCase.
void PrintTo(const RegionCase& c, std::ostream* out)
{
    *out << readable(c.identifier);
}

class LocaleRegion : public testing::TestWithParam<RegionCase> {};

TEST_P(LocaleRegion, readsRegionAndCurrencyFromTheIdentifierOnly)
{
    const RegionCase& c = GetParam();
    const Locale locale(QString::fromLatin1(c.identifier));
    EXPECT_EQ(orNone(locale.regionCode()), c.region) << c.identifier;
    EXPECT_EQ(orNone(locale.currencyCode()), c.currency) << c.identifier;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocaleRegion,
    testing::Values(RegionCase{"de_CH", "CH", "CHF"}, RegionCase{"en_US", "US", "USD"},
                    RegionCase{"ja_JP", "JP", "JPY"}, RegionCase{"de_DE", "DE", "EUR"},
                    RegionCase{"sr_Latn_RS", "RS", "RSD"}, RegionCase{"en_us", "US", "USD"},
                    // No region named: no guess from the language.
                    RegionCase{"de", "(none)", "(none)"}, RegionCase{"ja", "(none)", "(none)"},
                    RegionCase{"C", "(none)", "(none)"}, RegionCase{"", "(none)", "(none)"},
                    // A region without a currency of its own.
                    RegionCase{"en_AQ", "AQ", "(none)"}, RegionCase{"en_001", "001", "(none)"}),
    qb::testsupport::paramNames([](const RegionCase& c) { return c.identifier; }));

class CurrentLocale : public testing::Test {
protected:
    // A null identifier returns to the system locale. Teardown also runs after a failed assertion,
    // so a test that stops halfway does not leave its locale behind.
    void TearDown() override { Locale::setCurrent(QString()); }
};

TEST_F(CurrentLocale, followsTheSystemUntilSetAndAfterReset)
{
    // Read at run time, so the test holds whatever locale the machine is set to.
    const QString system = QLocale::system().name();
    EXPECT_EQ(Locale::current().identifier(), system);

    Locale::setCurrent(QStringLiteral("de_CH"));
    EXPECT_EQ(Locale::current().identifier(), QStringLiteral("de_CH"));
    EXPECT_EQ(orNone(Locale::current().currencyCode()), "CHF");

    Locale::setCurrent(QStringLiteral("ja_JP"));
    EXPECT_EQ(Locale::current().identifier(), QStringLiteral("ja_JP"));

    Locale::setCurrent(QString());
    EXPECT_EQ(Locale::current().identifier(), system);
}

TEST_F(CurrentLocale, isSafeToSetAndReadFromManyThreads)
{
    const QString first = QStringLiteral("de_CH");
    const QString second = QStringLiteral("en_US");
    std::atomic<int> torn = 0;
    std::vector<std::thread> threads;
    // Even threads write and odd ones read, which makes three of each running at once.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 2000; ++k) {
                if (t % 2 == 0) {
                    // For t = 0 the values k = 0, 4, 8 pick first and k = 2, 6 pick second, so the
                    // stored identifier keeps changing.
                    Locale::setCurrent((k + t) % 4 == 0 ? first : second);
                } else {
                    const QString id = Locale::current().identifier();
                    // The system name is a valid answer too, because a reader may run before any
                    // writer has set a locale.
                    if (id != first && id != second && id != QLocale::system().name()) {
                        ++torn;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(torn.load(), 0);
}

// --- Currency ----------------------------------------------------------------

struct DigitsCase {
    const char* code;
    int digits;
};

void PrintTo(const DigitsCase& c, std::ostream* out)
{
    *out << readable(c.code);
}

class CurrencyFractionDigits : public testing::TestWithParam<DigitsCase> {};

TEST_P(CurrencyFractionDigits, comeFromTheCurrencyData)
{
    const DigitsCase& c = GetParam();
    // The quotes make the spaces in codes such as "KWD " and " JPY" visible in the message.
    EXPECT_EQ(currency::fractionDigits(QString::fromUtf8(c.code)), c.digits) << '"' << c.code << '"';
}

// The near misses are built from JPY (0 digits) and KWD (3 digits), so the answer 2 for "JPYX" or
// "KWD " shows the fallback at work and not a lenient match.
INSTANTIATE_TEST_SUITE_P(Table, CurrencyFractionDigits,
                         testing::Values(DigitsCase{"USD", 2}, DigitsCase{"EUR", 2}, DigitsCase{"CHF", 2},
                                         DigitsCase{"JPY", 0}, DigitsCase{"KRW", 0}, DigitsCase{"ISK", 0},
                                         DigitsCase{"KWD", 3}, DigitsCase{"BHD", 3}, DigitsCase{"CLF", 4},
                                         // Lower case reads as the code, as currency formatting does.
                                         DigitsCase{"usd", 2}, DigitsCase{"jpy", 0}, DigitsCase{"Kwd", 3},
                                         // Unknown to the data, or not a code at all: 2.
                                         DigitsCase{"XYZ", 2}, DigitsCase{"XXX", 2}, DigitsCase{"", 2},
                                         DigitsCase{"US", 2}, DigitsCase{"J", 2}, DigitsCase{"JPYX", 2},
                                         DigitsCase{"KWD ", 2}, DigitsCase{" JPY", 2}, DigitsCase{"J1Y", 2},
                                         DigitsCase{"J-Y", 2}, DigitsCase{"ＪＰＹ", 2}, DigitsCase{"ÄÖÜ", 2}),
                         qb::testsupport::paramNames([](const DigitsCase& c) { return c.code; }));

} // namespace
