/*
 * Tests how receipt details are read from a PDF's keywords, in steps: amount reads one number,
 * parse turns a list of "key=value" texts into Details, and details starts from raw document
 * bytes. The results are flattened by describe into one line, so a table row can state its whole
 * expectation as text. A fixed reference date and calendar keep the date checks independent of the
 * day the tests run. The PDF test also needs exiftool and the reader program, whose path is put
 * into the environment during static initialisation, before a test runs.
 */
#include "QBExtraction/Reading/PaperlessKeywords.h"

#include "Platform/Foundation/Calendar.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ParamNames.h"
#include "ReadableText.h"
#include "ReadingFixtures.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <optional>
#include <string>
#include <vector>

namespace PaperlessKeywords = qb::extraction::PaperlessKeywords;
using qb::core::ExtractedReceipt;
using qb::core::RegionProfile;
using qb::foundation::Calendar;
using qb::foundation::Date;
using qb::testsupport::dec;
using qb::testsupport::readable;

namespace {

// Documents are opened by the reader built with the tests.
const bool readerChosen = qputenv("TALLYWORTH_READER", QB_READER);

// Noon on 15 June 2025 in one fixed time zone.
const Calendar& calendar()
{
    static const Calendar athens(QTimeZone("Europe/Athens"));
    return athens;
}

Date referenceDate()
{
    // Adds 12 * 3600 = 43200 seconds to the start of the day. That is noon only because the clocks
    // in Athens do not change on this day.
    return calendar().date(2025, 6, 15)->addingSeconds(12 * 3600);
}

const char* fieldName(ExtractedReceipt::Field field)
{
    switch (field) {
    case ExtractedReceipt::Field::merchant:
        return "merchant";
    case ExtractedReceipt::Field::date:
        return "date";
    case ExtractedReceipt::Field::tax:
        return "tax";
    case ExtractedReceipt::Field::total:
        return "total";
    // A field without a name here shows as "other", so an unexpected one makes the comparison fail
    // instead of going unnoticed.
    default:
        return "other";
    }
}

// "merchant=A | date=2024-03-07 | total=5 | category=Food | notes=x", or
// "(empty)".
std::string describe(const PaperlessKeywords::Details& details)
{
    if (details.isEmpty())
        return "(empty)";
    std::string out;
    const auto add = [&out](const char* name, const QString& text) {
        if (!out.empty())
            out += " | ";
        out += name;
        out += '=';
        out += text.toStdString();
    };
    // Fields come in the container's own order, not that of the keywords: an amount written before
    // a date is still printed after it.
    for (const auto& [field, value] : details.fields)
        add(fieldName(field), value.text);
    // Presence decides, not content: a category set to an empty string would print as "category=".
    if (details.category)
        add("category", *details.category);
    if (details.notes)
        add("notes", *details.notes);
    return out;
}

struct ParseCase {
    std::vector<const char*> keywords;
    RegionProfile region;
    const char* expected;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    for (const char* keyword : c.keywords)
        *out << readable(keyword) << ' ';
    *out << qb::foundation::rawValue(c.region).toStdString();
}

QStringList texts(const std::vector<const char*>& utf8)
{
    QStringList result;
    for (const char* text : utf8)
        result.append(QString::fromUtf8(text));
    return result;
}

class KeywordParse : public testing::TestWithParam<ParseCase> {};

TEST_P(KeywordParse, readsTheDetailsOfKeyValuePairs)
{
    const ParseCase& c = GetParam();
    const PaperlessKeywords::Details details =
        PaperlessKeywords::parse(texts(c.keywords), c.region, referenceDate(), calendar());
    EXPECT_EQ(describe(details), c.expected);
    // Details without fields skip this loop. The confidence is compared exactly, with no
    // tolerance, so even a rounding difference fails.
    for (const auto& [field, value] : details.fields) {
        EXPECT_EQ(value.confidence, 0.97) << fieldName(field);
        EXPECT_EQ(value.source, ExtractedReceipt::Source::documentDetails) << fieldName(field);
    }
}

constexpr RegionProfile us = RegionProfile::unitedStates;
constexpr RegionProfile gr = RegionProfile::greece;

// In these cases a comma ends a value only where a new key follows: "1,234.56" and "cash, thanks"
// stay whole. A value that is empty or cannot be read, or a date far after the reference date,
// costs only its own field. A tax of 0.00 is left out as well, while a negative amount is kept.
INSTANTIATE_TEST_SUITE_P(
    Keywords, KeywordParse,
    testing::Values(ParseCase{{"vendor=Hardware Store, amount=1,234.56, date=2024/03/07"},
                              us,
                              "merchant=Hardware Store | date=2024-03-07 | total=1234.56"},
                    // Without vendor, amount or date there are no details at all.
                    ParseCase{{"notes=paid with cash, thanks, category=Office"}, us, "(empty)"},
                    ParseCase{{"tax=5.00, category=Office"}, us, "(empty)"},
                    ParseCase{{"vendor=Cafe, category=Food, notes=paid with cash, thanks"},
                              us,
                              "merchant=Cafe | category=Food | notes=paid with cash, thanks"},
                    // Keys are lower-cased; the first occurrence wins, across texts too.
                    ParseCase{{"Vendor=A, vendor=B"}, us, "merchant=A"},
                    ParseCase{{"vendor=A", "VENDOR=B, amount=5"}, us, "merchant=A | total=5"},
                    ParseCase{{"vendor = Cafe , AMOUNT= 12.50 "}, us, "merchant=Cafe | total=12.5"},
                    ParseCase{{"amount=42"}, us, "total=42"}, ParseCase{{"amount=-12.50"}, us, "total=-12.5"},
                    ParseCase{{"vendor=Cafe, amount=abc"}, us, "merchant=Cafe"},
                    ParseCase{{"amount=12.50, tax=0.00"}, us, "total=12.5"},
                    ParseCase{{"amount=12.50, tax=1.20"}, us, "tax=1.2 | total=12.5"},
                    // Numeric dates month first in the United States, day first elsewhere.
                    ParseCase{{"date=07/03/2024"}, us, "date=2024-07-03"},
                    ParseCase{{"date=07/03/2024"}, gr, "date=2024-03-07"},
                    ParseCase{{"vendor=Cafe, date=2099-01-01"}, us, "merchant=Cafe"},
                    ParseCase{{"vendor=Cafe, date=yesterday"}, us, "merchant=Cafe"},
                    // A piece without "=" is skipped; a further "=" belongs to the value.
                    ParseCase{{"a note, vendor=Cafe, link=https://x.test/?a=b"}, us, "merchant=Cafe"},
                    ParseCase{{"notes=a=b, amount=5"}, us, "total=5 | notes=a=b"},
                    ParseCase{{"vendor=, amount=5"}, us, "total=5"}, ParseCase{{"vendor"}, us, "(empty)"},
                    ParseCase{{""}, us, "(empty)"},
                    // Control characters never reach a value; line breaks part words.
                    ParseCase{{"vendor=Corner\u0007 Cafe\r\n, amount=5, notes=line one\nline two"},
                              us,
                              "merchant=Corner Cafe | total=5 | notes=line one line two"}),
    qb::testsupport::paramNames([](const ParseCase& c) {
        // The region is part of the name because "date=07/03/2024" appears once for each of the
        // two regions, and test names must differ.
        return qb::testsupport::nameOf(qb::foundation::rawValue(c.region), c.keywords);
    }));

TEST(KeywordParse, noKeywordsGiveEmptyDetails)
{
    EXPECT_TRUE(PaperlessKeywords::parse({}, us, referenceDate(), calendar()).isEmpty());
}

TEST(KeywordDetails, areEmptyOnlyWithoutFieldsCategoryAndNotes)
{
    PaperlessKeywords::Details details;
    EXPECT_TRUE(details.isEmpty());
    EXPECT_EQ(details, PaperlessKeywords::Details());
    // The optional now holds a null string. Holding a value at all is what counts, so the details
    // are neither empty nor equal to fresh ones.
    details.notes = QString();
    EXPECT_FALSE(details.isEmpty());
    EXPECT_NE(details, PaperlessKeywords::Details());
}

struct AmountCase {
    const char* text;
    const char* expected; // nullptr: no amount
};

void PrintTo(const AmountCase& c, std::ostream* out)
{
    *out << readable(c.text);
}

class KeywordAmount : public testing::TestWithParam<AmountCase> {};

TEST_P(KeywordAmount, readsTwoDecimalAmountsAndWholeNumbers)
{
    const AmountCase& c = GetParam();
    const auto amount = PaperlessKeywords::amount(QString::fromUtf8(c.text));
    if (c.expected == nullptr) {
        // The message is built only when the check fails, which is just when amount holds a value
        // to dereference.
        EXPECT_FALSE(amount.has_value()) << amount->toString().toStdString();
    } else {
        ASSERT_TRUE(amount.has_value());
        EXPECT_EQ(*amount, dec(c.expected));
    }
}

// After a comma, two digits are decimals ("12,50" is 12.5) and three are a thousands group
// ("1,234" is 1234), while four give no amount; a single decimal, as in "12.5", is refused too.
// The minus may stand on either side of the currency sign. Length alone is no bar: 1 with 42 zeros
// has one significant digit and is accepted, the 39-digit number is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeywordAmount,
    testing::Values(AmountCase{"42", "42"}, AmountCase{"-12.50", "-12.5"}, AmountCase{"1,234.56", "1234.56"},
                    AmountCase{"1 234.56", "1234.56"}, AmountCase{"12,50", "12.5"},
                    AmountCase{"1,234", "1234"}, AmountCase{"12,345,678", "12345678"},
                    AmountCase{"$42", "42"}, AmountCase{"-$42", "-42"}, AmountCase{"\u2212 42", "-42"},
                    AmountCase{"$-42", "-42"}, AmountCase{"42\u20AC", "42"}, AmountCase{"0", "0"},
                    AmountCase{"abc", nullptr}, AmountCase{"12.5", nullptr}, AmountCase{"1,2345", nullptr},
                    AmountCase{"42x", nullptr}, AmountCase{"", nullptr}, AmountCase{"-", nullptr},
                    // Whole numbers a decimal cannot hold exactly are no amounts.
                    AmountCase{"123456789012345678901234567890123456789", nullptr},
                    AmountCase{"1000000000000000000000000000000000000000000", "1e42"}),
    qb::testsupport::paramNames([](const AmountCase& c) { return c.text; }));

