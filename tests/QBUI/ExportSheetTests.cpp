// The export sheet over a library window: which receipts it starts on,
// periods and Needs Review, the options of each kind, and whole exports run
// through it to the files they write, with their failures and missing files
// told.

#include "QBUI/Export/ExportChoices.h"
#include "QBUI/Export/ExportRun.h"
#include "QBUI/Export/ExportSheet.h"
#include "QBUI/Export/ReportOptionsForm.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Menus/ExportMenu.h"
#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/Shared/DayText.h"

#include "QBExport/Records/ExportReader.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"

#include "SheetFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimeZone>

namespace qb::ui {
namespace {

using Period = ExportChoices::Period;
using Scope = core::ReceiptFilter::Scope;
using Token = core::ReceiptFilter::Token;
using exporting::ReportColumn;

// Noon UTC falls on the same date in zones from twelve hours behind to just under twelve ahead, so
// the day also holds in tests that use the machine's own zone.
foundation::Date utcDay(int year, int month, int day)
{
    return foundation::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone::utc()));
}

// A fixed zone, so that the periods do not depend on where the tests run.
const foundation::Calendar utc{QTimeZone::utc()};

TEST(ExportChoicesTest, periodsAreMonthAndYearTokensCountedFromToday)
{
    // A day in January makes last month cross the year: from 2025-01-15 it is December 2024, not
    // month 0 of 2025.
    const foundation::Date january = utcDay(2025, 1, 15);
    // The period "shown" adds no token, as it leaves the window's own filter to decide.
    EXPECT_FALSE(ExportChoices::periodToken(Period::shown, january, utc).has_value());
    EXPECT_EQ(ExportChoices::periodToken(Period::thisMonth, january, utc), Token::month(2025, 1));
    EXPECT_EQ(ExportChoices::periodToken(Period::lastMonth, january, utc), Token::month(2024, 12));
    EXPECT_EQ(ExportChoices::periodToken(Period::thisYear, january, utc), Token::year(2025));
    EXPECT_EQ(ExportChoices::periodToken(Period::lastYear, january, utc), Token::year(2024));
    const foundation::Locale english(QStringLiteral("en_US"));
    EXPECT_EQ(ExportChoices::periodName(Period::lastMonth, utcDay(2025, 4, 2), utc, english),
              u"March 2025"_qs);
    EXPECT_EQ(ExportChoices::periodName(Period::thisYear, january, utc, english), u"2025"_qs);
    // The name has no extension; the sheet proposes one with it, as the CSV test checks.
    EXPECT_EQ(ExportChoices::defaultFileName(utcDay(2025, 3, 12), utc), u"Receipts 2025-03-12"_qs);
}

TEST(ExportChoicesTest, aPeriodReplacesTheDateTokensOnTopButNotThoseInGroups)
{
    // Two date tokens stand on top, the year 2023 and the last 30 days, and a third, the year
    // 2022, sits inside a group.
    core::ReceiptFilter filter(
        Scope::all(), u"cafe"_qs,
        {Token::year(2023), Token::business(true), Token::anyOf({Token::year(2022)}), Token::lastDays(30)});
    const core::ReceiptFilter narrowed =
        ExportChoices::narrowed(filter, Period::lastMonth, utcDay(2025, 1, 9), utc);
    // Both date tokens on top are gone and the period's comes last. The group and the business
    // token keep their order, and the search text is untouched.
    EXPECT_EQ(narrowed.tokens, QList<Token>({Token::business(true), Token::anyOf({Token::year(2022)}),
                                             Token::month(2024, 12)}));
    EXPECT_EQ(narrowed.text, u"cafe"_qs);
    EXPECT_EQ(ExportChoices::narrowed(filter, Period::shown, utcDay(2025, 1, 9), utc).tokens, filter.tokens);
}

