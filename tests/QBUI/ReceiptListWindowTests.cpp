// The receipt list as the library window builds it: its cells edited with
// the library's own custom fields and cards, edits that keep to their
// receipt while the library changes, the drop highlight and the turning
// mark of receipts being read.

#include "AgentReplies.h"
#include "QBUI/Agents/AgentCommands.h"
#include "QBUI/Agents/AgentService.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/ReceiptEditing/ListCellEditor.h"
#include "QBUI/ReceiptList/ReadingMark.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/ReceiptList/ReceiptTableModel.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "SqliteShell.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using core::CustomField;
using core::CustomFieldKind;
using core::Receipt;
using foundation::Calendar;

// Runs the whole library window against a store in a temporary library. Receipts go into the main
// context of `model_`, `save()` commits them and lets the window react, and the tests then drive
// the table with mouse and key events. They check the editor, the objects in memory or the stored
// rows.
class ReceiptListWindowTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        // The base comes first and the actions last, because `makeActions` takes the model made on
        // the line before.
        LibraryFixture::SetUp();
        model_ = makeModel();
        actions_ = makeActions(*model_);
    }

    void TearDown() override
    {
        // The window was built on references to `model_` and `actions_`, so it is destroyed while
        // both still exist and before the base takes the library down.
        window_.reset();
        LibraryFixture::TearDown();
    }

    // A receipt bought `day` days into 2024: the newest comes first.
    std::shared_ptr<Receipt> dated(const QString& merchant, int day)
    {
        auto made = Receipt::make(foundation::Decimal(10), QStringLiteral("EUR"));
        made->setMerchantName(merchant);
        // The date is dereferenced without a check, so `day` has to be a real day of January, 1 to
        // 31. A larger day puts the receipt higher: with 3, 2 and 1, day 3 is row 0 and day 1 is
        // row 2.
        made->setPurchaseDate(*Calendar::current().date(2024, 1, day));
        model_->mainContext().insert(made);
        return made;
    }

    void save()
    {
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_TRUE(model_->mainContext().save().ok());
        settle();
    }

    static void settle()
    {
        // Handlers may queue further work, such as a reload after a save, so several passes are
        // made. Timers that are not yet due are not waited for.
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }

    // The library window as the application builds it, shown.
    ReceiptList& openWindow()
    {
        settle();
        window_ = std::make_unique<LibraryWindow>(*model_, *actions_, nullptr);
        window_->resize(1400, 700);
        window_->show();
        // This is an EXPECT because ASSERT cannot be used in a function that returns a value. If
        // the window never becomes active, the test goes on and its key events may miss the
        // editor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        settle();
        return *window_->receiptList();
    }

    // Shows the column and answers its place in the header.
    static int showColumn(ReceiptList& list, const QString& identifier)
    {
        // This is the model's column number, which `showSection` takes as the logical index, so
        // the order in which the header shows its sections does not matter. A negative number
        // means the model has no such column.
        const int column = list.tableModel().columnIndex(identifier);
        EXPECT_GE(column, 0) << identifier.toStdString();
        list.table()->horizontalHeader()->showSection(column);
        settle();
        return column;
    }

    // A double click on the cell as the window system sends it.
    static void doubleClick(ReceiptList& list, int row, int column)
    {
        QTableView& table = *list.table();
        // Scrolling comes before the position is taken, since it moves the cells. `visualRect`
        // answers in viewport coordinates, so the events below go to the viewport and not to the
        // table itself.
        table.scrollTo(list.tableModel().index(row, column));
        const QPoint at = table.visualRect(list.tableModel().index(row, column)).center();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(table.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }

    // The receipt of the row under the open cell editor.
    static QUuid editedReceipt(ReceiptList& list)
    {
        const auto& cell = list.editor().cell();
        // Without an open edit the answer is a null id, which equals no receipt's id, so a
        // comparison in a test fails instead of reading a missing cell. The receipt is looked up
        // through the cell's current row, which shows whether that row still belongs to the
        // receipt being edited.
        if (!list.editor().isEditing() || !cell)
            return {};
        return list.tableModel().receiptAt(cell->row)->id();
    }

    // The stored text of the field on the receipt of that merchant.
    QString customText(const QString& field, const QString& merchant)
    {
        // The store file is read from outside, so only what has been saved is seen, and a missing
        // value gives an empty text. Both names go into the SQL as they are and must not contain a
        // single quote.
        return testsupport::sqliteShell(
                   storePath(),
                   QStringLiteral("SELECT v.ZTEXT FROM ZCUSTOMFIELDVALUE v JOIN ZCUSTOMFIELD f ON "
                                  "v.ZFIELD = f.Z_PK JOIN ZRECEIPT r ON v.ZRECEIPT = r.Z_PK "
                                  "WHERE f.ZNAME = '%1' AND r.ZMERCHANTNAME = '%2'")
                       .arg(field, merchant))
            .trimmed();
    }

    // The window depends on the two members above it. Being declared last, it would also be
    // destroyed first if `TearDown` had not already released it.
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
    std::unique_ptr<LibraryWindow> window_;
};

