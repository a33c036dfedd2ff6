// The workbook package writer: its parts, styles per currency, shared
// strings, escaping, names and limits, and openpyxl reading it all back.

#include "QBExport/Workbook/XLSXWorkbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "OutsideTools.h"
#include "QtPrinting.h"
#include "ZipReading.h"

namespace qb::exporting {
namespace {

using Cell = XLSXWorkbook::Cell;
using Sheet = XLSXWorkbook::Sheet;
using testsupport::dec;

// A failed write is recorded as a test failure and yields an empty array, so the caller's own
// checks still run and fail without reading a missing result.
QByteArray bytesOf(const XLSXWorkbook& workbook)
{
    auto data = workbook.data();
    EXPECT_TRUE(data.ok());
    return data.ok() ? *data : QByteArray();
}

// Builds the whole package again on each call, so a change to the workbook between two calls shows
// up in the second.
QByteArray partOf(const XLSXWorkbook& workbook, const char* name)
{
    return testing::part(bytesOf(workbook), QString::fromLatin1(name));
}

// One sheet without column widths, frozen row or filter, so the XML the tests look for is not
// mixed with those extras.
XLSXWorkbook single(QList<QList<Cell>> rows, QString name = QStringLiteral("Receipts"))
{
    XLSXWorkbook workbook;
    workbook.sheets.append(Sheet{std::move(name), {}, std::move(rows), false, std::nullopt});
    return workbook;
}

// Relationship ids are numbered through: the sheets take rId1 to rId3 in their order, then styles
// takes rId4 and the shared strings rId5. Adding a sheet therefore moves the last two. Only the
// first sheet is marked as selected.
TEST(XLSXWorkbookTest, thePartsComeInTheirOrder)
{
    XLSXWorkbook workbook = single({{Cell::makeText(QStringLiteral("a"))}});
    workbook.sheets.append(Sheet{QStringLiteral("Two"), {}, {}, false, std::nullopt});
    workbook.sheets.append(Sheet{QStringLiteral("Three"), {}, {}, false, std::nullopt});
    QStringList names;
    for (const auto& [name, bytes] : testing::unpack(bytesOf(workbook)))
        names.append(name);
    EXPECT_EQ(names,
              QStringList({u"[Content_Types].xml"_qs, u"_rels/.rels"_qs, u"docProps/core.xml"_qs,
                           u"xl/workbook.xml"_qs, u"xl/_rels/workbook.xml.rels"_qs, u"xl/styles.xml"_qs,
                           u"xl/worksheets/sheet1.xml"_qs, u"xl/worksheets/sheet2.xml"_qs,
                           u"xl/worksheets/sheet3.xml"_qs, u"xl/sharedStrings.xml"_qs}));
    const QByteArray rels = partOf(workbook, "xl/_rels/workbook.xml.rels");
    EXPECT_TRUE(rels.contains("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/worksheet\" Target=\"worksheets/sheet3.xml\""));
    EXPECT_TRUE(rels.contains("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/styles\""));
    EXPECT_TRUE(rels.contains("Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/sharedStrings\""));
    EXPECT_TRUE(partOf(workbook, "xl/worksheets/sheet1.xml").contains("tabSelected=\"1\""));
    EXPECT_FALSE(partOf(workbook, "xl/worksheets/sheet2.xml").contains("tabSelected"));
    EXPECT_TRUE(partOf(workbook, "docProps/core.xml").contains("<dc:creator>Quillbin</dc:creator>"));
}

// Without any currency there are one number format and five styles, numbered 0 to 4. Each currency
// adds one format and two styles, the second for total cells. EUR is met first and takes format
// 165 with styles 5 and 6, USD takes 166 with 7 and 8, and 5 + 2 * 2 gives the 9 styles.
TEST(XLSXWorkbookTest, eachCurrencyGetsAFormatAndTwoStylesInOrderOfFirstUse)
{
    const XLSXWorkbook plain = single({{Cell::integer(3)}});
    const QByteArray none = partOf(plain, "xl/styles.xml");
    EXPECT_TRUE(none.contains("<numFmts count=\"1\">"));
    EXPECT_TRUE(none.contains("<cellXfs count=\"5\">"));

    // The last argument marks the formula as a total, which is why B2 uses style 8 while the plain
    // USD amount in A2 uses 7. The cached 3.5 is written just as it is passed in.
    const XLSXWorkbook both =
        single({{Cell::money(dec("1.5"), QStringLiteral("EUR"))},
                {Cell::money(dec("2"), QStringLiteral("USD")),
                 Cell::moneyFormula(QStringLiteral("SUM(A1:A2)"), dec("3.5"), QStringLiteral("USD"), true)}});
    const QByteArray styles = partOf(both, "xl/styles.xml");
    // The quotes around the symbol are part of the number format and appear as &quot; because the
    // format sits in an XML attribute. The backslash makes the space after the digits a literal
    // one.
    EXPECT_TRUE(styles.contains("<numFmt numFmtId=\"165\" formatCode=\"#,##0.00\\ &quot;€&quot;\"/>"));
    EXPECT_TRUE(styles.contains("<numFmt numFmtId=\"166\" formatCode=\"&quot;$&quot;#,##0.00\"/>"));
    EXPECT_TRUE(styles.contains("<cellXfs count=\"9\">"));
    const QByteArray sheet = partOf(both, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<c r=\"A1\" s=\"5\"><v>1.5</v></c>"));
    EXPECT_TRUE(sheet.contains("<c r=\"A2\" s=\"7\"><v>2</v></c>"));
    EXPECT_TRUE(sheet.contains("<c r=\"B2\" s=\"8\"><f>SUM(A1:A2)</f><v>3.5</v></c>"));
}

// The digits follow the currency: none for JPY and CLP, three for BHD. USD and JPY put a symbol in
// front, while currencies without a symbol of their own here put the code behind the number. A
// code that is not plain capital letters is left out of the format altogether; the quote in x"y
// would otherwise end the quoted text early.
TEST(XLSXWorkbookTest, moneyFormatsTakeTheCurrencysDigitsAndOnlyPlainCodes)
{
    EXPECT_EQ(XLSXWorkbook::moneyFormatCode(QStringLiteral("USD")), u"\"$\"#,##0.00"_qs);
    EXPECT_EQ(XLSXWorkbook::moneyFormatCode(QStringLiteral("JPY")), u"\"¥\"#,##0"_qs);
    EXPECT_EQ(XLSXWorkbook::moneyFormatCode(QStringLiteral("CLP")), u"#,##0\\ \"CLP\""_qs);
    EXPECT_EQ(XLSXWorkbook::moneyFormatCode(QStringLiteral("BHD")), u"#,##0.000\\ \"BHD\""_qs);
    EXPECT_EQ(XLSXWorkbook::moneyFormatCode(QStringLiteral("CHF")), u"#,##0.00\\ \"CHF\""_qs);
    EXPECT_EQ(XLSXWorkbook::moneyFormatCode(QStringLiteral("x\"y")), u"#,##0.00"_qs);
    EXPECT_EQ(XLSXWorkbook::moneyFormatCode(QStringLiteral("usd")), u"#,##0.00"_qs);
}

// An empty cell is left out, so the cell after it must carry its own reference: C1 stays C1
// although B1 is missing. An empty row is still written, which keeps the following row at number
// 3. The dimension takes its width from the longest row, C, and its height from the row count.
TEST(XLSXWorkbookTest, cellsKeepTheirColumnsAndEmptyRowsTheirNumbers)
{
    XLSXWorkbook workbook = single({{Cell::makeText(QStringLiteral("a")), Cell(), Cell::integer(7)},
                                    {},
                                    {Cell::date(2024, 1, 15), Cell::boolean(true)}});
    const QByteArray sheet = partOf(workbook, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<dimension ref=\"A1:C3\"/>"));
    EXPECT_TRUE(
        sheet.contains("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\"><v>7</v></c></row>"));
    EXPECT_TRUE(sheet.contains("<row r=\"2\"></row>"));
    EXPECT_TRUE(sheet.contains("<c r=\"A3\" s=\"2\"><v>45306</v></c><c r=\"B3\" t=\"b\"><v>1</v></c>"));
}