TEST(ExportChoicesTest, tickedColumnsAreStoredInTheOrderShownWithUnofferedOnesKept)
{
    // A custom field that is stored but not among the choices, like one deleted since.
    const QUuid gone = QUuid::createUuid();
    const QUuid mileage = QUuid::createUuid();
    // The one custom field passed in and 14 other columns make 15.
    const QList<ReportColumn> choices = ExportChoices::columnChoices({{mileage, u"Mileage"_qs}});
    EXPECT_EQ(choices.size(), 15);
    const QString stored = u"total,custom:"_qs + gone.toString(QUuid::WithoutBraces).toUpper() + u",date"_qs;
    // Ticking merchant puts the stored columns into the order of the choices: total, gone, date
    // becomes date, merchant, total. The field not offered moves to the end and is not dropped.
    const QString after =
        ExportChoices::toggled(stored, ReportColumn(ReportColumn::Kind::merchant), true, choices);
    EXPECT_EQ(after, u"date,merchant,total,custom:"_qs + gone.toString(QUuid::WithoutBraces).toUpper());
    // Section 3 is the fourth entry: Mileage is offered, so it goes after total and before the
    // field that is gone.
    EXPECT_EQ(ExportChoices::toggled(after, ReportColumn::custom(mileage), true, choices).section(u',', 3, 3),
              u"custom:"_qs + mileage.toString(QUuid::WithoutBraces).toUpper());
    // When two fields share an ID, the first name is kept.
    EXPECT_EQ(ExportChoices::fieldNames({{mileage, u"First"_qs}, {mileage, u"Second"_qs}}).value(mileage),
              u"First"_qs);
}