TEST(KeywordAmount, hugeWholeNumbersAreNoAmounts)
{
    // A 1 with 200 zeros needs only one digit of precision, so here the size is what rules it out.
    EXPECT_FALSE(PaperlessKeywords::amount(QStringLiteral("1") + QString(200, u'0')).has_value());
}

// ---- From PDF bytes ----

TEST(KeywordPdf, readsTheKeywordsEntryOfADocument)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qb::testsupport::TextPdf document;
    // The page shows a store name too, so the empty result for plain below proves that page text
    // is not taken as a vendor.
    document.pages.append(QStringList{QStringLiteral("Hardware Store")});
    const QByteArray plain = qb::testsupport::makeTextPdf(document);
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_TRUE(qb::testsupport::writeFile(folder.filePath(QStringLiteral("plain.pdf")), plain));
    // Writes a copy with the Keywords entry added and leaves plain.pdf as the case without
    // keywords. Only the first "=" ends exiftool's tag name; the later ones belong to the value.
    ASSERT_TRUE(qb::testsupport::runTool(
        QStringLiteral("exiftool"),
        {QStringLiteral("-q"),
         QStringLiteral("-PDF:Keywords=vendor=Hardware Store, amount=1,234.56, "
                        "date=2024/03/07, category=Tools"),
         QStringLiteral("-o"), QStringLiteral("tagged.pdf"), QStringLiteral("plain.pdf")},
        folder.path()));
    const QByteArray tagged = qb::testsupport::readFile(folder.filePath(QStringLiteral("tagged.pdf")));

    EXPECT_EQ(describe(PaperlessKeywords::details(tagged, us, referenceDate(), calendar())),
              "merchant=Hardware Store | date=2024-03-07 | total=1234.56 | category=Tools");
    // Without keywords, and for bytes that are no PDF, nothing.
    EXPECT_EQ(describe(PaperlessKeywords::details(plain, us, referenceDate(), calendar())), "(empty)");
    // These bytes would parse as keywords by themselves, so the empty result shows that details
    // needs a PDF around them.
    EXPECT_EQ(describe(PaperlessKeywords::details(QByteArrayLiteral("vendor=Cafe, amount=5"), us,
                                                  referenceDate(), calendar())),
              "(empty)");
    EXPECT_EQ(describe(PaperlessKeywords::details(QByteArray(), us, referenceDate(), calendar())), "(empty)");
}

} // namespace
