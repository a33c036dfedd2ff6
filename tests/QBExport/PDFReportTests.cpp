// The PDF report: its column choice, the tables and page breaks of the
// layout, what the summary, list, receipt page and picture passes put where,
// and the document read back by pdfinfo, qpdf and pdftotext.

#include "QBExport/Records/ExportReader.h"
#include "QBExport/Report/ReportContent.h"
#include "QBExport/Report/ReportImages.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "ExportFixture.h"
#include "OutsideTools.h"
#include "PdfWriter.h"
#include "PngBytes.h"

namespace qb::exporting {
namespace {

using namespace PDFReport;
using foundation::Date;
using testing::noon;
using testsupport::dec;
using Kind = ReportColumn::Kind;

// Drives the report in its stages: stored text to columns, receipts to pages of positioned
// elements, and pages to PDF bytes. Most tests stop at the pages, where each text, rule and
// picture is a plain value with a frame, and compare texts in the order they were added or
// positions in points. An export set holds receipts and insight facts side by side, and the
// helpers build both from the same records so that the summary and the list agree. The last tests
// read records from a store, render them and hand the document to outside tools.
const QSizeF letter(612, 792);
const QSizeF a4(595, 842);

// Calendar, locale and the day the report was made are fixed, so dates and amounts print the same
// on any machine. Pictures and paper size are left at their defaults for a test to change.
Options options(QList<ReportColumn> columns = ReportColumn::defaults())
{
    Options made;
    made.title = QStringLiteral("Receipt Report");
    made.scope = QStringLiteral("All receipts");
    made.calendar = foundation::Calendar(QTimeZone::utc());
    made.locale = foundation::Locale(QStringLiteral("en_US"));
    made.generatedAt = noon(2025, 3, 5);
    made.columns = std::move(columns);
    return made;
}

// The purchase date and the creation date are the same, so it makes no difference to a test which
// one the report falls back on. Without a merchant the name stays unset.
ExportReceipt record(const char* total, const char* currency, Date date, const char* merchant = nullptr)
{
    ExportReceipt r;
    r.id = QUuid::createUuid();
    r.total = dec(total);
    r.currencyCode = QString::fromLatin1(currency);
    r.purchaseDate = date;
    r.createdAt = date;
    if (merchant)
        r.merchantName = QString::fromUtf8(merchant);
    return r;
}

// Carries over what the summary counts from. The category is left out, so a test about tax lines
// has to set it on the fact afterwards.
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

// Facts are added in the order of the receipts, so facts[0] belongs to the first one; tests rely
// on that when they change a fact. The loop has to come before the receipts are moved into the
// set. USD is the base currency, which decides the receipts that count in the yearly tables.
ExportSet setOf(QList<ExportReceipt> receipts)
{
    ExportSet set;
    for (const ExportReceipt& r : receipts)
        set.insights.facts.append(factOf(r));
    set.receipts = std::move(receipts);
    set.insights.baseCurrencyCode = QStringLiteral("USD");
    return set;
}

// No bytes stand behind the attachment. The layout learns a picture's shape from the aspects
// provider, so a fresh id and a type are enough.
ExportReceipt::AttachmentInfo picture(const char* type = "public.png")
{
    return ExportReceipt::AttachmentInfo{QUuid::createUuid(), std::nullopt, QString::fromLatin1(type)};
}

// Aspects by attachment: 0.75 for images, the listed pages for others.
AspectsProvider aspectsOf(QHash<QUuid, QList<double>> pages = {})
{
    // The table is captured by value, so the provider stays usable after the caller's own copy is
    // gone.
    return [pages](const ExportReceipt::AttachmentInfo& attachment) -> std::optional<PictureInfo> {
        if (pages.contains(attachment.id))
            return PictureInfo{pages.value(attachment.id)};
        return PictureInfo{{0.75}};
    };
}

QList<Page> laidOut(const ExportSet& set, const Options& with, const AspectsProvider& aspects = aspectsOf())
{
    // A layout without a value is recorded as a failure and replaced by an empty list, so a test
    // that goes on to index the pages should check their number first.
    const std::optional<QList<Page>> pages = layoutPages(set, with, aspects);
    EXPECT_TRUE(pages.has_value());
    return pages.value_or(QList<Page>());
}

// Texts come in the order the layout added them, not by position on the page. The tests use this
// as a reading order: heading, then rows cell by cell, then the two footer texts at the end. An
// empty cell of a row is still an element and takes a place in the list.
QStringList texts(const Page& page)
{
    QStringList found;
    for (const Element& element : page.elements) {
        if (element.kind == Element::Kind::text)
            found.append(element.text);
    }
    return found;
}

QStringList texts(const QList<Page>& pages)
{
    QStringList found;
    for (const Page& page : pages)
        found += texts(page);
    return found;
}

// The report written to `path` for the tools to read; false when it cannot
// be.
bool saved(const QString& path, const QByteArray& pdf)
{
    QFile file(path);
    // Flushing is part of the answer, because the tools open the file by path and would otherwise
    // miss bytes still in the buffer.
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.flush();
}

void expectQpdfAccepts(const QString& path)
{
    const testing::ToolRun check = testing::runTool(u"qpdf"_qs, {u"--check"_qs, path}, "qpdf");
    // qpdf exits with 0 only when it has neither errors nor warnings, so a file it had to repair
    // fails too. Both of its streams are shown, since its findings can be on either.
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString() << check.errors.toStdString();
}

qsizetype count(const Page& page, Element::Kind kind)
{
    return std::count_if(page.elements.begin(), page.elements.end(),
                         [kind](const Element& element) { return element.kind == kind; });
}

// Text is measured with the system's fonts, which need the application.
class ReportTest : public ::testing::Test {
protected:
    // The aliases below give the groups of tests their own names while sharing this set-up.
    void SetUp() override { testsupport::guiApplication(); }
};
using ReportColumnTest = ReportTest;
using ReportPicturesTest = ReportTest;
using ReportLayoutTest = ReportTest;
using ReportContentTest = ReportTest;

TEST_F(ReportColumnTest, storedTextsReadBackAsColumns)
{
    const QString upper = u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"_qs;
    const QUuid field(upper);
    const struct {
        QString stored;
        QList<ReportColumn> columns;
    } cases[] = {
        {QString(), ReportColumn::defaults()},
        {u","_qs, ReportColumn::defaults()},
        {u"Date,totals"_qs, ReportColumn::defaults()},
        {u"total,date,total"_qs, {Kind::total, Kind::date, Kind::total}},
        {u"custom:nouuid,merchant"_qs, {Kind::merchant}},
        {u"Custom:"_qs + upper + u",tip"_qs, {Kind::tip}},
        {u"custom:"_qs + upper.toLower(), {ReportColumn::custom(field)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportColumn::list(c.stored), c.columns) << c.stored.toStdString();
    // An id read in lower case is written back in upper case, so stored text ends up in one form
    // however it came in.
    EXPECT_EQ(ReportColumn::storedText(ReportColumn::list(u"custom:"_qs + upper.toLower() + u",date"_qs)),
              u"custom:"_qs + upper + u",date"_qs);
}

TEST_F(ReportColumnTest, cellsLeaveOutAZeroTaxButShowAZeroTip)
{
    ExportReceipt r = record("10", "USD", noon(2024, 1, 15), "Cafe");
    // Both amounts are present and zero, which is a different input from not being set. The tax
    // cell is empty all the same, while the tip cell shows a formatted zero.
    r.taxAmountEntered = dec("0");
    r.tipAmount = dec("0");
    r.isBusiness = true;
    const Options with = options();
    const MoneyFormat money{with.locale};
    EXPECT_EQ(ReportColumn(Kind::date).text(r, with, money), u"1/15/2024"_qs);
    EXPECT_EQ(ReportColumn(Kind::tax).text(r, with, money), QString());
    EXPECT_EQ(ReportColumn(Kind::tip).text(r, with, money), money.text(dec("0"), u"USD"_qs));
    EXPECT_EQ(ReportColumn(Kind::business).text(r, with, money), u"Yes"_qs);
    // The payment method was never set, and the cell is empty rather than showing a placeholder.
    EXPECT_EQ(ReportColumn(Kind::paidWith).text(r, with, money), QString());
}

TEST_F(ReportPicturesTest, framesFitTheirBoxAndAskForThreePixelsAPoint)
{
    // The aspect is width divided by height. At 2, a box of 100 by 100 holds a picture of 100 by
    // 50, centred with 25 points above it. At 0.5 the picture is 50 wide, so it starts at 10 + 25
    // = 35. An aspect of 0 has no shape to keep and fills the box.
    EXPECT_EQ(ReportImages::fitRect(2, QRectF(0, 0, 100, 100)), QRectF(0, 25, 100, 50));
    EXPECT_EQ(ReportImages::fitRect(0.5, QRectF(10, 10, 100, 100)), QRectF(35, 10, 50, 100));
    EXPECT_EQ(ReportImages::fitRect(0, QRectF(0, 0, 100, 100)), QRectF(0, 0, 100, 100));
    // The longer side counts, times three, held between 400 and 1600: 100 points would ask for 300
    // and get 400, 300 points ask for 900, and 700 points would ask for 2100 and get 1600.
    EXPECT_EQ(picturePixels(QRectF(0, 0, 100, 60)), 400);
    EXPECT_EQ(picturePixels(QRectF(0, 0, 300, 200)), 900);
    EXPECT_EQ(picturePixels(QRectF(0, 0, 700, 500)), 1600);
    EXPECT_EQ(foundation::fromRaw<Images>(u"onePerPage"), Images::onePerPage);
    EXPECT_EQ(foundation::fromRaw<Images>(u"grid"), Images::grid);
    // The stored word has to match in case as well.
    EXPECT_FALSE(foundation::fromRaw<Images>(u"Grid").has_value());
}

TEST_F(ReportPicturesTest, turnedPdfPagesSwapTheirSides)
{
    // One aspect comes back for each page, 200 / 400 = 0.5 while the page is upright.
    const QList<double> upright = ReportImages::pdfPageAspects(testsupport::pdf::pagesPdf(2, 200, 400));
    ASSERT_EQ(upright.size(), 2);
    EXPECT_DOUBLE_EQ(upright[0], 0.5);
    // A quarter turn either way makes the page 400 by 200, an aspect of 2. A rotation of -90 means
    // the same as 270 and must not be passed over for being negative.
    for (const int rotate : {90, 270, -90}) {
        const QList<double> turned =
            ReportImages::pdfPageAspects(testsupport::pdf::pagesPdf(1, 200, 400, rotate));
        ASSERT_EQ(turned.size(), 1) << rotate;
        EXPECT_DOUBLE_EQ(turned[0], 2.0) << rotate;
    }
    // Bytes that are not a PDF give no pages rather than a page of a made-up shape.
    EXPECT_TRUE(ReportImages::pdfPageAspects("no pdf").isEmpty());
}

TEST_F(ReportLayoutTest, tablesBreakBetweenRowsAndRepeatTheirHeader)
{
    const QList<Column> columns{{u"Name"_qs, 0.5, Qt::AlignLeft}, {u"Total"_qs, 0.5, Qt::AlignRight}};
    {
        // A header starting less than 40 points above the bottom margin
        // goes to a new page.
        Layout layout(letter);
        // Something already stands on the first page, so moving the table leaves two pages and not
        // an empty one that could be used again.
        layout.add(Element::rule(0, 0, 1));
        // The bottom margin is 48 points, so this leaves 39, one less than a header needs.
        layout.y = letter.height() - 48 - 39;
        layout.drawTable(columns, {{u"a"_qs, u"1"_qs}}, true, false);
        ASSERT_EQ(layout.pages.size(), 2);
        EXPECT_EQ(texts(layout.pages[1]), QStringList({u"Name"_qs, u"Total"_qs, u"a"_qs, u"1"_qs}));
        // The new page starts at its top margin of 48, and text sits 2 points into its row.
        EXPECT_DOUBLE_EQ(layout.pages[1].elements[0].frame.y(), 50);
        // The cell boxes: 12 points narrower aligned right, 6 otherwise.
        EXPECT_DOUBLE_EQ(layout.pages[1].elements[0].frame.width(), 0.5 * 516 - 6);
        EXPECT_DOUBLE_EQ(layout.pages[1].elements[1].frame.width(), 0.5 * 516 - 12);
    }
    for (const bool header : {true, false}) {
        Layout layout(letter);
        QList<QStringList> rows;
        // More rows than one letter page has room for, so the table has to run on whether or not
        // it has a header.
        for (int i = 0; i < 60; ++i)
            rows.append({QString::number(i), u"x"_qs});
        layout.drawTable(columns, rows, header, false);
        ASSERT_GE(layout.pages.size(), 2);
        // The first text of the second page tells whether the header came again; without one the
        // page goes straight on with a row.
        EXPECT_EQ(texts(layout.pages[1]).first() == u"Name"_qs, header);
        // Rows are never split: each page ends above the bottom margin.
        for (const Page& page : layout.pages) {
            for (const Element& element : page.elements)
                EXPECT_LE(element.frame.bottom(), letter.height() - 48 + 2);
        }
    }
}

TEST_F(ReportLayoutTest, rowsWithoutTextAreSixteenPointsAndALoneBoldRowHasItsRule)
{
    const QList<Column> columns{{QString(), 1, Qt::AlignLeft}};
    Layout layout(letter);
    // The first row has no cells and the second has one more than there are columns. The extra
    // cell is ignored, and the empty row still takes up its height.
    layout.drawTable(columns, {{}, {u"a"_qs, u"ignored"_qs}}, false, false);
    // The position moves from the top margin of 48 over two rows of 16 and a further 4 points, to
    // 84.
    EXPECT_DOUBLE_EQ(layout.y, 48 + 16 + 16 + 4);
    EXPECT_EQ(texts(layout.pages[0]), QStringList({u"a"_qs}));

    Layout single(letter);
    // The last argument draws the final row as a total: a rule first, then bold text. With a
    // single row that row is also the first, and it must still get its rule.
    single.drawTable(columns, {{u"Total"_qs}}, false, true);
    ASSERT_EQ(single.pages[0].elements.size(), 2);
    EXPECT_EQ(single.pages[0].elements[0].kind, Element::Kind::rule);
    EXPECT_TRUE(single.pages[0].elements[1].bold);
}

TEST_F(ReportLayoutTest, detailsTallerThanTheRoomLeftAreNotPlacedBesideAPicture)
{
    Layout layout(letter);
    // 20 points are left above the bottom margin, too few for one label and its value.
    layout.y = letter.height() - 48 - 20;
    const auto placed = layout.sideBySide(QUuid::createUuid(), 0, {{u"Merchant"_qs, u"Bakery"_qs}}, 1);
    // The second part of the answer says whether anything was placed. On a refusal nothing is
    // drawn, so the caller can start a new page and ask again, as this test does by moving back to
    // the top of the same empty page.
    EXPECT_FALSE(placed.second);
    EXPECT_TRUE(layout.pages[0].elements.isEmpty());

    layout.y = 48;
    EXPECT_TRUE(layout.sideBySide(QUuid::createUuid(), 0, {{u"Merchant"_qs, u"Bakery"_qs}}, 1).second);
    const QList<Element>& elements = layout.pages[0].elements;
    // A label, its value and the picture, in that order.
    ASSERT_EQ(elements.size(), 3);
    // 0.36 × 516 is 185.76, rounded to 186. The details stand at the right edge, from 48 + 516 -
    // 186 = 378, and the picture gets the remaining width less a gap of 18, which is 312.
    const double detailWidth = std::round(0.36 * 516);
    EXPECT_DOUBLE_EQ(elements[0].frame.x(), 48 + 516 - detailWidth);
    // The square picture sits at the top of its box.
    EXPECT_DOUBLE_EQ(elements[2].frame.y(), 48);
    EXPECT_DOUBLE_EQ(elements[2].frame.width(), 516 - detailWidth - 18);
    // The position goes to the bottom margin although the square picture ends far above it, so
    // whatever comes next starts on a new page.
    EXPECT_DOUBLE_EQ(layout.y, letter.height() - 48);
}

TEST_F(ReportLayoutTest, taxLinesAreLabelledAndPersonalOnesLeaveTheirDeductionEmpty)
{
    const MoneyFormat money{foundation::Locale(u"en_US"_qs)};
    // The values are the tax line, the number of receipts, what was spent, what of it is
    // deductible, and the percentage.
    core::InsightsReport::TaxLineTotal advertising{core::TaxLine::scheduleCAdvertising, 1234, dec("10"),
                                                   dec("5"), dec("50")};
    EXPECT_EQ(taxLineRow(advertising, money, u"USD"_qs),
              QStringList({u"Schedule C 8: Advertising"_qs, u"1234"_qs, money.text(dec("10"), u"USD"_qs),
                           u"50%"_qs, money.text(dec("5"), u"USD"_qs)}));
    // Without one percentage for the whole line the cell says "mixed"; the deductible amount does
    // not depend on it.
    advertising.deductiblePercent.reset();
    EXPECT_EQ(taxLineRow(advertising, money, u"USD"_qs)[3], u"mixed"_qs);
    const core::InsightsReport::TaxLineTotal medical{core::TaxLine::medical, 2, dec("80"), dec("0"),
                                                     std::nullopt};
    const QStringList personal = taxLineRow(medical, money, u"USD"_qs);
    EXPECT_FALSE(personal[0].startsWith(u"Schedule C"_qs));
    // The last two cells stay empty for a personal line. A missing percentage does not turn into
    // "mixed" here, and the zero is not shown as an amount, so nothing in the row reads as a
    // deduction.
    EXPECT_EQ(personal.mid(3), QStringList({QString(), QString()}));
}

TEST_F(ReportContentTest, nothingToShowIsOneLetterPageWithItsFooter)
{
    Options only = options();
    only.receiptOnly = true;
    // A4 is asked for to show that it has no effect when there is nothing to lay out: the page
    // that carries the footer is letter size.
    only.paperSize = a4;
    const QList<Page> pages = laidOut(ExportSet(), only);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].size, letter);
    EXPECT_EQ(texts(pages[0]), QStringList({u"Tallyworth · A summary for your records, not tax advice"_qs,
                                            u"Page 1 of 1"_qs}));
    // The footer starts 34 points above the bottom edge, inside the margin of 48 that the content
    // keeps clear.
    EXPECT_DOUBLE_EQ(pages[0].elements[0].frame.y(), 792 - 34);

    // An empty set's summary: title, scope and the day it was made alone.
    const QList<Page> summary = laidOut(ExportSet(), options());
    ASSERT_EQ(summary.size(), 1);
    EXPECT_EQ(texts(summary[0]).mid(0, 3),
              QStringList({u"Receipt Report"_qs, u"All receipts"_qs, u"Made on Mar 5, 2025"_qs}));
    // Three lines of the summary and the two texts of the footer; no currency, year or list adds
    // anything.
    EXPECT_EQ(texts(summary[0]).size(), 5);
}

TEST_F(ReportContentTest, theSummaryCountsEachCurrencyAndEachYearInTheBaseOne)
{
    // The euros come to 7 + 8 + 9 = 24 in three receipts and the dollars to 40 + 60 = 100 in two.
    // Size is the number of receipts, so the euros come first despite the smaller sum.
    ExportSet set = setOf({record("40", "USD", noon(2025, 5, 1), "Diner"),
                           record("60", "USD", noon(2024, 5, 1)), record("7", "EUR", noon(2025, 5, 2)),
                           record("8", "EUR", noon(2025, 5, 3)), record("9", "EUR", noon(2025, 5, 4))});
    // The tax line counts for a business once the fact is both marked as business and given a
    // category with a Schedule C line.
    set.insights.facts[0].isBusiness = true;
    set.insights.facts[0].category = core::ReceiptFact::CategoryInfo{
        QUuid::createUuid(), u"Meals"_qs, u"tag"_qs, u"#000000"_qs, core::TaxLine::scheduleCMeals, dec("50")};
    const QList<Page> pages = laidOut(set, options());
    const QStringList all = texts(pages);
    const MoneyFormat money{options().locale};
    const QString usd40 = money.text(dec("40"), u"USD"_qs);
    // The larger group first.
    const qsizetype euros = all.indexOf(u"3 receipts, "_qs + money.text(dec("24"), u"EUR"_qs));
    const qsizetype dollars = all.indexOf(u"2 receipts, "_qs + money.text(dec("100"), u"USD"_qs));
    ASSERT_GE(euros, 0) << all.join(u'|').toStdString();
    EXPECT_GT(dollars, euros);
    const qsizetype y2025 = all.indexOf(u"Year 2025"_qs);
    const qsizetype y2024 = all.indexOf(u"Year 2024"_qs);
    ASSERT_GE(y2025, 0);
    // Later years come first.
    EXPECT_GT(y2024, y2025);
    // Three headings, the one category and the total make nine texts. The year shows a single
    // receipt of 40 although four are dated 2025, because the three in euros are kept out of
    // tables in the base currency.
    EXPECT_EQ(all.mid(y2025 + 1, 9), QStringList({u"Category"_qs, u"Receipts"_qs, u"Total"_qs, u"Meals"_qs,
                                                  u"1"_qs, usd40, u"Total"_qs, u"1"_qs, usd40}));
    EXPECT_TRUE(all.contains(u"Tax summary"_qs));
    EXPECT_TRUE(all.contains(u"Schedule C 24b: Deductible meals"_qs)) << all.join(u'|').toStdString();
    EXPECT_TRUE(all.contains(u"Schedule C total"_qs));
    EXPECT_TRUE(all.contains(
        u"3 receipts in other currencies are not in the yearly totals above (they are in the list)."_qs));
    // Two currencies: the list has no total row. Its header says "Total";
    // no row after it does.
    ASSERT_EQ(pages.size(), 2);
    const QStringList rows = texts(pages[1]);
    EXPECT_EQ(rows.first(), u"Receipts"_qs);
    EXPECT_EQ(rows.count(u"Total"_qs), 1) << rows.join(u'|').toStdString();
    // The one rule belongs to the header; a total row would bring a second.
    EXPECT_EQ(count(pages[1], Element::Kind::rule), 1);
}

TEST_F(ReportContentTest, aYearWithOnlyPersonalLinesShowsTheMedicalNote)
{
    ExportSet set = setOf({record("80", "USD", noon(2025, 2, 1), "Clinic")});
    // The receipt is not marked as business, and its line is a personal one. The 100 percent must
    // not turn it into a deduction in the summary.
    set.insights.facts[0].category = core::ReceiptFact::CategoryInfo{
        QUuid::createUuid(), u"Doctor"_qs, u"tag"_qs, u"#000000"_qs, core::TaxLine::medical, dec("100")};
    const QStringList all = texts(laidOut(set, options()));
    const qsizetype heading = all.indexOf(u"Tax summary"_qs);
    ASSERT_GE(heading, 0);
    // The business table is its header alone; the personal rows follow.
    EXPECT_EQ(all.mid(heading + 1, 5),
              QStringList({u"Line"_qs, u"Receipts"_qs, u"Spent"_qs, u"Deductible %"_qs, u"Deductible"_qs}));
    EXPECT_FALSE(all.contains(u"Schedule C total"_qs));
    // The header fills places 1 to 5 after the heading and the medical row places 6 to 10, two of
    // them empty texts, so the note is at 11.
    EXPECT_TRUE(all[heading + 11].startsWith(u"Medical spending is shown, not a deduction"_qs))
        << all.join(u'|').toStdString();
}

TEST_F(ReportContentTest, theListTotalsOneCurrencyInItsTotalColumn)
{
    const ExportSet set =
        setOf({record("1.50", "USD", noon(2025, 1, 2), "A"), record("2", "USD", noon(2025, 1, 3), "B")});
    const MoneyFormat money{options().locale};
    const QString sum = money.text(dec("3.50"), u"USD"_qs);
    for (const bool totalFirst : {false, true}) {
        const QList<ReportColumn> columns = totalFirst ? QList<ReportColumn>{Kind::total, Kind::merchant}
                                                       : QList<ReportColumn>{Kind::merchant, Kind::total};
        const QList<Page> pages = laidOut(set, options(columns));
        ASSERT_EQ(pages.size(), 2);
        const QStringList list = texts(pages[1]);
        ASSERT_GE(list.size(), 4);
        // The last row before the footer, drawn as a total row.
        const QStringList last = list.mid(list.size() - 4, 2);
        EXPECT_EQ(last, totalFirst ? QStringList({sum, QString()}) : QStringList({u"Total"_qs, sum}))
            << list.join(u'|').toStdString();
        // One rule under the header and one for the total row.
        EXPECT_EQ(count(pages[1], Element::Kind::rule), 2);
    }
    // No chosen column has anything to show: the default columns.
    const QStringList titles = texts(laidOut(set, options({Kind::notes, Kind::tags}))[1]);
    EXPECT_EQ(titles.mid(1, 5),
              QStringList({u"Date"_qs, u"Merchant"_qs, u"Category"_qs, u"Paid with"_qs, u"Total"_qs}));
}

TEST_F(ReportContentTest, aWideListTurnsItsPagesSidewaysAndThePicturesComeUpright)
{
    QList<ExportReceipt> receipts;
    // Enough rows for the list to run over more than one page, so that a page added on the way can
    // be seen to be sideways too. The remainder keeps the day between 1 and 28.
    for (int i = 0; i < 80; ++i) {
        ExportReceipt r = record("3", "USD", noon(2025, 1, 1 + i % 28), "Shop");
        // Every chosen column gets something to show, since an empty one could be left out and
        // make the list narrow again. The tip is zero, which still counts as shown.
        r.categoryName = u"Food"_qs;
        r.bookName = u"Home"_qs;
        r.paymentMethod = core::PaymentMethod::cash;
        r.taxAmountEntered = dec("0.20");
        r.tipAmount = dec("0");
        r.notes = u"note"_qs;
        if (i == 0)
            r.attachments = {picture()};
        receipts.append(r);
    }
    Options wide = options({Kind::date, Kind::merchant, Kind::category, Kind::book, Kind::paidWith,
                            Kind::total, Kind::tax, Kind::tip});
    wide.images = Images::onePerPage;
    const QList<Page> pages = laidOut(setOf(receipts), wide);
    ASSERT_GE(pages.size(), 4);
    EXPECT_EQ(pages[0].size, letter);
    EXPECT_EQ(pages[1].size, letter.transposed());
    EXPECT_EQ(pages[2].size, letter.transposed());
    // The summary before the list and the picture after it are upright, so the turn holds for the
    // list's pages alone.
    EXPECT_EQ(pages.last().size, letter);
    EXPECT_EQ(count(pages.last(), Element::Kind::picture), 1);
    // Each page's footer at its own size, numbered to the pages kept.
    const Element& footer = pages[1].elements.last();
    EXPECT_EQ(footer.text, QStringLiteral("Page 2 of %1").arg(pages.size()));
    // On a sideways page the height is 612 and the width 792, so the footer starts at 578 and is
    // 792 - 96 = 696 wide. Measurements taken from the upright page would put it past the bottom
    // edge.
    EXPECT_DOUBLE_EQ(footer.frame.y(), 612 - 34);
    EXPECT_DOUBLE_EQ(footer.frame.width(), 792 - 96);
}

TEST_F(ReportContentTest, aGridHoldsFourFirstPagesAPageAndRunsOnAcrossReceipts)
{
    QList<ExportReceipt> receipts;
    QHash<QUuid, QList<double>> pdfPages;
    for (int i = 0; i < 3; ++i) {
        ExportReceipt r = record("5", "USD", noon(2025, 4, 1 + i), "Store");
        // Two attachments for each of three receipts make six pictures. The PDFs have three pages
        // each, so a grid that showed all of them would hold twelve.
        r.attachments = {picture(), picture("com.adobe.pdf")};
        pdfPages.insert(r.attachments[1].id, {0.7, 0.7, 0.7});
        receipts.append(r);
    }
    Options grid = options();
    grid.images = Images::grid;
    const QList<Page> pages = laidOut(setOf(receipts), grid, aspectsOf(pdfPages));
    QList<qsizetype> perPage;
    for (const Page& page : pages) {
        if (count(page, Element::Kind::picture) > 0)
            perPage.append(count(page, Element::Kind::picture));
        for (const Element& element : page.elements) {
            if (element.kind == Element::Kind::picture) {
                // Page numbers start at 0, so each PDF is shown by its first page.
                EXPECT_EQ(element.page, 0);
            }
        }
    }
    // The first two receipts fill one page of four and the third goes on to the next. A new page
    // for each receipt would have given 2, 2 and 2.
    EXPECT_EQ(perPage, QList<qsizetype>({4, 2}));
    // The grid takes the last two pages, so this is the first of them, the one with the receipt of
    // 1 April.
    const QStringList captions = texts(pages[pages.size() - 2]);
    EXPECT_TRUE(
        captions.contains(u"Apr 1, 2025 · Store · "_qs + MoneyFormat{grid.locale}.text(dec("5"), u"USD"_qs)))
        << captions.join(u'|').toStdString();
}

TEST_F(ReportContentTest, onePerPageGivesEachPdfPageItsOwnPageWithTheDetailsOnTheFirst)
{
    ExportReceipt r = record("12", "USD", noon(2025, 6, 1), "Printer");
    r.attachments = {picture("com.adobe.pdf")};
    const QHash<QUuid, QList<double>> pdfPages{{r.attachments[0].id, {0.7, 0.7, 0.7}}};
    Options each = options();
    each.images = Images::onePerPage;
    const QList<Page> pages = laidOut(setOf({r}), each, aspectsOf(pdfPages));
    // The summary, the list and one page for each of the three PDF pages, which is why the loop
    // starts at page 2.
    ASSERT_EQ(pages.size(), 5);
    for (int p = 0; p < 3; ++p) {
        const QStringList shown = texts(pages[2 + p]);
        EXPECT_TRUE(shown.first().endsWith(QStringLiteral(" (%1/3)").arg(p + 1)))
            << shown.first().toStdString();
        // Details stand beside the first picture alone; the later pages have their title and the
        // picture.
        EXPECT_EQ(shown.contains(u"Merchant"_qs), p == 0) << p;
        EXPECT_EQ(count(pages[2 + p], Element::Kind::picture), 1);
        EXPECT_EQ(std::find_if(pages[2 + p].elements.begin(), pages[2 + p].elements.end(),
                               [](const Element& e) { return e.kind == Element::Kind::picture; })
                      ->page,
                  p);
    }

    // The receipt alone, even with a grid asked for: a page each, no details.
    Options alone = options();
    alone.receiptOnly = true;
    alone.images = Images::grid;
    const QList<Page> receiptPages = laidOut(setOf({r}), alone, aspectsOf(pdfPages));
    // A page of details comes first and then the three pictures. There is no summary or list, and
    // the grid is not used for a single receipt.
    ASSERT_EQ(receiptPages.size(), 4);
    EXPECT_EQ(texts(receiptPages[0]).first(), u"Printer"_qs);
    for (qsizetype i = 1; i < 4; ++i) {
        EXPECT_EQ(count(receiptPages[i], Element::Kind::picture), 1);
        EXPECT_FALSE(texts(receiptPages[i]).contains(u"Merchant"_qs));
    }
}

TEST_F(ReportContentTest, longNotesRunOnOverPagesInsteadOfPastTheMargin)
{
    ExportReceipt r = record("1", "USD", noon(2025, 1, 1), "Notary");
    QStringList words;
    // The words are numbered so that a lost, repeated or reordered piece changes the joined text.
    for (int i = 0; i < 3000; ++i)
        words.append(QStringLiteral("word%1").arg(i));
    r.notes = words.join(u' ');
    Options alone = options();
    alone.receiptOnly = true;
    const QList<Page> pages = laidOut(setOf({r}), alone);
    ASSERT_GE(pages.size(), 2);
    for (const Page& page : pages) {
        for (const Element& element : page.elements)
            EXPECT_LE(element.frame.bottom(), page.size.height() - 22);
    }
    QString joined;
    for (const QString& text : texts(pages)) {
        // Pieces are joined with nothing between them, so each has to keep the space at its break,
        // or two words would run together. A piece cut inside a word would not begin with "word"
        // and would be missing from the comparison.
        if (text.startsWith(u"word"_qs))
            joined += text;
    }
    EXPECT_EQ(joined.simplified(), words.join(u' '));
}

class PDFReportStoreTest : public testing::ExportStoreTest {};

// A seeded library in three currencies with a photo and a two-page PDF,
// read and drawn as the export does: the document passes qpdf's check,
// pdfinfo counts its pages and names its creator, and pdftotext finds every
// total as the report writes it.
TEST_F(PDFReportStoreTest, realReadersAcceptTheReportAndFindEveryTotal)
{
    const auto lunch = receipt("18.40", "USD", noon(2025, 3, 2), "Corner Diner");
    attach(*lunch, testsupport::pngBytes(Qt::darkGreen, QSize(300, 400)), "public.png", 0);
    const auto hotel = receipt("240", "EUR", noon(2024, 11, 20), "Hotel Lindenhof");
    attach(*hotel, testsupport::pdf::pagesPdf(2, 300, 420), "com.adobe.pdf", 0);
    receipt("1200", "JPY", noon(2025, 1, 9), "Kiosk");
    receipt("3.05", "USD", noon(2024, 2, 14), "Bakery");
    save();

    // Declared before the reader, which is given its address, so it is destroyed after it.
    testing::CaptureRendering rendering;
    ExportReader reader(*container_, &rendering);
    const auto set = reader.readFilter(core::ReceiptFilter(), true);
    ASSERT_TRUE(set.ok());
    ASSERT_EQ(set->receipts.size(), 4);
    Options with = options({Kind::date, Kind::merchant, Kind::total});
    with.images = Images::onePerPage;
    const AspectsProvider aspects =
        [&](const ExportReceipt::AttachmentInfo& attachment) -> std::optional<PictureInfo> {
        // The answer has two layers, a store result around an optional value. An error and an
        // attachment without a shape are treated alike here: the layout is told nothing is known.
        auto found = reader.pictureAspects(attachment.id);
        if (!found.ok() || !*found)
            return std::nullopt;
        return PictureInfo{**found};
    };
    qsizetype asked = 0;
    const PictureProvider pictures = [&](const QUuid& attachment,
                                         int pixels) -> std::optional<ReportPicture> {
        ++asked;
        // The sizes asked for stay within the bounds that the frame calculation sets.
        EXPECT_GE(pixels, 400);
        EXPECT_LE(pixels, 1600);
        auto found = reader.reportPicture(attachment, pixels);
        return found.ok() ? *found : std::nullopt;
    };
    const std::optional<QList<Page>> pages = layoutPages(*set, with, aspects);
    ASSERT_TRUE(pages);
    const std::optional<QByteArray> pdf = renderPDF(*pages, pictures);
    ASSERT_TRUE(pdf);
    // One request for the photo and one for each of the two PDF pages.
    EXPECT_EQ(asked, 3);
    ASSERT_TRUE(pdf->startsWith("%PDF-"));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"report.pdf"_qs);
    ASSERT_TRUE(saved(path, *pdf));

