/*
 * Drives the printing of a receipt list from end to end: options and columns taken from the list
 * model, reading and page layout, drawing on a QPrinter, and the job, progress sheet, dialog and
 * alert around it. Most tests insert receipts, save them and set the model's scope or selection;
 * then they read a report directly or start a print and wait for its outcome. Printed output is
 * judged from PDF files with the poppler command line tools, which must be installed. Whole prints
 * go through one shared printer, so a test points it at a PDF file before it starts a job.
 */
#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/ReceiptList/PrintJob.h"
#include "QBUI/ReceiptList/PrintedPages.h"
#include "QBUI/ReceiptList/ReportColumn.h"
#include "QBUI/Sheets/PrintProgressSheet.h"

#include "QBExport/Report/ReportContent.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/DateFormat.h"

#include "SheetFixture.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace qb::ui {
namespace {

using core::Receipt;
using foundation::Decimal;
using Scope = core::ReceiptFilter::Scope;
using Kind = ReportColumn::Kind;

// Helpers here that return a value check with EXPECT_*, because GoogleTest's ASSERT_* can only be
// used in functions returning void. After a failed check readReport() and laidOutTexts() therefore
// go on with an empty report or list, so the test records the failure instead of dereferencing a
// result that is not there.
class ReceiptListPrintTest : public testsupport::SheetFixture {
protected:
    // Inserts a receipt into the context without saving it; tests that read or print call
    // saveSetUp() after their inserts. The fixed purchase time lies in 2023, which the test with
    // 500 receipts relies on when it looks for "Year 2023". One currency for all lets a report add
    // the totals into a single sum.
    std::shared_ptr<Receipt> shop(const QString& merchant, const Decimal& total, bool needsReview = false)
    {
        auto made = Receipt::make(total, QStringLiteral("USD"));
        made->setMerchantName(merchant);
        made->setPurchaseDate(foundation::Date::fromUnixSeconds(1'700'000'000));
        // Without the flag the state stays as Receipt::make() leaves it, and the tests expect such
        // receipts to be printed from the scope of all receipts.
        if (needsReview)
            made->setReviewState(core::ReviewState::needsReview);
        context().insert(made);
        return made;
    }

    // The scope is set before the reload, so that the reload already works with the new one.
    void show(const Scope& scope)
    {
        model().setScope(scope);
        model().reload();
    }

    // Builds the request and the options from the model as it stands now, so scope, search, sort
    // and selection must be set before the call.
    LibraryPrinting::Report readReport()
    {
        auto report = LibraryPrinting::read(*container_, LibraryPrinting::request(model()),
                                            LibraryPrinting::options(model()));
        EXPECT_TRUE(report.ok());
        return report.ok() ? *report : LibraryPrinting::Report{};
    }

    // Text extraction gives the no-break spaces of amounts as plain spaces.
    static QString plain(QString text)
    {
        // Expected amounts must go through this too: a formatted amount may hold U+00A0 or U+202F,
        // and would then not be found in extracted text where both have become plain spaces. The
        // parameter is taken by value, so the caller's string is left unchanged.
        return text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    }

    // The text of a PDF file, as pdftotext reads it.
    static QString pdfText(const QString& path)
    {
        // The "-" makes pdftotext write to standard output, from where popplerTool() returns it,
        // instead of to a file beside the PDF.
        return plain(popplerTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    }

    // The size of each page of a PDF file in points, as pdfinfo reads it
    // ("612 x 792").
    static QStringList pdfPageSizes(const QString& path)
    {
        // With a page range pdfinfo prints a numbered size for the pages in it; without one it
        // gives a single "Page size:" entry, which the pattern below does not match. Pages after
        // the 1000th would not be listed.
        const QString info =
            popplerTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                    QStringLiteral("-l"), QStringLiteral("1000"), path});
        QStringList sizes;
        // Captures only the two numbers, so "Page    1 size: 612 x 792 pts (letter)" gives "612 x
        // 792". The list has one entry per page in page order, which lets callers use its length
        // as the page count.
        static const QRegularExpression line(QStringLiteral(R"(Page\s+\d+\s+size:\s+([\d.]+ x [\d.]+))"));
        for (auto match = line.globalMatch(info); match.hasNext();)
            sizes.append(match.next().captured(1));
        return sizes;
    }

    // Runs a tool to its end and returns its standard output as text. A tool that is not
    // installed, runs longer than 60 seconds or exits with a code other than 0 fails the test, in
    // the last case with the tool's own error output in the message.
    static QString popplerTool(const QString& name, const QStringList& arguments)
    {
        const QString tool = QStandardPaths::findExecutable(name);
        EXPECT_FALSE(tool.isEmpty()) << name.toStdString() << " (poppler-utils) is needed";
        QProcess process;
        process.start(tool, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The report printed to a PDF file on letter paper, as pdftotext reads it.
    QString printedText(const LibraryPrinting::Report& report)
    {
        // The file stays in dir_ after the call, and a test can examine it further under this
        // name, as the check with pdfimages does. A second call in the same test writes to the
        // same path. The printer is a local one, so the shared printer's settings are not touched.
        const QString path = dir_.filePath(QStringLiteral("report.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        EXPECT_TRUE(LibraryPrinting::paint(report, printer, container_.get()));
        return pdfText(path);
    }

    // The shared printer set to print to a PDF file on letter paper, as a
    // person would in the print dialog.
    QString printToFile(const QString& name)
    {
        const QString path = dir_.filePath(name);
        // Paper size and orientation are set on every call because TearDown() clears only the file
        // name: A5 chosen on the shared printer in one test could otherwise still be set in the
        // next one run by the same process.
        QPrinter& printer = LibraryPrinting::sharedPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Portrait);
        return path;
    }

    // An empty name switches QPrinter's printing to a file off, so a later user of the shared
    // printer does not write to this test's path.
    void TearDown() override
    {
        // The shared printer is left as it was found, for the next test.
        LibraryPrinting::sharedPrinter().setOutputFileName(QString());
        SheetFixture::TearDown();
    }

    // The print dialog shown over `window`, if any.
    static QPrintDialog* shownDialog(const QWidget& window)
    {
        // Visibility is checked because a dialog that was closed can still be a child of the
        // window until it is deleted.
        for (QPrintDialog* dialog : window.findChildren<QPrintDialog*>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // How a print job went: its stages in turn and how it ended.
    struct Watched {
        QList<PrintJob::Stage> stages;
        // Empty until the job emits finished, so has_value() serves as the condition to wait for.
        std::optional<PrintJob::Outcome> outcome;
    };
    // Connects after print() has returned, when the job is already in its preparing stage; that
    // stage is therefore not in the list, and a full print records choosingPrinter, printing,
    // finished. The lambdas share ownership of the result, and the caller's copy keeps it readable
    // after the job has been deleted.
    static std::shared_ptr<Watched> watch(PrintJob& job)
    {
        auto watched = std::make_shared<Watched>();
        QObject::connect(&job, &PrintJob::stageChanged,
                         [watched](PrintJob::Stage stage) { watched->stages.append(stage); });
        QObject::connect(&job, &PrintJob::finished,
                         [watched](PrintJob::Outcome outcome) { watched->outcome = outcome; });
        return watched;
    }

    // Keeps the report's order. A receipt without a merchant gives an empty string, so positions
    // still match those of the receipts.
    static QStringList merchantsOf(const LibraryPrinting::Report& report)
    {
        QStringList names;
        for (const exporting::ExportReceipt& receipt : report.set.receipts)
            names.append(receipt.merchantName.value_or(QString()));
        return names;
    }

    // The texts of the report laid out on letter paper, page after page.
    static QStringList laidOutTexts(const LibraryPrinting::Report& report)
    {
        // The size is letter paper in points, 72 to the inch: 8.5 x 72 = 612 and 11 x 72 = 792.
        const auto pages = PrintedPages::layOut(report, QSizeF(612, 792), nullptr);
        EXPECT_TRUE(pages);
        QStringList texts;
        // The conditional yields a temporary list that lives as long as the loop, and an empty one
        // if the layout gave nothing.
        for (const auto& page : pages ? pages->pages : QList<exporting::PDFReport::Page>()) {
            for (const auto& element : page.elements) {
                if (element.kind == exporting::PDFReport::Element::Kind::text)
                    texts.append(element.text);
            }
        }
        return texts;
    }
};

// Rules held by the cases: one selected receipt gives the title "Receipt" and a report of that
// receipt only, while its scope line still names the list's scope. Several selected receipts
// replace the scope line with their number. A book or tag lends its name to the title, and a
// search text does so too.
TEST_F(ReceiptListPrintTest, theTitleAndScopeLineFollowTheSelectionScopeAndSearch)
{
    auto travel = book(QStringLiteral("Travel"), 0);
    auto client = tag(QStringLiteral("Client & Co"));
    auto first = shop(QStringLiteral("One"), Decimal(1));
    auto second = shop(QStringLiteral("Two"), Decimal(2));
    auto third = shop(QStringLiteral("Three"), Decimal(3));
    saveSetUp();
    struct Case {
        const char* name;
        Scope scope;
        QString search;
        QSet<QUuid> selection;
        QString title;
        QString scopeLine;
        bool receiptOnly;
    };
    // The search case shows that the two texts treat spaces differently: "  coffee " becomes the
    // title "coffee", but the scope line quotes it with its spaces, just as it was typed.
    const QList<Case> cases{
        {"one selected in Needs Review",
         Scope::needsReview(),
         {},
         {first->id()},
         QStringLiteral("Receipt"),
         QStringLiteral("Needs Review"),
         true},
        {"three selected",
         Scope::all(),
         {},
         {first->id(), second->id(), third->id()},
         QStringLiteral("Receipt Report"),
         QStringLiteral("Selected receipts (3)"),
         false},
        {"a book",
         Scope::book(travel->id()),
         {},
         {},
         QStringLiteral("Travel"),
         QStringLiteral("Book: Travel"),
         false},
        {"a search with spaces",
         Scope::all(),
         QStringLiteral("  coffee "),
         {},
         QStringLiteral("coffee"),
         QStringLiteral("All receipts, matching “  coffee ”"),
         false},
        {"a tag",
         Scope::tag(client->id()),
         {},
         {},
         QStringLiteral("Client & Co"),
         QStringLiteral("Tag: Client & Co"),
         false},
        {"Recently Deleted",
         Scope::recentlyDeleted(),
         {},
         {},
         QStringLiteral("Receipt Report"),
         QStringLiteral("Recently Deleted"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one model, so each sets scope, search and selection, the empty ones
        // included; otherwise a value from the case before would carry over.
        model().setScope(c.scope);
        model().setSearchText(c.search);
        model().setSelection(c.selection);
        const LibraryPrinting::Options options = LibraryPrinting::options(model());
        EXPECT_EQ(options.title, c.title);
        EXPECT_EQ(options.scope, c.scopeLine);
        EXPECT_EQ(options.receiptOnly, c.receiptOnly);
    }
}

TEST_F(ReceiptListPrintTest, theReportColumnsComeFromTheSettingWithTheDefaultsAsFallback)
{
    const QUuid field = QUuid::createUuid();
    const QString lower = field.toString(QUuid::WithoutBraces).toLower();
    struct Case {
        std::optional<QString> stored;
        QList<ReportColumn> columns;
    };
    const QList<ReportColumn> defaults{Kind::date, Kind::merchant, Kind::category, Kind::paidWith,
                                       Kind::total};
    // Names are matched with their case and unknown ones are dropped. "Total,nope" thus leaves
    // nothing and gives the defaults, as an absent setting and a lone comma do. Repeated columns
    // are kept, as in "total,date,total". Of the three custom entries only the first counts:
    // "Custom:" has the wrong case and "x" is not a UUID.
    const QList<Case> cases{
        {std::nullopt, defaults},
        {QStringLiteral(","), defaults},
        {QStringLiteral("Total,nope"), defaults},
        {QStringLiteral("total,date,total"), {Kind::total, Kind::date, Kind::total}},
        {QStringLiteral("custom:") + lower + QStringLiteral(",Custom:") + lower + QStringLiteral(",custom:x"),
         {ReportColumn::custom(field)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(missing)")).toStdString());
        // An absent setting is a case of its own, so the key is removed rather than set to an
        // empty string.
        if (c.stored)
            defaults_->setValue(QStringLiteral("reportColumns"), *c.stored);
        else
            defaults_->remove(QStringLiteral("reportColumns"));
        EXPECT_EQ(LibraryPrinting::reportColumns(model()).columns, c.columns);
    }
    // A custom column is written with its UUID in upper case, though the cases above show that
    // lower case is accepted when it is read.
    EXPECT_EQ(ReportColumn::custom(field).rawValue(),
              QStringLiteral("custom:") + field.toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(ReceiptListPrintTest, narrowColumnsGetTheirMinimumWidthFromTheOthers)
{
    const QList<double> defaults = ReportColumn::shares(ReportColumn::defaults(), 500);
    const QList<double> weights{1.0, 1.9, 1.4, 1.2, 1.1};
    ASSERT_EQ(defaults.size(), 5);
    for (qsizetype i = 0; i < 5; ++i)
        EXPECT_NEAR(defaults[i], weights[i] / 6.6, 1e-9);

    // Counts through the enumerators, so their values must run without gaps from date to business.
    // The indexes used below follow that order: a kind added or moved in the enum shifts them.
    QList<ReportColumn> all;
    for (int kind = int(Kind::date); kind <= int(Kind::business); ++kind)
        all.append(ReportColumn(Kind(kind)));
    const QList<double> shares = ReportColumn::shares(all, 500);
    double sum = 0;
    for (const double share : shares)
        sum += share * 500;
    // Raising some columns to their minimum must not widen the table: the others give up the
    // difference, and the fractions still add up to 1.
    EXPECT_NEAR(sum, 500, 1e-6);
    EXPECT_NEAR(shares[0] * 500, 58, 1e-9);  // date
    EXPECT_NEAR(shares[5] * 500, 66, 1e-9);  // total
    EXPECT_NEAR(shares[13] * 500, 46, 1e-9); // business
    // Columns without a fixed minimum in play pay for the raised ones. Merchant has 1.9 / 6.6 of
    // 500, about 144 points, among the five defaults, and only about 31 with every kind present.
    EXPECT_NEAR(shares[1] * 500, 30.9, 0.1); // merchant shrinks
    EXPECT_NEAR(shares[8] * 500, 45.6, 0.1); // notes shrinks
    EXPECT_TRUE(ReportColumn::shares({}, 500).isEmpty());
}

TEST_F(ReceiptListPrintTest, receiptsThatNeedReviewArePrintedOnlyFromNeedsReviewOrWhenSelected)
{
    auto confirmed = shop(QStringLiteral("Confirmed"), Decimal(5));
    auto waiting = shop(QStringLiteral("Waiting"), Decimal(7), true);
    auto other = shop(QStringLiteral("Other"), Decimal(9));
    saveSetUp();
    // Sorting by merchant makes the expected order certain: Confirmed, Other, Waiting.
    model().setSort(core::ReceiptSort::merchant);

    show(Scope::all());
    EXPECT_EQ(merchantsOf(readReport()), (QStringList{QStringLiteral("Confirmed"), QStringLiteral("Other")}));
    show(Scope::needsReview());
    EXPECT_EQ(merchantsOf(readReport()), QStringList{QStringLiteral("Waiting")});
    show(Scope::all());
    // A selection overrides the rule that leaves "Waiting" out of the scope of all receipts. It is
    // a set without an order, so the report follows the model's sort and "Other" comes first.
    model().setSelection({waiting->id(), other->id()});
    const LibraryPrinting::Report selected = readReport();
    EXPECT_EQ(merchantsOf(selected), (QStringList{QStringLiteral("Other"), QStringLiteral("Waiting")}));
    // The list (date, merchant, total) ends in its total row: "Total", an
    // empty merchant, the sum of both.
    const QStringList listed = laidOutTexts(selected);
    // The last occurrence is needed because "Total" is also the heading of a column. The three
    // texts from there on are the cells of the row in column order, with 7 + 9 = 16 as the sum.
    const qsizetype totalRow = listed.lastIndexOf(QStringLiteral("Total"));
    ASSERT_GE(totalRow, 0);
    EXPECT_EQ(listed.mid(totalRow, 3),
              (QStringList{QStringLiteral("Total"), QString(),
                           core::MoneyInput::format(Decimal(16), u"USD", foundation::Locale::current())}));

    // One receipt: its own page, then its picture on a page of its own.
    ASSERT_TRUE(
        capture::AttachmentActions::attachData(pngBytes(), QStringLiteral("scan.png"), *waiting).ok());
    // The picture was attached after the first save, so it has to be saved as well before the
    // report is read again.
    saveSetUp();
    model().setSelection({waiting->id()});
    const LibraryPrinting::Report one = readReport();
    EXPECT_TRUE(one.options.receiptOnly);
    EXPECT_EQ(one.set.receipts.size(), 1);
    const QString text = printedText(one);
    const QString total = plain(core::MoneyInput::format(Decimal(7), u"USD", foundation::Locale::current()));
    for (const QString& expected : {QStringLiteral("Waiting"), QStringLiteral("Date"),
                                    QStringLiteral("Total"), total, QStringLiteral("Page 2 of 2")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    // "Other" was in the previous selection; its absence shows that the report holds only the
    // receipt selected now.
    EXPECT_FALSE(text.contains(QStringLiteral("Other")));
    const QString images = popplerTool(
        QStringLiteral("pdfimages"), {QStringLiteral("-list"), dir_.filePath(QStringLiteral("report.pdf"))});
    EXPECT_EQ(images.trimmed().split(u'\n').size(), 3) << "a heading, a rule and the picture\n"
                                                       << images.toStdString();
}

TEST_F(ReceiptListPrintTest, fiveHundredReceiptsPrintToAPdfWithEveryTotalAsTheListShowsIt)
{
    QStringList totals;
    const foundation::Locale locale = foundation::Locale::current();
    for (int i = 0; i < 500; ++i) {
        // Gives 500 different totals from 100.00 to 104.99; the padding to two digits makes i = 7
        // into 100.07 and i = 499 into 104.99. Their sum is 500 x 100 + (0 + 1 + ... + 499) / 100
        // = 50000 + 1247.50 = 51247.50, the amount expected below.
        const Decimal total = *Decimal::fromString(
            QStringLiteral("%1.%2").arg(100 + i / 100).arg(i % 100, 2, 10, QLatin1Char('0')));
        shop(QStringLiteral("Shop %1").arg(i), total);
        totals.append(core::MoneyInput::format(total, u"USD", locale));
    }
    saveSetUp();
    show(Scope::all());
    const LibraryPrinting::Report report = readReport();
    ASSERT_EQ(report.set.receipts.size(), 500);

    const QString text = printedText(report);
    const QString sum = plain(core::MoneyInput::format(*Decimal::fromString(u"51247.50"), u"USD", locale));
    const QString madeOn = foundation::formatDate(report.options.generatedAt.toDateTime(), u"yMMMd", locale);
    for (const QString& expected :
         {QStringLiteral("Receipt Report"), QStringLiteral("All receipts"),
          QStringLiteral("Made on ") + madeOn, QStringLiteral("500 receipts, ") + sum,
          QStringLiteral("Receipts"), QStringLiteral("Date"), QStringLiteral("Merchant"),
          QStringLiteral("Total"), QStringLiteral("Shop 499"),
          QStringLiteral("A summary for your records, not tax advice")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    // Empty columns (category, paid with) are left out.
    QStringList titles;
    // Columns are dropped according to the receipts: the options may name category and paid with,
    // but no receipt made by shop() has a value for them.
    for (const auto& [column, title] :
         exporting::PDFReport::Content::listColumns(report.options, report.set.receipts))
        titles.append(title);
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Date"), QStringLiteral("Merchant"), QStringLiteral("Total")}));
    // Totals are distinct and of equal length, so none is part of another, and a count of 1 means
    // that its receipt is listed exactly once.
    for (const QString& total : totals)
        EXPECT_EQ(text.count(plain(total)), 1) << total.toStdString();
    EXPECT_EQ(text.count(sum), 4)
        << "the summary line, the year's one category and its total, and the list's total row";
    EXPECT_TRUE(text.contains(QStringLiteral("Year 2023")));
    // Counts the page footers. The number must agree with the one printed in the last footer, so a
    // page without a footer, or the words "Page " elsewhere in the text, would make the check
    // below fail.
    const qsizetype pages = text.count(QStringLiteral("Page "));
    EXPECT_GT(pages, 5);
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
}

// The whole print: the report is read and laid out off the GUI thread
// behind a progress sheet, the print dialog asks for the printer, and
// accepting it draws the pages off the GUI thread; one print at a time.
TEST_F(ReceiptListPrintTest, printingPreparesTheReportAsksForThePrinterThenDrawsIt)
{
    shop(QStringLiteral("Corner Shop"), Decimal(12));
    saveSetUp();
    show(Scope::all());
    QWidget window;
    window.show();
    const QString path = printToFile(QStringLiteral("printed.pdf"));

    // Returns while the report is still being prepared. A QPointer is needed because the job
    // deletes itself after it has finished, and the pointer then becomes null.
    const QPointer<PrintJob> job = LibraryPrinting::print(model(), &window);
    ASSERT_TRUE(job);
    const auto watched = watch(*job);
    EXPECT_EQ(job->stage(), PrintJob::Stage::preparing);
    ASSERT_TRUE(job->progressSheet());
    EXPECT_TRUE(job->progressSheet()->isVisible());
    EXPECT_EQ(job->progressSheet()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(LibraryPrinting::isPrinting());
    EXPECT_EQ(LibraryPrinting::print(model(), &window), nullptr) << "a second print waits for the first";

    QPrintDialog* dialog = nullptr;
    // Waiting runs the event loop, which the job needs to take in the worker's answer and show the
    // dialog. The condition also stores the dialog it found for the steps that follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog(window)) != nullptr; }, 10000));
    EXPECT_EQ(job->stage(), PrintJob::Stage::choosingPrinter);
    EXPECT_EQ(job->progressSheet(), nullptr) << "the sheet goes before the dialog comes";
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(LibraryPrinting::sharedPrinter().docName(), QStringLiteral("Receipt Report"));
    // Accepting moves the job on within this call, so the new stage can be checked at once without
    // waiting.
    dialog->accept();
    EXPECT_EQ(job->stage(), PrintJob::Stage::printing);

    ASSERT_TRUE(QTest::qWaitFor([&] { return watched->outcome.has_value(); }, 20000));
    EXPECT_EQ(*watched->outcome, PrintJob::Outcome::printed);
    EXPECT_EQ(watched->stages,
              (QList<PrintJob::Stage>{PrintJob::Stage::choosingPrinter, PrintJob::Stage::printing,
                                      PrintJob::Stage::finished}));
    EXPECT_FALSE(LibraryPrinting::isPrinting());
    EXPECT_TRUE(QTest::qWaitFor([&] { return job.isNull(); }, 5000)) << "the job goes once finished";
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Corner Shop")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 2"))) << "the summary, then the table";
    EXPECT_EQ(window.findChild<QMessageBox*>(QStringLiteral("printFailureAlert")), nullptr);
}

// The GUI thread's event loop keeps turning while the receipts are read and
// laid out and while the pages are drawn: a timer fires in both stages.
TEST_F(ReceiptListPrintTest, theEventLoopTurnsWhileTheReportIsPreparedAndWhileItIsDrawn)
{
    // The number has to be large enough for reading, layout and drawing to last while the event
    // loop turns; with a few receipts a stage might be over before the timer fires in it.
    constexpr int count = 1500;
    for (int i = 0; i < count; ++i)
        shop(QStringLiteral("Shop %1").arg(i), Decimal(1 + i % 40));
    saveSetUp();
    show(Scope::all());
    QWidget window;
    window.show();
    const QString path = printToFile(QStringLiteral("long.pdf"));

    const QPointer<PrintJob> job = LibraryPrinting::print(model(), &window);
    ASSERT_TRUE(job);
    const auto watched = watch(*job);
    QHash<PrintJob::Stage, int> turns;
    QTimer turning;
    // A timer with interval 0 fires whenever the event loop has dealt with its pending events, so
    // its count shows how often the loop turned.
    turning.setInterval(0);
    QObject::connect(&turning, &QTimer::timeout, [&] {
        // The job can be deleted while the timer is still running, and its stage must not be asked
        // for then.
        if (!job)
            return;
        ++turns[job->stage()];
        // Accepts the print dialog from inside the loop, so that the print goes on to drawing
        // without a separate wait.
        if (QPrintDialog* dialog = shownDialog(window))
            dialog->accept();
    });
    turning.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched->outcome.has_value(); }, 60000));
    turning.stop();

    EXPECT_EQ(*watched->outcome, PrintJob::Outcome::printed);
    // A count of 0 would mean that the GUI thread was blocked for the whole of that stage.
    EXPECT_GT(turns.value(PrintJob::Stage::preparing), 0);
    EXPECT_GT(turns.value(PrintJob::Stage::printing), 0);
    const QString text = pdfText(path);
    for (const QString& expected :
         {QStringLiteral("Receipt Report"), QStringLiteral("All receipts"), QStringLiteral("Shop 0"),
          QStringLiteral("Shop 1499"), QStringLiteral("%1 receipts, ").arg(count)})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    const qsizetype pages = text.count(QStringLiteral("Page "));
    EXPECT_GT(pages, 20);
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
}

// Cancel on the progress sheet, or Escape, ends the print while it is
// prepared: the job finishes as cancelled at once, no dialog follows when
// the worker's answer comes, and nothing is written.
TEST_F(ReceiptListPrintTest, cancellingWhileTheReportIsPreparedPrintsNothing)
{
    for (int i = 0; i < 300; ++i)
        shop(QStringLiteral("Shop %1").arg(i), Decimal(3));
    saveSetUp();
    show(Scope::all());
    // The two ways must have the same result. Each pass starts a print of its own, which also
    // shows that a cancelled print does not block the next one.
    const struct {
        const char* name;
        std::function<void(PrintProgressSheet&)> cancel;
    } ways[] = {
        {"the Cancel button", [](PrintProgressSheet& sheet) { sheet.cancelButton()->click(); }},
        {"Escape", [](PrintProgressSheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QWidget window;
        window.show();
        const QString path = printToFile(QStringLiteral("cancelled.pdf"));
        // Both passes use the same path, so a file from an earlier pass must not be there when the
        // test checks that none was written.
        QFile::remove(path);

        const QPointer<PrintJob> job = LibraryPrinting::print(model(), &window);
        ASSERT_TRUE(job);
        const auto watched = watch(*job);
        // Cancelling may delete the sheet, hence a QPointer and the later check that accepts
        // either a deleted sheet or a hidden one.
        const QPointer<PrintProgressSheet> sheet = job->progressSheet();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->canCancel());
        way.cancel(*sheet);

        // No event loop runs between the cancel and this check, so the outcome must have been set
        // within the click or key press itself.
        ASSERT_TRUE(watched->outcome.has_value());
        EXPECT_EQ(*watched->outcome, PrintJob::Outcome::cancelled);
        EXPECT_FALSE(LibraryPrinting::isPrinting());
        // The worker's answer comes and is dropped.
        qb::ui::BackgroundWork::pool().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        // The order matters: the pools are drained first, so that the worker's answer is already
        // queued when the events are processed. Only then can a dialog shown by mistake be
        // noticed.
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater() when called outside a running event
        // loop, so the deferred deletes are sent by hand; otherwise the job might still exist in
        // the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
        EXPECT_EQ(shownDialog(window), nullptr);
        EXPECT_TRUE(job.isNull());
        EXPECT_FALSE(QFileInfo::exists(path));
        // The job goes from preparing straight to finished, without choosingPrinter or printing.
        EXPECT_EQ(watched->stages, QList<PrintJob::Stage>{PrintJob::Stage::finished});
    }
}

// A print that fails says so over the window (and nothing is passed for a
// printout): receipts that cannot be read, and a printer (here a file in a
// folder that does not exist) that cannot be drawn on.
TEST_F(ReceiptListPrintTest, aPrintThatFailsIsToldInAnAlert)
{
    shop(QStringLiteral("Corner Shop"), Decimal(12));
    saveSetUp();
    show(Scope::all());

    {
        SCOPED_TRACE("a printer that cannot be drawn on");
        QWidget window;
        window.show();
        printToFile(QStringLiteral("printed.pdf"));
        // Replaces the path set just before with one in a folder that is never created, so the
        // output file cannot be opened. Reading, layout and the dialog still work, and the failure
        // comes only with the drawing.
        LibraryPrinting::sharedPrinter().setOutputFileName(
            dir_.filePath(QStringLiteral("missing/printed.pdf")));
        const QPointer<PrintJob> job = LibraryPrinting::print(model(), &window);
        ASSERT_TRUE(job);
        const auto watched = watch(*job);
        QPrintDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog(window)) != nullptr; }, 10000));
        dialog->accept();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched->outcome.has_value(); }, 20000));
        EXPECT_EQ(*watched->outcome, PrintJob::Outcome::failed);
        auto* alert = window.findChild<QMessageBox*>(QStringLiteral("printFailureAlert"));
        // The alert must be there as soon as the outcome is known; the test does not wait for it
        // separately.
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert->text(), PrintJob::failureText());
        EXPECT_EQ(alert->informativeText(), PrintJob::drawFailureDetail());
        EXPECT_FALSE(LibraryPrinting::isPrinting());
    }
    {
        SCOPED_TRACE("receipts that cannot be read");
        QWidget window;
        window.show();
        auto connection = container_->connect();
        ASSERT_TRUE(connection.ok());
        // Dropping the table makes every later read of receipts fail, so this block must stay the
        // last one in the test. The print fails while preparing and never reaches the printer,
        // whose output path still points into the folder that does not exist.
        ASSERT_TRUE((*connection)->execute(QStringLiteral("DROP TABLE ZRECEIPT;")).ok());
        const QPointer<PrintJob> job = LibraryPrinting::print(model(), &window);
        ASSERT_TRUE(job);
        const auto watched = watch(*job);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched->outcome.has_value(); }, 20000));
        EXPECT_EQ(*watched->outcome, PrintJob::Outcome::failed);
        EXPECT_EQ(watched->stages, QList<PrintJob::Stage>{PrintJob::Stage::finished})
            << "no dialog was shown";
        EXPECT_EQ(shownDialog(window), nullptr);
        auto* alert = window.findChild<QMessageBox*>(QStringLiteral("printFailureAlert"));
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->text(), PrintJob::failureText());
        // With an empty reason the detail text is only its fixed beginning. The shown text must
        // start with that and be longer, which proves that a reason follows without tying the test
        // to its wording.
        EXPECT_TRUE(alert->informativeText().startsWith(PrintJob::readFailureDetail(QString())))
            << alert->informativeText().toStdString();
        EXPECT_GT(alert->informativeText().size(), PrintJob::readFailureDetail(QString()).size())
            << "the store's reason is given";
    }
}

// The report is laid out on the shared printer's paper before the dialog;
// paper chosen in the dialog has the pages laid out again before any is
// drawn.
TEST_F(ReceiptListPrintTest, thePaperChosenInTheDialogHasThePagesLaidOutAgain)
{
    for (int i = 0; i < 80; ++i)
        shop(QStringLiteral("Shop %1").arg(i), Decimal(2));
    saveSetUp();
    show(Scope::all());
    QWidget window;
    window.show();
    const QString path = printToFile(QStringLiteral("a5.pdf"));

    const QPointer<PrintJob> job = LibraryPrinting::print(model(), &window);
    ASSERT_TRUE(job);
    const auto watched = watch(*job);
    QPrintDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog(window)) != nullptr; }, 10000));
    // The person opens the printer's properties and chooses A5 there (the
    // properties run modally inside the click).
    bool chosen = false;
    // Has to be scheduled before the click: click() does not return until the properties dialog is
    // closed, and the timer fires inside that dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget* properties = QApplication::activeModalWidget();
        ASSERT_TRUE(properties && properties != dialog);
        auto* paper = properties->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
        ASSERT_TRUE(paper) << "the printer's paper sizes";
        const int a5 = paper->findText(QPageSize(QPageSize::A5).name());
        ASSERT_GE(a5, 0);
        paper->setCurrentIndex(a5);
        // An ASSERT_* inside the lambda leaves only the lambda, not the test, so this flag tells
        // the test body that the paper was really chosen.
        chosen = true;
        qobject_cast<QDialog*>(properties)->accept();
    });
    QPushButton* button = dialog->findChild<QPushButton*>(QStringLiteral("properties"));
    ASSERT_TRUE(button);
    button->click();
    ASSERT_TRUE(chosen);
    dialog->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched->outcome.has_value(); }, 20000));
    EXPECT_EQ(*watched->outcome, PrintJob::Outcome::printed);

    const QStringList sizes = pdfPageSizes(path);
    ASSERT_FALSE(sizes.isEmpty());
    // A5 is 148 x 210 mm, which is 420 x 595 in whole points. Every page must have that size, so
    // none is left from the layout made for letter paper.
    EXPECT_EQ(sizes, QStringList(sizes.size(), QStringLiteral("420 x 595")));
    // Lays the same receipts out on letter paper for comparison. A5 has half the height or less to
    // offer per page, so pages merely scaled or cut down to A5 would give the same number as here,
    // not a larger one.
    const auto onLetter = PrintedPages::layOut(readReport(), QSizeF(612, 792), nullptr);
    ASSERT_TRUE(onLetter);
    EXPECT_GT(sizes.size(), onLetter->pages.size()) << "laid out for the smaller paper";
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(sizes.size())));
    EXPECT_TRUE(text.contains(QStringLiteral("Shop 79")));
}

