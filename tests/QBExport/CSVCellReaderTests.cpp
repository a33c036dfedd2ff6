// The readers of one amount cell and one date cell, as tables of cases.

#include "QBExport/CsvImport/CSVImportPlan.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"

namespace qb::exporting {
namespace {

using DateOrder = CSVImportPlan::DateOrder;

// One row of the amount table. The name becomes part of the generated test's name, so it has to be
// unique within the table and hold only letters and digits. A null expected text marks a cell that
// must give no value, which is a different result from reading as zero.
struct AmountCase {
    const char* name;
    const char16_t* text;
    char16_t separator;
    const char* expected; // nullptr: unreadable
};

class AmountReaderTest : public ::testing::TestWithParam<AmountCase> {};

// Each case is read with the decimal separator it names; nothing here guesses one. The result is
// compared as text, so a value that passed through a double would show up as changed digits.
TEST_P(AmountReaderTest, readsExactlyOrNotAtAll)
{
    const AmountCase& c = GetParam();
    const auto read = CSVImportPlan::parseAmount(QString::fromUtf16(c.text), QChar(c.separator));
    if (!c.expected) {
        // The message dereferences the optional, which works because gtest evaluates what is
        // streamed only when the assertion fails, and here that means a value is present.
        EXPECT_FALSE(read.has_value()) << read->toStdString();
        return;
    }
    ASSERT_TRUE(read.has_value());
    // The expected texts are in the decimal's own form, without the trailing zero of the cell:
    // 12.50 is expected as 12.5.
    EXPECT_EQ(read->toStdString(), c.expected);
}

// The separator decides what a mark means: 12,345 under a point is 12345, while 1,5 under a point
// is unreadable because one digit is no group of three. Signs combine, so the minus in (-12.50)
// and its parentheses cancel to 12.5, yet a minus before the parentheses is refused. Letters and
// currency signs around the number are skipped, as in EUR 12,50, but a slash or a minus between
// digits makes the cell unreadable.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmountReaderTest,
    ::testing::Values(
        AmountCase{"plain", u"12.50", u'.', "12.5"}, AmountCase{"parentheses", u"(12.50)", u'.', "-12.5"},
        AmountCase{"trailingMinus", u"12.50-", u'.', "-12.5"},
        AmountCase{"minusInParentheses", u"(-12.50)", u'.', "12.5"},
        AmountCase{"dollarsGrouped", u"$1,234.56", u'.', "1234.56"},
        AmountCase{"percent", u"24%", u'.', "24"},
        AmountCase{"apostropheGrouping", u"1'234.50", u'.', "1234.5"},
        AmountCase{"unicodeMinus", u"\u221212.50", u'.', "-12.5"},
        AmountCase{"spacesAndTabs", u" \t-3 \t", u'.', "-3"},
        AmountCase{"minusAfterSymbol", u"€-7", u'.', "-7"},
        AmountCase{"minusAfterSymbolAtEnd", u"7 €-", u'.', "-7"},
        AmountCase{"exactBeyondDouble", u"12345678901234567890.123456789", u'.',
                   "12345678901234567890.123456789"},
        AmountCase{"plus", u"+12", u'.', nullptr},
        AmountCase{"minusBeforeParentheses", u"-(12.50)", u'.', nullptr},
        AmountCase{"twoPoints", u"12.50.3", u'.', nullptr}, AmountCase{"innerMinus", u"12-50", u'.', nullptr},
        AmountCase{"innerMinusWithSpaces", u"12 - 50", u'.', nullptr},
        AmountCase{"slash", u"1/2", u'.', nullptr}, AmountCase{"pointAlone", u".", u'.', nullptr},
        AmountCase{"nothing", u"abc", u'.', nullptr}, AmountCase{"empty", u"", u'.', nullptr},
        AmountCase{"euroComma", u"EUR 12,50", u',', "12.5"},
        AmountCase{"groupedComma", u"1.234,56", u',', "1234.56"},
        AmountCase{"commaNegative", u"-0,99", u',', "-0.99"},
        // An amount written in the other format does not read as another
        // number: a grouping mark groups three digits of the whole part.
        AmountCase{"pointFormatUnderComma", u"1,234.56", u',', nullptr},
        AmountCase{"twoDecimalsAfterAComma", u"-45,67", u'.', nullptr},
        AmountCase{"commaAfterAPoint", u"-1.234,56", u'.', nullptr},
        AmountCase{"groupedDecimalComma", u"3.200,00", u'.', nullptr},
        AmountCase{"decimalPointUnderComma", u"1234.56", u',', nullptr},
        AmountCase{"oneDigitGroup", u"1,5", u'.', nullptr},
        AmountCase{"fourDigitsAfterAMark", u"1,2345", u'.', nullptr},
        AmountCase{"leadingMark", u",500", u'.', nullptr},
        AmountCase{"fourDigitsBeforeTheFirstMark", u"1234,567.00", u'.', nullptr},
        AmountCase{"markInTheDecimals", u"0.123,456", u'.', nullptr},
        AmountCase{"groupedMillions", u"-1,234,567.89", u'.', "-1234567.89"},
        AmountCase{"groupedWithoutDecimals", u"12,345", u'.', "12345"},
        AmountCase{"groupedMillionsComma", u"1.234.567,8", u',', "1234567.8"},
        AmountCase{"groupedWithSpaces", u"1 234,56", u',', "1234.56"},
        AmountCase{"threeDecimals", u"1,234.505", u'.', "1234.505"}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the date table. A year of 0 stands for no date, and month and day are then not looked
// at.
struct DateCase {
    const char* name;
    const char16_t* text;
    DateOrder order;
    int year; // 0: unreadable
    int month;
    int day;
};

class DateReaderTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateReaderTest, readsTheDayInTheGivenOrder)
{
    const DateCase& c = GetParam();
    // A zone away from UTC makes a mix-up of zones visible: 5 January 2024 starts in Athens at
    // 22:00 UTC on the 4th, so a reader that took midnight UTC would fail.
    const foundation::Calendar calendar(QTimeZone("Europe/Athens"));
    const auto read = CSVImportPlan::parseDate(QString::fromUtf16(c.text), c.order, calendar);
    if (c.year == 0) {
        EXPECT_FALSE(read.has_value());
        return;
    }
    ASSERT_TRUE(read.has_value());
    // The expected day is dereferenced unchecked, so a readable case must name a day that exists
    // in the calendar.
    EXPECT_EQ(*read, *calendar.date(c.year, c.month, c.day)) << "the start of the day in the calendar's zone";
}

// The order is given, not guessed: 01/05/2024 is 5 January with the month first. A two-digit year
// is read at the end, 05.01.24 as 2024, but 24-01-05 with the year first is refused. A time after
// the day is dropped. Days the calendar lacks are refused and not rolled over: 29/02 reads in 2024
// and fails in 2023.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateReaderTest,
    ::testing::Values(DateCase{"isoWithTime", u"2024-01-05T10:30:00", DateOrder::yearMonthDay, 2024, 1, 5},
                      DateCase{"dottedShortYear", u"05.01.24", DateOrder::dayMonthYear, 2024, 1, 5},
                      DateCase{"singleDigits", u"2024-1-5", DateOrder::yearMonthDay, 2024, 1, 5},
                      DateCase{"monthFirst", u"01/05/2024", DateOrder::monthDayYear, 2024, 1, 5},
                      DateCase{"timeAfterSpace", u" 5/1/2024 10:30 ", DateOrder::dayMonthYear, 2024, 1, 5},
                      DateCase{"leapDay", u"29/02/2024", DateOrder::dayMonthYear, 2024, 2, 29},
                      DateCase{"shortYearFirst", u"24-01-05", DateOrder::yearMonthDay, 0, 0, 0},
                      DateCase{"noThirtyFirstOfFebruary", u"31/02/2024", DateOrder::dayMonthYear, 0, 0, 0},
                      DateCase{"noLeapDay", u"29/02/2023", DateOrder::dayMonthYear, 0, 0, 0},
                      DateCase{"beforeRange", u"1/5/1899", DateOrder::monthDayYear, 0, 0, 0},
                      DateCase{"afterRange", u"2201-01-01", DateOrder::yearMonthDay, 0, 0, 0},
                      DateCase{"monthName", u"5 Jan 2024", DateOrder::dayMonthYear, 0, 0, 0},
                      DateCase{"threeDigitYear", u"5/1/202", DateOrder::dayMonthYear, 0, 0, 0},
                      DateCase{"monthThirteen", u"2024-13-01", DateOrder::yearMonthDay, 0, 0, 0},
                      DateCase{"twoGroups", u"2024-01", DateOrder::yearMonthDay, 0, 0, 0},
                      DateCase{"foreignDigits", u"٢٠٢٤-01-05", DateOrder::yearMonthDay, 0, 0, 0},
                      DateCase{"empty", u"", DateOrder::yearMonthDay, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The raw value is the spelling of the enumerator, so renaming one changes its raw value too. An
// unknown text gives no value instead of a default order.
TEST(DateOrderTest, rawValuesAreTheCaseNames)
{
    EXPECT_EQ(foundation::rawValue(DateOrder::monthDayYear), u"monthDayYear"_qs);
    EXPECT_EQ(foundation::fromRaw<DateOrder>(u"dayMonthYear"_qs), DateOrder::dayMonthYear);
    EXPECT_FALSE(foundation::fromRaw<DateOrder>(u"dmy"_qs).has_value());
}

} // namespace
} // namespace qb::exporting
