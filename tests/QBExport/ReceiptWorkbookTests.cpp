// The receipt workbook: its sheets and their names, the receipt rows and
// per-currency totals, the Categories and Tax Summary sheets, and
// LibreOffice recalculating the totals to the values cached in the file.

#include "QBExport/Records/ExportReader.h"
#include "QBExport/Workbook/ReceiptWorkbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTranslator>

#include <gtest/gtest.h>

#include "CoreApplication.h"
#include "ExportFixture.h"
#include "OutsideTools.h"

namespace qb::exporting {
namespace {

using Cell = XLSXWorkbook::Cell;
using Kind = XLSXWorkbook::Cell::Kind;
using foundation::Date;
using testing::noon;
using testsupport::dec;

// The calendar is fixed to UTC so that the days and years in the expected rows do not shift with
// the time zone of the machine that runs the tests. With perBook false all receipts share one
// sheet.
ReceiptWorkbook::Options options(bool perBook = false)
{
    return ReceiptWorkbook::Options{perBook, foundation::Calendar(QTimeZone::utc())};
}

// Purchase and creation date get the same value, so the date in a row does not depend on which of
// the two the workbook takes. Everything left unset here, such as tip, tax rate and custom values,
// is filled in by the tests that need it.
ExportReceipt record(const char* total, const char* currency, Date date,
                     std::optional<QString> book = std::nullopt)
{
    ExportReceipt r;
    r.id = QUuid::createUuid();
    r.total = dec(total);
    r.currencyCode = QString::fromLatin1(currency);
    r.purchaseDate = date;
    r.createdAt = date;
    r.bookName = std::move(book);
    return r;
}

// Copies the fields the summaries are built from. The category stays unset, so a receipt counts as
// uncategorized until a test edits the fact itself.
core::ReceiptFact factOf(const ExportReceipt& r)
{
    core::ReceiptFact fact;
    fact.id = r.id;
    fact.date = r.effectiveDate();
    fact.isDated = r.purchaseDate.has_value();
    fact.total = r.total;
    fact.currencyCode = r.currencyCode;
    fact.isBusiness = r.isBusiness;
    return fact;
}

// Keeps facts and receipts in the same order, so facts[0] belongs to the first receipt passed in.
// Tests rely on this when they change a fact by its index.
ExportSet setOf(QList<ExportReceipt> receipts, QString base = QStringLiteral("USD"))
{
    ExportSet set;
    // The facts are made before the list is moved into the set below. After the move there would
    // be nothing left to loop over.
    for (const ExportReceipt& r : receipts)
        set.insights.facts.append(factOf(r));
    set.receipts = std::move(receipts);
    set.insights.baseCurrencyCode = std::move(base);
    return set;
}

QStringList names(const XLSXWorkbook& workbook)
{
    QStringList result;
    for (const auto& sheet : workbook.sheets)
        result.append(sheet.name);
    return result;
}

// A row's texts and numbers as one line, "-" for an empty cell.
QString line(const QList<Cell>& row)
{
    // Formulas come out as "=formula|cached value" without their currency, plain amounts as "10
    // USD", and dates without padding, as 2025-1-3. Bold is not shown. Text is not escaped, so
    // splitting the result at commas finds the right cells only where no earlier cell holds a
    // comma, and SUMIF formulas do hold some.
    QStringList cells;
    for (const Cell& cell : row) {
        switch (cell.kind) {
        case Kind::empty:
            cells.append(QStringLiteral("-"));
            break;
        case Kind::text:
        case Kind::wrappedText:
            cells.append(cell.text);
            break;
        case Kind::moneyFormula:
        case Kind::integerFormula:
            cells.append(u'=' + cell.text + u'|' + cell.value.toString());
            break;
        case Kind::date:
            cells.append(QStringLiteral("%1-%2-%3").arg(cell.year).arg(cell.month).arg(cell.day));
            break;
        case Kind::boolean:
            cells.append(cell.flag ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        default:
            cells.append(cell.value.toString() +
                         (cell.currency.isEmpty() ? QString() : u' ' + cell.currency));
            break;
        }
    }
    return cells.join(u',');
}

// With no receipts the shared sheet still exists and consists of its header alone. The 19 fixed
// columns and one custom field make 20, which is column T, so the filter covers A1:T1.
TEST(ReceiptWorkbookTest, anEmptySetHasTheHeaderTheFilterAndBothSummaries)
{
    ExportSet set = setOf({});
    set.customFields = {
        ExportField{QUuid::createUuid(), QStringLiteral("Mileage"), core::CustomFieldKind::number}};
    const XLSXWorkbook one = ReceiptWorkbook::build(set, options());
    EXPECT_EQ(names(one), QStringList({u"Receipts"_qs, u"Categories"_qs, u"Tax Summary"_qs}));
    const auto& receipts = one.sheets.first();
    ASSERT_EQ(receipts.rows.size(), 1);
    EXPECT_EQ(receipts.rows.first().size(), 20);
    EXPECT_EQ(receipts.rows.first().last().text, QStringLiteral("Mileage"));
    EXPECT_EQ(receipts.autoFilter, QStringLiteral("A1:T1"));
    EXPECT_TRUE(receipts.freezeTopRow);

    // With a sheet per book, no receipts means no book sheets, so the summaries move to the front
    // and index 1 is the Tax Summary.
    const XLSXWorkbook perBook = ReceiptWorkbook::build(setOf({}), options(true));
    EXPECT_EQ(names(perBook), QStringList({u"Categories"_qs, u"Tax Summary"_qs}));
    EXPECT_EQ(line(perBook.sheets[1].rows.first()), u"No receipts in categories with a tax line."_qs);
}

// Books sort without regard to case, so Alpha comes before beta although it was passed later. The
// receipt without a book goes to "No Book". "History" is a name Excel reserves and gets a " 1".
// The book called Tax Summary keeps its plain name because book sheets are named before the
// summaries, and the real summary becomes "Tax Summary (2)".
TEST(ReceiptWorkbookTest, booksGetSheetsInThePersonsOrderWithCleanNames)
{
    const Date day = noon(2025, 2, 2);
    const ExportSet set = setOf(
        {record("1", "USD", day, u"beta"_qs), record("1", "USD", day), record("1", "USD", day, u"Alpha"_qs),
         record("1", "USD", day, u"Tax Summary"_qs), record("1", "USD", day, u"History"_qs)});
    const XLSXWorkbook workbook = ReceiptWorkbook::build(set, options(true));
    EXPECT_EQ(names(workbook), QStringList({u"Alpha"_qs, u"beta"_qs, u"History 1"_qs, u"No Book"_qs,
                                            u"Tax Summary"_qs, u"Categories"_qs, u"Tax Summary (2)"_qs}));
}

// Three USD, three EUR, one GBP and one odd-coded receipt give eight receipt rows, with a header
// above them, then an empty row and one total row per currency.
TEST(ReceiptWorkbookTest, totalRowsSumEachCurrencyWithFormulasAndCachedValues)
{
    QList<ExportReceipt> receipts;
    for (const char* total : {"10.00", "20.00", "30.50"})
        receipts.append(record(total, "USD", noon(2025, 1, 3)));
    for (const char* total : {"1.00", "2.00", "3.00"})
        receipts.append(record(total, "EUR", noon(2025, 1, 4)));
    receipts.append(record("5.00", "GBP", noon(2025, 1, 5)));
    // The tip is taken off before the tax is worked out of the total: (10.00 - 2.00) * 20 / 120 =
    // 1.33. With the tip left in, the result would be 1.67.
    receipts[0].tipAmount = dec("2.00");
    receipts[0].taxRate = dec("20");
    receipts.append(record("9", "us$", noon(2025, 1, 6)));
    const XLSXWorkbook workbook = ReceiptWorkbook::build(setOf(receipts), options());
    const auto& rows = workbook.sheets.first().rows;
    ASSERT_EQ(rows.size(), 1 + 8 + 1 + 4);
    // The filter ends at row 9, the last receipt, so sorting or filtering in the spreadsheet
    // leaves the totals below it alone.
    EXPECT_EQ(workbook.sheets.first().autoFilter, QStringLiteral("A1:S9"));
    // Only the first ten fields are compared. They end with the currency in column J, the column
    // that the SUMIF formulas match against.
    EXPECT_EQ(line(rows[1]).section(u',', 0, 9), u"2025-1-3,-,-,-,-,false,1.33 USD,2 USD,10 USD,USD"_qs);
    EXPECT_TRUE(rows[9].isEmpty());
    // Index 10 is sheet row 11. The totals are ordered by currency code, not by first use: EUR
    // comes first although the USD receipts were added earlier. The cached 6 is 1.00 + 2.00 +
    // 3.00, and tax and tip are 0 because no EUR receipt has either.
    EXPECT_EQ(line(rows[10]), u"-,Total EUR,-,-,-,-,=SUMIF($J$2:$J$9,\"EUR\",G2:G9)|0,"
                              u"=SUMIF($J$2:$J$9,\"EUR\",H2:H9)|0,=SUMIF($J$2:$J$9,\"EUR\",I2:I9)|6,EUR"_qs);
    // Cells are picked with mid() before they are joined, because the commas inside the formulas
    // would throw off a split of the finished line. The three are tax, tip and total, and 60.5 is
    // 10.00 + 20.00 + 30.50.
    EXPECT_EQ(line(rows[11].mid(6, 3)),
              u"=SUMIF($J$2:$J$9,\"USD\",G2:G9)|1.33,"
              u"=SUMIF($J$2:$J$9,\"USD\",H2:H9)|2,=SUMIF($J$2:$J$9,\"USD\",I2:I9)|60.5"_qs);
    EXPECT_TRUE(line(rows[12]).startsWith(u"-,Total GBP"_qs));
    // A code that is no plain currency code never goes into a formula.
    EXPECT_EQ(line(rows[13]), u"-,Total us$,-,-,-,-,0 us$,0 us$,9 us$,us$"_qs);
}

// Custom fields follow the 19 fixed columns, so they start at index 19. A money field becomes a
// number only if its text parses: "12.50" does, while "lots" is kept as text instead of being
// lost. A text field stays text even when it looks numeric, or "00123" would lose its zeros. A
// receipt without a value gets an empty cell.
TEST(ReceiptWorkbookTest, customValuesAreNumbersOnlyForNumberFields)
{
    const QUuid amount = QUuid::createUuid();
    const QUuid code = QUuid::createUuid();
    ExportReceipt r = record("1", "USD", noon(2025, 1, 1));
    r.customValues.insert(amount, u"12.50"_qs);
    r.customValues.insert(code, u"00123"_qs);
    ExportReceipt s = record("1", "USD", noon(2025, 1, 2));
    s.customValues.insert(amount, u"lots"_qs);
    ExportSet set = setOf({r, s});
    set.customFields = {ExportField{amount, u"Amount"_qs, core::CustomFieldKind::money},
                        ExportField{code, u"Code"_qs, core::CustomFieldKind::text}};
    const XLSXWorkbook workbook = ReceiptWorkbook::build(set, options());
    const auto& rows = workbook.sheets.first().rows;
    EXPECT_EQ(rows[1][19].kind, Kind::number);
    EXPECT_EQ(rows[1][19].value, dec("12.5"));
    EXPECT_EQ(rows[1][20].kind, Kind::text);
    EXPECT_EQ(rows[1][20].text, u"00123"_qs);
    EXPECT_EQ(rows[2][19].kind, Kind::text);
    EXPECT_EQ(rows[2][20].kind, Kind::empty);
}

// The singular wording comes from the English translation, so the translator has to be loaded and
// installed before build() makes its texts.
TEST(ReceiptWorkbookTest, oneReceiptInAnotherCurrencyIsNamedInTheSingular)
{
    // Translators are installed on the application object, so one must exist first.
    testsupport::coreApplication();
    QTranslator english;
    ASSERT_TRUE(english.load(u"qbexport_en"_qs, u":/i18n"_qs));
    QCoreApplication::installTranslator(&english);
    const ExportSet set =
        setOf({record("40", "USD", noon(2025, 5, 1)), record("7", "EUR", noon(2025, 5, 2))});
    const XLSXWorkbook workbook = ReceiptWorkbook::build(set, options());
    // Taken out before the check, so that later tests in the same process are not affected. The
    // workbook already holds its finished text and no longer needs it.
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(line(workbook.sheets[1].rows.last()),
              u"1 receipt in another currency is not included here (it is on the receipts sheet)."_qs);
}

// Year blocks run from newest to oldest, with an empty row between them. Only base currency
// receipts are summed, and the two EUR receipts are merely counted in the closing note.
TEST(ReceiptWorkbookTest, summariesHoldEachYearInTheBaseCurrency)
{
    ExportSet set = setOf({record("40", "USD", noon(2025, 5, 1)), record("60", "USD", noon(2024, 5, 1)),
                           record("7", "EUR", noon(2025, 5, 2)), record("8", "EUR", noon(2025, 5, 3))});
    // 2025's dollar receipt is business in a half-deductible meals category;
    // 2024's is business without any category.
    set.insights.facts[0].isBusiness = true;
    // The category is set on the fact and not on the receipt, so its appearing on both sheets
    // shows that the summaries are built from the facts. The deductible share is given here in
    // percent, as 50, and becomes 0.5 in the percent cell.
    set.insights.facts[0].category = core::ReceiptFact::CategoryInfo{
        QUuid::createUuid(), u"Meals"_qs, u"tag"_qs, u"#000000"_qs, core::TaxLine::scheduleCMeals, dec("50")};
    set.insights.facts[1].isBusiness = true;
    const XLSXWorkbook workbook = ReceiptWorkbook::build(set, options());
    QStringList categories;
    for (const auto& row : workbook.sheets[1].rows)
        categories.append(line(row));
    // The QString() entries stand for the empty rows that close each year's block.
    EXPECT_EQ(
        categories,
        QStringList({u"Year 2025"_qs, u"Category,Receipts,Total"_qs, u"Meals,1,40 USD"_qs,
                     u"Total USD,1,40 USD"_qs, QString(), u"Year 2024"_qs, u"Category,Receipts,Total"_qs,
                     u"Uncategorized,1,60 USD"_qs, u"Total USD,1,60 USD"_qs, QString(),
                     u"2 receipts in other currencies are not included here (they are on the "
                     u"receipts sheet)."_qs}));
    QStringList tax;
    for (const auto& row : workbook.sheets[2].rows)
        tax.append(line(row));
    // The deductible amount is 40 * 50 / 100 = 20, and the Schedule C total adds up that column
    // rather than the 40 spent. Index 4, the row between the two blocks, is not compared.
    EXPECT_EQ(tax.mid(0, 4),
              QStringList({u"Tax year 2025"_qs, u"Line,Expense,Receipts,Spent,Deductible %,Deductible"_qs,
                           u"Schedule C 24b,Deductible meals,1,40 USD,0.5,20 USD"_qs,
                           u"Schedule C total,-,-,-,-,20 USD"_qs}));
    // A year whose only figures are left out still gets its block.
    EXPECT_EQ(
        tax.mid(5, 3),
        QStringList(
            {u"Tax year 2024"_qs, u"Line,Expense,Receipts,Spent,Deductible %,Deductible"_qs,
             u"Business receipts in categories without a tax line (not included above),-,1,60 USD"_qs}));
    EXPECT_TRUE(tax.last().startsWith(u"Only USD receipts are included."_qs));
}

// Adds nothing to the fixture except a suite name of its own. The store behind container_ comes
// from the base class.
class ReceiptWorkbookStoreTest : public testing::ExportStoreTest {};

// One library in three currencies, converted once: LibreOffice opens the
// workbook, recalculates every formula and writes each sheet as CSV; its
// totals must be the ones cached in the file. A second workbook whose
// cached value is wrong on purpose shows that it did recalculate.
TEST_F(ReceiptWorkbookStoreTest, libreOfficeRecalculatesTheTotalsToTheCachedValues)
{
    const auto travel = book("Travel");
    const auto food = category("Food");
    struct Seed {
        const char* total;
        const char* currency;
        int day;
        std::optional<const char*> tip;
    };
    // The amounts are chosen to be awkward: 0.10 + 0.20 has no exact binary sum, one total has
    // many digits before the cents, one tip uses up its whole total, and the JPY amounts have no
    // decimals. The USD totals add up to 12.34 + 0.10 + 0.20 + 1999.99 = 2012.63.
    const QList<Seed> seeds{{"12.34", "USD", 1, "1.50"}, {"0.10", "USD", 2, {}},
                            {"0.20", "USD", 3, {}},      {"1999.99", "USD", 4, "0.01"},
                            {"54.20", "EUR", 5, {}},     {"0.05", "EUR", 6, "0.05"},
                            {"1000", "JPY", 7, {}},      {"333", "JPY", 8, {}}};
    for (const Seed& seed : seeds) {
        auto r = receipt(seed.total, seed.currency, noon(2025, 3, seed.day), "Shop");
        r->setTaxRate(dec("19"));
        if (seed.tip)
            r->setTipAmount(dec(*seed.tip));
        r->setCategory(food);
        r->setBook(travel);
    }
    // The reader works from container_, so the receipts have to be saved before it runs.
    save();
    ExportReader reader(*container_);
    const auto set = reader.readFilter(core::ReceiptFilter(), true);
    ASSERT_TRUE(set.ok());
    const XLSXWorkbook workbook = ReceiptWorkbook::build(*set, options());

    QTemporaryDir dir;
    // ASSERT_TRUE needs a function that returns void, so this lambda must not return a value. The
    // file is closed when the lambda ends, which puts its bytes on disk before LibreOffice opens
    // it.
    const auto write = [&](const QString& name, const XLSXWorkbook& book) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const auto bytes = book.data();
        ASSERT_TRUE(bytes.ok());
        file.write(*bytes);
    };
    write(QStringLiteral("receipts.xlsx"), workbook);
    // A1 + B1 is 3, but 99 is stored as the cached value. Reading 3 from the CSV proves a
    // recalculation; reading 99 would mean the totals below were compared with themselves.
    XLSXWorkbook probe;
    probe.sheets = {XLSXWorkbook::Sheet{u"Probe"_qs,
                                        {},
                                        {{Cell::number(dec("1")), Cell::number(dec("2")),
                                          Cell::moneyFormula(u"A1+B1"_qs, dec("99"), u"USD"_qs)}},
                                        false,
                                        std::nullopt}};
    write(QStringLiteral("probe.xlsx"), probe);
    // A profile of its own that recalculates Excel files on load.
    QDir().mkpath(dir.filePath(QStringLiteral("profile/user")));
    // LibreOffice looks for its settings in the user folder below the profile. That is why the
    // file goes into profile/user while the command line names only profile.
    QFile settings(dir.filePath(QStringLiteral("profile/user/registrymodifications.xcu")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    // Closed here so that the settings are fully written before LibreOffice starts and reads them.
    settings.close();
    // Both workbooks go through the same run and the same profile, so what the probe shows holds
    // for the receipts too. The -1 at the end of the filter options writes each sheet to a file of
    // its own, named workbook-sheet.csv, and the names read below depend on it.
    const testing::ToolRun converted = testing::runTool(
        QStringLiteral("soffice"),
        {QStringLiteral("--headless"), QStringLiteral("--norestore"),
         QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
         QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
         QStringLiteral("--outdir"), dir.path(), dir.filePath(QStringLiteral("receipts.xlsx")),
         dir.filePath(QStringLiteral("probe.xlsx"))},
        "libreoffice-calc-nogui", 180'000);
    ASSERT_EQ(converted.exitCode, 0) << converted.errors.toStdString();
    // Uses EXPECT because ASSERT cannot be used in a lambda that returns a value. Fields are split
    // at bare commas without regard to quotes, so the seeds must not contain commas and the
    // numbers must be exported without thousands separators.
    const auto csv = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly))
            << name.toStdString() << " in " << QDir(dir.path()).entryList().join(u' ').toStdString();
        QList<QStringList> rows;
        // Blank lines are dropped, such as the one after the final newline. The empty row above
        // the totals has to arrive as a line of bare commas, or the rows after it would no longer
        // line up with the workbook's.
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                rows.append(QString::fromUtf8(line.trimmed()).split(u','));
        }
        return rows;
    };
    const QList<QStringList> probed = csv(QStringLiteral("probe-Probe.csv"));
    ASSERT_EQ(probed.size(), 1);
    // The raw number is expected, not the displayed "$3.00". The comparison below needs raw values
    // as well.
    EXPECT_EQ(probed[0].value(2), QStringLiteral("3"));

