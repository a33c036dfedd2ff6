// The import plan (layout, mapping, date order, decimal separator) and the
// reading of its rows into receipts or problems.

#include "QBExport/Csv/ReceiptCSV.h"
#include "QBExport/CsvImport/CSVImportPlan.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "GermanBankExport.h"
#include "QtPrinting.h"

namespace qb::exporting {
namespace {

using core::RegionProfile;
using DateOrder = CSVImportPlan::DateOrder;
using Format = CSVImportPlan::Format;
using Problem = CSVImportPlan::Problem;

// Shared by the helpers and tests below, so that the days they expect and the days the plan reads
// start at the same instant whatever zone the machine is set to.
const foundation::Calendar utc{QTimeZone::utc()};

// Reads a text as UTF-8 bytes into a plan. The check is an EXPECT because gtest's fatal assertions
// cannot be used in a function that returns a value; on failure the caller goes on with a default
// plan, and the test is already marked as failed.
CSVImportPlan planOf(const QString& text, RegionProfile region = RegionProfile::unitedStates)
{
    const auto plan = CSVImportPlan::read(text.toUtf8(), region);
    EXPECT_TRUE(plan.has_value()) << text.toStdString();
    return plan.value_or(CSVImportPlan());
}

// Goes straight from text to rows, with the format, mapping, date order and separator as the plan
// guessed them. Tests that need to change one of these call planOf or read and then makeRows
// themselves.
QList<CSVImportPlan::Row> rowsOf(const QString& text, RegionProfile region = RegionProfile::unitedStates)
{
    return planOf(text, region).makeRows(utc, QStringLiteral("EUR"));
}

// For days that exist only: the optional is dereferenced without a check.
foundation::Date day(int y, int m, int d)
{
    return *utc.date(y, m, d);
}

TEST(CSVImportPlanTest, nothingToImportGivesNoPlan)
{
    EXPECT_FALSE(CSVImportPlan::read(QByteArray(), RegionProfile::unitedStates));
    // Line ends alone count as nothing to import, the same as no bytes at all.
    EXPECT_FALSE(CSVImportPlan::read("\r\n\r\n", RegionProfile::unitedStates));
    // A UTF-16 byte order mark followed by half a code unit. The literal is split because the
    // letter a is a hex digit and would otherwise be taken into the escape before it; the length
    // of 3 counts the bytes of both pieces.
    EXPECT_FALSE(CSVImportPlan::read(QByteArray("\xFF\xFE"
                                                "a",
                                                3),
                                     RegionProfile::unitedStates));
    // A lone E9 byte is not valid UTF-8. With the encoding named by the caller, the read fails
    // instead of trying another one.
    EXPECT_FALSE(CSVImportPlan::read("caf\xE9", RegionProfile::unitedStates, CSVReader::Encoding::utf8));
}

// With no rows there is nothing to guess from, and the two defaults differ in kind: the decimal
// separator comes from the region, the comma for Greece, while the date order is year first
// although Greece otherwise prefers the day first.
TEST(CSVImportPlanTest, aHeaderAloneIsAnOtherPlanWithRegionalDefaults)
{
    const CSVImportPlan plan = planOf(u"Date;Vendor;Amount\r\n"_qs, RegionProfile::greece);
    EXPECT_EQ(plan.format, Format::other);
    EXPECT_EQ(plan.options.delimiter, u";"_qs);
    EXPECT_TRUE(plan.rows.isEmpty());
    EXPECT_EQ(plan.dateOrder, DateOrder::yearMonthDay);
    EXPECT_EQ(plan.decimalSeparator, u',');
    EXPECT_EQ(plan.mapping,
              (QList<std::optional<CSVColumn>>{CSVColumn::date, CSVColumn::merchant, CSVColumn::total}));
}

TEST(CSVImportPlanTest, titlesMatchFoldedAndBySynonym)
{
    const CSVImportPlan plan = planOf(
        u" PURCHASE DATE ,Ποσό,Περιγραφή, Payee ,Mileage,Id,Date,Total\n2024-01-02,1,x,y,z,a,b,c\n"_qs);
    EXPECT_EQ(plan.format, Format::other) << "Id is not ID: the own-format test is exact";
    // Titles match without regard to case or surrounding spaces, and Greek ones are known too. Two
    // columns may map to the same field, here date at 0 and 6 and total at 1 and 7; a title nobody
    // knows, such as Mileage, stays unmapped.
    EXPECT_EQ(plan.mapping, (QList<std::optional<CSVColumn>>{
                                CSVColumn::date, CSVColumn::total, CSVColumn::notes, CSVColumn::merchant,
                                std::nullopt, CSVColumn::id, CSVColumn::date, CSVColumn::total}));
    EXPECT_EQ(plan.columnCount(), 8);
}

// A round trip: the receipt is written by our own exporter and read back. The custom titles are
// chosen to collide with known ones, Vendor and Notes, or to begin with a formula sign, so that
// mapping them by title would put their values into the wrong fields.
TEST(CSVImportPlanTest, ourOwnLayoutMapsOnlyExactTitlesAtTheFixedPlacesAndTheRestIsCustom)
{
    const QList<ExportField> fields = {{QUuid::createUuid(), u"Vendor"_qs, core::CustomFieldKind::text},
                                       {QUuid::createUuid(), u"Notes"_qs, core::CustomFieldKind::text},
                                       {QUuid::createUuid(), u"=odd"_qs, core::CustomFieldKind::text}};
    ExportReceipt r;
    r.id = QUuid::createUuid();
    r.total = testsupport::dec("12.5");
    r.currencyCode = u"USD"_qs;
    r.createdAt = day(2025, 3, 12);
    r.customValues = {{fields[0].id, u"Acme"_qs}, {fields[1].id, u"hello"_qs}, {fields[2].id, u"-x"_qs}};
    const QByteArray bytes = ReceiptCSV::makeText({r}, fields, utc, false);
    // Greece is passed on purpose. Its decimal separator is the comma, so the point expected below
    // shows that our own layout overrules the region.
    const auto plan = CSVImportPlan::read(bytes, RegionProfile::greece);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->format, Format::quillbin);
    EXPECT_EQ(plan->decimalSeparator, u'.');
    // The 33 fixed columns, indices 0 to 32, are followed by the three custom ones at 33 to 35.
    EXPECT_EQ(plan->mapping.size(), 36);
    EXPECT_EQ(plan->mapping[33], std::nullopt) << "a custom field called Vendor stays a custom field";
    const auto rows = plan->makeRows(utc, u"EUR"_qs);
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(rows[0].receipt) << rows[0].problems.size();
    EXPECT_EQ(rows[0].line, 2);
    // The title =odd and the value -x come back exactly as they went in, although both begin with
    // a sign a spreadsheet may take for a formula.
    EXPECT_EQ(rows[0].receipt->customByName,
              (QMap<QString, QString>{
                  {u"Vendor"_qs, u"Acme"_qs}, {u"Notes"_qs, u"hello"_qs}, {u"=odd"_qs, u"-x"_qs}}));
    // The custom Vendor value must not have leaked into the merchant, which the receipt left
    // unset.
    EXPECT_EQ(rows[0].receipt->merchantName, std::nullopt);
}

// One leading space before ID is enough to make the file an ordinary one, though the same title
// would still be mapped by the folded match. Three exact titles are enough for our own format; the
// full set of columns is not required.
TEST(CSVImportPlanTest, theOwnTestIsCaseSensitiveAndUntrimmed)
{
    EXPECT_EQ(planOf(u" ID,Date,Total\n"_qs).format, Format::other);
    EXPECT_EQ(planOf(u"ID,Date,Total\n"_qs).format, Format::quillbin);
}

// Builds a file without a header. Good rows have seven fields; bad ones lack the note and have
// six. A single arg call fills both places of %1 in a good row, so row 0 gets the number 0 and the
// merchant Shop 0.
QString predecessorRows(int good, int bad)
{
    QString text;
    for (int i = 0; i < good; ++i)
        text += QStringLiteral("094012345,%1,Shop %1,05/03/2023,note,12.50,Food\n").arg(i);
    for (int i = 0; i < bad; ++i)
        text += QStringLiteral("094012345,%1,Shop,05/03/2023,12.50,Food\n").arg(i);
    return text;
}

// The limit is inclusive: 8 good rows of 10 are exactly 80 percent and pass, 7 of 10 do not. The
// region is the United States, so reading 05/03/2023 as 5 March shows that the format fixes the
// day-first order, not the region.
TEST(CSVImportPlanTest, thePredecessorExportIsKnownByEightyPercentOfSevenFieldRows)
{
    const CSVImportPlan plan = planOf(predecessorRows(8, 2));
    EXPECT_EQ(plan.format, Format::quillbin2);
    EXPECT_FALSE(plan.header.has_value());
    EXPECT_EQ(plan.dateOrder, DateOrder::dayMonthYear);
    EXPECT_TRUE(plan.options.backslashEscapes);
    const auto rows = plan.makeRows(utc, u"EUR"_qs);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0].line, 1);
    ASSERT_TRUE(rows[0].receipt);
    EXPECT_EQ(rows[0].receipt->merchantName, u"Shop 0"_qs);
    EXPECT_EQ(rows[0].receipt->purchaseDate, day(2023, 3, 5));
    EXPECT_EQ(rows[0].receipt->merchantTaxID, u"094012345"_qs);
    EXPECT_EQ(rows[0].receipt->categoryName, u"Food"_qs);
    // A row of the wrong width is not dropped. It keeps its place in the result and reports how
    // many fields it had.
    EXPECT_EQ(rows[9].problems, QList<Problem>{Problem::wrongColumnCount(6)});

    EXPECT_EQ(planOf(predecessorRows(7, 3)).format, Format::other);
}

