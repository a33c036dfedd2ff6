#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ParamNames.h"
#include "ReadableText.h"

#include <string>
#include <tuple>
#include <vector>

using qb::foundation::Decimal;
using qb::foundation::Locale;
namespace MoneyInput = qb::core::MoneyInput;

namespace {

using qb::testsupport::dec;
using qb::testsupport::readable;

// "." decimal point, "," grouping by threes from four digits on.
constexpr const char* localeA = "en_US";
// "," decimal point, "." grouping by threes from four digits on.
constexpr const char* localeB = "de_DE";
// "," decimal point and a narrow no-break space (U+202F) grouping by threes
// from four digits on ("1 234"). Of the other candidates pl_PL leaves
// four-digit numbers ungrouped, cs_CZ groups with a no-break space (U+00A0)
// rather than a narrow one, and fr_CH writes money with "." as its decimal
// point although its numbers use ",".
constexpr const char* localeC = "fr_FR";

struct ParseCase {
    const char* locale;
    const char16_t* text;
    const char* expected; // nullptr: nothing
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.locale << ' ' << readable(QStringView(c.text));
}

class MoneyInputParse : public testing::TestWithParam<ParseCase> {};

TEST_P(MoneyInputParse, readsOrRefuses)
{
    const ParseCase& c = GetParam();
    const std::optional<Decimal> amount =
        MoneyInput::parse(QStringView(c.text), Locale(QString::fromLatin1(c.locale)));
    if (c.expected == nullptr) {
        EXPECT_FALSE(amount.has_value()) << "read as " << amount->toStdString();
    } else {
        ASSERT_TRUE(amount.has_value());
        EXPECT_EQ(*amount, dec(c.expected)) << amount->toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    LocaleA, MoneyInputParse,
    testing::Values(
        // Separators and where they stand.
        ParseCase{localeA, u"1.234,5", nullptr}, // grouping after the decimal point
        ParseCase{localeA, u"$1,234.56", "1234.56"}, ParseCase{localeA, u"1,234", "1234"},
        ParseCase{localeA, u"1,23", "1.23"}, ParseCase{localeA, u"1,5", "1.5"},
        ParseCase{localeA, u"12,5000", nullptr}, ParseCase{localeA, u"1,,234", nullptr},
        ParseCase{localeA, u"1,234,567.89", "1234567.89"}, ParseCase{localeA, u"12,34,567", nullptr},
        ParseCase{localeA, u"1,234,5", nullptr}, ParseCase{localeA, u"12,34.5", nullptr},
        ParseCase{localeA, u"1,234.", "1234"},
        ParseCase{localeA, u"1 234,56", "1234.56"}, // the space is skipped: en_US does not group with spaces
        ParseCase{localeA, u"12 345", "12345"}, ParseCase{localeA, u".5", "0.5"},
        ParseCase{localeA, u",5", "5"}, // the comma is surround
        ParseCase{localeA, u"1.2.3", nullptr}, ParseCase{localeA, u"1e5", nullptr},
        ParseCase{localeA, u"1.23456", "1.23456"}, // no rounding
        ParseCase{localeA, u"0.00", "0"},
        // Invisible marks and white space of other kinds.
        ParseCase{localeA, u"1,\u200E234", "1234"}, ParseCase{localeA, u"\u200E1,234\u200F", "1234"},
        ParseCase{localeA, u"1\u200B234", "1234"}, ParseCase{localeA, u"$\u00A01,234.50", "1234.5"},
        ParseCase{localeA, u"\t12\n", "12"},
        // Signs.
        ParseCase{localeA, u"-12.50", "-12.50"}, ParseCase{localeA, u"12.50-", "-12.50"},
        ParseCase{localeA, u"(12.50)", "-12.50"}, ParseCase{localeA, u")12.50(", "-12.50"},
        ParseCase{localeA, u"\u221212.50", "-12.50"}, ParseCase{localeA, u"\u201312.50", "-12.50"},
        ParseCase{localeA, u"\u201212.50", "-12.50"}, ParseCase{localeA, u"-$1,234.50", "-1234.5"},
        ParseCase{localeA, u"-(12.50)", nullptr}, ParseCase{localeA, u"--5", nullptr},
        ParseCase{localeA, u"-5-", nullptr}, ParseCase{localeA, u"+5", "5"},
        ParseCase{localeA, u"5 - 3", nullptr}, ParseCase{localeA, u"(5", "5"}, ParseCase{localeA, u"5)", "5"},
        ParseCase{localeA,
                  u"\u2014"
                  u"5",
                  "5"}, // an em dash is no minus sign
        // Text around the number.
        ParseCase{localeA, u"", nullptr}, ParseCase{localeA, u"abc", nullptr},
        ParseCase{localeA, u"-", nullptr}, ParseCase{localeA, u"USD 12", "12"},
        ParseCase{localeA, u"12 EUR", "12"}, ParseCase{localeA, u"abc 12 def", "12"},
        ParseCase{localeA, u"12 $ 5", nullptr},
        // Digits of other scripts, read by value.
        ParseCase{localeA, u"\u0661\u0662", "12"},                // Arabic-Indic
        ParseCase{localeA, u"\uFF11\uFF12", "12"},                // full-width
        ParseCase{localeA, u"\u0967,\u0968\u0969\u096A", "1234"}, // Devanagari
        ParseCase{localeA, u"\U0001D7CF\U0001D7D0.5", "12.5"},    // mathematical bold, outside the BMP
        ParseCase{localeA, u"1\u00B22", "122"},    // a superscript two has the whole-number value 2
        ParseCase{localeA, u"\u2460\u2461", "12"}, // so do circled digits
        ParseCase{localeA, u"1\u00BD", "1"},       // a fraction has no whole-number value: surround
        ParseCase{localeA,
                  u"12\u0301"
                  u"3",
                  nullptr}), // a digit with an accent is some other character
    qb::testsupport::paramNames([](const ParseCase& c) { return c.text; }));

INSTANTIATE_TEST_SUITE_P(
    LocaleB, MoneyInputParse,
    testing::Values(ParseCase{localeB, u"1.234,5", "1234.5"}, ParseCase{localeB, u"1.234", "1234"},
                    ParseCase{localeB, u"1.23", "1.23"}, ParseCase{localeB, u"1,234.56", nullptr},
                    ParseCase{localeB, u"1.234.567,89", "1234567.89"},
                    ParseCase{localeB, u"12,5\u00A0\u20AC", "12.5"}, ParseCase{localeB, u",5", "0.5"},
                    ParseCase{localeB, u".5", "5"}, ParseCase{localeB, u"12.34.567", nullptr}),
    qb::testsupport::paramNames([](const ParseCase& c) { return c.text; }));

INSTANTIATE_TEST_SUITE_P(
    LocaleC, MoneyInputParse,
    testing::Values(ParseCase{localeC, u"1 234,56", "1234.56"}, // ordinary space
                    ParseCase{localeC, u"1\u202F234,56", "1234.56"},
                    ParseCase{localeC, u"1\u00A0234,56", "1234.56"},
                    ParseCase{localeC, u"12.50", "12.50"}, // a foreign point with two digits after it
                    ParseCase{localeC, u"12.5", "12.5"}, ParseCase{localeC, u"12.", "12"},
                    ParseCase{localeC, u"1.234", nullptr}, // ... with three
                    ParseCase{localeC, u"1 23", nullptr},  // a space is never the decimal point
                    ParseCase{localeC, u"1 234", "1234"}, ParseCase{localeC, u"12 345 678,9", "12345678.9"},
                    ParseCase{localeC, u"1234,5", "1234.5"}, ParseCase{localeC, u"12 34,5", nullptr},
                    ParseCase{localeC, u"1 234.50", nullptr}, // a foreign point together with grouping
                    ParseCase{localeC, u"1 234,56\u00A0\u20AC", "1234.56"}, ParseCase{localeC, u"1,5", "1.5"},
                    ParseCase{localeC, u"1,2,3", nullptr}, ParseCase{localeC, u"1,234 5", nullptr}),
    qb::testsupport::paramNames([](const ParseCase& c) { return c.text; }));

INSTANTIATE_TEST_SUITE_P(Greek, MoneyInputParse,
                         testing::Values(ParseCase{"el_GR", u"1.234,56\u00A0\u20AC", "1234.56"},
                                         ParseCase{"el_GR", u"1.234", "1234"},
                                         ParseCase{"el_GR", u"1,234.56", nullptr},
                                         ParseCase{"el_GR", u"-0,5", "-0.5"}),
                         qb::testsupport::paramNames([](const ParseCase& c) { return c.text; }));

// es_ES writes four-digit numbers without grouping ("1234"), five and more
// with it ("12.345").
INSTANTIATE_TEST_SUITE_P(
    Spanish, MoneyInputParse,
    testing::Values(ParseCase{"es_ES", u"1.234", nullptr}, ParseCase{"es_ES", u"12.345", "12345"},
                    ParseCase{"es_ES", u"1234", "1234"}, ParseCase{"es_ES", u"1.23", "1.23"},
                    ParseCase{"es_ES", u"1.234,5", nullptr}, ParseCase{"es_ES", u"12.345,67", "12345.67"},
                    ParseCase{"es_ES", u"1.234.567", "1234567"}),
    qb::testsupport::paramNames([](const ParseCase& c) { return c.text; }));

// Indian grouping: the last three digits, then by twos.
INSTANTIATE_TEST_SUITE_P(
    Indian, MoneyInputParse,
    testing::Values(ParseCase{"en_IN", u"12,34,567", "1234567"}, ParseCase{"en_IN", u"1,234,567", nullptr},
                    ParseCase{"en_IN", u"1,234", "1234"}, ParseCase{"en_IN", u"12,345", "12345"},
                    ParseCase{"en_IN", u"12,34,567.89", "1234567.89"},
                    ParseCase{"en_IN", u"1,23,45,678", "12345678"},
                    ParseCase{"en_IN", u"\u20B91,23,456", "123456"}, ParseCase{"en_IN", u"123,456", nullptr}),
    qb::testsupport::paramNames([](const ParseCase& c) { return c.text; }));

TEST(MoneyInputParse, minusZeroIsPlainZero)
{
    for (const char16_t* text : {u"-0", u"-0.00", u"(0)", u"0-"}) {
        SCOPED_TRACE(readable(QStringView(text)));
        const std::optional<Decimal> amount =
            MoneyInput::parse(QStringView(text), Locale(QString::fromLatin1(localeA)));
        ASSERT_TRUE(amount.has_value());
        EXPECT_TRUE(amount->isZero());
        EXPECT_FALSE(amount->isNegative());
        EXPECT_EQ(*amount, Decimal());
        EXPECT_EQ(amount->toString(), QStringLiteral("0"));
    }
}

TEST(MoneyInputParse, numberBeyondTheDecimalRangeIsNoAmount)
{
    const Locale locale(QString::fromLatin1(localeA));
    EXPECT_FALSE(MoneyInput::parse(QString(200, u'9'), locale).has_value());
    // Within the range many digits still read, rounded by the decimal type only.
    const std::optional<Decimal> large = MoneyInput::parse(QString(60, u'1'), locale);
    ASSERT_TRUE(large.has_value());
    EXPECT_FALSE(large->isNaN());
    EXPECT_EQ(large->exponent(), 60 - Decimal::maxDigits);
}

struct FormatCase {
    const char* locale;
    const char* amount;
    const char16_t* currencyCode;
    const char16_t* expected;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.locale << ' ' << c.amount << ' ' << readable(QStringView(c.currencyCode));
}

class MoneyInputFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(MoneyInputFormat, showsTheLocaleCurrencyForm)
{
    const FormatCase& c = GetParam();
    const QString text =
        MoneyInput::format(dec(c.amount), QStringView(c.currencyCode), Locale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(readable(text), readable(QStringView(c.expected)));
}

// The expected texts are what ICU writes; \u00A0 is a no-break space, \u202F
// a narrow one.
INSTANTIATE_TEST_SUITE_P(Table, MoneyInputFormat,
                         testing::Values(FormatCase{localeA, "1234.5", u"USD", u"$1,234.50"},
                                         FormatCase{localeA, "-1234.5", u"USD", u"-$1,234.50"},
                                         FormatCase{localeA, "0", u"USD", u"$0.00"},
                                         FormatCase{localeA, "1234.5", u"usd", u"$1,234.50"},
                                         FormatCase{localeA, "1234.5", u"EUR", u"\u20AC1,234.50"},
                                         FormatCase{localeA, "1234", u"JPY", u"\u00A51,234"},
                                         FormatCase{localeA, "1234.6", u"JPY", u"\u00A51,235"},
                                         FormatCase{localeA, "1234.5", u"BHD", u"BHD\u00A01,234.500"},
                                         FormatCase{localeA, "2.345", u"USD", u"$2.34"}, // half to even
                                         FormatCase{localeA, "1234.5", u"", u"\u00A41,234.50"},
                                         FormatCase{localeA, "1234.5", u"EURO", u"\u00A41,234.50"},
                                         FormatCase{localeB, "1234.5", u"EUR", u"1.234,50\u00A0\u20AC"},
                                         FormatCase{localeB, "-1234.5", u"EUR", u"-1.234,50\u00A0\u20AC"},
                                         FormatCase{localeB, "1234", u"JPY", u"1.234\u00A0\u00A5"},
                                         FormatCase{localeC, "1234.5", u"EUR", u"1\u202F234,50\u00A0\u20AC"},
                                         FormatCase{"el_GR", "1234.5", u"EUR", u"1.234,50\u00A0\u20AC"},
                                         FormatCase{"es_ES", "1234.5", u"EUR", u"1234,50\u00A0\u20AC"},
                                         FormatCase{"es_ES", "12345.5", u"EUR", u"12.345,50\u00A0\u20AC"},
                                         FormatCase{"en_IN", "1234567", u"INR", u"\u20B912,34,567.00"}),
                         qb::testsupport::paramNames([](const FormatCase& c) {
                             return qb::testsupport::nameOf(c.locale, c.amount, c.currencyCode);
                         }));

TEST(MoneyInputFormat, keepsEveryDigitOfLargeAmounts)
{
    // Through a binary float the last digits would be lost.
    EXPECT_EQ(MoneyInput::format(dec("12345678901234567.89"), u"USD", Locale(QStringLiteral("en_US"))),
              QStringLiteral("$12,345,678,901,234,567.89"));
}

TEST(MoneyInputFormatNumber, writesTheLocaleDecimalFormWithAtMostThreeFractionDigits)
{
    const std::vector<std::tuple<const char*, const char*, const char16_t*>> cases{
        {"en_US", "1234.5", u"1,234.5"},
        {"en_US", "7", u"7"},
        {"en_US", "0.1235", u"0.124"},
        {"en_US", "0.1245", u"0.124"}, // half to even
        {"en_US", "-1234.5678", u"-1,234.568"},
        {"de_DE", "1234.5", u"1.234,5"},
        {"en_US", "12345678901234567.5", u"12,345,678,901,234,567.5"},
    };
    for (const auto& [locale, number, expected] : cases)
        EXPECT_EQ(MoneyInput::formatNumber(dec(number), Locale(QString::fromLatin1(locale))),
                  QString::fromUtf16(expected))
            << locale << ' ' << number;
}

class MoneyInputRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(MoneyInputRoundTrip, parseReadsWhatFormatWrites)
{
    const Locale locale(QString::fromLatin1(GetParam()));
    const auto check = [&](const char16_t* currencyCode, std::initializer_list<const char*> amounts) {
        for (const char* text : amounts) {
            const Decimal amount = dec(text);
            const QString shown = MoneyInput::format(amount, QStringView(currencyCode), locale);
            const std::optional<Decimal> read = MoneyInput::parse(shown, locale);
            ASSERT_TRUE(read.has_value()) << readable(shown);
            EXPECT_EQ(*read, amount) << readable(shown);
        }
    };
    const auto cents = {"0", "0.01", "12.5", "-0.99", "1234.5", "-1234.5", "12345.67", "1234567.89"};
    check(u"USD", cents);
    check(u"EUR", cents);
    check(u"JPY", {"0", "7", "1234", "-98765", "1234567"});
    check(u"BHD", {"1.234", "-1234.567"});
}

// Arabic (Egypt) on top of the tested locales: Arabic-Indic digits, its own
// separators and direction marks around the sign.
INSTANTIATE_TEST_SUITE_P(Locales, MoneyInputRoundTrip,
                         testing::Values("en_US", "de_DE", "fr_FR", "el_GR", "es_ES", "en_IN", "ar_EG"),
                         qb::testsupport::paramNames([](const char* locale) { return locale; }));

} // namespace