// There is one receipt, so row 0 is the row throughout. A text field that existed before the
// window opened is edited first, then the payment menu is read, then a field added while the
// window is open is edited.
TEST_F(ReceiptListWindowTest, aCustomFieldsCellOpensItsEditorAndKeepsWhatIsTyped)
{
    auto project = CustomField::make(QStringLiteral("Project"), CustomFieldKind::text);
    model_->mainContext().insert(project);
    auto visa = core::PaymentCard::make(QStringLiteral("Visa"), {QStringLiteral("1234")});
    model_->mainContext().insert(visa);
    auto paid = dated(QStringLiteral("Harbour Market"), 3);
    paid->setPaymentMethod(core::PaymentMethod::card);
    // The receipt holds no reference to the card. Its digits 1234 match the last four of Visa, and
    // that is how the menu below knows which card to mark.
    paid->setCardLastFour(QStringLiteral("1234"));
    save();

    ReceiptList& list = openWindow();
    const int column =
        showColumn(list, QStringLiteral("custom-") + foundation::uuid::toString(project->id()));
    doubleClick(list, 0, column);
    // Fatal, because the next lines type into the editor's field.
    ASSERT_TRUE(list.editor().isEditing()) << "the cell of a custom text field opens its editor";
    QTest::keyClicks(list.editor().field(), QStringLiteral("Roof repair"));
    QTest::keyClick(list.editor().field(), Qt::Key_Return);
    settle();
    // The edit has reached the model only; it must be written out before the shell can read it
    // from the file.
    ASSERT_TRUE(model_->saveNow().ok());
    EXPECT_EQ(customText(QStringLiteral("Project"), QStringLiteral("Harbour Market")),
              QStringLiteral("Roof repair"));
    // Ends any edit that Return may have left open, so that the next double click starts from a
    // list without one.
    list.editor().endEditing(false);
    settle();

    // The Paid With menu offers the library's cards and marks the receipt's.
    doubleClick(list, 0, list.tableModel().columnIndex(u"payment"));
    // The double click has returned while the menu is open, so its actions can be read here and
    // the test has to close it itself.
    QMenu* menu = list.editor().menu();
    ASSERT_NE(menu, nullptr);
    QStringList marked;
    QStringList titles;
    for (const QAction* action : menu->actions()) {
        titles << action->text();
        if (action->isChecked())
            marked << action->text();
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Visa"))) << titles.join(u'|').toStdString();
    // Comparing the whole list also fails when a second entry is marked beside Visa.
    EXPECT_EQ(marked, QStringList{QStringLiteral("Visa")});
    menu->close();
    settle();

    // A field made in the settings while the window is open is edited too.
    auto room = CustomField::make(QStringLiteral("Room"), CustomFieldKind::text);
    model_->mainContext().insert(room);
    save();
    // The column is looked up afresh after the save, because the new field has to have reached the
    // table through the window's own update; `showColumn` reports it if it has not.
    const int added = showColumn(list, QStringLiteral("custom-") + foundation::uuid::toString(room->id()));
    doubleClick(list, 0, added);
    ASSERT_TRUE(list.editor().isEditing());
    QTest::keyClicks(list.editor().field(), QStringLiteral("Kitchen"));
    QTest::keyClick(list.editor().field(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(model_->saveNow().ok());
    EXPECT_EQ(customText(QStringLiteral("Room"), QStringLiteral("Harbour Market")),
              QStringLiteral("Kitchen"));
}

// By date the rows are Alpha 0, Beta 1 and Gamma 2, and Beta is edited. The agent's change would
// make them Gamma 0, Alpha 1 and Beta 2, so a reload in the middle of the edit would put Alpha
// under row 1.
TEST_F(ReceiptListWindowTest, anAgentsChangeDuringAnEditWaitsAndTheNextCellIsOfTheSameReceipt)
{
    auto first = dated(QStringLiteral("Alpha"), 3);
    auto edited = dated(QStringLiteral("Beta"), 2);
    auto last = dated(QStringLiteral("Gamma"), 1);
    save();
    ReceiptList& list = openWindow();
    AgentService service(*defaults_, dir_.filePath(QStringLiteral("agent.sock")));

    model_->setSelection({edited->id()});
    doubleClick(list, 1, list.tableModel().columnIndex(u"merchant"));
    ASSERT_EQ(editedReceipt(list), edited->id());
    // The spy is made after the editor has opened, so reloads caused by the set-up are not
    // counted.
    QSignalSpy reloads(model_.get(), &LibraryModel::reloaded);

    // An agent moves Gamma to the top while the cell is edited.
    const QString change =
        QStringLiteral(R"({"updates": [{"receipt": "%1", "values": {"date": "2025-06-01"}}]})")
            .arg(last->id().toString(QUuid::WithoutBraces));
    // The new date, June 2025, is later than the January 2024 dates of the others, which is what
    // takes Gamma from the last row to the first.
    const auto arguments = foundation::json::parse(change.toUtf8());
    ASSERT_TRUE(arguments.ok());
    const agent::AgentReply reply = testsupport::awaitReply([&](const AgentAnswer& answer) {
        AgentCommands::perform(*agent::AgentCatalog::tool(QStringLiteral("update_receipts")), *arguments,
                               agent::AgentAccess::change, *model_, nullptr, &service, answer);
    });
    // The reply carries a result, so the change itself is done; what waits is the reload of the
    // rows.
    ASSERT_TRUE(reply.result);
    settle();
    EXPECT_EQ(reloads.count(), 0) << "the rows stay still under the edit";
    EXPECT_EQ(model_->rows().at(1), edited);

    // Tab closes one cell and opens the next. The waiting reload must not slip in between the two,
    // or the next cell in row 1 would be Alpha's.
    QTest::keyClick(list.editor().field(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(editedReceipt(list), edited->id()) << "Tab goes on in the edited receipt's row";
    QTest::keyClick(list.editor().field(), Qt::Key_Escape);
    settle();
    // One reload in total, counted over both the Tab and the Escape: the step from cell to cell
    // did not trigger one of its own.
    EXPECT_EQ(reloads.count(), 1) << "the reload that waited runs once the edit ends";
    EXPECT_EQ(model_->rows().first()->id(), last->id());
}

// Here the reload is not held back, unlike after an agent's change, so the open editor has to move
// from row 1 to row 2 with Beta.
TEST_F(ReceiptListWindowTest, anEditFollowsItsReceiptWhenTheRowsChangeUnderIt)
{
    auto first = dated(QStringLiteral("Alpha"), 3);
    auto edited = dated(QStringLiteral("Beta"), 2);
    auto last = dated(QStringLiteral("Gamma"), 1);
    save();
    ReceiptList& list = openWindow();
    model_->setSelection({edited->id()});
    doubleClick(list, 1, list.tableModel().columnIndex(u"merchant"));
    ASSERT_EQ(editedReceipt(list), edited->id());

    // Another device's change reloads at once: Gamma comes first.
    objectstore::ModelContext other(*container_);
    // A second context on the same container plays the other device. It loads its own copy of
    // Gamma by persistent id, and the window's model learns of the save through
    // `noteRemoteChange`.
    other.model<Receipt>(last->persistentModelID())->setPurchaseDate(*Calendar::current().date(2025, 1, 1));
    ASSERT_TRUE(other.save().ok());
    model_->noteRemoteChange();
    settle();
    ASSERT_EQ(model_->rows().first()->id(), last->id());
    // The rows are now Gamma 0, Alpha 1 and Beta 2.
    EXPECT_EQ(list.editor().cell()->row, 2);
    EXPECT_EQ(editedReceipt(list), edited->id()) << "the field moved with its receipt";
    const QRect cell =
        list.table()->visualRect(list.tableModel().index(2, list.tableModel().columnIndex(u"merchant")));
    // The field may stand out of the cell by up to 2 pixels on each side. Had it stayed over row
    // 1, it would fall outside this rectangle.
    EXPECT_TRUE(cell.adjusted(-2, -2, 2, 2).contains(list.editor().field()->geometry()));

    // Typing replaces the old text, so the name becomes Bravo and not BetaBravo. Alpha now holds
    // the row where the edit began, and its unchanged name shows that the text was not written by
    // the old row number.
    QTest::keyClicks(list.editor().field(), QStringLiteral("Bravo"));
    QTest::keyClick(list.editor().field(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(editedReceipt(list), edited->id());
    EXPECT_EQ(edited->merchantName(), QStringLiteral("Bravo"));
    EXPECT_EQ(first->merchantName(), QStringLiteral("Alpha"));
    EXPECT_EQ(last->merchantName(), QStringLiteral("Gamma"));
}

TEST_F(ReceiptListWindowTest, filesDraggedOverTheListLightItsDropHighlight)
{
    dated(QStringLiteral("Alpha"), 3);
    save();
    ReceiptList& list = openWindow();
    // The highlight is found by its object name, so renaming that object breaks this test.
    auto* highlight = list.findChild<QWidget*>(QStringLiteral("dropHighlight"));
    ASSERT_NE(highlight, nullptr);
    EXPECT_FALSE(highlight->isVisible());

    // The drag events keep a pointer to this data and do not copy it, so it must outlive them.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("scan.pdf")))});
    QDragEnterEvent enter(list.rect().center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(highlight->isVisible());
    EXPECT_EQ(highlight->geometry(), list.rect()) << "over the whole pane";
    // The highlight lies over the whole list and must let mouse events through to what is beneath
    // it.
    EXPECT_TRUE(highlight->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Its border is the accent colour, 4 points in from the pane's edge.
    const QImage drawn = highlight->grab().toImage();
    const QColor accent = list.palette().color(QPalette::Highlight);
    // With the border starting 4 points in, row 5 falls on it and row 1 lies outside. These are
    // image pixels, which equal points at a device pixel ratio of 1. The colour may differ by less
    // than 60, summed over the three channels, which leaves room for blending.
    const QColor edge = drawn.pixelColor(drawn.width() / 2, 5);
    EXPECT_LT(std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green()) +
                  std::abs(edge.blue() - accent.blue()),
              60);
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 1).alpha(), 0) << "nothing drawn outside the inset";

    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&list, &leave);
    EXPECT_FALSE(highlight->isVisible());

    // A drop ends it as well.
    QCoreApplication::sendEvent(&list, &enter);
    // The enter event was sent a second time just above, so the highlight is lit again before the
    // drop has to put it out.
    QDropEvent drop(QPointF(list.rect().center()), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &drop);
    EXPECT_FALSE(highlight->isVisible());
}

// Alpha is the newer receipt and so is row 0, where the mark is looked for; Beta only fills a
// second row.
TEST_F(ReceiptListWindowTest, theMarkOfAReceiptBeingReadTurnsAndRepaintsOnlyItself)
{
    auto reading = dated(QStringLiteral("Alpha"), 3);
    reading->setExtractionState(core::ExtractionState::reading);
    dated(QStringLiteral("Beta"), 2);
    save();
    ReceiptList& list = openWindow();
    ReadingMark& mark = list.readingMark();
    // Painting starts the turning, so the event loop has to run until the row has been drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark.isTurning(); }, 2000)) << "drawing the mark starts it";

    // Later frames differ where the mark is, and only there.
    const int merchant = list.tableModel().columnIndex(u"merchant");
    const QRect cell = list.table()->visualRect(list.tableModel().index(0, merchant));
    // The mark is drawn in a square at the left end of the cell, as wide as the row is high.
    const QRect markArea(cell.topLeft(), QSize(cell.height(), cell.height()));
    const auto frame = [&] { return list.table()->viewport()->grab().toImage(); };
    const QImage before = frame();
    QImage after;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll grabs a new frame, for one full turn at most. `after` keeps the frame that
            // differed, and that same frame is compared outside the mark below.
            after = frame();
            return before.copy(markArea) != after.copy(markArea);
        },
        ReadingMark::turnDuration))
        << "the arc moved";
    // `right()` is the last column inside the square, so the rest starts one further on. In a cell
    // 200 wide and 30 high at x 0, the mark covers 0 to 29 and the rest is 170 wide from 30.
    const QRect restOfRow(markArea.right() + 1, cell.top(), cell.width() - markArea.width(), cell.height());
    EXPECT_EQ(before.copy(restOfRow), after.copy(restOfRow));

    // Read: the mark stops turning.
    reading->setExtractionState(core::ExtractionState::done);
    save();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mark.isTurning(); }, 2000));
}

} // namespace
} // namespace qb::ui