// An unquoted comma in a merchant gives eight cells, with the date at index 4 instead of 3. The
// repair puts the pieces before the date together with a comma; the space in front of Inc. belongs
// to the second piece, so Shop and Inc. become "Shop, Inc." again.
TEST(CSVImportPlanTest, aPredecessorMerchantSplitAtItsCommaIsJoinedAgain)
{
    const QStringList row = {u"094012345"_qs,  u"17"_qs, u"Shop"_qs,  u" Inc."_qs,
                             u"05/03/2023"_qs, u"n"_qs,  u"12.50"_qs, u"Food"_qs};
    const QStringList repaired = CSVImportPlan::repairPredecessorRow(row);
    ASSERT_EQ(repaired.size(), 7);
    EXPECT_EQ(repaired[2], u"Shop, Inc."_qs);
    EXPECT_EQ(repaired[3], u"05/03/2023"_qs);
    // The date is what shows where the merchant ends. Without a readable one there is no telling,
    // and the row comes back with all eight cells unchanged.
    QStringList noDate = row;
    noDate[4] = u"soon"_qs;
    EXPECT_EQ(CSVImportPlan::repairPredecessorRow(noDate), noDate);
}

// One guess of the date order. The dates are separated by spaces, and each becomes a row of its
// own, so a date in this table cannot contain a time after a space.
struct OrderCase {
    const char* name;
    const char16_t* dates;
    RegionProfile region;
    DateOrder expected;
};

