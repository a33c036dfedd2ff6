// The CSV import sheet over a library: what it shows for each layout, the
// mapping strip, re-reading in another encoding, the bounded preview and
// problem list, and imports run through it; the window model's reading of
// the chosen file.

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Sheets/CSVColumnStrip.h"
#include "QBUI/Sheets/CSVImportSheet.h"

#include "QBExport/Csv/ReceiptCSV.h"

#include "GermanBankExport.h"
#include "ScopedLocale.h"
#include "SheetFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace qb::ui {
namespace {

using exporting::CSVColumn;
using exporting::CSVImportPlan;

// Runs each test against a real sheet built over the fixture's model. A test turns CSV bytes into
// a request, opens a sheet on it and waits until the rows have been checked, since the ready
// receipts and the problem list are only complete then. A test that changes the mapping has to
// wait again before it reads rows.
class CSVImportSheetTest : public testsupport::SheetFixture {
protected:
    // The region is fixed to the United States, so guesses that depend on the region do not vary
    // with the machine.
    CSVImportRequest request(const QByteArray& bytes, const QString& name = QStringLiteral("file.csv"))
    {
        auto made = CSVImportRequest::make(name, bytes, core::RegionProfile::unitedStates);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The failure
        // is recorded and value_or hands back an empty request rather than reading a missing one.
        EXPECT_TRUE(made.has_value());
        return made.value_or(CSVImportRequest());
    }

    // Builds the sheet and runs the event loop until its rows are checked. A test that needs the
    // sheet before that has to construct it itself.
    std::unique_ptr<CSVImportSheet> open(const QByteArray& bytes)
    {
        auto sheet = std::make_unique<CSVImportSheet>(request(bytes), model());
        waitForRows(*sheet);
        return sheet;
    }