// Runs exports without a file dialog: the sheet's chooser answers with destination_, and what the
// sheet proposed and whether it wanted a folder are recorded for the tests.
class ExportSheetTest : public testsupport::SheetFixture {
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        ExportSheet::setDestinationChooser(
            [this](QWidget*, ExportKind, bool folder, const QString& proposed) {
                asked_.append(proposed);
                asksForFolder_ = folder;
                return destination_;
            });
    }
    void TearDown() override
    {
        // The chooser is set on the class, not on one sheet, and its callback points at this
        // fixture. Left in place, it would outlive the test.
        ExportSheet::setDestinationChooser({});
        SheetFixture::TearDown();
    }

    // Inserts the receipt without saving, so a test calls saveSetUp() before it shows the rows.
    // The total must be a readable number, because the parsed value is used unchecked; without a
    // day the purchase is dated now.
    std::shared_ptr<core::Receipt> shop(const char* merchant, const char* total, bool waiting = false,
                                        std::optional<foundation::Date> day = std::nullopt)
    {
        auto made = core::Receipt::make(*foundation::Decimal::fromString(std::string_view(total)), u"USD"_qs);
        made->setMerchantName(QString::fromUtf8(merchant));
        made->setPurchaseDate(day.value_or(foundation::Date::now()));
        if (waiting)
            made->setReviewState(core::ReviewState::needsReview);
        context().insert(made);
        return made;
    }

    // Adds the file after those the receipt already has. The sort order is the number of files so
    // far, so the first gets 0 and the second 1, in the order of the calls.
    void attach(core::Receipt& receipt, const QByteArray& bytes, const char* type, const char* name = nullptr)
    {
        auto attachment = core::ReceiptAttachment::make(
            QString::fromLatin1(type), name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt);
        attachment->setBlob(core::AttachmentBlob::make(bytes));
        attachment->setSortOrder(receipt.attachments().size());
        auto list = receipt.attachments();
        list.append(attachment);
        receipt.setAttachments(list);
    }

    // The reload reads the rows again even when the scope is the same as before, so receipts saved
    // since then are among them.
    void show(const Scope& scope)
    {
        model().setScope(scope);
        model().reload();
    }

    // Comes back once the sheet has counted its receipts, since the counts arrive by signal after
    // it is made. EXPECT is used because ASSERT cannot leave a function that returns a value.
    std::unique_ptr<ExportSheet> sheet(ExportKind kind)
    {
        auto made = std::make_unique<ExportSheet>(kind, model());
        QSignalSpy counted(made.get(), &ExportSheet::counted);
        EXPECT_TRUE(counted.wait(10'000));
        return made;
    }

    // Runs the sheet's export to `destination` and waits for its end.
    void exportThrough(ExportSheet& sheet, const QString& destination)
    {
        destination_ = destination;
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.exportButton()->click();
        // The run has to exist as soon as the click returns: the chooser answers at once, with no
        // dialog in between.
        ASSERT_TRUE(sheet.run()) << "no export started";
        QSignalSpy ended(sheet.run(), &ExportRun::finished);
        ASSERT_TRUE(ended.wait(30'000));
        // Lets the sheet act on the end of the run, by closing or by showing an alert, before the
        // test looks at it.
        settle();
    }

    QByteArray contents(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // The chooser's answer, none until a test sets it.
    std::optional<QString> destination_;
    QStringList asked_;
    bool asksForFolder_ = false;
};

TEST_F(ExportSheetTest, oneSelectedReceiptStartsOnTheReceiptsShownExceptForOriginalFiles)
{
    auto one = shop("Bakery", "4.20");
    attach(*one, pngBytes(), "public.png", "bread.png");
    shop("Grocer", "9.99");
    saveSetUp();
    show(Scope::all());
    model().setSelection({one->id()});

    // With one receipt selected out of two, a workbook starts on both. Original files, below,
    // start on the selected one.
    const auto workbook = sheet(ExportKind::excel);
    EXPECT_FALSE(workbook->onlySelected());
    EXPECT_TRUE(workbook->shownButton()->isChecked());
    EXPECT_EQ(workbook->shownButton()->text(), u"Receipts shown (2)"_qs);
    EXPECT_EQ(workbook->selectedButton()->text(), u"Selected receipts (1)"_qs);
    EXPECT_EQ(workbook->exportCount(), 2);

    const auto originals = sheet(ExportKind::originals);
    EXPECT_TRUE(originals->onlySelected());
    // The period narrows the receipts shown, so it is disabled while the selection is exported.
    EXPECT_FALSE(originals->periodPicker()->isEnabled());
    ASSERT_TRUE(originals->singleFileName().has_value());
    // The name is made from the merchant and the total, not from the attachment's own "bread.png".
    // The comparison covers the end alone.
    EXPECT_TRUE(originals->singleFileName()->endsWith(u"Bakery 4.20.png"_qs))
        << originals->singleFileName()->toStdString();
    // The sheet itself is not on screen, so isVisible() would be false whatever the button's
    // state. isVisibleTo() tells whether the button would appear with the sheet.
    EXPECT_FALSE(originals->folderButton()->isVisibleTo(originals.get()));
}

TEST_F(ExportSheetTest, aReceiptWhoseOneFileIsAnEmailOrATextIsSavedAsThatFile)
{
    // The files carry the same name without an extension, so the extension expected has to come
    // from the type.
    const struct {
        const char* type;
        const char* extension;
    } kinds[] = {{"public.email-message", ".eml"}, {"public.plain-text", ".txt"}, {"com.adobe.pdf", ".pdf"}};
    // Each round adds a receipt with the same merchant and total and selects that one alone, which
    // leaves the type as the difference.
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type);
        auto one = shop("Mail Order", "12");
        attach(*one, "From: shop@example.com\r\n\r\nThanks", kind.type, "order");
        saveSetUp();
        show(Scope::all());
        model().setSelection({one->id()});
        const auto originals = sheet(ExportKind::originals);
        ASSERT_TRUE(originals->singleFileName().has_value());
        // The total given as 12 is written with two decimals, hence "12.00" before the extension.
        EXPECT_TRUE(
            originals->singleFileName()->endsWith(u"Mail Order 12.00"_qs + QLatin1String(kind.extension)))
            << originals->singleFileName()->toStdString();
        EXPECT_FALSE(originals->folderButton()->isVisibleTo(originals.get()));
    }
    // A type the library does not name files of still offers the choice.
    auto other = shop("Other", "1");
    attach(*other, "bytes", "public.data");
    saveSetUp();
    model().setSelection({other->id()});
    const auto originals = sheet(ExportKind::originals);
    EXPECT_FALSE(originals->singleFileName().has_value());
}

TEST_F(ExportSheetTest, oneReceiptWaitingIsCountedInTheSingular)
{
    shop("Confirmed", "1");
    shop("Waiting", "2", true);
    saveSetUp();
    show(Scope::all());
    const auto csv = sheet(ExportKind::csv);
    // One receipt waits, so the text has "1 receipt"; with two waiting, a later test expects "2
    // receipts".
    EXPECT_EQ(csv->waitingToggle()->text(), u"Include 1 receipt still in Needs Review"_qs);
}

TEST_F(ExportSheetTest, theReportIsOnTheRegionsPaperAndWritesDaysAsTheList)
{
    // Sizes in points, 72 to the inch: US Letter is 8.5 by 11 inches, so 612 by 792. The other is
    // A4.
    const struct {
        core::RegionProfile region;
        QSizeF paper;
    } regions[] = {{core::RegionProfile::unitedStates, QSizeF(612, 792)},
                   {core::RegionProfile::greece, QSizeF(595, 842)}};
    // No print dialog confirmed: the paper is the region's.
    LibraryPrinting::paperChosen(std::nullopt);
    // Held on to so that the loop can change the region of this one record and save it again,
    // instead of adding settings for each round.
    std::shared_ptr<core::LibrarySettings> settings =
        core::LibrarySettings::make(core::RegionProfile::unitedStates);
    context().insert(settings);
    shop("Hotel", "200", false, utcDay(2025, 3, 5));
    saveSetUp();
    show(Scope::all());
    for (const auto& [region, paper] : regions) {
        SCOPED_TRACE(foundation::rawValue(region).toStdString());
        settings->setRegion(region);
        saveSetUp();
        // A new sheet for each region, made after the region is saved, so that its options start
        // from the new value.
        const auto pdf = sheet(ExportKind::pdf);
        const exporting::PDFReport::Options options = pdf->reportOptions();
        // A4 is 595.28 by 841.89 points, so a difference of up to one point allows for rounding.
        EXPECT_NEAR(options.paperSize.width(), paper.width(), 1);
        EXPECT_NEAR(options.paperSize.height(), paper.height(), 1);
    }
    const foundation::Locale english(u"en_US"_qs);
    // The generic region has no paper of its own to go by and follows the locale: Letter for
    // en_US, A4 for de_DE.
    EXPECT_EQ(LibraryPrinting::regionPaper(core::RegionProfile::generic, english), QSizeF(612, 792));
    EXPECT_EQ(LibraryPrinting::regionPaper(core::RegionProfile::generic, foundation::Locale(u"de_DE"_qs)),
              QPageSize(QPageSize::A4).size(QPageSize::Point));

    // Days as the list writes them, written or in digits as chosen.
    const foundation::Date day = utcDay(2025, 3, 5);
    // The expected text comes from the same function and locale for both settings, and the report
    // has to match it through its option and through dateText alike.
    for (const bool numeric : {false, true}) {
        model().defaults().setValue(core::AppSettings::numericListDatesKey.toString(), numeric);
        const auto pdf = sheet(ExportKind::pdf);
        const exporting::PDFReport::Options options = pdf->reportOptions();
        ASSERT_TRUE(options.dayText);
        const QString listed =
            DayText::text(day, numeric, options.locale, foundation::Calendar::current().timeZone());
        EXPECT_EQ(options.dayText(day), listed);
        EXPECT_EQ(exporting::PDFReport::dateText(day, options), listed);
    }
}

TEST_F(ExportSheetTest, withoutASelectionTheChoiceIsTheReceiptsShown)
{
    shop("Bakery", "4.20");
    saveSetUp();
    show(Scope::all());
    const auto csv = sheet(ExportKind::csv);
    EXPECT_EQ(csv->selectedButton()->text(), u"Selected receipts (0)"_qs);
    // The selection cannot be chosen while it is empty, so the sheet does not end up with nothing
    // to export.
    EXPECT_FALSE(csv->selectedButton()->isEnabled());
    EXPECT_TRUE(csv->shownButton()->isChecked());
    EXPECT_TRUE(csv->exportButton()->isEnabled());
}

TEST_F(ExportSheetTest, receiptsWaitingInNeedsReviewAreLeftOutUnlessIncluded)
{
    shop("Confirmed", "1");
    shop("Waiting", "2", true);
    shop("Also waiting", "3", true);
    saveSetUp();
    show(Scope::all());
    const auto csv = sheet(ExportKind::csv);
    EXPECT_EQ(csv->shownCount(), 3);
    EXPECT_EQ(csv->waitingInShown(), 2);
    EXPECT_TRUE(csv->waitingToggle()->isVisibleTo(csv.get()));
    EXPECT_EQ(csv->waitingToggle()->text(), u"Include 2 receipts still in Needs Review"_qs);
    // Three are shown and two of them wait, so one is left to export. Ticking the box brings the
    // count back to three.
    EXPECT_EQ(csv->exportCount(), 1);
    csv->waitingToggle()->setChecked(true);
    EXPECT_EQ(csv->exportCount(), 3);

    show(Scope::needsReview());
    const auto inReview = sheet(ExportKind::csv);
    // Each receipt here is a waiting one, so leaving them out would empty the export. They are
    // included without asking, and the box is hidden.
    EXPECT_FALSE(inReview->waitingToggle()->isVisibleTo(inReview.get()));
    EXPECT_TRUE(inReview->includesWaiting());
    EXPECT_EQ(inReview->exportCount(), inReview->shownCount());
}

TEST_F(ExportSheetTest, nothingToExportDisablesExport)
{
    // Dated 2001, so it is there among all receipts but falls outside this month.
    shop("Last year", "1", false, utcDay(2001, 6, 6));
    saveSetUp();
    show(Scope::all());
    const auto csv = sheet(ExportKind::csv);
    EXPECT_TRUE(csv->exportButton()->isEnabled());
    // Set up before the period changes, so that the new count's signal is not missed.
    QSignalSpy counted(csv.get(), &ExportSheet::counted);
    // The picker's entries follow the order of periods(), so the position in that list is the
    // index to choose.
    csv->periodPicker()->setCurrentIndex(int(ExportChoices::periods().indexOf(Period::thisMonth)));
    ASSERT_TRUE(counted.wait(10'000));
    EXPECT_EQ(csv->exportCount(), 0);
    EXPECT_FALSE(csv->exportButton()->isEnabled());
}

TEST_F(ExportSheetTest, aCsvExportWritesTheFileAndClosesTheSheet)
{
    // A spreadsheet would take a cell that begins with = for a formula, so the file is expected to
    // hold the name with an apostrophe in front.
    shop("=Formula Cafe", "12.5");
    shop("Waiting", "3", true);
    saveSetUp();
    show(Scope::all());
    const auto csv = sheet(ExportKind::csv);
    // Turns the total 12.5 into -12.50 in the file. The choice is also kept in the defaults, which
    // the last line of the test checks.
    csv->negativeToggle()->setChecked(true);
    // Shown first, since the check that the sheet is no longer visible would otherwise pass
    // without any closing.
    csv->open();
    const QString path = dir_.filePath(QStringLiteral("out.csv"));
    exportThrough(*csv, path);
    EXPECT_TRUE(asked_.value(0).startsWith(u"Receipts "_qs) && asked_.value(0).endsWith(u".csv"_qs));
    EXPECT_FALSE(csv->isVisible());
    const QString text = QString::fromUtf8(contents(path));
    EXPECT_TRUE(text.contains(u",'=Formula Cafe,"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u",-12.50,"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Waiting"_qs));
    EXPECT_EQ(model().defaults().boolean(u"csvNegativeAmounts"_qs), true);
}

TEST_F(ExportSheetTest, aWorkbookExportWritesOneSheetPerBookWhenAsked)
{
    auto travel = book(u"Travel"_qs, 0);
    auto r = shop("Hotel", "200");
    r->setBook(travel);
    // Belongs to no book, so the workbook has one receipt with a book and one without.
    shop("Kiosk", "2");
    saveSetUp();
    show(Scope::all());
    const auto excel = sheet(ExportKind::excel);
    excel->perBookToggle()->setChecked(true);
    const QString path = dir_.filePath(QStringLiteral("out.xlsx"));
    exportThrough(*excel, path);
    const QByteArray bytes = contents(path);
    EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
    // An .xlsx file is a ZIP archive, which keeps the names of its entries uncompressed. A plain
    // search of the bytes is therefore enough to find a fourth worksheet.
    EXPECT_TRUE(bytes.contains("xl/worksheets/sheet4.xml"));
}

TEST_F(ExportSheetTest, aFailedExportIsToldAndTheSheetStaysOpenWithItsChoices)
{
    shop("Bakery", "1");
    saveSetUp();
    show(Scope::all());
    const auto csv = sheet(ExportKind::csv);
    csv->open();
    // The folder does not exist, so the file cannot be created and the run ends in a failure.
    exportThrough(*csv, dir_.filePath(QStringLiteral("no such folder/out.csv")));
    ASSERT_TRUE(csv->alert());
    EXPECT_EQ(csv->alert()->windowTitle(), u"Export failed"_qs);
    EXPECT_TRUE(csv->alert()->informativeText().contains(u"no such folder"_qs))
        << csv->alert()->informativeText().toStdString();
    EXPECT_TRUE(csv->isVisible());
    // Enabled again once the run is over, so that the person can choose another place and retry.
    EXPECT_TRUE(csv->exportButton()->isEnabled());
    csv->alert()->close();
}

TEST_F(ExportSheetTest, originalFilesGoIntoAZipAndMissingOnesAreTold)
{
    // Three files in all: two on the first receipt and one on the second, whose bytes are removed
    // below.
    auto first = shop("Bakery", "4.20");
    attach(*first, pngBytes(), "public.png");
    attach(*first, "%PDF-1.4 pretend", "com.adobe.pdf");
    auto second = shop("Grocer", "9.99");
    attach(*second, pngBytes(), "public.png");
    saveSetUp();
    // The second file's bytes are gone from the library.
    second->attachments().first()->setBlob(nullptr);
    // Saved a second time so that the library holds the attachment without its bytes; before this
    // it was stored whole.
    saveSetUp();
    show(Scope::all());
    const auto originals = sheet(ExportKind::originals);
    originals->open();
    QList<qsizetype> progress;
    const QString path = dir_.filePath(QStringLiteral("originals.zip"));
    destination_ = path;
    // The steps of exportThrough are written out here because the progress has to be connected
    // between the start of the run and its end.
    originals->exportButton()->click();
    ASSERT_TRUE(originals->run());
    QObject::connect(originals->run(), &ExportRun::progressChanged,
                     [&](qsizetype done, qsizetype) { progress.append(done); });
    QSignalSpy ended(originals->run(), &ExportRun::finished);
    ASSERT_TRUE(ended.wait(30'000));
    settle();
    // An archive is a single file, so the chooser must have been asked for a file and not for a
    // folder.
    EXPECT_FALSE(asksForFolder_);
    ASSERT_FALSE(progress.isEmpty());
    // Progress begins at 0, before the first file is done. With three files planned and one
    // missing, it ends at 2.
    EXPECT_EQ(progress.front(), 0);
    // The missing file, last in the plan, is skipped without a step.
    EXPECT_EQ(progress.back(), 2);
    ASSERT_TRUE(originals->alert());
    EXPECT_EQ(originals->alert()->text(), u"1 file was not on this computer."_qs);
    EXPECT_TRUE(contents(path).startsWith("PK\x03\x04"));
    // The missing file is told first; the sheet is expected to be gone after the person has closed
    // the alert.
    originals->alert()->close();
    settle();
    EXPECT_FALSE(originals->isVisible());
}

TEST_F(ExportSheetTest, aCancelledRunWritesNothing)
{
    shop("Bakery", "1");
    saveSetUp();
    show(Scope::all());
    const auto csv = sheet(ExportKind::csv);
    const QString path = dir_.filePath(QStringLiteral("never.csv"));
    // Set before the run starts, so the run finds it already cancelled. It is called directly on
    // this thread and its outcome is returned, with no sheet or signal involved.
    const std::atomic<bool> cancelled{true};
    const ExportRun::Outcome outcome = ExportRun::run(csv->snapshot(path), cancelled);
    EXPECT_EQ(outcome.kind, ExportRun::Outcome::Kind::cancelled);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ExportSheetTest, aPdfReportHasTheTitleTypedOrTheWindowsOwn)
{
    auto travel = book(u"Travel"_qs, 0);
    auto r = shop("Hotel", "200");
    r->setBook(travel);
    saveSetUp();
    show(Scope::book(travel->id()));
    const auto pdf = sheet(ExportKind::pdf);
    ReportOptionsForm* form = pdf->reportOptionsForm();
    ASSERT_TRUE(form);
    // The placeholders show what the report uses when the fields are left empty: the window's
    // title and a description of the scope.
    EXPECT_EQ(form->titleField()->placeholderText(), u"Travel"_qs);
    EXPECT_EQ(form->subtitleField()->placeholderText(), u"Book: Travel"_qs);
    // Spaces alone count as no title, so the window's own is used. Around a real title they are
    // cut off.
    form->titleField()->setText(u"   "_qs);
    EXPECT_EQ(pdf->reportOptions().title, u"Travel"_qs);
    form->titleField()->setText(u"  Trip  "_qs);
    EXPECT_EQ(pdf->reportOptions().title, u"Trip"_qs);
    pdf->periodPicker()->setCurrentIndex(int(ExportChoices::periods().indexOf(Period::thisYear)));
    // Choosing a period adds it to the subtitle after a comma, as in ", 2025" for this year.
    EXPECT_TRUE(pdf->defaultSubtitle().endsWith(u", "_qs + QString::number(QDate::currentDate().year())));

    // Only one column ticked cannot be cleared.
    model().defaults().setValue(u"reportColumns"_qs, u"merchant"_qs);
    // A new sheet, so that its form starts from the single column just stored. That column's box
    // is ticked but disabled, while the others can still be ticked.
    const auto again = sheet(ExportKind::pdf);
    for (QCheckBox* box : again->reportOptionsForm()->columnBoxes()) {
        if (box->isChecked())
            EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
        else
            EXPECT_TRUE(box->isEnabled()) << box->text().toStdString();
    }
    const QString path = dir_.filePath(QStringLiteral("report.pdf"));
    again->open();
    exportThrough(*again, path);
    EXPECT_TRUE(contents(path).startsWith("%PDF-"));
}

TEST_F(ExportSheetTest, theExportMenuSelectsItsReceiptsAndTheWindowPresentsTheSheet)
{
    auto a = shop("A", "1");
    auto b = shop("B", "2");
    saveSetUp();
    show(Scope::all());
    // Made before the menu is used, because the window is what answers the model's export request
    // by showing the sheet.
    LibraryWindow window(model(), actions(), nullptr);
    // The menu gets its receipts by ID while nothing is selected in the model; triggering an
    // action is what selects them.
    ExportMenu menu(model(), {a->id(), b->id()});
    for (const QAction* action : menu.actions())
        EXPECT_TRUE(action->isEnabled());
    // The third action is the PDF export, as the request checked below shows.
    menu.actions().value(2)->trigger();
    EXPECT_EQ(model().selection(), QSet<QUuid>({a->id(), b->id()}));
    EXPECT_EQ(model().exportRequest(), ExportKind::pdf);
    ASSERT_TRUE(window.exportSheet());
    EXPECT_TRUE(window.exportSheet()->isVisible());
    window.exportSheet()->reject();
    settle();
    // Closing the sheet has to clear the request as well as the window's sheet, so that the same
    // kind can be asked for again.
    EXPECT_FALSE(model().exportRequest().has_value());
    EXPECT_FALSE(window.exportSheet());
    EXPECT_TRUE(window.canExport());
    // The second way in: the window is told directly, without the menu or a request set by the
    // test.
    window.showExportSheet(ExportKind::csv);
    ASSERT_TRUE(window.exportSheet());
    EXPECT_EQ(static_cast<ExportSheet*>(window.exportSheet())->kind(), ExportKind::csv);
    window.exportSheet()->reject();
    settle();
}

} // namespace
} // namespace qb::ui