// Pages are measured without the printer and drawn on it in their own
// orientations (many columns go across), and the printer keeps the
// orientation that was chosen.
TEST_F(ReceiptListPrintTest, pagesAreDrawnInTheirOwnOrientationAndThePrinterKeepsItsOwn)
{
    // Built by hand, without the store, so that the layout gets exactly these eight filled columns
    // and 60 rows.
    LibraryPrinting::Report report;
    report.options.title = QStringLiteral("Wide");
    report.options.scope = QStringLiteral("All receipts");
    report.options.columns = {Kind::date,  Kind::merchant, Kind::category, Kind::book,
                              Kind::total, Kind::tax,      Kind::notes,    Kind::number};
    for (int i = 0; i < 60; ++i) {
        exporting::ExportReceipt receipt;
        receipt.id = QUuid::createUuid();
        receipt.createdAt = foundation::Date::fromUnixSeconds(1'700'000'000);
        receipt.merchantName = QStringLiteral("Shop %1").arg(i);
        receipt.categoryName = QStringLiteral("Food");
        receipt.bookName = QStringLiteral("Home");
        receipt.total = Decimal(1);
        receipt.currencyCode = QStringLiteral("USD");
        receipt.taxAmountEntered = *Decimal::fromString(QStringLiteral("0.10"));
        receipt.notes = QStringLiteral("note %1").arg(i);
        receipt.documentNumber = QString::number(i);
        report.set.receipts.append(receipt);
    }

    QPrinter printer(QPrinter::HighResolution);
    const QString path = dir_.filePath(QStringLiteral("wide.pdf"));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);

    // The layout takes the paper's size as plain numbers, not the printer itself; suits() then
    // tells whether finished pages still match a printer's paper.
    const auto pages = PrintedPages::layOut(report, PrintedPages::paperOf(printer), nullptr);
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->suits(printer));
    QList<qsizetype> drawn;
    // The callback gets page numbers that start at 1, once per page and in order, together with
    // the unchanging page count.
    ASSERT_TRUE(pages->draw(printer, nullptr, [&](qsizetype page, qsizetype count) {
        EXPECT_EQ(count, pages->pages.size());
        drawn.append(page);
    }));
    QList<qsizetype> everyPage;
    for (qsizetype page = 1; page <= pages->pages.size(); ++page)
        everyPage.append(page);
    EXPECT_EQ(drawn, everyPage);
    // Drawing turns the paper for the table's pages, yet the printer must report portrait
    // afterwards, as it was set before.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);

    const QStringList sizes = pdfPageSizes(path);
    ASSERT_GE(sizes.size(), 2);
    // The summary stays upright at 612 x 792, and the pages after it have the two sides swapped to
    // make room for the columns.
    EXPECT_EQ(sizes.first(), QStringLiteral("612 x 792")) << "the summary page";
    EXPECT_EQ(sizes.mid(1), QStringList(sizes.size() - 1, QStringLiteral("792 x 612"))) << "the table";

    printer.setPageSize(QPageSize(QPageSize::A4));
    EXPECT_FALSE(pages->suits(printer)) << "other paper";
}

