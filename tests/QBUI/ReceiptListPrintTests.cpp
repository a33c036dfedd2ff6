#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/ReceiptList/ReportColumn.h"

#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/DateFormat.h"

#include "SheetFixture.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace qb::ui {
namespace {

using core::Receipt;
using foundation::Decimal;
using Scope = core::ReceiptFilter::Scope;
using Kind = ReportColumn::Kind;

class ReceiptListPrintTest : public testsupport::SheetFixture {
protected:
    std::shared_ptr<Receipt> shop(const QString& merchant, const Decimal& total, bool needsReview = false)
    {
        auto made = Receipt::make(total, QStringLiteral("USD"));
        made->setMerchantName(merchant);
        made->setPurchaseDate(foundation::Date::fromUnixSeconds(1'700'000'000));
        if (needsReview)
            made->setReviewState(core::ReviewState::needsReview);
        context().insert(made);
        return made;
    }

    void show(const Scope& scope)
    {
        model().setScope(scope);
        model().reload();
    }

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
        return text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    }

    // The report printed to a PDF file on letter paper, as pdftotext reads it.
    QString printedText(const LibraryPrinting::Report& report)
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        EXPECT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is needed";
        const QString path = dir_.filePath(QStringLiteral("report.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        EXPECT_TRUE(LibraryPrinting::paint(report, printer));
        QProcess process;
        process.start(pdftotext, {path, QStringLiteral("-")});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return plain(QString::fromUtf8(process.readAllStandardOutput()));
    }

    static QStringList merchantsOf(const LibraryPrinting::Report& report)
    {
        const qsizetype column = report.titles.indexOf(QStringLiteral("Merchant"));
        QStringList names;
        for (const QStringList& row : report.rows)
            names.append(row.value(column));
        return names;
    }
};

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
        if (c.stored)
            defaults_->setValue(QStringLiteral("reportColumns"), *c.stored);
        else
            defaults_->remove(QStringLiteral("reportColumns"));
        EXPECT_EQ(LibraryPrinting::reportColumns(model()).columns, c.columns);
    }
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

    QList<ReportColumn> all;
    for (int kind = int(Kind::date); kind <= int(Kind::business); ++kind)
        all.append(ReportColumn(Kind(kind)));
    const QList<double> shares = ReportColumn::shares(all, 500);
    double sum = 0;
    for (const double share : shares)
        sum += share * 500;
    EXPECT_NEAR(sum, 500, 1e-6);
    EXPECT_NEAR(shares[0] * 500, 58, 1e-9);  // date
    EXPECT_NEAR(shares[5] * 500, 66, 1e-9);  // total
    EXPECT_NEAR(shares[13] * 500, 46, 1e-9); // business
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
    model().setSort(core::ReceiptSort::merchant);

    show(Scope::all());
    EXPECT_EQ(merchantsOf(readReport()), (QStringList{QStringLiteral("Confirmed"), QStringLiteral("Other")}));
    show(Scope::needsReview());
    EXPECT_EQ(merchantsOf(readReport()), QStringList{QStringLiteral("Waiting")});
    show(Scope::all());
    model().setSelection({waiting->id(), other->id()});
    const LibraryPrinting::Report selected = readReport();
    EXPECT_EQ(merchantsOf(selected), (QStringList{QStringLiteral("Other"), QStringLiteral("Waiting")}));
    ASSERT_TRUE(selected.totalRow);
    EXPECT_EQ(selected.totalRow->first(), QStringLiteral("Total"));

    model().setSelection({waiting->id()});
    const LibraryPrinting::Report one = readReport();
    EXPECT_TRUE(one.options.receiptOnly);
    EXPECT_TRUE(one.rows.isEmpty());
    const QString text = printedText(one);
    const QString total = plain(core::MoneyInput::format(Decimal(7), u"USD", foundation::Locale::current()));
    for (const QString& expected : {QStringLiteral("Waiting"), QStringLiteral("Merchant"),
                                    QStringLiteral("Total"), total, QStringLiteral("Page 1 of 1")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Other")));
}

TEST_F(ReceiptListPrintTest, fiveHundredReceiptsPrintToAPdfWithEveryTotalAsTheListShowsIt)
{
    QStringList totals;
    const foundation::Locale locale = foundation::Locale::current();
    for (int i = 0; i < 500; ++i) {
        const Decimal total = *Decimal::fromString(
            QStringLiteral("%1.%2").arg(100 + i / 100).arg(i % 100, 2, 10, QLatin1Char('0')));
        shop(QStringLiteral("Shop %1").arg(i), total);
        totals.append(core::MoneyInput::format(total, u"USD", locale));
    }
    saveSetUp();
    show(Scope::all());
    const LibraryPrinting::Report report = readReport();
    ASSERT_EQ(report.rows.size(), 500);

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
    EXPECT_EQ(report.titles,
              (QStringList{QStringLiteral("Date"), QStringLiteral("Merchant"), QStringLiteral("Total")}));
    for (const QString& total : totals)
        EXPECT_EQ(text.count(plain(total)), 1) << total.toStdString();
    EXPECT_EQ(text.count(sum), 2) << "the summary line and the total row";
    const qsizetype pages = text.count(QStringLiteral("Page "));
    EXPECT_GT(pages, 5);
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
}

// The whole print: the report is read off the GUI thread, then the print
// dialog asks for the printer, and accepting it prints.
TEST_F(ReceiptListPrintTest, printingReadsTheReportThenAsksForThePrinter)
{
    shop(QStringLiteral("Corner Shop"), Decimal(12));
    saveSetUp();
    show(Scope::all());
    QWidget window;
    window.show();
    QPrinter& printer = LibraryPrinting::sharedPrinter();
    const QString path = dir_.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);

    LibraryPrinting::print(model(), &window);

    QPrintDialog* dialog = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (dialog = window.findChild<QPrintDialog*>()) != nullptr; }, 10000));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(printer.docName(), QStringLiteral("Receipt Report"));
    dialog->accept();
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    printer.setOutputFileName(QString());
}

} // namespace
} // namespace qb::ui