    const QList<QStringList> rows = csv(QStringLiteral("receipts-Receipts.csv"));
    const auto& cached = workbook.sheets.first().rows;
    int compared = 0;
    // Walks the workbook's cells and looks up the same row and column in the CSV. Both sides are
    // compared as decimals and without a tolerance, so an error far behind the decimal point fails
    // the test.
    for (qsizetype r = 0; r < cached.size(); ++r) {
        for (qsizetype c = 0; c < cached[r].size(); ++c) {
            if (cached[r][c].kind != Kind::moneyFormula)
                continue;
            ASSERT_LT(r, rows.size());
            const auto recalculated = foundation::Decimal::fromString(rows[r].value(c));
            ASSERT_TRUE(recalculated.has_value()) << rows[r].join(u',').toStdString();
            EXPECT_EQ(*recalculated, cached[r][c].value)
                << "row " << r + 1 << " column " << c + 1 << ": " << rows[r].join(u',').toStdString();
            ++compared;
        }
    }
    // Three currencies with a tax, a tip and a total formula each make 9. Without this count the
    // loop would also pass if it had found no formulas.
    EXPECT_EQ(compared, 9);
    EXPECT_FALSE(csv(QStringLiteral("receipts-Categories.csv")).isEmpty());
    EXPECT_FALSE(csv(QStringLiteral("receipts-Tax Summary.csv")).isEmpty());
}

} // namespace
} // namespace qb::exporting
