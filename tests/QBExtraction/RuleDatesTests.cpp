/*
 * Checks how a purchase date is read from receipt rows, from single forms up to the finished
 * receipt field. Parameterised tables cover ISO, numeric and month-name dates, month lookup and
 * dates beside a keyword; the ReadDateField fixture then checks which source wins and what is
 * noted. Readings are flattened to short strings, so that date, confidence and ambiguity are
 * compared in one step. Every reading is judged against a fixed reference date passed in by the
 * test, which keeps the results independent of the day the tests run.
 */
#include "QBExtraction/Reading/ReceiptRules.h"

#include "Platform/Foundation/Calendar.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "ReadableText.h"

#include <optional>
#include <sstream>
#include <vector>

namespace ReceiptRules = qb::extraction::ReceiptRules;
using qb::core::ExtractedReceipt;
using qb::core::RegionProfile;
using qb::foundation::Calendar;
using qb::foundation::Date;

namespace {

using qb::testsupport::readable;

// Noon on 15 June 2025 in the person's calendar, the moment every case is
// read at.
Date referenceDate()
{
    // The numbers must name a real day, since the optional is dereferenced directly. Moving this
    // date shifts the window of accepted dates, and the expectations near its edges would no
    // longer hold.
    return Calendar::current().date(2025, 6, 15)->addingSeconds(12 * 3600);
}

const char* regionName(RegionProfile region)
{
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // region added later.
    switch (region) {
    case RegionProfile::unitedStates:
        return "unitedStates";
    case RegionProfile::greece:
        return "greece";
    case RegionProfile::spain:
        return "spain";
    case RegionProfile::generic:
        return "generic";
    }
    return "?";
}

// "2025-04-03 0.85" or "2025-04-03 0.5 ambiguous" or "(none)".
std::string describe(const std::optional<ReceiptRules::DateReading>& reading)
{
    if (!reading)
        return "(none)";
    // Default stream formatting drops trailing zeros, so an expected confidence must be written
    // 0.9 and not 0.90.
    std::ostringstream out;
    out << reading->text.toStdString() << ' ' << reading->confidence;
    if (reading->ambiguous)
        out << " ambiguous";
    return out.str();
}

// Decodes the literals as UTF-8, which the Greek and accented rows depend on.
QStringList rows(std::initializer_list<const char*> utf8)
{
    QStringList result;
    for (const char* row : utf8)
        result.append(QString::fromUtf8(row));
    return result;
}

// The expected text must match the output of describe() exactly, including "(none)" for no date.
struct DateCase {
    const char* row;
    RegionProfile region;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DateCase.
void PrintTo(const DateCase& c, std::ostream* out)
{
    *out << readable(c.row) << ' ' << regionName(c.region);
}

class ReadDate : public testing::TestWithParam<DateCase> {};

TEST_P(ReadDate, readsThePlausibleDateOfARow)
{
    const DateCase& c = GetParam();
    EXPECT_EQ(describe(ReceiptRules::readDate(rows({c.row}), c.region, referenceDate())), c.expected);
}

constexpr auto us = RegionProfile::unitedStates;
constexpr auto gr = RegionProfile::greece;
constexpr auto es = RegionProfile::spain;
constexpr auto any = RegionProfile::generic;

// An ISO date scores 0.95 in every region tried here. The lower limit goes by calendar year:
// 2010-01-01 passes although it lies more than fifteen years before June 2025, and one day earlier
// fails. Ahead, midnight on 17 June is 36 hours after the reference noon and passes, while
// midnight on 18 June is 60 hours after it and fails.
INSTANTIATE_TEST_SUITE_P(
    Iso, ReadDate,
    testing::Values(DateCase{"Date 2024-03-15", any, "2024-03-15 0.95"},
                    DateCase{"2010-01-01", us, "2010-01-01 0.95"}, // fifteen years back
                    DateCase{"2009-12-31", us, "(none)"},          // more than fifteen years back
                    DateCase{"2025-06-16", gr, "2025-06-16 0.95"}, // the day after
                    DateCase{"2025-06-17", gr, "2025-06-17 0.95"}, // its midnight is within two days
                    DateCase{"2025-06-18", gr, "(none)"},          // three days ahead
                    DateCase{"2026-01-01", es, "(none)"},          // next year, but in the future
                    DateCase{"2025-02-29", any, "(none)"},         // not a leap year
                    DateCase{"2024-02-29", any, "2024-02-29 0.95"}, DateCase{"2025-13-01", any, "(none)"}),
    qb::testsupport::paramNames([](const DateCase& c) {
        return qb::testsupport::nameOf(regionName(c.region), c.row);
    }));

// Confidence depends on which orders give a plausible date. If only the region's own order does,
// or both name the same day, it is 0.9. If both work and differ, the region decides at 0.85, but
// generic takes day first at 0.5 and flags it. If only the opposite order works, as with
// 13/04/2025 in the United States, it is 0.85; generic counts day first as its own order.
INSTANTIATE_TEST_SUITE_P(
    Numeric, ReadDate,
    testing::Values(
        DateCase{"03/04/2025", us, "2025-03-04 0.85"}, DateCase{"03/04/2025", gr, "2025-04-03 0.85"},
        DateCase{"03/04/2025", es, "2025-04-03 0.85"},
        DateCase{"03/04/2025", any, "2025-04-03 0.5 ambiguous"},
        DateCase{"13/04/2025", us, "2025-04-13 0.85"}, DateCase{"13/04/2025", gr, "2025-04-13 0.9"},
        DateCase{"13/04/2025", es, "2025-04-13 0.9"}, DateCase{"13/04/2025", any, "2025-04-13 0.9"},
        DateCase{"04/13/2025", any, "2025-04-13 0.85"}, // only month first makes a date
        DateCase{"05/05/25", us, "2025-05-05 0.9"}, DateCase{"05/05/25", gr, "2025-05-05 0.9"},
        DateCase{"05/05/25", es, "2025-05-05 0.9"}, DateCase{"05/05/25", any, "2025-05-05 0.9"},
        DateCase{"Fecha: 7-2-25 10:15", es, "2025-02-07 0.9"}, // 2 July is ahead
        DateCase{"ΗΜ/ΝΙΑ 14.06.2025", gr, "2025-06-14 0.9"},
        DateCase{"31.02.2025", gr, "(none)"},  // no 31 February, no month 31
        DateCase{"31/12/2025", any, "(none)"}, // in the future either way
        DateCase{"1/2/2025123", any, "(none)"},
        DateCase{"Ref 123/04/2025", us, "(none)"}), // the last two: parts of longer numbers
    qb::testsupport::paramNames([](const DateCase& c) {
        // The region is part of the name because the same row appears under several regions,
        // 03/04/2025 under all four.
        return qb::testsupport::nameOf(regionName(c.region), c.row);
    }));

// A month name settles the order, so the score is 0.9 whatever the region and nothing is
// ambiguous. An impossible day such as 30 February is refused and not rolled over into March.
INSTANTIATE_TEST_SUITE_P(MonthNames, ReadDate,
                         testing::Values(DateCase{"Jan 5, 2025", us, "2025-01-05 0.9"},
                                         DateCase{"JANUARY 5 2025", any, "2025-01-05 0.9"},
                                         DateCase{"Sept. 30, 2024", gr, "2024-09-30 0.9"},
                                         DateCase{"5 de enero de 2025", es, "2025-01-05 0.9"},
                                         DateCase{"5 ene. 2025", es, "2025-01-05 0.9"},
                                         DateCase{"12 dic 2024", es, "2024-12-12 0.9"},
                                         DateCase{"1 de septiembre, 2024", es, "2024-09-01 0.9"},
                                         DateCase{"3 set. 2024", any, "2024-09-03 0.9"},
                                         DateCase{"6 Jun 2025", us, "2025-06-06 0.9"},
                                         DateCase{"30 Feb 2025", us, "(none)"},
                                         DateCase{"no date at all", us, "(none)"},
                                         DateCase{"", us, "(none)"}),
                         qb::testsupport::paramNames([](const DateCase& c) {
                             return qb::testsupport::nameOf(regionName(c.region), c.row);
                         }));

TEST(ReadDate, takesTheFirstRowThatHoldsAPlausibleDate)
{
    // Row 1's number is no date; row 2 gives one in the region's order.
    EXPECT_EQ(describe(ReceiptRules::readDate(rows({"Store 33/44/2025", "01/02/2025", "2025-01-03"}), us,
                                              referenceDate())),
              "2025-01-02 0.85");
    // Within one row the ISO form comes first, whatever its position.
    EXPECT_EQ(describe(ReceiptRules::readDate(rows({"01/02/2025 2025-01-03"}), us, referenceDate())),
              "2025-01-03 0.95");
    // A numeric form that makes no date leaves the month names to try.
    EXPECT_EQ(describe(ReceiptRules::readDate(rows({"99/99/2025 Jan 5, 2025"}), us, referenceDate())),
              "2025-01-05 0.9");
    // Only the first match of each form counts.
    EXPECT_EQ(describe(ReceiptRules::readDate(rows({"2031-01-01 2025-01-03"}), us, referenceDate())),
              "(none)");
    EXPECT_EQ(describe(ReceiptRules::readDate({}, us, referenceDate())), "(none)");
}

TEST(ReadDate, judgesAgainstTheReferenceDateNotTheClock)
{
    // Both expectations would differ with the usual reference date: 2000-05-01 would be too old in
    // 2025, and 2012-03-04 is refused only because it lies three days after this one.
    const Date earlier = Calendar::current().date(2012, 3, 1).value();
    EXPECT_EQ(describe(ReceiptRules::readDate(rows({"2000-05-01"}), us, earlier)), "2000-05-01 0.95");
    EXPECT_EQ(describe(ReceiptRules::readDate(rows({"2012-03-04"}), us, earlier)), "(none)");
}

struct MonthCase {
    const char* name;
    std::optional<int> expected;
};

void PrintTo(const MonthCase& c, std::ostream* out)
{
    *out << readable(c.name);
}

class MonthNumber : public testing::TestWithParam<MonthCase> {};

// Case is ignored and letters after the third do not matter, so Sept and setembro both give 9.
TEST_P(MonthNumber, readsTheFirstThreeLetters)
{
    EXPECT_EQ(ReceiptRules::monthNumber(QString::fromUtf8(GetParam().name)), GetParam().expected);
}

// No region is passed, so one lookup serves several languages: Jan and ENERO both give 1. Two
// letters are too few, as Ju could be June or July.
INSTANTIATE_TEST_SUITE_P(Table, MonthNumber,
                         testing::Values(MonthCase{"Jan", 1}, MonthCase{"ENERO", 1}, MonthCase{"february", 2},
                                         MonthCase{"abril", 4}, MonthCase{"Mayo", 5}, MonthCase{"agosto", 8},
                                         MonthCase{"Sept", 9}, MonthCase{"setembro", 9}, MonthCase{"oct", 10},
                                         MonthCase{"diciembre", 12}, MonthCase{"Dec", 12},
                                         MonthCase{"Ju", std::nullopt}, MonthCase{"xyz", std::nullopt},
                                         MonthCase{"", std::nullopt}),
                         qb::testsupport::paramNames([](const MonthCase& c) { return c.name; }));

TEST(IsWeekdaySentLine, recognisesTheLineAMailClientPrintsAtTheTop)
{
    EXPECT_TRUE(ReceiptRules::isWeekdaySentLine(u"Monday, January 6, 2025 at 10:30 AM"));
    EXPECT_TRUE(ReceiptRules::isWeekdaySentLine(u"SATURDAY 4 January 2025, at 9.05"));
    // Each refused line misses one condition: a time after the date, the weekday at the very
    // start, or the weekday as a whole word.
    EXPECT_FALSE(ReceiptRules::isWeekdaySentLine(u"Monday, January 6, 2025"));
    EXPECT_FALSE(ReceiptRules::isWeekdaySentLine(u"Sent Monday, January 6, 2025 at 10:30"));
    EXPECT_FALSE(ReceiptRules::isWeekdaySentLine(u"Mondays, January 6, 2025 at 10:30"));
}

// The rows are a vector because GoogleTest keeps the cases after the table expression ends; a
// stored initializer_list would then point to an array that is gone.
struct KeywordCase {
    std::vector<const char*> rows;
    RegionProfile region;
    const char* expected;
};

void PrintTo(const KeywordCase& c, std::ostream* out)
{
    for (const char* row : c.rows)
        *out << readable(row) << ' ';
    *out << regionName(c.region);
}

class KeywordDate : public testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordDate, readsTheDateNextToAPurchaseDateKeyword)
{
    const KeywordCase& c = GetParam();
    // rows() takes an initializer_list, so the vector is converted here by hand.
    QStringList list;
    for (const char* row : c.rows)
        list.append(QString::fromUtf8(row));
    EXPECT_EQ(describe(ReceiptRules::keywordDate(list, c.region, referenceDate())), c.expected);
}

// A keyword lifts a weaker reading to 0.9 and leaves a stronger one alone: 01/02/2025 goes up from
// 0.85 and generic 03/04/2025 from 0.5, while ISO stays at 0.95. The bare word Date is no keyword,
// and a label on the last row with nothing after it gives no date.
INSTANTIATE_TEST_SUITE_P(
    Table, KeywordDate,
    testing::Values(
        // Raised to 0.9; the ambiguity flag stays.
        KeywordCase{{"Printed 05/06/2025", "Order Date: 01/02/2025"}, us, "2025-01-02 0.9"},
        KeywordCase{{"Invoice date 03/04/2025"}, any, "2025-04-03 0.9 ambiguous"},
        KeywordCase{{"Date of purchase: 2025-01-02"}, gr, "2025-01-02 0.95"},
        // Only the text after the keyword counts.
        KeywordCase{{"2025-01-01 Placed on Jan 3, 2025"}, us, "2025-01-03 0.9"},
        // Case and accents do not matter.
        KeywordCase{{"ÓRDER DÁTE 2025-01-02"}, es, "2025-01-02 0.95"},
        // The date on the row below its label.
        KeywordCase{{"Order placed", "March 3, 2025"}, us, "2025-03-03 0.9"},
        // A keyword with no date near it: the next keyword, the next row.
        KeywordCase{{"Purchase date", "n/a", "Sale date 2025-02-02"}, us, "2025-02-02 0.95"},
        KeywordCase{{"Date 2025-01-02"}, us, "(none)"}, KeywordCase{{"Order Date:"}, us, "(none)"}),
    qb::testsupport::paramNames([](const KeywordCase& c) {
        return qb::testsupport::nameOf(regionName(c.region), c.rows);
    }));

// Runs the whole date step on a fresh receipt, where keyword dates, the email header and plain
// rows compete for one field.
class ReadDateField : public testing::Test {
protected:
    ExtractedReceipt read(std::initializer_list<const char*> list, RegionProfile region,
                          const std::optional<ReceiptRules::EmailHeader>& header = std::nullopt)
    {
        ExtractedReceipt result;
        ReceiptRules::readDateField(result, rows(list), region, referenceDate(), header);
        return result;
    }