    expectQpdfAccepts(path);
    const testing::ToolRun info = testing::runTool(u"pdfinfo"_qs, {path}, "poppler-utils");
    EXPECT_EQ(info.exitCode, 0) << info.errors.toStdString();
    // The line break in the pattern ends the number, so a count that merely begins with the same
    // digits does not match.
    EXPECT_TRUE(
        info.output.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages->size()))))
        << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QRegularExpression(u"Creator:\\s+Tallyworth"_qs)))
        << info.output.toStdString();
    const testing::ToolRun text =
        testing::runTool(u"pdftotext"_qs, {u"-layout"_qs, path, u"-"_qs}, "poppler-utils");
    ASSERT_EQ(text.exitCode, 0) << text.errors.toStdString();
    // The -layout option pads columns with spaces; these are collapsed so that an amount can be
    // searched for as one piece of text.
    const QString shown = text.output.simplified();
    const MoneyFormat money{with.locale};
    // Number formatting can put a no-break space between amount and symbol. Both sides are brought
    // to ordinary single spaces, so the comparison does not depend on which kind the PDF tool
    // writes out.
    const auto plain = [](QString s) { return s.replace(QChar(0x00A0), u' ').simplified(); };
    // The first four are the receipts' own totals, and 21.45 is the sum of the two in dollars,
    // 18.40 + 3.05, which no single receipt has.
    for (const auto& [amount, code] :
         {std::pair{"18.40", "USD"}, {"240", "EUR"}, {"1200", "JPY"}, {"3.05", "USD"}, {"21.45", "USD"}}) {
        const QString expected = plain(money.text(dec(amount), QString::fromLatin1(code)));
        EXPECT_TRUE(shown.contains(expected)) << expected.toStdString() << " not in:\n"
                                              << text.output.toStdString();
    }
    for (const QString& words : {u"Year 2025"_qs, u"Year 2024"_qs, u"Hotel Lindenhof"_qs, u"Page 1 of"_qs})
        EXPECT_TRUE(shown.contains(words)) << words.toStdString();

    // No pages at all still makes a document, one without pages.
    const std::optional<QByteArray> empty = renderPDF({}, pictures);
    ASSERT_TRUE(empty);
    QFile none(dir.filePath(u"none.pdf"_qs));
    ASSERT_TRUE(none.open(QIODevice::WriteOnly));
    none.write(*empty);
    none.close();
    // pdfinfo refuses a document without pages; qpdf counts them.
    const testing::ToolRun noneCheck = testing::runTool(u"qpdf"_qs, {u"--check"_qs, none.fileName()}, "qpdf");
    EXPECT_EQ(noneCheck.exitCode, 0) << noneCheck.output.toStdString();
    const testing::ToolRun noneCount =
        testing::runTool(u"qpdf"_qs, {u"--show-npages"_qs, none.fileName()}, "qpdf");
    EXPECT_EQ(noneCount.output.trimmed(), u"0"_qs) << noneCount.errors.toStdString();
}