// Seven text cells share six strings because "plain" occurs twice. Bold belongs to the cell's
// style and not to the string, so both cells point at the same entry. Empty text still gets an
// entry, unlike a cell of kind empty.
TEST(XLSXWorkbookTest, sharedStringsAreEscapedAndKeepOuterSpaces)
{
    const XLSXWorkbook workbook =
        single({{Cell::makeText(QStringLiteral(" lead")), Cell::makeText(QStringLiteral("a\nb")),
                 Cell::makeText(QStringLiteral("plain"), true), Cell::makeText(QStringLiteral("plain")),
                 Cell::makeText(QString()), Cell::wrapped(QStringLiteral("A & <B> \"q\"")),
                 Cell::makeText(QStringLiteral("nul\u0000x\uFFFFy\tz"))}});
    // Spaces at the ends and line breaks need xml:space="preserve", or a reader may drop them. NUL
    // and U+FFFF are not allowed in XML and are removed, while the tab stays. Double quotes need
    // no escaping inside element text.
    const QByteArray strings = partOf(workbook, "xl/sharedStrings.xml");
    EXPECT_TRUE(strings.contains("count=\"7\" uniqueCount=\"6\""));
    EXPECT_TRUE(strings.contains("<si><t xml:space=\"preserve\"> lead</t></si>"));
    EXPECT_TRUE(strings.contains("<si><t xml:space=\"preserve\">a\nb</t></si>"));
    EXPECT_TRUE(strings.contains("<si><t>plain</t></si>"));
    EXPECT_TRUE(strings.contains("<si><t></t></si>"));
    EXPECT_TRUE(strings.contains("<si><t>A &amp; &lt;B&gt; \"q\"</t></si>"));
    EXPECT_TRUE(strings.contains("<si><t>nulxy\tz</t></si>"));
    EXPECT_TRUE(
        partOf(workbook, "xl/worksheets/sheet1.xml").contains("<c r=\"C1\" s=\"1\" t=\"s\"><v>2</v></c>"));
}