class DateOrderGuessTest : public ::testing::TestWithParam<OrderCase> {};

// The amount is the same readable 1 in each row, which leaves the date cells as the only
// difference between the cases.
TEST_P(DateOrderGuessTest, yearFirstThenTheRegionThenWhatReadsThemAll)
{
    QString text = u"Date,Amount\n"_qs;
    for (const QString& date : QString::fromUtf16(GetParam().dates).split(u' '))
        text += date + u",1\n"_qs;
    EXPECT_EQ(planOf(text, GetParam().region).dateOrder, GetParam().expected);
}

// A day above 12 settles the matter against the region: 13/02/2024 cannot have the month first, so
// the day-first order wins even for the United States. When both orders read all dates, as with
// 01/02 and 03/04, the region decides. A word among the dates is passed over, and words alone
// leave the year-first default.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateOrderGuessTest,
    ::testing::Values(
        OrderCase{"dayFirstAgainstUS", u"01/02/2024 13/02/2024", RegionProfile::unitedStates,
                  DateOrder::dayMonthYear},
        OrderCase{"isoEverywhere", u"2024-03-01 2024-03-20", RegionProfile::greece, DateOrder::yearMonthDay},
        OrderCase{"ambiguousUS", u"01/02/2024 03/04/2024", RegionProfile::unitedStates,
                  DateOrder::monthDayYear},
        OrderCase{"ambiguousGreece", u"01/02/2024 03/04/2024", RegionProfile::greece,
                  DateOrder::dayMonthYear},
        OrderCase{"monthFirstAgainstSpain", u"02/13/2024", RegionProfile::spain, DateOrder::monthDayYear},
        OrderCase{"nothingReads", u"soon later", RegionProfile::spain, DateOrder::yearMonthDay},
        OrderCase{"aWordDoesNotSpoilTheGuess", u"2024-03-05 soon 2024-03-06", RegionProfile::unitedStates,
                  DateOrder::yearMonthDay}),
    [](const auto& info) { return std::string(info.param.name); });

