// CSV files that no one here wrote: exports of LibreOffice (semicolons and
// decimal commas, UTF-16, Latin 1) from a workbook the test writes with
// openpyxl, and files of Python's csv module with quoted line breaks and
// delimiters. Each is read, checked row by row and imported.

#include "QBExport/CsvImport/CSVImportPlan.h"
#include "QBExport/CsvImport/CSVImporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ExportFixture.h"
#include "OutsideTools.h"

namespace qb::exporting {
namespace {

using Problem = CSVImportPlan::Problem;
using testing::runPython;
using testing::runTool;

// Two receipts and a row no one can import: a date that is a word and a
// total that is not an amount.
const char* workbookScript = R"(
import datetime, sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Date", "Merchant", "Total", "Notes"])
ws.append([datetime.date(2024, 3, 5), "Café Müller", 12.5, "first"])
ws.append([datetime.date(2024, 3, 6), "Bäckerei; Süß, am Markt", 1234.56, 'say "hi"\nbye'])
ws.append(["soon", "Nobody", "n/a", ""])
amount = sys.argv[2]
for row in ws.iter_rows(min_row=2, max_row=3):
    row[0].number_format = "YYYY-MM-DD"
    row[2].number_format = amount
wb.save(sys.argv[1])
)";

// Has LibreOffice and Python write real CSV files, lets CSVImportPlan work out delimiter,
// encoding, decimal separator and date order from the bytes, and checks the rows it makes. The
// three LibreOffice tests convert the same workbook with other options, so they share one set of
// expected rows; one goes on to import them into the library. File names are fixed, and each
// conversion or round writes over the one before it.
class CSVOutsideFilesTest : public testing::ExportStoreTest {
protected:
    // The workbook with its amounts in `amountFormat`, converted by
    // LibreOffice with the CSV filter's options: the bytes it wrote.
    QByteArray libreOffice(const QString& amountFormat, const QString& filterOptions)
    {
        const QString book = dir_.filePath(u"book.xlsx"_qs);
        const auto wrote = runPython(QString::fromUtf8(workbookScript), {book, amountFormat});
        EXPECT_EQ(wrote.exitCode, 0) << wrote.errors.toStdString();
        const QString out = dir_.filePath(u"out"_qs);
        // Clears what an earlier conversion left, so that an old book.csv cannot pass for the
        // output of one that failed.
        QDir(out).removeRecursively();
        // The profile folder of its own keeps the conversion apart from the settings of a
        // LibreOffice the user has, and from one that is running.
        const auto converted =
            runTool(u"soffice"_qs,
                    {u"-env:UserInstallation=file://"_qs + dir_.filePath(u"office-profile"_qs),
                     u"--headless"_qs, u"--convert-to"_qs,
                     u"csv:Text - txt - csv (StarCalc):"_qs + filterOptions, u"--outdir"_qs, out, book},
                    "libreoffice-calc-nogui", 180'000);
        EXPECT_EQ(converted.exitCode, 0) << converted.errors.toStdString();
        QFile csv(out + u"/book.csv"_qs);
        EXPECT_TRUE(csv.open(QIODevice::ReadOnly))
            << "LibreOffice wrote no CSV: " << converted.output.toStdString();
        // When the file could not be opened this is empty, and the check on the bytes that each
        // caller makes first then stops the test.
        return csv.readAll();
    }

    QList<CSVImportPlan::Row> rowsOf(const CSVImportPlan& plan)
    {
        // The workbook and the Python file have no currency column, so the currency has to be
        // given here.
        return plan.makeRows(foundation::Calendar::current().gregorianEquivalent(), u"EUR"_qs);
    }

    // The rows of the workbook: two receipts, then the row of problems.
    void expectWorkbookRows(const QList<CSVImportPlan::Row>& rows)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on and must still check a
        // row before using its receipt.
        ASSERT_EQ(rows.size(), 3);
        ASSERT_TRUE(rows[0].receipt);
        ASSERT_TRUE(rows[1].receipt);
        EXPECT_EQ(rows[0].receipt->merchantName, u"Café Müller"_qs);
        EXPECT_EQ(rows[0].receipt->total, testsupport::dec("12.5"));
        EXPECT_EQ(rows[0].receipt->purchaseDate, foundation::Calendar::current().date(2024, 3, 5));
        EXPECT_EQ(rows[1].receipt->merchantName, u"Bäckerei; Süß, am Markt"_qs);
        EXPECT_EQ(rows[1].receipt->total, testsupport::dec("1234.56"));
        EXPECT_EQ(rows[1].receipt->notes, u"say \"hi\"\nbye"_qs);
        EXPECT_EQ(rows[2].line, 4) << "the quoted line break counts once";
        // The lists are compared in order: the problem with the total comes before the one with
        // the date, although the date is the first column.
        EXPECT_EQ(rows[2].problems, (QList<Problem>{Problem::unreadableAmount(CSVColumn::total, u"n/a"_qs),
                                                    Problem::unreadableDate(CSVColumn::date, u"soon"_qs)}));
    }

