// The receipt CSV: the bytes of the file, the texts of its cells, the lists
// and the formula guards.

#include "QBExport/Csv/CSVWriter.h"
#include "QBExport/Csv/ReceiptCSV.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"

namespace qb::exporting {
namespace {

using foundation::Calendar;
using foundation::Date;
using testsupport::dec;

// Days are read in UTC, so the expected date texts do not depend on the time zone of the machine
// running the tests.
const Calendar utc{QTimeZone::utc()};

Date at(int year, int month, int day, int hour = 12)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc()));
}

// The id is fixed so that its cell can be compared as text. purchaseDate stays unset, which lets
// tests tell the date column from the addedOn column.
ExportReceipt plain(const char* total, const char* currency = "USD")
{
    ExportReceipt r;
    r.id = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    r.total = dec(total);
    r.currencyCode = QString::fromLatin1(currency);
    r.createdAt = at(2025, 3, 12);
    return r;
}

QString cell(CSVColumn column, const ExportReceipt& r, bool negative = false)
{
    return ReceiptCSV::fieldText(column, r, utc, negative);
}

TEST(CSVWriterTest, rowsAreQuotedWhereNeededAndEndedByCRLFAfterAMark)
{
    // The cells cover the reasons for quoting one by one: a separator, a leading space, inner
    // quotes (which are doubled) and a line break. The line feed inside the last cell stays a bare
    // LF, while the rows end in CRLF.
    const QByteArray bytes = CSVWriter::data(
        {{u"a"_qs, u"b c"_qs}, {u"x,y"_qs, u" lead"_qs}, {u"say \"hi\""_qs, u"two\nlines"_qs}}, u',');
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF"
                                "a,b c\r\n"
                                "\"x,y\",\" lead\"\r\n"
                                "\"say \"\"hi\"\"\",\"two\nlines\"\r\n"));
    // A file with no rows still has the three bytes of the mark.
    EXPECT_EQ(CSVWriter::data({}, u','), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(CSVWriter::escapeField(u"trail\t"_qs, u','), u"\"trail\t\""_qs);
    EXPECT_EQ(CSVWriter::escapeField(QString(), u','), QString());
}

TEST(CSVWriterTest, formulaGuardsGoBeforeTextsASpreadsheetWouldRun)
{
    // A minus is guarded here even before a number such as -12.50. Leaving plain numbers alone is
    // decided by the code that builds the receipt cells, not by this function.
    for (const QString& text : {u"=1+2"_qs, u"+1"_qs, u"-12.50"_qs, u"@SUM(A1)"_qs, u"\tx"_qs, u"\rx"_qs})
        EXPECT_EQ(CSVWriter::guardFormula(text), u'\'' + text) << text.toStdString();
    // Just the first character counts: a formula sign after a space or an apostrophe gets no
    // guard, and an empty text stays empty.
    for (const QString& text : {u"Cafe"_qs, u"'=quoted"_qs, QString(), u" =spaced"_qs})
        EXPECT_EQ(CSVWriter::guardFormula(text), text) << text.toStdString();
}

// A terminal, a spreadsheet or a script reading the file would act on an
// escape, ring a bell or stop at a NUL: no field carries a control
// character but tab and the line breaks of a note, and a control before a
// formula does not hide it.
TEST(ReceiptCSVTest, noFieldCarriesAControlCharacter)
{
    const QUuid field = QUuid::createUuid();
    ExportReceipt r = plain("3");
    r.merchantName = u"Ba\u001Bker\u0007y\u0001"_qs;
    // The NUL sits in the middle of the note, so the text after it shows whether the cell was cut
    // there. The last three characters are DEL and two from the range 0x80 to 0x9F.
    r.notes = u"first\tline\nsecond\u0000 line\u007F\u0085\u009B"_qs;
    // The escape stands before the equals sign, so the control has to be dropped before the guard
    // looks at the first character. In the other order the cell would start with a bare formula.
    r.tags = {u"\u001B=HYPERLINK(\"x\")"_qs};
    r.customValues.insert(field, u"\u0002value"_qs);
    const QString text = QString::fromUtf8(
        ReceiptCSV::makeText({r}, {ExportField{field, u"Size\u0003"_qs}}, utc, false).mid(3));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        EXPECT_TRUE(u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r') << int(u);
        EXPECT_FALSE(u >= 0x7F && u <= 0x9F) << int(u);
    }
    // Controls are removed without a space in their place: the three pieces of the name join to
    // one word, which then needs no quotes.
    EXPECT_TRUE(text.contains(u",Bakery,"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\"first\tline\nsecond line\""_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"'=HYPERLINK"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u",value"_qs));
    EXPECT_TRUE(text.contains(u",Size\r\n"_qs));
    // The writer drops a NUL by itself too, so the rule does not rest on the receipt code alone.
    EXPECT_EQ(CSVWriter::escapeField(u"a\u0000b"_qs, u','), u"ab"_qs);
}