// A receipt's PDF invoice of two pages with words on each: the report
// places its pages as pages, so pdftotext finds the invoice's words in the
// report and qpdf accepts it, whatever way the pictures are laid out. A
// damaged PDF beside it leaves its frame blank.
TEST_F(PDFReportStoreTest, pdfAttachmentsGoInAsPagesWhoseTextCanBeFound)
{
    // Each page carries words that appear nowhere else in the records, so finding them shows that
    // the invoice's own text came through. The second page is rotated, which makes the placing
    // deal with swapped sides.
    const QByteArray invoice = testsupport::pdf::writeDocument(
        {{"BT /F1 14 Tf 60 700 Td (Zebra Invoice 4711) Tj ET\n"},
         {"BT /F1 14 Tf 60 700 Td (Second page total 88.20) Tj ET\n", "/Rotate 90"}});
    const auto order = receipt("88.20", "USD", noon(2025, 4, 2), "Zebra Supplies");
    attach(*order, invoice, "com.adobe.pdf", 0);
    const auto broken = receipt("5", "USD", noon(2025, 4, 3), "Broken Files");
    // It begins like a PDF but has no pages or structure after that, so a look at the first bytes
    // is not enough to find the damage. The report has to be completed all the same.
    attach(*broken, "%PDF-1.4 pretend", "com.adobe.pdf", 0);
    save();

    testing::CaptureRendering rendering;
    ExportReader reader(*container_, &rendering);
    const auto set = reader.readFilter(core::ReceiptFilter(), true);
    ASSERT_TRUE(set.ok());
    const AspectsProvider aspects =
        [&](const ExportReceipt::AttachmentInfo& attachment) -> std::optional<PictureInfo> {
        auto found = reader.pictureAspects(attachment.id);
        if (!found.ok() || !*found)
            return std::nullopt;
        return PictureInfo{**found};
    };
    const PictureProvider pictures = [&](const QUuid& attachment,
                                         int pixels) -> std::optional<ReportPicture> {
        auto found = reader.reportPicture(attachment, pixels);
        return found.ok() ? *found : std::nullopt;
    };
    QTemporaryDir dir;
    // Both layouts run on the same set and providers, and the file name carries the layout so that
    // each check reads its own document.
    for (const Images images : {Images::onePerPage, Images::grid}) {
        SCOPED_TRACE(int(images));
        Options with = options();
        with.images = images;
        const std::optional<QList<Page>> pages = layoutPages(*set, with, aspects);
        ASSERT_TRUE(pages);
        const std::optional<QByteArray> pdf = renderPDF(*pages, pictures);
        ASSERT_TRUE(pdf && pdf->startsWith("%PDF-"));
        const QString path = dir.filePath(QStringLiteral("report-%1.pdf").arg(int(images)));
        ASSERT_TRUE(saved(path, *pdf));

        expectQpdfAccepts(path);
        const testing::ToolRun text = testing::runTool(u"pdftotext"_qs, {path, u"-"_qs}, "poppler-utils");
        ASSERT_EQ(text.exitCode, 0) << text.errors.toStdString();
        EXPECT_TRUE(text.output.contains(u"Zebra Invoice 4711"_qs)) << text.output.toStdString();
        // The grid shows first pages only; one per page shows them all.
        EXPECT_EQ(text.output.contains(u"Second page total 88.20"_qs), images == Images::onePerPage);
        // No page of the report is a picture of the invoice.
        EXPECT_FALSE(pdf->contains("/DCTDecode"));
        const testing::ToolRun count = testing::runTool(u"qpdf"_qs, {u"--show-npages"_qs, path}, "qpdf");
        // Invoice pages are placed inside the report's pages, so the document has exactly as many
        // pages as the layout made.
        EXPECT_EQ(count.output.trimmed().toInt(), pages->size());
    }
}

} // namespace
} // namespace qb::exporting