    // Hides the dir_ that the base fixture has, so workbook, profile and CSV files stay out of
    // that folder. It is removed with its contents after each test.
    QTemporaryDir dir_;
};

TEST_F(CSVOutsideFilesTest, libreOfficeWithSemicolonsAndDecimalCommas)
{
    // The Greek locale of the amounts' format writes "1.234,56".
    const QByteArray bytes = libreOffice(u"[$-408]#,##0.00"_qs, u"59,34,76,1,,0,false,true,true"_qs);
    // Makes sure first that the file really has decimal commas; otherwise the test could pass
    // without trying them.
    ASSERT_TRUE(bytes.contains("1.234,56")) << bytes.toStdString();
    // The region's own habit is a decimal point, so the comma found below must come from the file.
    const auto plan = CSVImportPlan::read(bytes, core::RegionProfile::unitedStates);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->options.delimiter, u";"_qs);
    EXPECT_EQ(plan->decimalSeparator, u',');
    EXPECT_EQ(plan->dateOrder, CSVImportPlan::DateOrder::yearMonthDay);
    expectWorkbookRows(rowsOf(*plan));
}

TEST_F(CSVOutsideFilesTest, libreOfficeInUTF16)
{
    const QByteArray bytes = libreOffice(u"0.00"_qs, u"44,34,65535,1"_qs);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) << "a byte-order mark";
    // The reverse of the test before: a region that writes decimal commas, and a file with points.
    const auto plan = CSVImportPlan::read(bytes, core::RegionProfile::greece);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->encoding, CSVReader::Encoding::utf16);
    EXPECT_EQ(plan->options.delimiter, u","_qs);
    EXPECT_EQ(plan->decimalSeparator, u'.');
    expectWorkbookRows(rowsOf(*plan));
}

TEST_F(CSVOutsideFilesTest, libreOfficeInLatin1ImportsIntoTheLibrary)
{
    const QByteArray bytes = libreOffice(u"0.00"_qs, u"44,34,12,1"_qs);
    // é and ü are the single bytes E9 and FC here. E9 followed by a space is not valid UTF-8, so
    // the reader has to settle on another encoding.
    ASSERT_TRUE(bytes.contains("Caf\xE9 M\xFCller"));
    const auto plan = CSVImportPlan::read(bytes, core::RegionProfile::unitedStates);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->encoding, CSVReader::Encoding::windowsLatin);
    const auto rows = rowsOf(*plan);
    expectWorkbookRows(rows);

    // The row of problems has no receipt and is left out, so two of the three rows reach the
    // importer.
    QList<ExportReceipt> ready;
    for (const auto& row : rows) {
        if (row.receipt)
            ready.append(*row.receipt);
    }
    auto result = CSVImporter::apply(ready, *container_, std::nullopt);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->imported, 2);
    EXPECT_EQ(shell(u"SELECT ZMERCHANTNAME FROM ZRECEIPT ORDER BY ZMERCHANTNAME;"_qs).trimmed().split(u'\n'),
              (QStringList{u"Bäckerei; Süß, am Markt"_qs, u"Café Müller"_qs}));
}