// Two functions are tested: decimalSeparatorOf counts votes and gives no value on a tie or without
// cells, and guessDecimalSeparator falls back to the region in those cases.
TEST(CSVImportPlanTest, theDecimalSeparatorFollowsTheVotesThenTheRegion)
{
    EXPECT_EQ(CSVImportPlan::guessDecimalSeparator({u"12,50"_qs, u"7,00"_qs}, RegionProfile::unitedStates),
              u',');
    // Three digits after a lone comma look like a group, so 1,250 and $3,400 speak for the point
    // and outvote the Greek comma.
    EXPECT_EQ(CSVImportPlan::guessDecimalSeparator({u"1,250"_qs, u"$3,400"_qs}, RegionProfile::greece), u'.');
    // One vote each way is a tie, so the same two cells give the comma for Greece here and the
    // point for the United States below.
    EXPECT_EQ(CSVImportPlan::guessDecimalSeparator({u"12.50"_qs, u"3,40"_qs}, RegionProfile::greece), u',');
    EXPECT_EQ(CSVImportPlan::guessDecimalSeparator({u"12.50"_qs, u"3,40"_qs}, RegionProfile::unitedStates),
              u'.');
    EXPECT_EQ(CSVImportPlan::guessDecimalSeparator({}, RegionProfile::spain), u',');
    EXPECT_EQ(CSVImportPlan::decimalSeparatorOf({u"-45,67"_qs, u"3.200,00"_qs, u"1.234"_qs}), u',');
    EXPECT_EQ(CSVImportPlan::decimalSeparatorOf({u"12.50"_qs, u"3,40"_qs}), std::nullopt) << "a tie";
    EXPECT_EQ(CSVImportPlan::decimalSeparatorOf({}), std::nullopt);
}

// Goes the way a user would: read the file, map the columns by hand, see the amounts refused,
// change the separator, and read the rows again from the same plan.
TEST(CSVImportPlanTest, aGermanBankStatementReadsItsAmountsInTheirOwnFormatOrNotAtAll)
{
    // Given a bank's statement, none of whose titles is ours,
    const auto read = CSVImportPlan::read(testsupport::germanBankExport(), RegionProfile::unitedStates);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format, Format::other);
    EXPECT_EQ(read->options.delimiter, u";"_qs);
    EXPECT_EQ(read->header->value(0), u"Buchungstag"_qs) << "the mark is not part of the first title";
    // Six empty entries, one for each column, so the mapping keeps the width of the file even when
    // no title is known.
    EXPECT_EQ(read->mapping, QList<std::optional<CSVColumn>>(6)) << "no title of another language is guessed";
    // The semicolon inside this cell must not split it, although it is also the delimiter. The
    // value calls give an empty result when the index is out of range, so a wrong split fails the
    // test instead of stopping it.
    EXPECT_EQ(read->rows.value(1).value(3), u"Abschlag; Strom Januar"_qs);
    EXPECT_EQ(read->decimalSeparator, u'.') << "no amount to guess from: the region's";

    // when its columns are mapped and its amounts left at 1,234.56,
    CSVImportPlan plan = *read;
    plan.mapping[testsupport::kGermanBankDate] = CSVColumn::date;
    plan.mapping[testsupport::kGermanBankPayee] = CSVColumn::merchant;
    plan.mapping[testsupport::kGermanBankAmount] = CSVColumn::total;
    // The order has to be set by hand as well: no column was mapped to a date when the file was
    // read, so there were no dates to guess from.
    plan.dateOrder = DateOrder::dayMonthYear;
    // In the order of the statement's rows; the loops below match them by index.
    const QStringList written = {u"-45,67"_qs, u"-1.234,56"_qs, u"3.200,00"_qs, u"-7,50"_qs,
                                 u"-12.345,67"_qs};
    const auto asPoints = plan.makeRows(utc, u"EUR"_qs);

    // then no amount reads as another number: each row names its amount,
    ASSERT_EQ(asPoints.size(), written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].toStdString());
        EXPECT_FALSE(asPoints[i].receipt);
        // The whole list is compared, so the amount must be the row's only problem. The cell is
        // quoted as it was written, sign and marks included.
        EXPECT_EQ(asPoints[i].problems,
                  QList<Problem>{Problem::unreadableAmount(CSVColumn::total, written[i])});
    }
    // and the amounts' own values vote for the decimal comma, which reads
    // every one of them right.
    EXPECT_EQ(CSVImportPlan::decimalSeparatorOf(plan.amountCells()), u',');
    plan.decimalSeparator = u',';
    // The rows can be made again because the plan still holds the cells as text. Now the point in
    // -1.234,56 groups three digits and the comma starts the decimals, which gives -1234.56.
    const auto asCommas = plan.makeRows(utc, u"EUR"_qs);
    const QStringList totals = {u"-45.67"_qs, u"-1234.56"_qs, u"3200.00"_qs, u"-7.50"_qs, u"-12345.67"_qs};
    ASSERT_EQ(asCommas.size(), totals.size());
    for (qsizetype i = 0; i < totals.size(); ++i) {
        ASSERT_TRUE(asCommas[i].receipt) << i;
        EXPECT_EQ(asCommas[i].receipt->total, testsupport::dec(totals[i].toStdString().c_str()));
    }
    EXPECT_EQ(asCommas[1].line, 3);
    EXPECT_EQ(asCommas[1].receipt->merchantName, u"Stadtwerke Köln"_qs);
    EXPECT_EQ(asCommas[1].receipt->purchaseDate, day(2024, 1, 3));
}

