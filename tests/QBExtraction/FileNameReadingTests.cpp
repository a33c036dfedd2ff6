/*
 * Checks how the name of a receipt's file becomes a merchant, date and total, or a shorter
 * descriptive name, and when such values replace those of the document. Tables of cases send whole
 * names or single pieces through one function, and describe() flattens the result to a line of
 * text that is compared with the expected one. The moment and the calendar are passed in nearly
 * everywhere, so the limit for future dates does not move with the day of the run. The last tests
 * read the policy from settings files in temporary folders.
 */
#include "QBExtraction/Reading/FileNameReading.h"

#include "Platform/Foundation/Calendar.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ParamNames.h"
#include "ReadableText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <optional>
#include <string>

namespace FileNameReading = qb::extraction::FileNameReading;
using qb::core::ExtractedReceipt;
using qb::foundation::Calendar;
using qb::foundation::Date;
using qb::testsupport::dec;
using qb::testsupport::readable;
using Policy = FileNameReading::Policy;

namespace {

// Every case is read at noon on 15 June 2025 in one fixed time zone, so
// "tomorrow" is 16 June whatever the machine's zone.
const Calendar& calendar()
{
    static const Calendar athens(QTimeZone("Europe/Athens"));
    return athens;
}

Date referenceDate()
{
    return calendar().date(2025, 6, 15)->addingSeconds(12 * 3600);
}

const char* fieldName(ExtractedReceipt::Field field)
{
    switch (field) {
    case ExtractedReceipt::Field::merchant:
        return "merchant";
    case ExtractedReceipt::Field::date:
        return "date";
    case ExtractedReceipt::Field::total:
        return "total";
    // A field that the file name should not give shows up as "other" and makes the comparison of
    // texts fail instead of going unnoticed.
    default:
        return "other";
    }
}

// "merchant=Corner Cafe | date=2024-03-05 | total=12.5", fields in
// declaration order, or "(empty)".
std::string describe(const FileNameReading::Values& values)
{
    // Confidence and source are left out of the text, so a test that cares about them has to look
    // at the map itself.
    if (values.empty())
        return "(empty)";
    std::string out;
    for (const auto& [field, value] : values) {
        if (!out.empty())
            out += " | ";
        out += fieldName(field);
        out += '=';
        out += value.text.toStdString();
    }
    return out;
}

// Absent text prints as (none), while present but empty text prints as nothing, so the two stay
// apart in a comparison.
std::string describe(const std::optional<QString>& text)
{
    return text ? text->toStdString() : "(none)";
}

std::optional<QString> name(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// ---- values ----

struct ValuesCase {
    const char* name;
    bool dayFirst;
    const char* expected;
};

// GoogleTest finds PrintTo by argument-dependent lookup and uses it to show the parameter of a
// failing case; without it the struct would be printed as raw bytes.
void PrintTo(const ValuesCase& c, std::ostream* out)
{
    *out << readable(c.name) << (c.dayFirst ? " day first" : " month first");
}

class FileNameValues : public testing::TestWithParam<ValuesCase> {};

TEST_P(FileNameValues, readsMerchantDateAndTotalWithTheFileNameConfidence)
{
    const ValuesCase& c = GetParam();
    const FileNameReading::Values values =
        FileNameReading::values(name(c.name), c.dayFirst, referenceDate(), calendar());
    EXPECT_EQ(describe(values), c.expected);
    for (const auto& [field, value] : values) {
        EXPECT_EQ(value.confidence, 0.95) << fieldName(field);
        EXPECT_EQ(value.source, ExtractedReceipt::Source::fileName) << fieldName(field);
    }
}

// The flag matters when both numbers could be a month: 03-04-2024 is 4 March with month first and
// 3 April with day first, while 13.05.2024 is 13 May either way. One find is too little: a lone
// date or a lone shop gives an empty map, but date and total without a shop are enough. In "12
// Main 2024" the middle word is no month, so it stays in the merchant and the loose numbers are
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameValues,
    testing::Values(
        ValuesCase{"Corner Cafe 2024-03-05 12.50.pdf", false,
                   "merchant=Corner Cafe | date=2024-03-05 | total=12.5"},
        // Only a date (and a noise word), only a shop: too little.
        ValuesCase{"Scan 2024-03-05.pdf", true, "(empty)"}, ValuesCase{"Corner Cafe.pdf", true, "(empty)"},
        // The time goes before splitting, so 10.15.30 is never a date.
        ValuesCase{"Screenshot 2024-03-05 at 10.15.30 AM.png", true, "(empty)"},
        ValuesCase{"IMG_1234.jpg", true, "(empty)"},
        ValuesCase{"Starbucks_03-04-2024_12,50.jpg", false,
                   "merchant=Starbucks | date=2024-03-04 | total=12.5"},
        ValuesCase{"Starbucks_03-04-2024_12,50.jpg", true,
                   "merchant=Starbucks | date=2024-04-03 | total=12.5"},
        ValuesCase{"Shop 13.05.2024 9.99.pdf", false, "merchant=Shop | date=2024-05-13 | total=9.99"},
        ValuesCase{"Shop 13.05.2024 9.99.pdf", true, "merchant=Shop | date=2024-05-13 | total=9.99"},
        // Month words become one date piece; "Receipt" is a noise word.
        ValuesCase{"Receipt March 5, 2024 Corner Cafe.pdf", true, "merchant=Corner Cafe | date=2024-03-05"},
        ValuesCase{"Corner Cafe 5 Sept. 2024.pdf", false, "merchant=Corner Cafe | date=2024-09-05"},
        ValuesCase{"Corner Cafe 12 Main 2024 4.20.pdf", true, "merchant=Corner Cafe Main | total=4.2"},
        // Two dates give no date; two amounts no total.
        ValuesCase{"Cafe 2024-03-05 2024-03-06 12.50.pdf", true, "merchant=Cafe | total=12.5"},
        ValuesCase{"Cafe 2024-03-05 12.50 13.00.pdf", true, "merchant=Cafe | date=2024-03-05"},
        ValuesCase{"2024-03-05 205.64.pdf", true, "date=2024-03-05 | total=205.64"},
        // An AM/PM time would otherwise read as a second amount.
        ValuesCase{"Cafe 2024-03-05 10.15 PM 12.50.pdf", true,
                   "merchant=Cafe | date=2024-03-05 | total=12.5"},
        ValuesCase{"HOME DEPOT 2024-03-05.pdf", true, "merchant=Home Depot | date=2024-03-05"},
        ValuesCase{"(Corner Cafe) [2024-03-05] - {12.50}.pdf", true,
                   "merchant=Corner Cafe | date=2024-03-05 | total=12.5"},
        ValuesCase{"Cafe \u2013 2024-03-05 \u2212$12.50.pdf", true,
                   "merchant=Cafe | date=2024-03-05 | total=-12.5"},
        ValuesCase{"Invoice Amazon a1b2c3d4-0000-4e5f 2024-03-05.pdf", true,
                   "merchant=Amazon | date=2024-03-05"},
        // Tomorrow is the latest date; before 1990 and impossible days are no dates.
        ValuesCase{"Cafe 2025-06-16 12.50.pdf", true, "merchant=Cafe | date=2025-06-16 | total=12.5"},
        ValuesCase{"Cafe 2025-06-17 12.50.pdf", true, "merchant=Cafe | total=12.5"},
        ValuesCase{"Cafe 2023-02-29 12.50.pdf", true, "merchant=Cafe | total=12.5"},
        ValuesCase{"Cafe 1989-12-31 12.50.pdf", true, "merchant=Cafe | total=12.5"},
        ValuesCase{"Cafe 05-03-24 12.50.pdf", true, "merchant=Cafe | date=2024-03-05 | total=12.5"},
        // Control characters never reach a value; line breaks part words.
        ValuesCase{"Corner\nCafe\u0007 2024-03-05\u0085 12.50.pdf", true,
                   "merchant=Corner Cafe | date=2024-03-05 | total=12.5"}),
    qb::testsupport::paramNames([](const ValuesCase& c) {
        return qb::testsupport::nameOf(c.dayFirst ? "day first" : "month first", c.name);
    }));

// This plain test runs as FileNameValues and the table above as Names/FileNameValues, so the names
// do not clash, but a filter for FileNameValues.* picks this test alone.
TEST(FileNameValues, noNameGivesNothing)
{
    EXPECT_TRUE(FileNameReading::values(std::nullopt, true, referenceDate(), calendar()).empty());
    EXPECT_TRUE(FileNameReading::values(QString(), true, referenceDate(), calendar()).empty());
}

// ---- dateText ----

struct DateCase {
    const char* piece;
    bool dayFirst;
    const char* expected;
};

void PrintTo(const DateCase& c, std::ostream* out)
{
    *out << readable(c.piece) << (c.dayFirst ? " day first" : " month first");
}

class FileNameDate : public testing::TestWithParam<DateCase> {};

// dateText() gets one piece, already split from the name, and the date must fill it: a letter or
// line break beside the date makes it no date.
TEST_P(FileNameDate, readsOnlyRealPlausibleDatesThatFillThePiece)
{
    const DateCase& c = GetParam();
    EXPECT_EQ(describe(FileNameReading::dateText(QString::fromUtf8(c.piece), c.dayFirst, referenceDate(),
                                                 calendar())),
              c.expected);
}

// Eight bare digits are tried year first. 20122019 would be month 20 of 2012, so it is read again;
// month first would again give month 20, which leaves 20 December 2019 although the flag says
// month first. 12-31-99 gives nothing: as 1999 it would pass the 1990 limit, so the two digits
// must not be taken for that year. The case with a trailing line break guards against a pattern
// ending in $, which would let it through.
INSTANTIATE_TEST_SUITE_P(
    Pieces, FileNameDate,
    testing::Values(DateCase{"2024-03-05", true, "2024-03-05"}, DateCase{"2024.3.5", false, "2024-03-05"},
                    DateCase{"20240305", true, "2024-03-05"},
                    // Day and month order from the flag, unless a number is over 12.
                    DateCase{"05.03.2024", true, "2024-03-05"}, DateCase{"05.03.2024", false, "2024-05-03"},
                    DateCase{"13.05.2024", false, "2024-05-13"}, DateCase{"03-13-2024", true, "2024-03-13"},
                    DateCase{"05032024", true, "2024-03-05"}, DateCase{"3-5-24", false, "2024-03-05"},
                    // Year first, not a date; then read day first.
                    DateCase{"20122019", false, "2019-12-20"}, DateCase{"2024-02-29", true, "2024-02-29"},
                    DateCase{"2023-02-29", true, "(none)"}, DateCase{"2024-13-01", true, "(none)"},
                    DateCase{"2024-04-31", true, "(none)"}, DateCase{"2024-03-00", true, "(none)"},
                    DateCase{"1990-01-01", true, "1990-01-01"}, DateCase{"1989-12-31", true, "(none)"},
                    DateCase{"2025-06-16", true, "2025-06-16"}, DateCase{"2025-06-17", true, "(none)"},
                    DateCase{"12-31-99", false, "(none)"}, DateCase{"2024-03-05x", true, "(none)"},
                    DateCase{"x2024-03-05", true, "(none)"}, DateCase{"2024-03-05\n", true, "(none)"},
                    DateCase{"2024/03/05", true, "(none)"}, DateCase{"2024", true, "(none)"},
                    DateCase{"", true, "(none)"}),
    qb::testsupport::paramNames([](const DateCase& c) {
        return qb::testsupport::nameOf(c.dayFirst ? "day first" : "month first", c.piece);
    }));

TEST(FileNameDate, tomorrowIsCountedInTheCalendarsOwnTimeZone)
{
    // Late evening of 15 June in Athens is already 16 June's morning in
    // Tokyo, where 17 June is still tomorrow.
    const Date evening = calendar().date(2025, 6, 15)->addingSeconds(23 * 3600);
    // 23:00 in Athens is 20:00 UTC in summer and 05:00 on 16 June in Tokyo. The same moment and
    // piece are thus refused with one calendar and accepted with the other, which shows that the
    // limit follows the calendar passed in.
    EXPECT_EQ(describe(FileNameReading::dateText(u"2025-06-17", true, evening, calendar())), "(none)");
    const Calendar tokyo(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(describe(FileNameReading::dateText(u"2025-06-17", true, evening, tokyo)), "2025-06-17");
}

// ---- amount ----

struct AmountCase {
    const char* piece;
    const char* expected; // nullptr: no amount
};

void PrintTo(const AmountCase& c, std::ostream* out)
{
    *out << readable(c.piece);
}

class FileNameAmount : public testing::TestWithParam<AmountCase> {};

TEST_P(FileNameAmount, readsAmountsWithExactlyTwoDecimals)
{
    const AmountCase& c = GetParam();
    const auto amount = FileNameReading::amount(QString::fromUtf8(c.piece));
    if (c.expected == nullptr) {
        // The streamed text is evaluated when the expectation fails, and then the amount exists,
        // so the dereference is not reached with an empty optional.
        EXPECT_FALSE(amount.has_value()) << amount->toString().toStdString();
    } else {
        ASSERT_TRUE(amount.has_value());
        EXPECT_EQ(*amount, dec(c.expected));
        // Equal numbers may be written differently, as 12.5 and 12.50, so the text is compared
        // too; it carries no trailing zeros.
        EXPECT_EQ(amount->toString().toStdString(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, FileNameAmount,
    testing::Values(
        AmountCase{"12.50", "12.5"}, AmountCase{"\u221212.50", "-12.5"}, AmountCase{"-$12.50", "-12.5"},
        // The minus stays with the amount also behind the sign.
        AmountCase{"$-12.50", "-12.5"}, AmountCase{"\u20AC12,50", "12.5"}, AmountCase{"12.50\u00A3", "12.5"},
        AmountCase{"1,234.56", "1234.56"}, AmountCase{"1,234,567.00", "1234567"},
        AmountCase{"1234.56", "1234.56"}, AmountCase{"0.00", "0"}, AmountCase{"12,5", nullptr},
        AmountCase{"1234", nullptr}, AmountCase{"12.5", nullptr}, AmountCase{"12.505", nullptr},
        AmountCase{"1,23.45", nullptr}, AmountCase{"12.50x", nullptr}, AmountCase{"$", nullptr},
        AmountCase{"", nullptr}, AmountCase{"\u0661\u0662.\u0665\u0660", nullptr},
        // 38 significant digits fit a decimal exactly; 39 would be rounded.
        AmountCase{"123456789012345678901234567890123456.78", "123456789012345678901234567890123456.78"},
        AmountCase{"1234567890123456789012345678901234567.89", nullptr}),
    qb::testsupport::paramNames([](const AmountCase& c) { return c.piece; }));

// ---- isIdentifier ----

TEST(FileNameIdentifier, takesHexadecimalGroupsAndLongRunsWithDigits)
{
    EXPECT_TRUE(FileNameReading::isIdentifier(u"a1b2c3d4-0000-4e5f"));
    EXPECT_TRUE(FileNameReading::isIdentifier(u"0123456789ab"));
    // Short groups count when a hyphen joins them; a run without hyphens needs at least 12
    // characters.
    EXPECT_TRUE(FileNameReading::isIdentifier(u"123-456"));
    EXPECT_TRUE(FileNameReading::isIdentifier(u"ABCDEF123456"));
    // CAFE and 2024 are valid hexadecimal, but taking them as identifiers would lose a shop's word
    // or a year.
    EXPECT_FALSE(FileNameReading::isIdentifier(u"CAFE"));
    EXPECT_FALSE(FileNameReading::isIdentifier(u"2024"));
    EXPECT_FALSE(FileNameReading::isIdentifier(u"abcdefabcdef12")); // two digits only
    EXPECT_FALSE(FileNameReading::isIdentifier(u"0123456789a"));    // 11 characters
    EXPECT_FALSE(FileNameReading::isIdentifier(u"1234-ZZ"));
    EXPECT_FALSE(FileNameReading::isIdentifier(u"12345678901g"));
    EXPECT_FALSE(FileNameReading::isIdentifier(u""));
}

// ---- read and cleanedName ----

struct ReadCase {
    const char* name;
    const char* expected;
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << readable(c.name);
}

class FileNameRead : public testing::TestWithParam<ReadCase> {};

TEST_P(FileNameRead, keepsTheDescriptivePartOfAName)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(describe(FileNameReading::read(name(c.name), true, referenceDate(), calendar())), c.expected);
}

// Dates, amounts, identifiers and counters such as _001 are cut away, and what is left must still
// describe something. In contrast to values(), a noise word survives next to real words: the
// receipt of 5 March gives "Receipt Corner Cafe" here, while its merchant is Corner Cafe. The same
// goes for brackets, which values() strips and read() keeps around (Amazon).
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameRead,
    testing::Values(ReadCase{"Corner Cafe 2024-03-05 12.50.pdf", "Corner Cafe"},
                    ReadCase{"Scan 2024-03-05.pdf", "(none)"}, ReadCase{"IMG_1234.jpg", "(none)"},
                    ReadCase{"Screenshot 2024-03-05 at 10.15.30 AM.png", "(none)"},
                    ReadCase{"Scan 001.pdf", "(none)"},
                    // A camera's stock name with something of its own is descriptive.
                    ReadCase{"IMG1234a.jpg", "IMG1234a"}, ReadCase{"IMG1234 Amazon.jpg", "IMG1234 Amazon"},
                    ReadCase{"Amazon Order 123-456.pdf", "Amazon Order"},
                    ReadCase{"Receipt March 5, 2024 Corner Cafe.pdf", "Receipt Corner Cafe"},
                    ReadCase{"Corner Cafe_001.jpg", "Corner Cafe"},
                    ReadCase{"Corner Cafe receipt@2x.png", "Corner Cafe receipt"},
                    ReadCase{"- Corner Cafe, 2024-03-05 ;.pdf", "Corner Cafe"},
                    // The bracketed piece is tested trimmed but kept as written.
                    ReadCase{"(Amazon) 12.50.pdf", "(Amazon)"}, ReadCase{"X 2024.pdf", "(none)"},
                    ReadCase{"Cafe\u2122  2024-03-05.pdf", "Cafe"},
                    ReadCase{"Corner\u0007 Cafe\r\n.pdf", "Corner Cafe"}, ReadCase{"", "(none)"}),
    qb::testsupport::paramNames([](const ReadCase& c) { return c.name; }));

TEST(FileNameRead, noNameGivesNothing)
{
    EXPECT_EQ(FileNameReading::read(std::nullopt, true, referenceDate(), calendar()), std::nullopt);
}

// Unlike read(), cleanedName() leaves date, amount and counter in place, so 12.50_001 survives,
// where read() turns Corner Cafe_001 into Corner Cafe. Stock names such as Scan 001 give nothing
// from either.
TEST(FileNameCleanedName, isTheWholeNameWithoutExtensionWhenItDescribesSomething)
{
    const auto cleaned = [](const char* text) {
        return describe(FileNameReading::cleanedName(name(text), true, referenceDate(), calendar()));
    };
    EXPECT_EQ(cleaned("Corner Cafe receipt.png"), "Corner Cafe receipt");
    EXPECT_EQ(cleaned("Corner Cafe receipt@2x.png"), "Corner Cafe receipt");
    EXPECT_EQ(cleaned("Corner Cafe receipt@3x.png"), "Corner Cafe receipt");
    EXPECT_EQ(cleaned("  Corner Cafe 2024-03-05 12.50_001.pdf"), "Corner Cafe 2024-03-05 12.50_001");
    EXPECT_EQ(cleaned("Corner\tCafe\u0001.pdf"), "Corner Cafe");
    EXPECT_EQ(cleaned("Scan 001.pdf"), "(none)");
    EXPECT_EQ(cleaned("IMG_1234.jpg"), "(none)");
    EXPECT_EQ(FileNameReading::cleanedName(std::nullopt, true, referenceDate(), calendar()), std::nullopt);

    // At the present moment in the person's calendar.
    EXPECT_EQ(describe(FileNameReading::cleanedName(name("Corner Cafe receipt.png"), false)),
              "Corner Cafe receipt");
    // Neither name passed without a moment contains a date, so the result does not depend on the
    // day the test runs.
    EXPECT_EQ(FileNameReading::cleanedName(name("Scan 001.pdf"), false), std::nullopt);
}

// ---- shouldApply and the policy ----

FileNameReading::Values fileNameValues(std::initializer_list<ExtractedReceipt::Field> fields)
{
    FileNameReading::Values values;
    // Which fields are present is what shouldApply() is tested on, so they share one text. The map
    // keeps one value per field, so a repeated field changes nothing.
    for (const ExtractedReceipt::Field field : fields)
        values[field] =
            ExtractedReceipt::Value{QStringLiteral("x"), 0.95, ExtractedReceipt::Source::fileName};
    return values;
}

ExtractedReceipt::Value documentValue(double confidence)
{
    return ExtractedReceipt::Value{QStringLiteral("y"), confidence, ExtractedReceipt::Source::pdfText};
}

TEST(FileNameShouldApply, replacesDocumentValuesByPolicy)
{
    using F = ExtractedReceipt::Field;
    const auto complete = fileNameValues({F::merchant, F::date, F::total});
    const auto dateAndTotal = fileNameValues({F::date, F::total});
    const auto merchantAndTotal = fileNameValues({F::merchant, F::total});

    // The extremes are chosen against the policy: "always" replaces even a value of confidence
    // 1.0, and "never" keeps even one of 0.1 against a full set of fields.
    EXPECT_TRUE(FileNameReading::shouldApply(dateAndTotal, documentValue(1.0), Policy::always));
    EXPECT_FALSE(FileNameReading::shouldApply(complete, documentValue(0.1), Policy::never));

    // With merchant and date the name wins over a sure document value.
    EXPECT_TRUE(FileNameReading::shouldApply(complete, documentValue(0.9), Policy::whenComplete));
    // Otherwise only over an uncertain one.
    EXPECT_FALSE(FileNameReading::shouldApply(dateAndTotal, documentValue(0.9), Policy::whenComplete));
    // 0.6 is the first confidence that counts as sure: at 0.6 the document value stays, at 0.59 it
    // gives way. Merchant and total alone do not make the set complete, since the date is missing.
    EXPECT_FALSE(FileNameReading::shouldApply(merchantAndTotal, documentValue(0.6), Policy::whenComplete));
    EXPECT_TRUE(FileNameReading::shouldApply(dateAndTotal, documentValue(0.59), Policy::whenComplete));
}

TEST(FileNameTables, holdTheStockWordsAndMonths)
{
    EXPECT_EQ(FileNameReading::noiseWords().size(), 40);
    for (const char* word : {"scansnap", "cleanshot", "whatsapp", "pxl", "am", "heic"})
        EXPECT_TRUE(FileNameReading::noiseWords().contains(QString::fromUtf8(word))) << word;
    EXPECT_EQ(FileNameReading::monthNumbers().size(), 24);
    // The words are looked up in lower case. value() returns 0 for a missing key, which is no
    // month, so a lost entry fails here.
    EXPECT_EQ(FileNameReading::monthNumbers().value(QStringLiteral("sept")), 9);
    EXPECT_EQ(FileNameReading::monthNumbers().value(QStringLiteral("may")), 5);
    EXPECT_EQ(FileNameReading::monthNumbers().value(QStringLiteral("december")), 12);
}

TEST(FileNamePolicy, readsTheStoredRawValueAndFallsBackToWhenComplete)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qb::foundation::Defaults defaults(folder.filePath(QStringLiteral("Settings.json")));
    const QString key = FileNameReading::policyKey.toString();
    // Stores a value and reads the policy back in one step through the same object; a missing
    // optional goes in as an invalid QVariant.
    const auto stored = [&](const std::optional<QVariant>& value) {
        defaults.setValue(key, value.value_or(QVariant()));
        return FileNameReading::currentPolicy(defaults);
    };
    EXPECT_EQ(stored(std::nullopt), Policy::whenComplete);
    EXPECT_EQ(stored(QStringLiteral("always")), Policy::always);
    EXPECT_EQ(stored(QStringLiteral("never")), Policy::never);
    EXPECT_EQ(stored(QStringLiteral("whenComplete")), Policy::whenComplete);
    // The match is exact: another letter case, an empty text, a list that holds valid words and a
    // bool fall back to whenComplete.
    EXPECT_EQ(stored(QStringLiteral("Never")), Policy::whenComplete);
    EXPECT_EQ(stored(QStringLiteral("")), Policy::whenComplete);
    EXPECT_EQ(stored(QStringList{QStringLiteral("never"), QStringLiteral("always")}), Policy::whenComplete);
    EXPECT_EQ(stored(true), Policy::whenComplete);

    // The key and the raw values are what settings files hold. If the key were renamed, a stored
    // "never" would no longer be found and the policy would silently become whenComplete.
    EXPECT_EQ(qb::foundation::rawValue(Policy::whenComplete), QStringLiteral("whenComplete"));
    EXPECT_EQ(FileNameReading::policyKey.toString(), QStringLiteral("fileNamePolicy"));
}

// A change, also one made through another object on the same settings file,
// applies to the next call.
TEST(FileNamePolicy, isReadFromTheSettingsAtEveryCall)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("Settings.json"));
    qb::foundation::Defaults reading(file);
    // The first call has to come before the change: if the object or currentPolicy() kept what it
    // read here, the second call would still give whenComplete.
    const Policy absent = FileNameReading::currentPolicy(reading);
    qb::foundation::Defaults(file).setValue(FileNameReading::policyKey.toString(), QStringLiteral("never"));
    const Policy afterChange = FileNameReading::currentPolicy(reading);

    EXPECT_EQ(absent, Policy::whenComplete);
    EXPECT_EQ(afterChange, Policy::never);
}

} // namespace
