// The CSV import sheet over a library: what it shows for each layout, the
// mapping strip, re-reading in another encoding, the bounded preview and
// problem list, and imports run through it; the window model's reading of
// the chosen file.

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Sheets/CSVImportSheet.h"

#include "QBExport/Csv/ReceiptCSV.h"

#include "ScopedLocale.h"
#include "SheetFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace qb::ui {
namespace {

using exporting::CSVColumn;
using exporting::CSVImportPlan;

class CSVImportSheetTest : public testsupport::SheetFixture {
protected:
    CSVImportRequest request(const QByteArray& bytes, const QString& name = QStringLiteral("file.csv"))
    {
        auto made = CSVImportRequest::make(name, bytes, core::RegionProfile::unitedStates);
        EXPECT_TRUE(made.has_value());
        return made.value_or(CSVImportRequest());
    }

    std::unique_ptr<CSVImportSheet> open(const QByteArray& bytes)
    {
        auto sheet = std::make_unique<CSVImportSheet>(request(bytes), model());
        waitForRows(*sheet);
        return sheet;
    }

    static void waitForRows(CSVImportSheet& sheet)
    {
        if (!sheet.isValidating())
            return;
        QSignalSpy validated(&sheet, &CSVImportSheet::validated);
        ASSERT_TRUE(validated.wait(20'000));
    }

    static QByteArray spreadsheet(int ready, int problems)
    {
        QByteArray text = "Date,Vendor,Amount\n";
        for (int i = 0; i < ready; ++i)
            text +=
                "2024-02-" + QByteArray::number(i % 28 + 1) + ",Shop " + QByteArray::number(i) + ",1.50\n";
        for (int i = 0; i < problems; ++i)
            text += "someday,Bad " + QByteArray::number(i) + ",abc\n";
        return text;
    }
};

TEST_F(CSVImportSheetTest, theFirstHundredReceiptsAndFiftyProblemsAreShownAndEveryReadyOneImported)
{
    auto sheet = open(spreadsheet(150, 70));
    EXPECT_EQ(sheet->readyReceipts().size(), 150);
    EXPECT_EQ(sheet->preview()->rowCount(), 100);
    EXPECT_EQ(sheet->problemList()->count(), 50);
    EXPECT_EQ(sheet->problemList()->item(0)->text(),
              u"Line 152: Total “abc” is not an amount; Date “someday” is not a date"_qs);
    EXPECT_EQ(sheet->footer()->text(), u"70 rows with problems will be skipped."_qs);
    EXPECT_EQ(sheet->importButton()->text(), u"Import 150 Receipts"_qs);
    EXPECT_TRUE(sheet->importButton()->isEnabled());
    EXPECT_FALSE(sheet->mappingStrip()->isHidden());

    QSignalSpy ended(&model(), &LibraryModel::csvImportEnded);
    sheet->importButton()->click();
    EXPECT_TRUE(sheet->isImporting());
    EXPECT_EQ(sheet->cancelButton()->text(), u"Close"_qs);
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    ASSERT_TRUE(ended.wait(30'000));
    ASSERT_TRUE(sheet->alert());
    EXPECT_EQ(sheet->alert()->text(), u"Import finished"_qs);
    EXPECT_EQ(sheet->alert()->informativeText(), u"150 receipts imported."_qs);
    EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZRECEIPT"_qs).trimmed(), u"150"_qs);
}

TEST_F(CSVImportSheetTest, aFileWithOnlyProblemsCannotBeImported)
{
    auto sheet = open(spreadsheet(0, 3));
    EXPECT_EQ(sheet->preview()->rowCount(), 0);
    EXPECT_EQ(sheet->footer()->text(), u"3 rows with problems will be skipped."_qs);
    EXPECT_FALSE(sheet->importButton()->isEnabled());
}

TEST_F(CSVImportSheetTest, aFieldIsFedByOneColumnAndNewColumnsStartIgnored)
{
    auto sheet = open("Date,Total,Memo,Amount\n2024-01-01,1,x,2,extra\n");
    ASSERT_EQ(sheet->plan().columnCount(), 5);
    EXPECT_EQ(sheet->columnChoice(1), CSVColumn::total);
    EXPECT_EQ(sheet->columnChoice(3), CSVColumn::total) << "the file maps both; the first one is read";
    sheet->setColumnChoice(3, CSVColumn::total);
    EXPECT_EQ(sheet->columnChoice(1), std::nullopt);
    EXPECT_EQ(sheet->columnChoice(3), CSVColumn::total);
    sheet->setColumnChoice(2, std::nullopt);
    EXPECT_EQ(sheet->columnChoice(3), CSVColumn::total);
    EXPECT_EQ(sheet->columnChoice(4), std::nullopt);
    sheet->setColumnChoice(6, CSVColumn::notes);
    EXPECT_EQ(sheet->plan().mapping.size(), 7);
    EXPECT_EQ(sheet->plan().mapping[5], std::nullopt);
    waitForRows(*sheet);
    ASSERT_EQ(sheet->readyReceipts().size(), 1);
    EXPECT_EQ(sheet->readyReceipts()[0].total, foundation::Decimal(2));
    const auto cards = sheet->mappingStrip()->findChildren<QLabel*>();
    EXPECT_TRUE(
        std::any_of(cards.begin(), cards.end(), [](QLabel* label) { return label->text() == u"#5"; }));
}

TEST_F(CSVImportSheetTest, anotherEncodingReadsTheFileAgainAndAnUnreadableOneChangesNothing)
{
    // "Café" in Windows-1252: not UTF-8, so guessed as Windows Latin.
    auto sheet = open("Date;Vendor;Amount\n2024-01-01;Caf\xE9;1,5\n");
    ASSERT_EQ(sheet->plan().encoding, exporting::CSVReader::Encoding::windowsLatin);
    EXPECT_EQ(sheet->readyReceipts().value(0).merchantName, u"Café"_qs);
    sheet->setDateOrder(CSVImportPlan::DateOrder::dayMonthYear);
    sheet->setEncoding(exporting::CSVReader::Encoding::macRoman);
    QTRY_COMPARE_WITH_TIMEOUT(sheet->plan().encoding, exporting::CSVReader::Encoding::macRoman, 10'000);
    EXPECT_EQ(sheet->plan().dateOrder, CSVImportPlan::DateOrder::yearMonthDay) << "read again, guessed again";
    waitForRows(*sheet);
    EXPECT_EQ(sheet->readyReceipts().value(0).merchantName, u"Caf\u00C8"_qs);
    sheet->setEncoding(exporting::CSVReader::Encoding::utf8);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isValidating(), 10'000);
    EXPECT_EQ(sheet->plan().encoding, exporting::CSVReader::Encoding::macRoman);
    EXPECT_EQ(sheet->encodingPicker()->currentText(), u"Mac Roman"_qs);
}

TEST_F(CSVImportSheetTest, eachLayoutShowsItsOptions)
{
    exporting::ExportReceipt r;
    r.id = QUuid::createUuid();
    r.total = foundation::Decimal(5);
    r.currencyCode = u"EUR"_qs;
    const QByteArray own = exporting::ReceiptCSV::makeText({r}, {}, foundation::Calendar::current(), true);
    auto ownSheet = open(own);
    EXPECT_EQ(ownSheet->plan().format, CSVImportPlan::Format::quillbin);
    EXPECT_TRUE(ownSheet->encodingPicker()->isHidden());
    EXPECT_EQ(ownSheet->mappingStrip(), nullptr);
    EXPECT_TRUE(ownSheet->warnsOfNegativeTotals());

    auto predecessor = open("094012345,1,Shop,05/03/2023,note,12.50,Food\n");
    EXPECT_EQ(predecessor->plan().format, CSVImportPlan::Format::quillbin2);
    EXPECT_FALSE(predecessor->encodingPicker()->isHidden());
    EXPECT_EQ(predecessor->mappingStrip(), nullptr);
    EXPECT_EQ(predecessor->datesPicker()->currentText(), u"12/03/2025 (day first)"_qs);
}

TEST_F(CSVImportSheetTest, theBookShownInTheWindowIsPreselected)
{
    auto archived = book(u"Old"_qs, 0, true);
    auto current = book(u"Current"_qs, 1);
    saveSetUp();
    model().setScope(core::ReceiptFilter::Scope::book(archived->id()));
    auto sheet = open(spreadsheet(1, 0));
    EXPECT_EQ(sheet->bookID(), archived->id());
    EXPECT_EQ(sheet->bookPicker()->count(), 2) << "No Book and the one book not archived";
    model().setScope(core::ReceiptFilter::Scope::all());
    auto other = open(spreadsheet(1, 0));
    EXPECT_EQ(other->bookID(), std::nullopt);
    EXPECT_EQ(other->bookPicker()->currentText(), u"No Book"_qs);
    (void)current;
}

TEST_F(CSVImportSheetTest, theResultMessageNamesWhatWasMade)
{
    const testsupport::ScopedLocale english(QStringLiteral("en_US"));
    exporting::CSVImportResult result;
    result.imported = 3;
    result.alreadyPresent = 2;
    result.createdCategories = {u"Food"_qs, u"Travel"_qs};
    result.createdFields = {u"Miles"_qs};
    EXPECT_EQ(
        CSVImportSheet::resultMessage(result).toStdString(),
        "3 receipts imported. 2 were already in the library. New categories: Food and Travel New custom "
        "fields: Miles");
}

TEST_F(CSVImportSheetTest, theModelReadsTheFileOnAWorkerAndRefusesWhatItCannotImport)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(u"good.csv"_qs);
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(spreadsheet(2, 0));
    file.close();
    QSignalSpy changed(&model(), &LibraryModel::csvImportChanged);
    model().openCSVImport(good);
    ASSERT_TRUE(changed.wait(10'000));
    ASSERT_TRUE(model().csvImport());
    EXPECT_EQ(model().csvImport()->fileName, u"good.csv"_qs);

    QSignalSpy refused(&model(), &LibraryModel::csvImportRefused);
    const QString large = dir.filePath(u"large.csv"_qs);
    QFile big(large);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(LibraryModel::kLargestCSVFile + 1));
    big.close();
    model().openCSVImport(large);
    ASSERT_TRUE(refused.wait(10'000));
    EXPECT_EQ(refused.last().at(0).toString(), u"This file is too large to import"_qs);

    const QString empty = dir.filePath(u"empty.csv"_qs);
    QFile blank(empty);
    ASSERT_TRUE(blank.open(QIODevice::WriteOnly));
    blank.close();
    model().openCSVImport(empty);
    ASSERT_TRUE(refused.wait(10'000));
    EXPECT_EQ(refused.last().at(0).toString(), u"This file could not be read as CSV"_qs);
}

TEST_F(CSVImportSheetTest, theWindowShowsTheSheetAndTellsHowAnImportEndedOnceTheSheetIsClosed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"spreadsheet.csv"_qs);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(spreadsheet(40, 0));
    file.close();
    LibraryWindow window(model(), actions(), nullptr);
    window.show();
    ASSERT_TRUE(window.canImportCSV());
    QSignalSpy changed(&model(), &LibraryModel::csvImportChanged);
    EXPECT_TRUE(window.openCSVImport(path));
    ASSERT_TRUE(changed.wait(10'000));
    auto* sheet = qobject_cast<CSVImportSheet*>(window.csvImportSheet());
    ASSERT_TRUE(sheet);
    waitForRows(*sheet);

    QSignalSpy ended(&model(), &LibraryModel::csvImportEnded);
    sheet->importButton()->click();
    ASSERT_EQ(sheet->cancelButton()->text(), u"Close"_qs);
    sheet->cancelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.csvImportSheet(), 5'000);
    EXPECT_FALSE(model().csvImport()) << "closing the sheet lets the request go";
    ASSERT_TRUE(ended.count() > 0 || ended.wait(30'000));
    ASSERT_TRUE(window.csvImportAlert());
    EXPECT_EQ(window.csvImportAlert()->text(), u"Import finished"_qs);
    EXPECT_EQ(window.csvImportAlert()->informativeText(), u"40 receipts imported."_qs);
    EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZRECEIPT"_qs).trimmed(), u"40"_qs);
}

} // namespace
} // namespace qb::ui