TEST(CSVImportPlanTest, aCellLongerThanAFieldHoldsIsCutAndKeepsOutTheRowItFeeds)
{
    // Given cells a little longer than a field holds, one in a mapped
    // column and one in a column no field reads, the first quoted with a
    // line break and a doubled quote in it,
    const QString huge(CSVImportPlan::kLongestCell - 2, u'x');
    // The length is that of the cell's content: the enclosing quotes are not counted and a doubled
    // quote counts once. Both long cells come to the same number, one as a, line break, quote and
    // the filler, the other as the filler and xyz.
    const qsizetype longer = huge.size() + 3;
    const CSVImportPlan plan =
        planOf(u"Date,Vendor,Amount,Memo,Other\n2024-01-02,Shop,1.50,\"a\n\"\""_qs + huge + u"\",b\n"_qs +
               u"2024-01-03,Kiosk,2.00,short,"_qs + huge + u"xyz\n"_qs);

    // then the plan keeps only the first characters of each and lists them,
    ASSERT_EQ(plan.rows.size(), 2);
    EXPECT_EQ(plan.rows[0][3].size(), CSVImportPlan::kKeptOfLongCell);
    EXPECT_TRUE(plan.rows[0][3].startsWith(u"a\n\"x"_qs));
    EXPECT_EQ(plan.rows[0][4], u"b"_qs);
    EXPECT_EQ(plan.cutCells, (QList<CSVImportPlan::CutCell>{{2, 3, longer}, {3, 4, longer}}));
    // the row whose note it would be is kept out saying only that,
    const auto rows = plan.makeRows(utc, u"EUR"_qs);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].receipt);
    // The note is reported by its length alone, with the custom name empty because this is a fixed
    // field.
    EXPECT_EQ(rows[0].problems, QList<Problem>{Problem::cellTooLong(CSVColumn::notes, QString(), longer)});
    // and the row whose long cell feeds nothing is read.
    ASSERT_TRUE(rows[1].receipt);
    EXPECT_EQ(rows[1].receipt->merchantName, u"Kiosk"_qs);

    // A predecessor row's long note is found where the repaired row has it.
    const CSVImportPlan predecessor =
        planOf(u"094012345,1,Shop, Inc.,05/03/2023,"_qs + huge + u"xyz,12.50,Food\n"_qs);
    ASSERT_EQ(predecessor.format, Format::quillbin2);
    // In the file the note is the sixth cell, index 5, because the comma in the merchant makes
    // eight. The entry says 4, its place after the repair; the raw index would point at the amount
    // of the repaired row. The row is also recognised as a predecessor's only through that repair,
    // having eight cells as written.
    EXPECT_EQ(predecessor.cutCells, (QList<CSVImportPlan::CutCell>{{1, 4, longer}}));
    EXPECT_EQ(predecessor.makeRows(utc, u"EUR"_qs).value(0).problems,
              QList<Problem>{Problem::cellTooLong(CSVColumn::notes, QString(), longer)});
}

TEST(CSVRowReadingTest, totalAndDateProblemsComeInOrder)
{
    const auto rows = rowsOf(u"Date,Amount,Vendor\n,,a\nsoon,abc,b\n01/02/2024,\"1,5\",c\n"_qs);
    ASSERT_EQ(rows.size(), 3);
    // The total's problem comes before the date's, whatever the order of the columns: here Date is
    // the first column. One problem does not stop the reading, so both are listed.
    EXPECT_EQ(rows[0].problems, (QList<Problem>{Problem::missingTotal(), Problem::missingDate()}));
    EXPECT_EQ(rows[1].problems, (QList<Problem>{Problem::unreadableAmount(CSVColumn::total, u"abc"_qs),
                                                Problem::unreadableDate(CSVColumn::date, u"soon"_qs)}));
    EXPECT_FALSE(rows[1].receipt);
    // One comma vote and no point vote: the decimal comma wins over the
    // region.
    ASSERT_TRUE(rows[2].receipt);
    EXPECT_EQ(rows[2].receipt->total, testsupport::dec("1.5"));
}