// 32,767 characters is Excel's limit for one cell. Longer text is shortened without an error,
// whereas too many rows make data() fail, since leaving out rows would lose whole records.
TEST(XLSXWorkbookTest, longTextsAreCutAndOversizedSheetsRefused)
{
    const QString text(40'000, u'x');
    const QByteArray strings = partOf(single({{Cell::makeText(text)}}), "xl/sharedStrings.xml");
    EXPECT_TRUE(strings.contains("<t>" + QByteArray(32'767, 'x') + "</t>"));
    EXPECT_FALSE(strings.contains(QByteArray(32'768, 'x')));

    // The rows are all empty: their number alone is enough for the refusal, and the list stays
    // cheap to build.
    XLSXWorkbook tall = single(QList<QList<Cell>>(XLSXWorkbook::maxRows + 1));
    const auto refused = tall.data();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(std::get<XLSXWorkbook::Error>(refused.error()), XLSXWorkbook::Error::tooManyRows);
}

// A slash becomes a dash, apostrophes at the ends are removed, a blank name becomes "Sheet", the
// reserved "history" gets a " 1", and 40 characters are cut to Excel's 31. Names that differ only
// in case count as duplicates, so food and FOOD are numbered but keep their own spelling.
TEST(XLSXWorkbookTest, sheetNamesAreCleanedAndMadeUnique)
{
    EXPECT_EQ(XLSXWorkbook::sheetNames({u"a/b"_qs, u"'quoted'"_qs, u"   "_qs, u"history"_qs,
                                        QString(40, u'n'), u"Food"_qs, u"food"_qs, u"FOOD"_qs}),
              QStringList({u"a-b"_qs, u"quoted"_qs, u"Sheet"_qs, u"history 1"_qs, QString(31, u'n'),
                           u"Food"_qs, u"food (2)"_qs, u"FOOD (3)"_qs}));
    // The suffix has to fit within the limit too: 27 letters and the 4 characters of " (2)" make
    // 31. Adding it to the full name would give 35.
    EXPECT_EQ(XLSXWorkbook::sheetNames({QString(31, u'a'), QString(31, u'a')}),
              QStringList({QString(31, u'a'), QString(27, u'a') + u" (2)"_qs}));
}

// A sheet with a filter also needs a hidden defined name with the same range in absolute form. In
// that formula the sheet name is quoted and its apostrophe doubled, while in the sheet element's
// attribute it is escaped as XML.
TEST(XLSXWorkbookTest, filtersAreDefinedNamesWithQuotedSheetNames)
{
    XLSXWorkbook workbook;
    workbook.sheets = {Sheet{u"Receipts"_qs, {}, {}, true, u"A1:S20"_qs},
                       Sheet{u"Bob's Book"_qs, {}, {}, false, u"A1:B2"_qs},
                       Sheet{u"Plain"_qs, {}, {}, false, std::nullopt}};
    const QByteArray book = partOf(workbook, "xl/workbook.xml");
    // localSheetId counts from 0 and sheetId from 1, so Bob's Book has 1 in its defined name and 2
    // in its sheet element.
    EXPECT_TRUE(book.contains("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                              "Receipts!$A$1:$S$20</definedName>"));
    EXPECT_TRUE(book.contains("localSheetId=\"1\" hidden=\"1\">'Bob''s Book'!$A$1:$B$2</definedName>"));
    EXPECT_TRUE(book.contains("<sheet name=\"Bob&apos;s Book\" sheetId=\"2\" r:id=\"rId2\"/>"));
    // Asks the spreadsheet program to recalculate on opening, so the cached values matter mainly
    // to readers that do not calculate.
    EXPECT_TRUE(book.contains("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>"));
    EXPECT_TRUE(partOf(workbook, "xl/worksheets/sheet1.xml").contains("<autoFilter ref=\"A1:S20\"/>"));
}

// Column letters have no zero digit, so each length starts over with A: 26 one-letter names end at
// index 25, and 26 * 26 two-letter names end at 701, which makes 702 AAA.
TEST(XLSXWorkbookTest, columnLettersAndDateSerials)
{
    QStringList letters;
    for (const qsizetype index : {0, 25, 26, 27, 51, 52, 701, 702})
        letters.append(XLSXWorkbook::columnName(index));
    EXPECT_EQ(letters,
              QStringList({u"A"_qs, u"Z"_qs, u"AA"_qs, u"AB"_qs, u"AZ"_qs, u"BA"_qs, u"ZZ"_qs, u"AAA"_qs}));
    EXPECT_EQ(XLSXWorkbook::dateSerial(1970, 1, 1), 25569);
    EXPECT_EQ(XLSXWorkbook::dateSerial(2000, 2, 29), 36585);
    // Excel counts a 29 February 1900 that never existed. 1 March 1900 is day 31 + 28 + 1 = 60 by
    // the real calendar, and 61 as a serial.
    EXPECT_EQ(XLSXWorkbook::dateSerial(1900, 3, 1), 61);
    EXPECT_EQ(XLSXWorkbook::dateSerial(2024, 1, 15), 45306);
}

// Has an independent reader open the package, so a mistake that the writer and the text checks
// above share would still show. Between them the two sheets use both settings of the frozen row
// and the filter.
TEST(XLSXWorkbookTest, openpyxlReadsEverySheetStyleAndName)
{
    XLSXWorkbook workbook;
    workbook.sheets = {
        Sheet{
            u"Receipts"_qs,
            {11, 26, 12.75},
            {{Cell::makeText(u"Date"_qs, true), Cell::makeText(u"Merchant"_qs, true),
              Cell::makeText(u"Total"_qs, true)},
             {Cell::date(2025, 3, 12), Cell::makeText(u"Café & Co"_qs), Cell::money(dec("54.2"), u"EUR"_qs)},
             {Cell::date(2025, 3, 13), Cell::wrapped(u"two\nlines"_qs), Cell::money(dec("1000"), u"JPY"_qs)},
             {Cell(), Cell::percent(dec("0.5")),
              Cell::moneyFormula(u"SUM(C2:C2)"_qs, dec("54.2"), u"EUR"_qs, true)}},
            true,
            u"A1:C3"_qs},
        Sheet{u"Tax Summary"_qs,
              {16},
              {{Cell::integerFormula(u"1+1"_qs, 2, true), Cell::boolean(false)}},
              false,
              std::nullopt}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytesOf(workbook));
    // Python opens the file by its path, so the data must be written out and the file closed
    // first.
    file.close();
    // The workbook is loaded twice because openpyxl returns either formulas or cached values: the
    // first load prints the formula text, and the one with data_only prints the stored results.
    const testing::ToolRun read = testing::runPython(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print('sheet', ws.title, ws.freeze_panes, ws.auto_filter.ref)
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(c.coordinate, repr(c.value), c.number_format, c.font.b, c.alignment.wrap_text)
# openpyxl drops the filters' reserved names after reading the workbook
# part with its own classes; read them before that.
import zipfile
from openpyxl.packaging.workbook import WorkbookPackage
from openpyxl.xml.functions import fromstring
package = WorkbookPackage.from_tree(fromstring(zipfile.ZipFile(sys.argv[1]).read('xl/workbook.xml')))
for name in package.definedNames.definedName:
    print('name', name.name, name.localSheetId, name.hidden, name.attr_text)
print('widths', wb.worksheets[0].column_dimensions['C'].width)
values = openpyxl.load_workbook(sys.argv[1], data_only=True)
print('cached', values['Receipts']['C4'].value, values['Tax Summary']['A1'].value)
)"),
                                                     {path});
    ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
    const QString out = read.output;
    // A frozen top row is reported as A2, the first cell that still scrolls. A sheet without
    // frozen row and filter prints None for both, as the Tax Summary does below.
    EXPECT_TRUE(out.contains(u"sheet Receipts A2 A1:C3"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"A1 'Date' General True"_qs)) << out.toStdString();
    // The cell stores only a serial number. It comes back as a datetime because its number format
    // is a date format, so this checks the style along with the value.
    EXPECT_TRUE(out.contains(u"A2 datetime.datetime(2025, 3, 12, 0, 0) yyyy-mm-dd"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"B2 'Café & Co' General"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"C2 54.2 #,##0.00\\ \"€\" False"_qs)) << out.toStdString();
    // The script prints repr(), which shows a line break as a backslash and an n, hence the
    // doubled backslash here. The final True is the wrap setting, which the wrapped cell has
    // without being bold.
    EXPECT_TRUE(out.contains(u"B3 'two\\nlines' General False True"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"C3 1000 \"¥\"#,##0"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"B4 0.5 0%"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"C4 '=SUM(C2:C2)' #,##0.00\\ \"€\" True"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"sheet Tax Summary None None"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"A1 '=1+1' General True"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"B1 False General"_qs)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"name _xlnm._FilterDatabase 0 True Receipts!$A$1:$C$3"_qs))
        << out.toStdString();
    EXPECT_TRUE(out.contains(u"widths 12.75"_qs)) << out.toStdString();
    // 54.2 and 2 are the cached values passed in with the two formulas. openpyxl does not
    // calculate, so they can only have come from the file.
    EXPECT_TRUE(out.contains(u"cached 54.2 2"_qs)) << out.toStdString();
}

} // namespace
} // namespace qb::exporting