TEST(ReceiptCSVTest, theHeaderHasTheThirtyThreeTitlesThenTheCustomFields)
{
    // The first custom name equals a built-in title and gets a suffix, so that two columns do not
    // share a title. The third shows that titles take the formula guard as cells do.
    const QStringList header = ReceiptCSV::header({ExportField{QUuid::createUuid(), u"Notes"_qs},
                                                   ExportField{QUuid::createUuid(), u"Mileage"_qs},
                                                   ExportField{QUuid::createUuid(), u"=HYPERLINK(1)"_qs}});
    // 33 built-in titles and 3 custom ones make 36. The assertion stops the test before the
    // indexes below could run past the end.
    ASSERT_EQ(header.size(), 36);
    EXPECT_EQ(header.first(), u"ID"_qs);
    EXPECT_EQ(header[23], u"Bill Period"_qs);
    EXPECT_EQ(header[32], u"Paid On"_qs);
    EXPECT_EQ(header[33], u"Notes (Custom)"_qs);
    EXPECT_EQ(header[34], u"Mileage"_qs);
    EXPECT_EQ(header[35], u"'=HYPERLINK(1)"_qs);
    // Each column must be found again from its raw text. The raw text is not the name in the code:
    // "date" finds nothing although CSVColumn::date exists.
    for (const CSVColumn column : foundation::allCases<CSVColumn>())
        EXPECT_EQ(foundation::fromRaw<CSVColumn>(foundation::rawValue(column)), column);
    EXPECT_FALSE(foundation::fromRaw<CSVColumn>(u"date"_qs).has_value());
}

struct AmountCase {
    const char* total;
    const char* currency;
    bool negative;
    const char* expected;
};

class ReceiptCSVAmountTest : public ::testing::TestWithParam<AmountCase> {};