// One or more extra columns and their cells for a single row. The header and the cells must have
// the same number of fields, or the row would be refused for its width before the cell is read.
struct CellCase {
    const char* name;
    const char16_t* header;
    const char16_t* cells;
    // What the receipt shows, or the problem's texts.
    std::function<void(const CSVImportPlan::Row&)> check;
};

class CellReadingTest : public ::testing::TestWithParam<CellCase> {};

// The date and the total in front are readable, so a problem in the row can only come from the
// cells under test.
TEST_P(CellReadingTest, eachCellReadsOrNamesItsProblem)
{
    const CellCase& c = GetParam();
    const auto rows = rowsOf(u"Date,Total,"_qs + QString::fromUtf16(c.header) + u"\n2024-05-06,10,"_qs +
                             QString::fromUtf16(c.cells) + u"\n"_qs);
    // Must be fatal, since the check is handed the first row.
    ASSERT_EQ(rows.size(), 1);
    c.check(rows[0]);
}

// Compares the whole list, so a second problem beside the expected one fails as well.
void expectProblem(const CSVImportPlan::Row& row, const Problem& problem)
{
    EXPECT_FALSE(row.receipt);
    EXPECT_EQ(row.problems, QList<Problem>{problem});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellReadingTest,
    ::testing::Values(
        CellCase{"yesWords", u"Business,Needs Review", u"\" TRUE \",x",
                 [](const auto& row) {
                     // Spaces and case do not matter for a yes, and a bare x counts as one.
                     ASSERT_TRUE(row.receipt);
                     EXPECT_TRUE(row.receipt->isBusiness);
                     EXPECT_TRUE(row.receipt->needsReview);
                 }},
        CellCase{"greekNo", u"Business", u"Όχι",
                 [](const auto& row) { EXPECT_FALSE(row.receipt->isBusiness); }},
        CellCase{"maybe", u"Business", u"Maybe",
                 [](const auto& row) {
                     // The problem names the word in its folded form, maybe, and not as it was
                     // typed. The payment case below keeps the capital of Unknown.
                     expectProblem(row, Problem::unknownValue(CSVColumn::business, u"maybe"_qs));
                 }},
        CellCase{"visa", u"Payment", u"Visa",
                 [](const auto& row) { EXPECT_EQ(row.receipt->paymentMethod, core::PaymentMethod::card); }},
        CellCase{"bankTransferWords", u"Payment", u"Bank Transfer",
                 [](const auto& row) {
                     EXPECT_EQ(row.receipt->paymentMethod, core::PaymentMethod::bankTransfer);
                 }},
        CellCase{"bankTransferRaw", u"Payment", u"bankTransfer",
                 [](const auto& row) {
                     // Both the words a person would write and the enumerator's raw spelling are
                     // accepted.
                     EXPECT_EQ(row.receipt->paymentMethod, core::PaymentMethod::bankTransfer);
                 }},
        CellCase{"greekCash", u"Payment", u"ΜΕΤΡΗΤΆ",
                 [](const auto& row) { EXPECT_EQ(row.receipt->paymentMethod, core::PaymentMethod::cash); }},
        CellCase{"capitalUnknown", u"Payment", u"Unknown",
                 [](const auto& row) {
                     expectProblem(row, Problem::unknownValue(CSVColumn::paymentMethod, u"Unknown"_qs));
                 }},
        CellCase{
            "reimbursementExact", u"Reimbursement", u"pending",
            [](const auto& row) { EXPECT_EQ(row.receipt->reimbursement, core::Reimbursement::pending); }},
        CellCase{"reimbursementCapital", u"Reimbursement", u"Pending",
                 [](const auto& row) {
                     // Unlike the payment, a reimbursement must match the raw value exactly:
                     // pending reads, Pending does not.
                     expectProblem(row, Problem::unknownValue(CSVColumn::reimbursement, u"Pending"_qs));
                 }},
        CellCase{"returnState", u"Return", u"toReturn",
                 [](const auto& row) { EXPECT_EQ(row.receipt->returnState, core::ReturnState::toReturn); }},
        CellCase{"billPeriod", u"Bill Period", u"2024-09",
                 [](const auto& row) { EXPECT_EQ(row.receipt->billPeriod, u"2024-09"_qs); }},
        CellCase{"billPeriodMonth13", u"Bill Period", u"2024-13",
                 [](const auto& row) {
                     expectProblem(row, Problem::unknownValue(CSVColumn::billPeriod, u"2024-13"_qs));
                 }},
        CellCase{"billPeriodShort", u"Bill Period", u"2024-1",
                 [](const auto& row) {
                     // The month needs both digits. 2024-1 is refused and not completed to
                     // 2024-01.
                     expectProblem(row, Problem::unknownValue(CSVColumn::billPeriod, u"2024-1"_qs));
                 }},
        CellCase{"cardDigits", u"Card", u"Visa 1234",
                 [](const auto& row) { EXPECT_EQ(row.receipt->cardLastFour, u"1234"_qs); }},
        CellCase{"cardLastFourWins", u"Card,Card Last 4", u"Visa 1234,9876",
                 [](const auto& row) { EXPECT_EQ(row.receipt->cardLastFour, u"9876"_qs); }},
        CellCase{"listsSplit", u"Labels,Folders", u"x; ;y;,a\\;b",
                 [](const auto& row) {
                     // Semicolons separate the items, and blank ones are left out: x, a space, y
                     // and nothing become x and y. In the folder cell the backslash keeps the
                     // semicolon in the name, so a\;b is one folder and not two.
                     EXPECT_EQ(row.receipt->tags, (QStringList{u"x"_qs, u"y"_qs}));
                     EXPECT_EQ(row.receipt->folderNames, QStringList{u"a;b"_qs});
                 }},
        CellCase{"currencyUpperCased", u"Currency", u"gbp",
                 [](const auto& row) { EXPECT_EQ(row.receipt->currencyCode, u"GBP"_qs); }},
        CellCase{"tipUnreadable", u"Tip", u"1/2",
                 [](const auto& row) {
                     expectProblem(row, Problem::unreadableAmount(CSVColumn::tip, u"1/2"_qs));
                 }},
        CellCase{"dateColumnUnreadable", u"Warranty Until", u"someday",
                 [](const auto& row) {
                     expectProblem(row, Problem::unreadableDate(CSVColumn::warrantyUntil, u"someday"_qs));
                 }},
        CellCase{"foreignGuardRemoved", u"Vendor", u"  '=SUM(A1) ",
                 [](const auto& row) { EXPECT_EQ(row.receipt->merchantName, u"=SUM(A1)"_qs); }},
        CellCase{"idReplacesTheNewOne", u"ID", u"0f8fad5b-d9cb-469f-a165-70867728950e",
                 [](const auto& row) {
                     EXPECT_EQ(row.receipt->id, QUuid(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_qs));
                 }},
        CellCase{"badIdIgnored", u"ID", u"{0f8fad5b-d9cb-469f-a165-70867728950e}",
                 [](const auto& row) {
                     // A UUID in braces is not accepted as an identifier. The row is still
                     // imported, with an identifier of its own and no problem reported.
                     EXPECT_NE(row.receipt->id, QUuid(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_qs));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the plan by hand and calls makeRow directly, so the cells reach the row reader without
// passing through the CSV parser. Header, mapping and cells are matched by index and have to stay
// in the same order.
TEST(CSVRowReadingTest, theOwnLayoutKeepsTextCellsAsWrittenAndUndoesTheGuard)
{
    QStringList header;
    for (const CSVColumn column : foundation::allCases<CSVColumn>())
        header.append(foundation::rawValue(column));
    // The custom column comes after the 33 fixed ones, at index 33. The suffix marks it as custom
    // and is not part of the name, which is expected as Mileage.
    header.append(u"Mileage (Custom)"_qs);
    QStringList cells(header.size());
    cells[0] = u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs;
    cells[2] = u"'=SUM(A1)"_qs;
    // Only an apostrophe that stands before a formula sign is a guard: '=SUM(A1) loses it, while
    // 'hello keeps its own.
    cells[3] = u"'hello"_qs;
    cells[4] = u"  spaced  "_qs;
    cells[7] = u"12.50"_qs;
    // A custom value is trimmed to 120, in contrast to the document number above, which keeps its
    // spaces.
    cells[33] = u" 120 "_qs;
    CSVImportPlan plan;
    plan.format = Format::quillbin;
    plan.header = header;
    // Follows the same enumeration as the header, so that each fixed title and its mapping entry
    // share an index.
    for (const CSVColumn column : foundation::allCases<CSVColumn>())
        plan.mapping.append(column);
    plan.mapping.append(std::nullopt);
    const CSVImportPlan::Row row = plan.makeRow(cells, 2, utc, u"USD"_qs);
    ASSERT_TRUE(row.receipt);
    EXPECT_EQ(row.receipt->merchantName, u"=SUM(A1)"_qs);
    EXPECT_EQ(row.receipt->merchantTaxID, u"'hello"_qs);
    EXPECT_EQ(row.receipt->documentNumber, u"  spaced  "_qs);
    EXPECT_EQ(row.receipt->customByName, (QMap<QString, QString>{{u"Mileage"_qs, u"120"_qs}}));
    // In other layouts an empty date is a problem, missingDate, and keeps the row out.
    EXPECT_EQ(row.receipt->purchaseDate, std::nullopt) << "no date is no problem in the own layout";
}

TEST(CSVRowReadingTest, controlCharactersAreTakenOutWithANoteAndTheTextAfterThemKept)
{
    // Given a NUL in a merchant, SOH and DEL in a note, a NUL in a column
    // no field reads, and a tab and a line break a note may hold,
    const QByteArray bytes("Date,Vendor,Amount,Memo,Other\n"
                           "2024-01-02,Shop\0 Name,1.50,a\x01"
                           "b\x7F"
                           "c,x\0y\n"
                           "2024-01-03,Plain,2.00,\"tab\there\nand there\",z\n",
                           112);
    const auto plan = CSVImportPlan::read(bytes, RegionProfile::unitedStates);
    ASSERT_TRUE(plan);
    const auto rows = plan->makeRows(utc, u"EUR"_qs);
    ASSERT_EQ(rows.size(), 2);
    // then the characters are gone, what followed them stays, the row is
    // imported and says what was taken out of which field;
    ASSERT_TRUE(rows[0].receipt);
    EXPECT_EQ(rows[0].receipt->merchantName, u"Shop Name"_qs);
    EXPECT_EQ(rows[0].receipt->notes, u"abc"_qs);
    // A note holds the field, the custom name and how many characters were removed: SOH and DEL in
    // the memo make 2. The NUL in the unmapped column leaves no note.
    EXPECT_EQ(rows[0].notes, (QList<CSVImportPlan::Note>{{CSVColumn::merchant, QString(), 1},
                                                         {CSVColumn::notes, QString(), 2}}));
    // tabs and line breaks are no control characters to take out.
    ASSERT_TRUE(rows[1].receipt);
    EXPECT_EQ(rows[1].receipt->notes, u"tab\there\nand there"_qs);
    EXPECT_TRUE(rows[1].notes.isEmpty());

    // A custom column of our own layout is cleaned the same way.
    CSVImportPlan own;
    own.format = Format::quillbin;
    // Four columns are enough here, because makeRow goes by the mapping and not by fixed places.
    own.header = QStringList{u"ID"_qs, u"Date"_qs, u"Total"_qs, u"Mileage (Custom)"_qs};
    own.mapping = {CSVColumn::id, CSVColumn::date, CSVColumn::total, std::nullopt};
    const CSVImportPlan::Row row = own.makeRow(
        {QString(), u"2024-01-02"_qs, u"3.00"_qs, u"1"_qs + QChar(0) + u"2"_qs}, 2, utc, u"EUR"_qs);
    ASSERT_TRUE(row.receipt);
    EXPECT_EQ(row.receipt->customByName, (QMap<QString, QString>{{u"Mileage"_qs, u"12"_qs}}));
    // For a custom column the note is told apart by its name, which is empty for the fixed fields
    // above. The column beside it is total although the NUL was in the Mileage cell.
    EXPECT_EQ(row.notes, (QList<CSVImportPlan::Note>{{CSVColumn::total, u"Mileage"_qs, 1}}));
}

// The file has no ID column, so each call to makeRows gives its receipts new identifiers, even
// from the same plan. Code that has to refer to a receipt again must keep the rows it got instead
// of making them a second time.
TEST(CSVRowReadingTest, readingTwiceGivesNewIdentifiersUnlessTheRowsCarryThem)
{
    const CSVImportPlan plan = planOf(u"Date,Amount\n2024-01-01,3\n"_qs);
    EXPECT_NE(plan.makeRows(utc, u"EUR"_qs)[0].receipt->id, plan.makeRows(utc, u"EUR"_qs)[0].receipt->id);
}

} // namespace
} // namespace qb::exporting