    static void waitForRows(CSVImportSheet& sheet)
    {
        // Without this return, a sheet whose rows are already checked would leave the spy waiting
        // for a signal that has come and gone, and the wait would time out.
        if (!sheet.isValidating())
            return;
        QSignalSpy validated(&sheet, &CSVImportSheet::validated);
        // ASSERT leaves just this helper: the failure is recorded, but the calling test goes on.
        ASSERT_TRUE(validated.wait(20'000));
    }

    static QByteArray spreadsheet(int ready, int problems)
    {
        QByteArray text = "Date,Vendor,Amount\n";
        // The day runs from 1 to 28 and starts over, which keeps every date inside February: i =
        // 27 gives 28, i = 28 gives 1 again.
        for (int i = 0; i < ready; ++i)
            text +=
                "2024-02-" + QByteArray::number(i % 28 + 1) + ",Shop " + QByteArray::number(i) + ",1.50\n";
        // Both the date and the amount are unreadable, so a single row carries two reasons.
        for (int i = 0; i < problems; ++i)
            text += "someday,Bad " + QByteArray::number(i) + ",abc\n";
        return text;
    }
};

TEST_F(CSVImportSheetTest, theFirstHundredReceiptsAndFiftyProblemsAreShownAndEveryReadyOneImported)
{
    // Both numbers lie above what the sheet displays, 100 receipts and 50 problems, so the limits
    // show apart from the real counts.
    auto sheet = open(spreadsheet(150, 70));
    EXPECT_EQ(sheet->readyReceipts().size(), 150);
    EXPECT_EQ(sheet->preview()->rowCount(), 100);
    EXPECT_EQ(sheet->problemList()->count(), 50);
    EXPECT_EQ(sheet->problemList()->item(0)->text(),
              u"Line 152: Total “abc” is not an amount; Date “someday” is not a date"_qs);
    // The footer counts all 70 skipped rows, not the 50 that are listed.
    EXPECT_EQ(sheet->footer()->text(), u"70 rows with problems will be skipped."_qs);
    EXPECT_EQ(sheet->importButton()->text(), u"Import 150 Receipts"_qs);
    EXPECT_TRUE(sheet->importButton()->isEnabled());
    EXPECT_FALSE(sheet->mappingStrip()->isHidden());

    // The spy has to exist before the click, or an end signalled early would be missed.
    QSignalSpy ended(&model(), &LibraryModel::csvImportEnded);
    sheet->importButton()->click();
    // Checked before the event loop runs again, so these states are set by the click itself and
    // not by a later signal.
    EXPECT_TRUE(sheet->isImporting());
    EXPECT_EQ(sheet->cancelButton()->text(), u"Close"_qs);
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    ASSERT_TRUE(ended.wait(30'000));
    ASSERT_TRUE(sheet->alert());
    EXPECT_EQ(sheet->alert()->text(), u"Import finished"_qs);
    EXPECT_EQ(sheet->alert()->informativeText(), u"150 receipts imported."_qs);
    // Counted in the database: the preview's limit of 100 does not limit what is stored.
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
    // The row has five cells under four titles. The widest row sets the column count, so the fifth
    // column exists without a title.
    auto sheet = open("Date,Total,Memo,Amount\n2024-01-01,1,x,2,extra\n");
    ASSERT_EQ(sheet->plan().columnCount(), 5);
    EXPECT_EQ(sheet->columnChoice(1), CSVColumn::total);
    EXPECT_EQ(sheet->columnChoice(3), CSVColumn::total) << "the file maps both; the first one is read";
    // Column 3 already held Total, yet choosing it again still takes Total away from column 1. The
    // choice is applied even where it looks unchanged.
    sheet->setColumnChoice(3, CSVColumn::total);
    EXPECT_EQ(sheet->columnChoice(1), std::nullopt);
    EXPECT_EQ(sheet->columnChoice(3), CSVColumn::total);
    // Ignoring Memo must leave the other columns' choices alone.
    sheet->setColumnChoice(2, std::nullopt);
    EXPECT_EQ(sheet->columnChoice(3), CSVColumn::total);
    EXPECT_EQ(sheet->columnChoice(4), std::nullopt);
    // Index 6 lies beyond the file's five columns. The mapping grows to seven entries, and the
    // skipped index 5 is filled in as ignored.
    sheet->setColumnChoice(6, CSVColumn::notes);
    EXPECT_EQ(sheet->plan().mapping.size(), 7);
    EXPECT_EQ(sheet->plan().mapping[5], std::nullopt);
    waitForRows(*sheet);
    ASSERT_EQ(sheet->readyReceipts().size(), 1);
    // The row holds 1 under Total and 2 under Amount; reading 2 shows that the rows follow the new
    // mapping.
    EXPECT_EQ(sheet->readyReceipts()[0].total, foundation::Decimal(2));
    // A column without a title is named by its position counted from one, so index 4 reads #5.
    const auto cards = sheet->mappingStrip()->findChildren<QLabel*>();
    EXPECT_TRUE(
        std::any_of(cards.begin(), cards.end(), [](QLabel* label) { return label->text() == u"#5"; }));
}

TEST_F(CSVImportSheetTest, aFieldChosenForAColumnIsTakenFromEveryOtherColumnThatHeldIt)
{
    // Given a file whose Price and Amount both map to Total,
    auto sheet = open("Date,Price,Amount,Net\n2024-01-02,7.00,8.00,9.00\n");
    ASSERT_EQ(sheet->columnChoice(1), CSVColumn::total);
    ASSERT_EQ(sheet->columnChoice(2), CSVColumn::total);
    // when the person chooses Total for Net on its card,
    QComboBox* net = sheet->mappingStrip()->pickerOf(3);
    ASSERT_TRUE(net);
    // QComboBox emits activated for a person's choice and not for setCurrentIndex, so the signal
    // is emitted by hand to go the way a real choice goes.
    Q_EMIT net->activated(net->findText(u"Total"_qs));
    // then neither Price nor Amount feeds it any more, and rows read Net.
    EXPECT_EQ(sheet->columnChoice(1), std::nullopt);
    EXPECT_EQ(sheet->columnChoice(2), std::nullopt);
    EXPECT_EQ(sheet->columnChoice(3), CSVColumn::total);
    // The card has to follow the plan: a picker still showing Total would contradict what the rows
    // read.
    EXPECT_EQ(sheet->mappingStrip()->pickerOf(1)->currentText(), u"Ignore"_qs);
    waitForRows(*sheet);
    ASSERT_EQ(sheet->readyReceipts().size(), 1);
    // The parts are sign, digits and exponent: 900 with exponent -2 is 9.00, the value under Net.
    EXPECT_EQ(sheet->readyReceipts()[0].total, foundation::Decimal::fromParts(false, 900, -2));
}

TEST_F(CSVImportSheetTest, everyColumnOfAWideFileCanBeMappedWithAScreenfulOfCards)
{
    // Given a file of 5,000 columns, the last one its amount,
    QByteArray header = "Date";
    QByteArray values = "2024-01-02";
    // Each column's value is its own index, so the total that is read tells which column fed it:
    // 4,999 can only come from the last one.
    for (int i = 1; i < 5'000; ++i) {
        header += ",Column " + QByteArray::number(i);
        values += "," + QByteArray::number(i);
    }
    auto sheet = open(header + '\n' + values + '\n');
    CSVColumnStrip* strip = sheet->mappingStrip();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->columnCount(), 5'000);
    // when the person scrolls to the last card and maps it,
    strip->scrollToColumn(4'999);
    QComboBox* last = strip->pickerOf(4'999);
    ASSERT_TRUE(last);
    EXPECT_EQ(strip->shownColumns().back(), 4'999);
    Q_EMIT last->activated(last->findText(u"Total"_qs));
    // then the rows read it, and only the cards in view were ever made.
    EXPECT_EQ(sheet->columnChoice(4'999), CSVColumn::total);
    waitForRows(*sheet);
    ASSERT_EQ(sheet->readyReceipts().size(), 1);
    EXPECT_EQ(sheet->readyReceipts()[0].total, foundation::Decimal(4'999));
    // Counts the pickers that exist after the scroll. One for each column would be 5,000 widgets.
    EXPECT_LT(strip->findChildren<QComboBox*>().size(), 20);
    const auto titles = strip->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](QLabel* label) { return label->text() == u"Column 4999"; }));

    // The keyboard goes through the columns too: Tab from card to card,
    // the strip scrolling along, and out of it after the last one.
    sheet->show();
    // Keyboard focus needs an active window; without one QApplication::focusWidget() would not
    // follow the Tab keys.
    QApplication::setActiveWindow(sheet.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    strip->scrollToColumn(0);
    strip->pickerOf(0)->setFocus();
    // The focused widget is looked up anew for each key, because Tab moves it. Twelve presses from
    // card 0 reach card 12, so each card is a single tab stop.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), strip->pickerOf(12));
    EXPECT_TRUE(strip->shownColumns().contains(12));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), strip->pickerOf(11));
    strip->scrollToColumn(4'999);
    strip->pickerOf(4'999)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(strip->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(CSVImportSheetTest, aFileWithAnUnclosedQuoteKeepsItsCardsOnOneLineAndTheSheetOnTheScreen)
{
    // Given a file whose second cell opens a quote that never closes, so
    // that the rest of the file is one cell of thousands of lines,
    QByteArray bytes = "Date,Vendor,Amount,Memo\n2024-01-02,\"Shop,1.50,note\n";
    for (int i = 0; i < 5'000; ++i)
        bytes += "2024-01-03,Another shop with a long name " + QByteArray::number(i) + ",2.50,note\n";
    // shown at the foot of the screen before its rows are read (the
    // problem list that comes with them makes it taller),
    auto sheet = std::make_unique<CSVImportSheet>(request(bytes), model());
    sheet->show();
    QCoreApplication::processEvents();
    const QRect screen = sheet->screen()->availableGeometry();
    // Puts the lower edge at the bottom of the available area, so that any growth downwards would
    // leave the screen unless the sheet moves or limits itself.
    sheet->move(screen.x(), screen.bottom() - sheet->frameGeometry().height());
    waitForRows(*sheet);
    QCoreApplication::processEvents();
    // then the cards' header and value are one line each, cut to the card,
    CSVColumnStrip* strip = sheet->mappingStrip();
    ASSERT_TRUE(strip);
    for (QLabel* label : strip->findChildren<QLabel*>()) {
        if (label->isHidden())
            continue;
        EXPECT_FALSE(label->text().contains(u'\n')) << label->text().left(40).toStdString();
        // The 4 pixels allow for margins; a second line of text would need another full font
        // height and fail.
        EXPECT_LE(label->sizeHint().height(), label->fontMetrics().height() + 4);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), CSVColumnStrip::kCardWidth);
    }
    // Guards the loop above, which would pass without checking anything if the strip had no
    // labels.
    EXPECT_TRUE(strip->pickerOf(1) && strip->findChildren<QLabel*>().size() > 0);
    // the problem line is one line too, and the sheet with its buttons
    // stays on the screen.
    ASSERT_EQ(sheet->problemList()->count(), 1);
    EXPECT_FALSE(sheet->problemList()->item(0)->text().contains(u'\n'));
    EXPECT_LE(sheet->frameGeometry().height(), screen.height());
    EXPECT_TRUE(screen.contains(sheet->frameGeometry()))
        << sheet->frameGeometry().y() << " " << sheet->frameGeometry().height();
    EXPECT_LE(sheet->sizeHint().height(), screen.height());
    // The button's own geometry is relative to its parent widget, so its corner is mapped into the
    // sheet before the two rectangles are compared.
    const QRect import(sheet->importButton()->mapTo(sheet.get(), QPoint(0, 0)),
                       sheet->importButton()->size());
    EXPECT_TRUE(sheet->rect().contains(import));
}

TEST_F(CSVImportSheetTest, aSheetWithNoColumnMappedSaysWhatToDo)
{
    // Given a bank's statement none of whose titles is known,
    auto sheet = open(testsupport::germanBankExport());
    EXPECT_EQ(sheet->columnChoice(testsupport::kGermanBankAmount), std::nullopt);
    // then the sheet says to choose the columns,
    ASSERT_FALSE(sheet->mappingHint()->isHidden());
    EXPECT_EQ(sheet->mappingHint()->text(),
              u"No column title of this file was recognized. Below, choose what each column holds: a receipt "
              u"needs at least its Total and its Date."_qs);
    // which it says until both the total and the date have their columns.
    sheet->setColumnChoice(testsupport::kGermanBankAmount, CSVColumn::total);
    // With one column mapped the hint no longer says that nothing was recognized, but it stays
    // until the date has its column as well.
    EXPECT_EQ(sheet->mappingHint()->text(),
              u"A receipt needs its Total and its Date: below, choose the columns that hold them."_qs);
    sheet->setColumnChoice(testsupport::kGermanBankDate, CSVColumn::date);
    EXPECT_TRUE(sheet->mappingHint()->isHidden());
}

TEST_F(CSVImportSheetTest, mappingTheAmountOfAGermanStatementReadsItInItsOwnFormatAndImportsItRight)
{
    // Given the statement opened with the amounts guessed as 1,234.56,
    auto sheet = open(testsupport::germanBankExport());
    // The starting guess matters: the test would prove nothing about the later switch if the sheet
    // already opened with 1.234,56.
    ASSERT_EQ(sheet->amountsPicker()->currentText(), u"1,234.56"_qs);
    // when the person maps its columns,
    sheet->setColumnChoice(testsupport::kGermanBankDate, CSVColumn::date);
    sheet->setColumnChoice(testsupport::kGermanBankPayee, CSVColumn::merchant);
    sheet->setColumnChoice(testsupport::kGermanBankAmount, CSVColumn::total);
    sheet->setColumnChoice(testsupport::kGermanBankCurrency, CSVColumn::currency);
    sheet->setDateOrder(CSVImportPlan::DateOrder::dayMonthYear);
    // then the amounts' format follows the values of the amount column,
    // and the sheet says so;
    EXPECT_EQ(sheet->amountsPicker()->currentText(), u"1.234,56"_qs);
    ASSERT_FALSE(sheet->amountsNote()->isHidden());
    EXPECT_EQ(sheet->amountsNote()->text(),
              u"The values of “Betrag” are written as 1.234,56, so Amounts is set to 1.234,56."_qs);
    waitForRows(*sheet);
    EXPECT_TRUE(sheet->problemRows().isEmpty());
    ASSERT_EQ(sheet->readyReceipts().size(), 5);
    // The second row is written -1.234,56. The parts are a negative sign and 123456 with exponent
    // -2, so -1234.56.
    EXPECT_EQ(sheet->readyReceipts()[1].total, foundation::Decimal::fromParts(true, 123456, -2));

    // and the import stores every amount as the bank wrote it.
    QSignalSpy ended(&model(), &LibraryModel::csvImportEnded);
    sheet->importButton()->click();
    ASSERT_TRUE(ended.wait(30'000));
    // Sorting by purchase date fixes the order of the lines for the comparison. The amounts are
    // compared as stored, hence 3200 and -7.5 without padding zeros.
    EXPECT_EQ(sql(u"SELECT ZMERCHANTNAME || '=' || ZTOTAL || ' ' || ZCURRENCYCODE FROM ZRECEIPT ORDER BY "
                  u"ZPURCHASEDATE;"_qs)
                  .trimmed()
                  .split(u'\n'),
              (QStringList{u"Bäckerei Müller=-45.67 EUR"_qs, u"Stadtwerke Köln=-1234.56 EUR"_qs,
                           u"Muster GmbH=3200 EUR"_qs, u"Kiosk am Markt=-7.5 EUR"_qs,
                           u"Autohaus Süd=-12345.67 EUR"_qs}));
}

TEST_F(CSVImportSheetTest, thePersonsChoiceOfAmountsIsNeverOverriddenAndWhatDoesNotFitItIsAProblem)
{
    // Given the statement with the person's own choice of 1,234.56,
    auto sheet = open(testsupport::germanBankExport());
    // This is the same format the sheet had guessed. Setting it still counts as the person's
    // choice, so the sheet has to remember who chose and not just compare values.
    sheet->setDecimalSeparator(u'.');
    // when the columns are mapped,
    sheet->setColumnChoice(testsupport::kGermanBankDate, CSVColumn::date);
    sheet->setColumnChoice(testsupport::kGermanBankAmount, CSVColumn::total);
    sheet->setDateOrder(CSVImportPlan::DateOrder::dayMonthYear);
    // then the choice stands, the sheet says what the values look like,
    EXPECT_EQ(sheet->amountsPicker()->currentText(), u"1,234.56"_qs);
    EXPECT_EQ(sheet->amountsNote()->text(),
              u"The values of “Betrag” are written as 1.234,56; Amounts stays at 1,234.56 as you chose."_qs);
    // and every amount is a problem with its reason, none a number read
    // another way.
    waitForRows(*sheet);
    EXPECT_TRUE(sheet->readyReceipts().isEmpty());
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    EXPECT_EQ(sheet->footer()->text(), u"5 rows with problems will be skipped."_qs);
    ASSERT_EQ(sheet->problemList()->count(), 5);
    // The comma is not quietly dropped as a grouping mark, which would turn -45,67 into -4567.
    EXPECT_EQ(sheet->problemList()->item(0)->text(), u"Line 2: Total “-45,67” is not an amount"_qs);
    EXPECT_EQ(sheet->problemList()->item(1)->text(), u"Line 3: Total “-1.234,56” is not an amount"_qs);
}

TEST_F(CSVImportSheetTest, takenOutCharactersAndCutCellsAreListedWithTheirRows)
{
    // The length is passed because the text contains a zero byte, at which a plain C string would
    // end. It must be recounted when the text changes: 24 + 28 + 22 = 74.
    QByteArray bytes("Date,Vendor,Amount,Memo\n2024-01-02,Shop\0Name,1.50,a\n2024-01-03,Kiosk,2.00,", 74);
    // One character more than a cell may hold, the smallest length that is refused.
    bytes += QByteArray(exporting::CSVImportPlan::kLongestCell + 1, 'x') + "\n";
    auto sheet = open(bytes);
    ASSERT_EQ(sheet->readyReceipts().size(), 1);
    EXPECT_EQ(sheet->readyReceipts()[0].merchantName, u"ShopName"_qs);
    // Two problems are listed but one row is skipped: the row with the removed character is still
    // imported, the one with the cell that is too long is not.
    EXPECT_EQ(sheet->footer()->text(), u"1 row with problems will be skipped."_qs);
    ASSERT_EQ(sheet->problemList()->count(), 2);
    EXPECT_EQ(sheet->problemList()->item(0)->text(), u"Line 2: Merchant: 1 control character removed"_qs);
    EXPECT_EQ(sheet->problemList()->item(1)->text(),
              u"Line 3: Notes is too long: 1,048,577 characters, more than the 1,048,576 a field holds"_qs);
}

TEST_F(CSVImportSheetTest, anotherEncodingReadsTheFileAgainAndAnUnreadableOneChangesNothing)
{
    // "Café" in Windows-1252: not UTF-8, so guessed as Windows Latin.
    auto sheet = open("Date;Vendor;Amount\n2024-01-01;Caf\xE9;1,5\n");
    ASSERT_EQ(sheet->plan().encoding, exporting::CSVReader::Encoding::windowsLatin);
    EXPECT_EQ(sheet->readyReceipts().value(0).merchantName, u"Café"_qs);
    // Set to something other than the guess, so that the check after the re-reading can see it
    // being replaced.
    sheet->setDateOrder(CSVImportPlan::DateOrder::dayMonthYear);
    sheet->setEncoding(exporting::CSVReader::Encoding::macRoman);
    // The new plan arrives later through the event loop, so its encoding is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(sheet->plan().encoding, exporting::CSVReader::Encoding::macRoman, 10'000);
    EXPECT_EQ(sheet->plan().dateOrder, CSVImportPlan::DateOrder::yearMonthDay) << "read again, guessed again";
    waitForRows(*sheet);
    // The same byte E9 stands for é in Windows-1252 and for È in Mac Roman.
    EXPECT_EQ(sheet->readyReceipts().value(0).merchantName, u"Caf\u00C8"_qs);
    // The lone byte E9 is not valid UTF-8, so this reading fails. The plan keeps Mac Roman and the
    // picker goes back to it.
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
    // The text comes from the exporter itself, so the layout is recognized from what it really
    // writes.
    const QByteArray own = exporting::ReceiptCSV::makeText({r}, {}, foundation::Calendar::current(), true);
    auto ownSheet = open(own);
    EXPECT_EQ(ownSheet->plan().format, CSVImportPlan::Format::quillbin);
    EXPECT_TRUE(ownSheet->encodingPicker()->isHidden());
    EXPECT_EQ(ownSheet->mappingStrip(), nullptr);
    // The one receipt has a total of +5, so the warning does not depend on a negative total being
    // in the file.
    EXPECT_TRUE(ownSheet->warnsOfNegativeTotals());

    // There is no header line, so the layout is recognized from the row. 05/03/2023 fits both
    // orders and is taken as day first, although the request's region is the United States.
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
    // The sheet takes its book from the window's scope when it is opened, so the scope has to be
    // set before that.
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
    // The sentence joins Food and Travel with a localized "and", so the locale is pinned for the
    // comparison.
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
    // Closing flushes the buffered bytes; the model reads the file by its path and might otherwise
    // find it incomplete.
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
    // One byte over the limit. Resizing sets the length without the test having to write the
    // contents.
    ASSERT_TRUE(big.resize(LibraryModel::kLargestCSVFile + 1));
    big.close();
    model().openCSVImport(large);
    ASSERT_TRUE(refused.wait(10'000));
    EXPECT_EQ(refused.last().at(0).toString(), u"This file is too large to import"_qs);

    const QString empty = dir.filePath(u"empty.csv"_qs);
    QFile blank(empty);
    // Opening for writing is enough to create the file with no bytes in it.
    ASSERT_TRUE(blank.open(QIODevice::WriteOnly));
    blank.close();
    model().openCSVImport(empty);
    // The spy already holds the refusal of the large file. wait() needs a further signal, and
    // last() then reads the newer one.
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
    // The call returns before the file is read. The sheet is looked up only after csvImportChanged
    // has arrived.
    EXPECT_TRUE(window.openCSVImport(path));
    ASSERT_TRUE(changed.wait(10'000));
    auto* sheet = qobject_cast<CSVImportSheet*>(window.csvImportSheet());
    ASSERT_TRUE(sheet);
    waitForRows(*sheet);

    QSignalSpy ended(&model(), &LibraryModel::csvImportEnded);
    sheet->importButton()->click();
    ASSERT_EQ(sheet->cancelButton()->text(), u"Close"_qs);
    // During an import this button closes the sheet without stopping the work: all 40 receipts are
    // still stored.
    sheet->cancelButton()->click();
    // The sheet goes away through the event loop, so this polls. The sheet pointer must not be
    // used from here on.
    QTRY_VERIFY_WITH_TIMEOUT(!window.csvImportSheet(), 5'000);
    EXPECT_FALSE(model().csvImport()) << "closing the sheet lets the request go";
    // The import may have ended while the closing was being waited for. The count is looked at
    // first, as wait() would then time out on a signal already received.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(30'000));
    // With the sheet gone, the window itself shows the result that the sheet's own alert would
    // have told.
    ASSERT_TRUE(window.csvImportAlert());
    EXPECT_EQ(window.csvImportAlert()->text(), u"Import finished"_qs);
    EXPECT_EQ(window.csvImportAlert()->informativeText(), u"40 receipts imported."_qs);
    EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZRECEIPT"_qs).trimmed(), u"40"_qs);
}

} // namespace
} // namespace qb::ui