// A layout that is told to stop gives no pages.
TEST_F(ReceiptListPrintTest, aLayoutToldToStopGivesNoPages)
{
    LibraryPrinting::Report report;
    report.options.columns = {ReportColumn(Kind::merchant)};
    for (int i = 0; i < 100; ++i) {
        exporting::ExportReceipt receipt;
        receipt.merchantName = QStringLiteral("Shop %1").arg(i);
        receipt.currencyCode = QStringLiteral("USD");
        report.set.receipts.append(receipt);
    }
    qsizetype told = 0;
    // The callback is given the receipts laid out so far and their total, and its return value
    // decides whether the layout goes on. It returns true up to 9 and false at 10.
    const auto stopped =
        PrintedPages::layOut(report, QSizeF(612, 792), nullptr, [&](qsizetype done, qsizetype total) {
            EXPECT_EQ(total, 100);
            told = done;
            return done < 10;
        });
    EXPECT_FALSE(stopped);
    // Exactly 10 also shows that the callback is not called again after it has returned false.
    EXPECT_EQ(told, 10);
}

// The progress sheet's words and its Cancel, step by step: Cancel (and
// Escape) ask for the print to stop until pages are drawn; closing the
// sheet does nothing; finish() closes it.
TEST_F(ReceiptListPrintTest, theProgressSheetSaysWhereThePrintIsAndCancelsUntilPagesAreDrawn)
{
    using Step = PrintProgressSheet::Step;
    QWidget window;
    window.show();
    PrintProgressSheet sheet(&window);
    int asked = 0;
    // Counts the requests only. The sheet does not close itself on a cancel, so it can be taken
    // through the remaining cases.
    QObject::connect(&sheet, &PrintProgressSheet::cancelRequested, [&] { ++asked; });
    sheet.open();
    // The noun follows the total, not the number done: "0 of 1 receipt" but "250 of 1000
    // receipts". When drawing, 0 pages done already reads as page 1, and 12 of 12 stays at page 12
    // instead of going past the end.
    const struct {
        Step step;
        qsizetype done;
        qsizetype total;
        QString text;
        bool cancels;
    } cases[] = {
        {Step::reading, 0, 0, QStringLiteral("Reading the receipts to print…"), true},
        {Step::layingOut, 0, 1, QStringLiteral("Preparing 0 of 1 receipt…"), true},
        {Step::layingOut, 250, 1000, QStringLiteral("Preparing 250 of 1000 receipts…"), true},
        {Step::drawing, 0, 12, QStringLiteral("Printing page 1 of 12…"), false},
        {Step::drawing, 12, 12, QStringLiteral("Printing page 12 of 12…"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        sheet.setProgress(c.step, c.done, c.total);
        EXPECT_EQ(sheet.text(), c.text);
        EXPECT_EQ(sheet.canCancel(), c.cancels);
        EXPECT_EQ(sheet.cancelButton()->isEnabled(), c.cancels);
        // Escape and the button each ask once, so a step that can be cancelled adds 2. While pages
        // are drawn both add nothing: the button is disabled, and click() has no effect on a
        // disabled button.
        const int before = asked;
        QTest::keyClick(&sheet, Qt::Key_Escape);
        sheet.cancelButton()->click();
        EXPECT_EQ(asked - before, c.cancels ? 2 : 0);
        // close() returns false because the sheet refuses to be closed, even in steps that can be
        // cancelled; only finish() takes it away.
        EXPECT_FALSE(sheet.close());
        EXPECT_TRUE(sheet.isVisible());
    }
    sheet.finish();
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace qb::ui