// Python's csv module quoting what needs it: delimiters, quotes and line
// breaks in fields, CR LF between records.
const char* pythonScript = R"py(
import csv, sys
rows = [
    ["Transaction Date", "Payee", "Amount", "Memo", "Labels"],
    ["03/14/2024", "Shop, Inc.", "$1,204.50", "two\nlines", "work; travel"],
    ["03/15/2024", 'The "Best" Deli', "(7.25)", "refund\r\nwith CR LF", ""],
    ["03/16/2024", "Tram", "12-50", "a typo", ""],
    ["", "No date", "3.00", "", ""],
]
with open(sys.argv[1], "w", newline="", encoding=sys.argv[3]) as f:
    csv.writer(f, delimiter=sys.argv[2], quoting=csv.QUOTE_MINIMAL).writerows(rows)
)py";

TEST_F(CSVOutsideFilesTest, pythonsCsvModuleWithQuotedLineBreaksAndDelimiters)
{
    // The delimiter changes which fields need quotes: "Shop, Inc." with the comma, "work; travel"
    // with the semicolon. The text is plain ASCII, so of the encodings only utf-8-sig changes the
    // bytes, by putting a mark in front.
    for (const auto& [delimiter, encoding] :
         {std::pair{u","_qs, u"utf-8"_qs}, std::pair{u"\t"_qs, u"utf-8-sig"_qs},
          std::pair{u";"_qs, u"cp1252"_qs}}) {
        SCOPED_TRACE(encoding.toStdString());
        const QString path = dir_.filePath(u"python.csv"_qs);
        const auto wrote = runPython(QString::fromUtf8(pythonScript), {path, delimiter, encoding});
        ASSERT_EQ(wrote.exitCode, 0) << wrote.errors.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto plan = CSVImportPlan::read(file.readAll(), core::RegionProfile::unitedStates);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->options.delimiter, delimiter);
        // The days 14 to 16 cannot be months, so the dates themselves allow this order and rule
        // out day first.
        EXPECT_EQ(plan->dateOrder, CSVImportPlan::DateOrder::monthDayYear);
        const auto rows = rowsOf(*plan);
        ASSERT_EQ(rows.size(), 4);
        ASSERT_TRUE(rows[0].receipt);
        EXPECT_EQ(rows[0].receipt->merchantName, u"Shop, Inc."_qs);
        // "$1,204.50" loses its currency sign and its grouping comma, also in the round where the
        // comma is the delimiter.
        EXPECT_EQ(rows[0].receipt->total, testsupport::dec("1204.5"));
        EXPECT_EQ(rows[0].receipt->notes, u"two\nlines"_qs);
        EXPECT_EQ(rows[0].receipt->tags, (QStringList{u"work"_qs, u"travel"_qs}));
        ASSERT_TRUE(rows[1].receipt);
        EXPECT_EQ(rows[1].line, 3) << "the quoted line break counts once";
        EXPECT_EQ(rows[1].receipt->merchantName, u"The \"Best\" Deli"_qs);
        // Parentheses mean a negative amount: "(7.25)" is read as -7.25.
        EXPECT_EQ(rows[1].receipt->total, testsupport::dec("-7.25"));
        // Line breaks inside quotes stay as written: CR LF here, a bare LF in the first row.
        EXPECT_EQ(rows[1].receipt->notes, u"refund\r\nwith CR LF"_qs);
        // A dash in the middle is not taken for a decimal separator or a sign; the row is refused
        // with the cell's text in the problem.
        EXPECT_EQ(rows[2].problems, QList<Problem>{Problem::unreadableAmount(CSVColumn::total, u"12-50"_qs)});
        // An empty date cell is missing, not unreadable as "soon" is in the workbook.
        EXPECT_EQ(rows[3].problems, QList<Problem>{Problem::missingDate()});
    }
}

} // namespace
} // namespace qb::exporting