// The currency sets the least number of fraction digits: 12.5 USD becomes 12.50, 1000 JPY stays
// 1000 and 7.1 BHD becomes 7.100, while 1234.567 USD keeps its third digit. The negative flag
// flips the sign, so -4 gives 4.00, and zero gets no minus. A negative amount carries no
// apostrophe.
TEST_P(ReceiptCSVAmountTest, amountsHaveTheCurrencysDigitsAndNeverALongerFractionCut)
{
    const AmountCase& c = GetParam();
    EXPECT_EQ(cell(CSVColumn::total, plain(c.total, c.currency), c.negative),
              QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiptCSVAmountTest,
    ::testing::Values(AmountCase{"12.5", "USD", false, "12.50"},
                      AmountCase{"1234.567", "USD", false, "1234.567"},
                      AmountCase{"1000", "JPY", false, "1000"}, AmountCase{"0", "USD", false, "0.00"},
                      AmountCase{"12.5", "USD", true, "-12.50"}, AmountCase{"0", "USD", true, "0.00"},
                      AmountCase{"-4", "EUR", true, "4.00"}, AmountCase{"7.1", "BHD", false, "7.100"}));

TEST(ReceiptCSVTest, cellsOfAReceipt)
{
    ExportReceipt r = plain("12.5");
    r.merchantName = u"=cmd"_qs;
    r.billPeriod = u"@2025-03"_qs;
    r.tags = {u"a;b"_qs, u"back\\slash"_qs};
    r.notes = u"line one\nline two"_qs;
    r.paymentMethod = core::PaymentMethod::bankTransfer;
    r.taxRate = dec("24");
    // At 23:00 UTC the day is still January 2, while a calendar some hours east would already give
    // January 3.
    r.warrantyUntil = at(2026, 1, 2, 23);
    EXPECT_EQ(cell(CSVColumn::id, r), u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs);
    // With no purchase date the cell stays empty; the creation date does not stand in for it.
    EXPECT_EQ(cell(CSVColumn::date, r), QString());
    EXPECT_EQ(cell(CSVColumn::addedOn, r), u"2025-03-12"_qs);
    EXPECT_EQ(cell(CSVColumn::merchant, r), u"'=cmd"_qs);
    EXPECT_EQ(cell(CSVColumn::billPeriod, r), u"'@2025-03"_qs);
    // A semicolon separates tags, so one inside a tag gets a backslash, and a backslash is
    // doubled. splitList undoes both, as the next check shows.
    EXPECT_EQ(cell(CSVColumn::tags, r), u"a\\;b; back\\\\slash"_qs);
    EXPECT_EQ(ReceiptCSV::splitList(cell(CSVColumn::tags, r)), r.tags);
    EXPECT_EQ(cell(CSVColumn::paymentMethod, r), u"bankTransfer"_qs);
    // An unset reimbursement has a word of its own, whereas an unset return state is an empty
    // cell.
    EXPECT_EQ(cell(CSVColumn::reimbursement, r), u"none"_qs);
    EXPECT_EQ(cell(CSVColumn::returnState, r), QString());
    EXPECT_EQ(cell(CSVColumn::business, r), u"no"_qs);
    EXPECT_EQ(cell(CSVColumn::taxRate, r), u"24"_qs);
    EXPECT_EQ(cell(CSVColumn::taxAmount, r), QString());
    // The negative flag must not turn a missing amount into a zero or a lone minus.
    EXPECT_EQ(cell(CSVColumn::tip, r, true), QString());
    EXPECT_EQ(cell(CSVColumn::warrantyUntil, r), u"2026-01-02"_qs);
    // Pieces are trimmed and blank ones dropped, so stray separators make no empty tags.
    EXPECT_EQ(ReceiptCSV::splitList(u"x; ;y;"_qs), QStringList({u"x"_qs, u"y"_qs}));
}

TEST(ReceiptCSVTest, theWholeFileWithCustomCellsGuardedUnlessPlainNumbers)
{
    const QUuid mileage = QUuid::createUuid();
    ExportReceipt r = plain("3");
    r.purchaseDate = at(2025, 1, 31, 23);
    r.notes = u"two\r\nlines"_qs;
    r.customValues.insert(mileage, u"-3"_qs);
    ExportReceipt s = plain("4");
    s.customValues.insert(mileage, u"-x"_qs);
    const QByteArray bytes = ReceiptCSV::makeText({r, s}, {ExportField{mileage, u"Mileage"_qs}}, utc, false);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.endsWith(u"\r\n"_qs));
    const QStringList lines = text.split(u"\r\n"_qs);
    // Header, two receipts (one with a line break inside quotes), then the
    // empty piece after the last line end.
    EXPECT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(u"Paid On,Mileage"_qs));
    EXPECT_TRUE(lines[1].startsWith(u"0F8FAD5B-D9CB-469F-A165-70867728950E,2025-01-31,,"_qs));
    EXPECT_TRUE(lines[1].contains(u",\"two"_qs));
    // A custom value that is a plain number keeps its minus without a guard, so it can still be
    // read as a number; -x is no number and gets the apostrophe.
    EXPECT_TRUE(lines[2].endsWith(u",-3"_qs));
    EXPECT_TRUE(lines[3].endsWith(u",'-x"_qs));
}

} // namespace
} // namespace qb::exporting