    static std::string date(const ExtractedReceipt& result)
    {
        const auto value = result.valueForField(ExtractedReceipt::Field::date);
        if (!value)
            return "(none)";
        // A failed check here does not stop the test, so the text is still compared. The ambiguity
        // flag is not part of the stored value; tests look for it in the notes.
        EXPECT_EQ(value->source, ExtractedReceipt::Source::rules);
        std::ostringstream out;
        out << value->text.toStdString() << ' ' << value->confidence;
        return out.str();
    }
};

TEST_F(ReadDateField, preferTheKeywordDateOverEarlierRows)
{
    // The first row alone would read as 2025-05-06 at 0.85, so the result shows that the keyword
    // outranks row order.
    const ExtractedReceipt result = read({"Visit 05/06/2025", "Order Date: 01/02/2025"}, us);
    EXPECT_EQ(date(result), "2025-01-02 0.9");
    EXPECT_TRUE(result.notes.isEmpty());
}

TEST_F(ReadDateField, skipsOfferAndReturnDates)
{
    // 03/31/2025 is a plausible date for this region, so it is the word EXPIRES that rules it out.
    EXPECT_EQ(date(read({"Coupon EXPIRES 03/31/2025", "Thank you"}, us)), "(none)");
    EXPECT_EQ(date(read({"Visit 03/01/2025  Return by 04/01/2025"}, us)), "2025-03-01 0.85");
    // Text from the offer phrase onwards is not read, so the printed date behind it is lost too,
    // whereas the visit date before "Return by" above survives.
    EXPECT_EQ(date(read({"Válid until 2025-05-01, printed 2025-04-01"}, us)), "(none)");
}

TEST_F(ReadDateField, ignoresASentLineOnlyInTheFirstTwoRows)
{
    // The sent line holds a readable date, 6 January, and would win as the first row if it were
    // not skipped. As the third row below, the same line is read like any other.
    EXPECT_EQ(date(read({"Monday, January 6, 2025 at 10:30 AM", "Receipt", "Paid Jan 4, 2025"}, us)),
              "2025-01-04 0.9");
    EXPECT_EQ(date(read({"Receipt", "Thanks", "Monday, January 6, 2025 at 10:30 AM"}, us)), "2025-01-06 0.9");
}

TEST_F(ReadDateField, usesTheEmailHeaderDateBeforeTheRows)
{
    const ReceiptRules::EmailHeader header{QStringLiteral("Acme"),
                                           QStringLiteral("Mon, 6 Jan 2025 10:30:00 +0000")};
    // The header wins at 0.9 over a row worth 0.95: sources are ranked by kind, keyword first,
    // then header, then rows, and not by confidence.
    EXPECT_EQ(date(read({"Visit 2025-01-02"}, us, header)), "2025-01-06 0.9");
    // A keyword date still wins; a header date that is no date gives way to the rows.
    EXPECT_EQ(date(read({"Order date 2025-01-03"}, us, header)), "2025-01-03 0.95");
    const ReceiptRules::EmailHeader undated{QStringLiteral("Acme"), QStringLiteral("yesterday")};
    EXPECT_EQ(date(read({"Visit 2025-01-02"}, us, undated)), "2025-01-02 0.95");
}

TEST_F(ReadDateField, notesAnAmbiguousOrder)
{
    // The note appears only where the region leaves the order open; Greece reads the same row day
    // first and adds none.
    const ExtractedReceipt result = read({"03/04/2025"}, any);
    EXPECT_EQ(date(result), "2025-04-03 0.5");
    EXPECT_EQ(result.notes, QStringList{QStringLiteral("date order ambiguous")});
    EXPECT_TRUE(read({"03/04/2025"}, gr).notes.isEmpty());
}

TEST_F(ReadDateField, leavesTheFieldAbsentWithoutADate)
{
    // An amount such as 12.00 must not pass for a date. With no date the field has no value at
    // all, and no note explains it; an empty list of rows ends the same way.
    const ExtractedReceipt result = read({"Total 12.00", "Thank you"}, any);
    EXPECT_EQ(date(result), "(none)");
    EXPECT_TRUE(result.notes.isEmpty());
    EXPECT_EQ(date(read({}, any)), "(none)");
}

} // namespace
