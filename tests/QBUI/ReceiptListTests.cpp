/*
 * Drives a real, shown receipt list over a library on disk and checks it against the window model,
 * the stored column layouts and the rows in the SQLite store. A test inserts its receipts first
 * and then calls list(), which lets pending events run before it builds the widget from the
 * fixture's model and actions. Input then goes in as mouse and key events, model setters or header
 * signals, and settle() runs the event loop before the outcome is read from the table, the footer
 * or the model. Some tests also compare counters kept by the table model and the cell delegate
 * around a repaint, so they prove how much work was reused and not only what is shown.
 */
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/ReceiptEditing/ListCellEditor.h"
#include "QBUI/ReceiptList/ListCellEditing.h"
#include "QBUI/ReceiptList/ListFooter.h"
#include "QBUI/ReceiptList/ReceiptCell.h"
#include "QBUI/ReceiptList/ReceiptCellDelegate.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/ReceiptList/ReceiptListEmptyState.h"
#include "QBUI/ReceiptList/ReceiptTableModel.h"
#include "QBUI/ReceiptList/ReceiptTableRoles.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Queries/ReceiptSort.h"
#include "QBCore/Settings/ColumnCustomization.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Desktop/FileViewer.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "AttachmentDisplayFixture.h"
#include "LibraryFixture.h"
#include "PaintRegions.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using Scope = core::ReceiptFilter::Scope;
using namespace Qt::StringLiterals;

// The fixture owns one window model and one actions object, made afresh for each test. Views are
// locals of the test bodies, so they are gone before these members are destroyed.
class ReceiptListTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Qt needs an application object before the first widget is constructed, so it is asked
        // for here and not in list().
        testsupport::widgetApplication();
        Symbols::installTheme();
        // The model has to come first, because the actions are made from a reference to it.
        model_ = makeModel();
        actions_ = makeActions(*model_);
    }

    // Inserts one receipt in EUR and saves it before returning, so the id belongs to a row that an
    // outside reader of the store can already see. The total must be text that Decimal::fromString
    // can read, such as "12.50", because its result is dereferenced at once.
    QUuid add(const QString& merchant, const char* total, bool deleted = false)
    {
        auto receipt = core::Receipt::make(*foundation::Decimal::fromString(QString::fromLatin1(total)),
                                           QStringLiteral("EUR"));
        receipt->setMerchantName(merchant);
        model_->mainContext().insert(receipt);
        if (deleted)
            receipt->setDeletedAt(foundation::Date::now());
        // A failed save is reported with EXPECT, since gtest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE(model_->mainContext().save().ok());
        return receipt->id();
    }

    // Builds the list at a fixed size and returns once its window is exposed, so visualRect and
    // simulated clicks work on a real layout. The view holds references to the model and the
    // actions, so a test that replaces either must destroy the view first.
    std::unique_ptr<ReceiptList> list()
    {
        // Events queued by the saves before this call are handled now, not in the middle of the
        // new view's first turn.
        settle();
        auto made = std::make_unique<ReceiptList>(*model_, *actions_, nullptr);
        made->resize(900, 500);
        made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        return made;
    }

    // Goes through the event queue four times, so that a handler which queues further work gets
    // that work run too. It does not wait for time to pass: whatever hangs on a timer, an
    // animation or a worker is awaited with QTest::qWaitFor instead.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // A double click as the window system sends it: a press and a release,
    // then the double click and its release.
    static void doubleClickAt(QTableView& table, QPoint at)
    {
        // The events go to the viewport, where an item view takes its mouse input, and the point
        // is in viewport coordinates. That is what visualRect returns, so callers can pass a
        // cell's centre unchanged.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(table.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }

    // Reads the merchant column from the top row down, so the result carries the sort order as
    // well as the contents. It covers the rows loaded so far, which can be fewer than the receipts
    // that match.
    QStringList merchantsShown(const ReceiptList& view)
    {
        const ReceiptTableModel& table = view.tableModel();
        const int column = table.columnIndex(u"merchant");
        QStringList names;
        for (int row = 0; row < table.rowCount(); ++row)
            names << table.index(row, column).data().toString();
        return names;
    }

    // Right-clicks the header over its first column and answers the menu
    // that opened, if any.
    static QMenu* rightClickHeader(ReceiptList& view)
    {
        QHeaderView* header = view.table()->horizontalHeader();
        const QPoint point(10, header->height() / 2);
        // The event carries the point twice, local to the header's viewport and mapped to the
        // screen. It is sent directly, so its handler has returned by the next line and any menu
        // must have been opened without blocking.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, header->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(header->viewport(), &event);
        settle();
        // A menu closed earlier may still be a child of the view, so being found is not enough and
        // only a visible one counts. Walking from the back meets later children first.
        const QList<QMenu*> menus = view.findChildren<QMenu*>();
        for (auto it = menus.rbegin(); it != menus.rend(); ++it) {
            if ((*it)->isVisible())
                return *it;
        }
        return nullptr;
    }

    // The menu's item for the column with this layout identifier.
    static QAction* item(const QMenu& menu, const QString& identifier)
    {
        // The lookup is by object name, not by title: the item for the book column is the action
        // named "column:book". The result is null when the menu has no such item.
        return menu.findChild<QAction*>(u"column:"_s + identifier);
    }

    // The layout stored under the key, read back.
    core::ColumnCustomization stored(const QString& key) const
    {
        // A key with no bytes and bytes that cannot be read both come back as a default layout, so
        // this cannot tell a missing layout from an untouched one. Where that matters, a test asks
        // defaults_ for the bytes itself.
        const auto bytes = defaults_->bytes(key);
        if (!bytes)
            return {};
        return core::ColumnCustomization::fromJson(*bytes).value_or(core::ColumnCustomization());
    }

    // The order and the archived flag are set before the single save, so the field is stored
    // complete. The order decides the place of its column among the custom ones, whatever order
    // the fields were made in.
    std::shared_ptr<core::CustomField> field(const QString& name, qint64 order, bool archived = false)
    {
        auto made = core::CustomField::make(name, core::CustomFieldKind::text);
        made->setSortOrder(order);
        made->setIsArchived(archived);
        model_->mainContext().insert(made);
        EXPECT_TRUE(model_->mainContext().save().ok());
        return made;
    }

    // The header is asked by logical index, which is the model's column number, so the answer does
    // not depend on where the section is drawn.
    static bool hidden(const ReceiptList& view, QStringView identifier)
    {
        return view.table()->horizontalHeader()->isSectionHidden(view.tableModel().columnIndex(identifier));
    }

    // The right edge of the rightmost column shown, in the table's visible
    // area.
    static int columnsRightEdge(const ReceiptList& view)
    {
        // Takes the largest right edge instead of the last section's, because logical order need
        // not be the order on screen. A section at 600 that is 300 wide gives 900; hidden sections
        // are passed over, and with none shown the answer is 0.
        const QHeaderView* header = view.table()->horizontalHeader();
        int right = 0;
        for (int logical = 0; logical < header->count(); ++logical) {
            if (!header->isSectionHidden(logical))
                right =
                    std::max(right, header->sectionViewportPosition(logical) + header->sectionSize(logical));
        }
        return right;
    }

    // Members are destroyed in reverse order of declaration, so the actions go before the model
    // they refer to. Keep this order when adding members.
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
};

TEST_F(ReceiptListTest, rowsSelectionAndEmptyStateFollowTheWindowModel)
{
    const QUuid cafe = add(QStringLiteral("Corner Cafe"), "12.50");
    const QUuid books = add(QStringLiteral("Lighthouse Books"), "30.00");
    auto view = list();
    // The tester listens to the model's signals for the rest of the test and checks each change
    // for consistency. In Warning mode it logs a breach and does not fail the test itself.
    QAbstractItemModelTester tester(&view->tableModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(view->tableModel().rowCount(), 2);
    EXPECT_TRUE(merchantsShown(*view).contains(QStringLiteral("Corner Cafe")));

    // The model's selection shows in the table, and the table's in the model.
    model_->setSelection({books});
    settle();
    const QModelIndexList selected = view->table()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data(ReceiptTableRoles::receiptId).toUuid(), books);
    // No settle() here: a selection made in the table has to reach the model within the same call,
    // while the opposite direction above is given a turn of the event loop.
    view->table()->selectRow(view->tableModel().rowOf(cafe));
    EXPECT_EQ(model_->selection(), QSet<QUuid>{cafe});

    // A scope with nothing in it shows its empty state, and the footer its count.
    model_->setScope(Scope::recentlyDeleted());
    settle();
    // The table and the empty state are pages of one stacked widget, so comparing its current page
    // shows which of the two is up.
    EXPECT_EQ(view->findChild<QStackedWidget*>()->currentWidget(), &view->emptyState());
    EXPECT_TRUE(view->footer().accessibleText().startsWith(QStringLiteral("0 receipts")))
        << view->footer().accessibleText().toStdString();
    model_->setScope(Scope::all());
    settle();
    EXPECT_EQ(view->findChild<QStackedWidget*>()->currentWidget(), view->table());
}

// The footer follows the changes of a turn once the window has drawn them:
// the selection's count shows the turn after, right.
TEST_F(ReceiptListTest, theFooterFollowsTheSelectionOnceTheWindowHasDrawnIt)
{
    // Nothing is selected at first, so the label exists but is hidden. It is looked up by object
    // name and kept, since the footer is expected to show and hide the same label.
    const QUuid cafe = add(QStringLiteral("Corner Cafe"), "12.50");
    const QUuid books = add(QStringLiteral("Lighthouse Books"), "30.00");
    auto view = list();
    settle();
    auto* count = view->footer().findChild<QLabel*>(QStringLiteral("footerSelectedCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_FALSE(count->isVisible());
    // Two changes in one turn, from one receipt to two, with no event loop between them. The label
    // must still be hidden right after, and when it appears it must show the final count of 2.
    model_->setSelection({books});
    model_->setSelection({books, cafe});
    EXPECT_FALSE(count->isVisible()) << "not in the turn that changed it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return count->isVisible(); }, 2000));
    EXPECT_EQ(count->text(), QStringLiteral("2 selected"));
    EXPECT_TRUE(view->footer().accessibleText().contains(QStringLiteral("2 selected")))
        << view->footer().accessibleText().toStdString();
    model_->setSelection({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !count->isVisible(); }, 2000));
}

// The table's selection as "top-bottom" runs of rows, each across every
// column.
QString runsOf(const ReceiptList& view)
{
    // Turns the selection into text that a test can compare in one line: rows 2, 3, 4 and 10
    // selected across all columns read "2-4 10-10".
    QStringList runs;
    const int lastColumn = view.tableModel().columnCount() - 1;
    for (const QItemSelectionRange& range : view.table()->selectionModel()->selection()) {
        // A range that misses a column puts an extra entry into the text, so the comparison with
        // the expected runs fails and the output says why.
        if (range.left() != 0 || range.right() != lastColumn)
            runs << QStringLiteral("not every column");
        runs << QStringLiteral("%1-%2").arg(range.top()).arg(range.bottom());
    }
    // The selection model promises no order for its ranges, so they are sorted by top row. The
    // comparison is by number, because as text "10-10" would come before "2-4".
    std::sort(runs.begin(), runs.end(), [](const QString& a, const QString& b) {
        return a.section(u'-', 0, 0).toInt() < b.section(u'-', 0, 0).toInt();
    });
    return runs.join(u' ');
}

// A save of one receipt paints its row alone and makes only its cells and
// texts again; the turning mark of a receipt being read paints the mark
// alone, each frame, and makes no cell or text again.
TEST_F(ReceiptListTest, aSavedRowAndATurningMarkRepaintOnlyThemselvesFromWhatWasMade)
{
    QList<QUuid> ids;
    for (int i = 0; i < 12; ++i)
        ids.append(add(QStringLiteral("Shop %1").arg(i), "4.20"));
    auto view = list();
    QTableView* table = view->table();
    const auto* delegate = qobject_cast<const ReceiptCellDelegate*>(table->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const ReceiptTableModel& cells = view->tableModel();
    // The counters and the paint filter are only of use once the first cells have been made and
    // drawn; otherwise the first paint of the whole table would be counted as the work of the
    // save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells.cellsMade() > 0; }));
    settle();
    PaintRegions painted;
    table->viewport()->installEventFilter(&painted);
    const int row = cells.rowOf(ids[5]);
    ASSERT_GE(row, 0);
    const int columns = cells.columnCount();
    // The area a save may paint: the row's own rectangle stretched over the full width of the
    // viewport, with one pixel more above and below. A row on pixels 48 to 71 gives a band from 47
    // to 72.
    QRect band = table->visualRect(cells.index(row, 0));
    band.setLeft(0);
    band.setRight(table->viewport()->width());
    band.adjust(0, -1, 0, 1); // the row's edges

    // Both counters only grow, so the test works with differences from the values taken here, just
    // before the change.
    int made = cells.cellsMade();
    int laidOut = delegate->layoutsMade();
    const auto shop = cells.receiptAt(row);
    ASSERT_NE(shop, nullptr);
    shop->setMerchantName(QStringLiteral("Renamed"));
    ASSERT_TRUE(model_->mainContext().save().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.regions.isEmpty(); }));
    settle();
    for (const QRegion& region : std::as_const(painted.regions))
        EXPECT_TRUE(band.contains(region.boundingRect())) << "painted beyond the saved row";
    // One row has one cell for each column, so that count is the most a single save may cost. At
    // least one text must be laid out again, because the merchant's name did change.
    EXPECT_LE(cells.cellsMade() - made, columns);
    EXPECT_GE(delegate->layoutsMade() - laidOut, 1);
    EXPECT_LE(delegate->layoutsMade() - laidOut, columns);

    // Being read: the mark turns on its own.
    shop->setExtractionState(core::ExtractionState::reading);
    ASSERT_TRUE(model_->mainContext().save().ok());
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells.cellsMade() > made; }));
    // More than three paints in all means the mark has begun to turn, so the change of state
    // itself has been drawn before the measuring starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.regions.size() > 3; }));
    // From here on only frames of the mark count. Clearing the regions and reading both counters
    // again leaves out the paints, cells and texts that the change of state caused.
    painted.regions.clear();
    made = cells.cellsMade();
    laidOut = delegate->layoutsMade();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.regions.size() >= 3; }));
    const QRect merchant = table->visualRect(cells.index(row, cells.columnIndex(u"merchant")));
    for (const QRegion& region : std::as_const(painted.regions))
        EXPECT_TRUE(merchant.contains(region.boundingRect())) << "a frame painted beyond the mark";
    // Equality, not an upper bound: after three or more further frames, not one cell or text may
    // have been made again.
    EXPECT_EQ(cells.cellsMade(), made);
    EXPECT_EQ(delegate->layoutsMade(), laidOut);
}

// The style is asked where a cell's text goes once for each shape of cell
// (a column at its width), not for every cell drawn.
TEST_F(ReceiptListTest, cellsOfAColumnShareWhereTheStylePutsTheirText)
{
    for (int i = 0; i < 12; ++i)
        add(QStringLiteral("Shop %1").arg(i), "4.20");
    auto view = list();
    QTableView* table = view->table();
    const auto* delegate = qobject_cast<const ReceiptCellDelegate*>(table->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const ReceiptTableModel& cells = view->tableModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells.cellsMade() > 0; }));
    settle();
    const int columns = cells.columnCount();
    // The first repaint settles every question that is still open, so the second one, with the
    // same cells at the same widths, must ask nothing. repaint() draws before it returns, so the
    // counter can be read on the next line.
    table->viewport()->repaint();
    const int asked = delegate->textAreasAsked();
    table->viewport()->repaint();
    EXPECT_EQ(delegate->textAreasAsked(), asked) << "the same cells drawn again";
    // A column made wider is a new shape, once; a row scrolled into another
    // place is not.
    const int date = cells.columnIndex(u"date");
    ASSERT_GE(date, 0);
    // Widening one column can make another give way, which is a new shape too. So the bounds below
    // allow from one question up to one for each column, and not exactly one.
    table->horizontalHeader()->resizeSection(date, table->horizontalHeader()->sectionSize(date) + 30);
    table->viewport()->repaint();
    EXPECT_GE(delegate->textAreasAsked(), asked + 1);
    EXPECT_LE(delegate->textAreasAsked(), asked + columns);
}

// Twelve receipts being read show the turning mark in twelve cells: a
// paint of the table draws the mark's picture once for them all (twice if
// the paint crosses from one frame into the next), not once a cell.
TEST_F(ReceiptListTest, theTurningMarkIsDrawnOnceAFrameForEveryCellThatShowsIt)
{
    constexpr int reading = 12;
    for (int i = 0; i < reading; ++i)
        add(QStringLiteral("Shop %1").arg(i), "4.20");
    auto view = list();
    QTableView* table = view->table();
    const auto* delegate = qobject_cast<const ReceiptCellDelegate*>(table->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const ReceiptTableModel& cells = view->tableModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells.rowCount() == reading; }));
    // The receipts change through the objects the table model holds, and one save afterwards
    // covers all twelve.
    for (int row = 0; row < reading; ++row) {
        const auto receipt = cells.receiptAt(row);
        ASSERT_NE(receipt, nullptr);
        receipt->setExtractionState(core::ExtractionState::reading);
    }
    ASSERT_TRUE(model_->mainContext().save().ok());
    settle();
    const int merchant = cells.columnIndex(u"merchant");
    ASSERT_GE(merchant, 0);
    // The saved state reaches the cells in its own time, so the test waits until the last row's
    // cell reports the reading mark before it counts anything.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return cells.index(reading - 1, merchant).data(ReceiptTableModel::StatusMarkRole).toInt() ==
               int(ReceiptCell::Mark::reading);
    }));
    // The union starts as a null rectangle, which adds nothing. If a single merchant cell were
    // outside the viewport, the union would be too; that cell would not be painted, and the count
    // below would prove less.
    QRect marks;
    for (int row = 0; row < reading; ++row)
        marks |= table->visualRect(cells.index(row, merchant));
    ASSERT_TRUE(table->viewport()->rect().contains(marks)) << "every mark on screen";

    const int drawn = delegate->marksDrawn();
    table->viewport()->repaint();
    // No new drawing is allowed as well, since the current frame's picture may still be there from
    // an earlier paint. Drawing the mark cell by cell would give 12, well over the limit of 2.
    EXPECT_GE(delegate->marksDrawn() - drawn, 0);
    EXPECT_LE(delegate->marksDrawn() - drawn, 2) << "the mark drawn for each cell";
    // Its picture is the one every cell of the paint shows, and a later
    // frame's is drawn anew.
    const int before = delegate->marksDrawn();
    // Nothing is asked to repaint here, so the counter can only grow if the mark keeps turning by
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->marksDrawn() > before; }));
}

TEST_F(ReceiptListTest, theTableSelectsRunsOfRowsAsRangesThroughReloadsPagesAndSelectAll)
{
    // Each receipt is dated one day (86,400 seconds) before the one made before it, so no two
    // share a purchase date. The 450 are more than the list loads at first, which the paging steps
    // below depend on.
    for (int i = 0; i < 450; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(i + 1), QStringLiteral("EUR"));
        receipt->setMerchantName(QStringLiteral("Shop %1").arg(i));
        receipt->setPurchaseDate(
            foundation::Date::fromUnixSeconds(1'700'000'000).addingSeconds(-86'400.0 * i));
        model_->mainContext().insert(receipt);
    }
    ASSERT_TRUE(model_->mainContext().save().ok());
    auto view = list();
    QAbstractItemModelTester tester(&view->tableModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QTableView* table = view->table();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->matchingCount() == 450; }));
    const int loaded = view->tableModel().rowCount();
    ASSERT_GE(loaded, 200);
    // Valid for loaded rows only, as the receipt is dereferenced without a check; rows up to 29
    // are used below, and at least 200 are loaded.
    const auto idAt = [&](int row) { return view->tableModel().receiptAt(row)->id(); };

    // A selection with holes: a run, a single row, another run.
    model_->setSelection({idAt(2), idAt(3), idAt(4), idAt(10), idAt(12), idAt(13)});
    // Six receipts must become three ranges: 2, 3 and 4 join into one, 10 stands alone, and 12 and
    // 13 join into the last.
    settle();
    EXPECT_EQ(runsOf(*view), QStringLiteral("2-4 10-10 12-13"));

    // A reload shows the same rows and selection.
    model_->reload();
    settle();
    // The model keeps its selection as receipt ids, not as row numbers, so the table's ranges have
    // to be worked out again from the ids after a reload.
    EXPECT_EQ(model_->selection().size(), 6);
    EXPECT_EQ(runsOf(*view), QStringLiteral("2-4 10-10 12-13"));

    // The table's own selection reaches the model from its ranges.
    const int lastColumn = view->tableModel().columnCount() - 1;
    // ClearAndSelect replaces the three earlier runs. The range includes both its ends, rows 20 to
    // 29, which is why the loop below stops before 30.
    table->selectionModel()->select(
        QItemSelection(view->tableModel().index(20, 0), view->tableModel().index(29, lastColumn)),
        QItemSelectionModel::ClearAndSelect);
    QSet<QUuid> twenties;
    for (int row = 20; row < 30; ++row)
        twenties.insert(idAt(row));
    EXPECT_EQ(model_->selection(), twenties);

    // Select All: every match is selected, the loaded rows as one range,
    // and each page that comes in is selected with them.
    model_->selectAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->selection().size() == 450; }));
    settle();
    // The model has all 450 selected while the table can only show the rows it has, so the single
    // range ends at the last loaded row.
    EXPECT_EQ(runsOf(*view), QStringLiteral("0-%1").arg(view->tableModel().rowCount() - 1));
    // Brings in the remaining pages as a view does when it is scrolled to its end. No selection
    // call follows, so the new rows have to come in already selected.
    while (view->tableModel().canFetchMore(QModelIndex()))
        view->tableModel().fetchMore(QModelIndex());
    settle();
    ASSERT_EQ(view->tableModel().rowCount(), 450);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 450);
    EXPECT_EQ(model_->selection().size(), 450);

    // Control toggles one row; the rest stays selected.
    const QUuid fifth = idAt(5);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(view->tableModel().index(5, 1)).center());
    settle();
    EXPECT_EQ(model_->selection().size(), 449);
    EXPECT_FALSE(model_->selection().contains(fifth));
    // Taking one row out of 0-449 leaves 449 receipts and splits the range in two around row 5.
    EXPECT_EQ(runsOf(*view), QStringLiteral("0-4 6-449"));
    // A plain click selects that row alone.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(view->tableModel().index(7, 1)).center());
    settle();
    EXPECT_EQ(model_->selection(), QSet<QUuid>{idAt(7)});
}

TEST_F(ReceiptListTest, aControlClickAfterSelectAllKeepsTheReceiptsNotLoaded)
{
    for (int i = 0; i < 450; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(i + 1), QStringLiteral("EUR"));
        receipt->setPurchaseDate(
            foundation::Date::fromUnixSeconds(1'700'000'000).addingSeconds(-86'400.0 * i));
        model_->mainContext().insert(receipt);
    }
    ASSERT_TRUE(model_->mainContext().save().ok());
    auto view = list();
    QTableView* table = view->table();
    // The starting point of this test: 200 of the 450 receipts have rows, and the other 250 exist
    // only as ids in the model's selection.
    ASSERT_EQ(view->tableModel().rowCount(), 200);
    model_->selectAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->selection().size() == 450; }));
    settle();
    EXPECT_EQ(view->tableModel().rowCount(), 200) << "Select All loads no row";
    EXPECT_EQ(runsOf(*view), QStringLiteral("0-199"));

    const QUuid second = view->tableModel().receiptAt(1)->id();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(view->tableModel().index(1, 1)).center());
    settle();
    // After the click the table itself has 199 rows selected. The expected 449 is those 199 plus
    // the 250 without a row, so the model must not simply take over what the table shows as
    // selected.
    EXPECT_EQ(model_->selection().size(), 449);
    EXPECT_FALSE(model_->selection().contains(second));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(view->tableModel().index(3, 1)).center());
    settle();
    // A plain click replaces everything, so here the 250 receipts without a row must be dropped as
    // well.
    EXPECT_EQ(model_->selection().size(), 1);
}

TEST_F(ReceiptListTest, theCompactSettingChangesTheRowHeightAtOnce)
{
    add(QStringLiteral("Corner Cafe"), "12.50");
    auto view = list();
    EXPECT_EQ(view->table()->verticalHeader()->defaultSectionSize(), 24);
    // Only the stored setting is written and nothing is called on the list, so the change has to
    // reach it through the defaults.
    defaults_->setValue(QStringLiteral("listCompact"), true);
    settle();
    EXPECT_EQ(view->table()->verticalHeader()->defaultSectionSize(), 20);
    // The default height alone would not show that a row already laid out has followed, so the
    // height of a real row is checked too.
    EXPECT_EQ(view->table()->rowHeight(0), 20);
}

TEST_F(ReceiptListTest, aHeaderClickSortsTheModelAndTheIndicatorFollows)
{
    add(QStringLiteral("Bakery"), "5.00");
    add(QStringLiteral("Appliances"), "400.00");
    add(QStringLiteral("Cinema"), "20.00");
    auto view = list();
    QHeaderView* header = view->table()->horizontalHeader();
    const int total = view->tableModel().columnIndex(u"total");
    const int merchant = view->tableModel().columnIndex(u"merchant");
    ASSERT_GE(total, 0);
    const QString before = view->tableIdentity();

    // sectionClicked is the header's own signal, emitted here directly, so the test does not
    // depend on where the section lies on screen.
    header->sectionClicked(total);
    settle();
    EXPECT_NE(view->tableIdentity(), before);
    EXPECT_EQ(header->sortIndicatorSection(), total);
    // The totals 5, 20 and 400 give Bakery, Cinema, Appliances or the reverse, and neither matches
    // the names in alphabetical order or its reverse. So the two lists must differ whichever
    // direction each sort starts in.
    const QStringList byTotal = merchantsShown(*view);

    header->sectionClicked(merchant);
    settle();
    EXPECT_EQ(header->sortIndicatorSection(), merchant);
    const QStringList byName = merchantsShown(*view);
    EXPECT_NE(byTotal, byName);
    QStringList sorted = byName;
    std::sort(sorted.begin(), sorted.end());
    // Either direction passes, because the test is about which column sorts and not about which
    // way round.
    EXPECT_TRUE(byName == sorted || byName == QStringList(sorted.rbegin(), sorted.rend()))
        << byName.join(u',').toStdString();
}

TEST_F(ReceiptListTest, deleteMovesTheSelectionToRecentlyDeletedAndAScrollRequestIsCleared)
{
    const QUuid cafe = add(QStringLiteral("Corner Cafe"), "12.50");
    add(QStringLiteral("Lighthouse Books"), "30.00");
    auto view = list();
    model_->setSelection({cafe});
    model_->setScrollRequest(cafe);
    settle();
    // The request is used up by the list: once it has been handled the model must hold none, or
    // the same scroll would still be pending.
    EXPECT_FALSE(model_->scrollRequest());

    view->table()->setFocus();
    QTest::keyClick(view->table(), Qt::Key_Delete);
    settle();
    // The deletion is read from the store itself. The receipt keeps its row and gains a deletion
    // date, while the list leaves it out.
    EXPECT_EQ(
        testsupport::sqliteShell(
            storePath(), QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL;"))
            .trimmed(),
        QStringLiteral("Corner Cafe"));
    EXPECT_EQ(merchantsShown(*view), QStringList{QStringLiteral("Lighthouse Books")});
}

TEST_F(ReceiptListTest, theContextMenuActsOnTheClickedRowsAndReturnStartsAnEdit)
{
    const QUuid cafe = add(QStringLiteral("Corner Cafe"), "12.50");
    auto view = list();
    // The menu is returned while still open, so this call does not block as QMenu::exec would. It
    // is closed below, since an open popup would take the keys meant for the table.
    QMenu* menu = view->openContextMenu({cafe}, QPoint(100, 100));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->actions().isEmpty());
    menu->close();

    model_->setSelection({cafe});
    settle();
    view->table()->setCurrentIndex(view->tableModel().index(0, 0));
    view->table()->setFocus();
    QTest::keyClick(view->table(), Qt::Key_Return);
    settle();
    // Either form of edit counts, an editor in the cell or a menu of choices, so the test does not
    // depend on which kind of cell is current.
    EXPECT_TRUE(view->editor().isEditing() || view->editor().menuOpen());
    view->editor().endEditing(false);
}

// A double click on a receipt with a file opens the file, and edits
// nothing even when no program takes it; on a receipt without files it
// edits the clicked cell.
TEST_F(ReceiptListTest, aDoubleClickOpensTheFileOrEditsTheCellNeverBoth)
{
    QList<QUrl> offered;
    // Receives each file offered for opening while it is in scope. Answering false is the harder
    // case: a file that nothing opens must still not fall back to editing the cell.
    desktop::FileViewer::ScopedOpener opener([&](const QUrl& file) {
        offered.append(file);
        return false; // no program for it on this desktop
    });
    const QUuid withFile = add(QStringLiteral("Bakery"), "4.20");
    {
        auto receipt = model_->receiptsWithIDs({withFile});
        ASSERT_EQ(receipt.size(), 1);
        ASSERT_TRUE(capture::AttachmentActions::attachData(testsupport::solidPhoto(Qt::red),
                                                           QStringLiteral("scan.jpeg"), *receipt.first())
                        .ok());
        ASSERT_TRUE(model_->mainContext().save().ok());
    }
    const QUuid withoutFiles = add(QStringLiteral("Cafe"), "2.10");
    model_->reload();
    auto view = list();
    const ReceiptTableModel& table = view->tableModel();
    const int merchant = table.columnIndex(u"merchant");
    // Finds the row by the receipt's id, so the test assumes nothing about how the two receipts
    // are sorted. It gives -1 if the receipt has no row.
    const auto rowOf = [&](const QUuid& id) {
        for (int row = 0; row < table.rowCount(); ++row) {
            if (table.index(row, merchant).data(ReceiptTableRoles::receiptId).toUuid() == id)
                return row;
        }
        return -1;
    };
    const auto doubleClick = [&](const QUuid& id) {
        const QRect cell = view->table()->visualRect(table.index(rowOf(id), merchant));
        doubleClickAt(*view->table(), cell.center());
    };

    doubleClick(withFile);
    EXPECT_EQ(model_->selection(), QSet<QUuid>{withFile});
    EXPECT_FALSE(view->editor().isEditing()) << "the file was the answer, not the cell";
    EXPECT_FALSE(view->editor().menuOpen());

    doubleClick(withoutFiles);
    EXPECT_EQ(model_->selection(), QSet<QUuid>{withoutFiles});
    EXPECT_TRUE(view->editor().isEditing());
    // The open edit is ended here, so the view is not destroyed with an editor still in the cell.
    view->editor().endEditing(false);
}

// Choosing a category in a cell for a merchant that has no default yet
// offers it for the merchant's future receipts, as the inspector does;
// closing the offer in any way drops it, and accepting it keeps it.
TEST_F(ReceiptListTest, aCategoryChosenInACellOffersItAsTheMerchantsDefault)
{
    auto food = core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("cart"),
                                            QStringLiteral("#34C759"));
    // Not saved here: the add() that follows saves the same context, and the category is stored
    // together with the receipt.
    model_->mainContext().insert(food);
    const QUuid cafe = add(QStringLiteral("Corner Cafe"), "12.50");
    model_->reload();
    auto view = list();
    const ReceiptTableModel& table = view->tableModel();
    const int category = table.columnIndex(u"category");
    ASSERT_GE(category, 0);
    // An ASSERT that fails in this lambda leaves only the lambda, and the test body goes on. That
    // is why the loop checks the selection and the alert again after each call.
    const auto chooseFood = [&] {
        doubleClickAt(*view->table(), view->table()->visualRect(table.index(0, category)).center());
        QMenu* menu = view->editor().menu();
        ASSERT_NE(menu, nullptr);
        QAction* choice = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Food"))
                choice = action;
        }
        ASSERT_NE(choice, nullptr);
        choice->trigger();
        settle();
    };

    // The order matters. Declining leaves the merchant without a default, so the offer can come up
    // a second time; once it has been accepted there is nothing left to offer.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "only this receipt");
        chooseFood();
        ASSERT_EQ(model_->selection(), QSet<QUuid>{cafe});
        // The alert comes some time after the choice, so the test waits for one that both exists
        // and is visible.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->merchantOfferAlert() && view->merchantOfferAlert()->isVisible(); }, 5000));
        QMessageBox* alert = view->merchantOfferAlert();
        EXPECT_EQ(alert->text(), QStringLiteral("Use “Food” for future receipts from Corner Cafe?"));
        if (accept)
            alert->defaultButton()->click();
        else
            QTest::keyClick(alert, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(view->editing().commits().merchantOffer()) << "closing drops the offer";
        // The merchants' default categories, as another program reads them.
        EXPECT_EQ(
            testsupport::sqliteShell(storePath(), QStringLiteral("SELECT IFNULL(group_concat(c.ZNAME), '-') "
                                                                 "FROM ZMERCHANT m JOIN ZRECEIPTCATEGORY c "
                                                                 "ON c.Z_PK = m.ZDEFAULTCATEGORY;"))
                .trimmed(),
            accept ? QStringLiteral("Food") : QStringLiteral("-"));
    }
    // The merchant now defaults to it: choosing it again offers nothing.
    chooseFood();
    settle();
    // A null pointer shows two things: the alert from the accepted round is gone, and the second
    // choice of Food has opened no new one.
    EXPECT_EQ(view->merchantOfferAlert(), nullptr);
}

TEST_F(ReceiptListTest, rowsDragOutAsTheirReceiptsAndReceiptsFromAnotherLibraryDroppedOnTheListMoveHere)
{
    const QUuid cafe = add(QStringLiteral("Corner Cafe"), "12.50");
    auto view = list();

    // Dragging a row out offers its receipt's text and records the drag.
    const int row = view->tableModel().rowOf(cafe);
    // mimeData returns a new object that belongs to the caller, hence the unique_ptr. The call
    // also records the drag in the model, which is checked below.
    std::unique_ptr<QMimeData> dragged(view->tableModel().mimeData({view->tableModel().index(row, 0)}));
    ASSERT_TRUE(dragged);
    EXPECT_EQ(parseReceiptDragText(dragged->text()), QList<QUuid>{cafe});
    ASSERT_TRUE(model_->draggedReceipts());
    EXPECT_EQ(model_->draggedReceipts()->ids, QList<QUuid>{cafe});

    // Dropped on their own list, they stay as they are.
    EXPECT_TRUE(view->acceptDrop(*dragged, Qt::NoModifier));
    settle();
    EXPECT_EQ(
        testsupport::sqliteShell(storePath(), QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")).trimmed(),
        QStringLiteral("1"));

    // From another library's window they move into this one.
    auto opened = core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Other")), std::nullopt);
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<objectstore::ModelContainer> otherContainer(std::move(*opened));
    // The second library has its own container in its own folder but shares this fixture's
    // defaults. Its actions object is declared after it below, and so is destroyed before it.
    auto other = std::make_unique<LibraryModel>(otherContainer, false, QStringLiteral(".other"), *defaults_,
                                                quickTiming());
    auto books =
        core::Receipt::make(*foundation::Decimal::fromString(QStringLiteral("30.00")), QStringLiteral("EUR"));
    books->setMerchantName(QStringLiteral("Lighthouse Books"));
    other->mainContext().insert(books);
    ASSERT_TRUE(other->mainContext().save().ok());
    settle();
    ReceiptActions otherActions(*other);
    std::unique_ptr<QMimeData> fromOther(otherActions.dragItemProvider(books));
    EXPECT_TRUE(view->acceptDrop(*fromOther, Qt::NoModifier));
    // The wait is on the actions of the library the receipt comes from, as they report the
    // transfer. The stores may be read only once it has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !otherActions.isTransferring(); }, 20000))
        << "the transfer ran on its worker";
    settle();
    // ORDER BY 1 fixes the order of the names, so the output can be compared as one string.
    EXPECT_EQ(testsupport::sqliteShell(storePath(),
                                       QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT ORDER BY 1;"))
                  .trimmed(),
              QStringLiteral("Corner Cafe\nLighthouse Books"));
    EXPECT_EQ(testsupport::sqliteShell(
                  dir_.filePath(QStringLiteral("Other/Library.store")),
                  QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL;"))
                  .trimmed(),
              QStringLiteral("1"))
        << "moved: the original waits in Recently Deleted";
}

TEST_F(ReceiptListTest, theHeaderMenuShowsAndHidesEveryColumnAndTheNextListShowsTheSameColumns)
{
    auto project = field(QStringLiteral("Project"), 2);
    field(QStringLiteral("Mileage & Tolls"), 1);
    field(QStringLiteral("Old Code"), 3, true);
    add(QStringLiteral("Corner Cafe"), "12.50");
    // A custom field's column is identified by its id, so the identifier has to be built at run
    // time. The block that follows destroys the first view before the model is replaced further
    // down.
    const QString projectColumn = QStringLiteral("custom-") + foundation::uuid::toString(project->id());
    {
        auto view = list();
        QMenu* menu = rightClickHeader(*view);
        ASSERT_TRUE(menu) << "the header has a menu of its columns";
        QStringList titles;
        QStringList checked;
        for (const QAction* action : menu->actions()) {
            titles << action->text();
            EXPECT_TRUE(action->isCheckable()) << action->text().toStdString();
            if (action->isChecked())
                checked << action->text();
        }
        // Every column in table order, custom fields by their order, the
        // archived one left out; an '&' in a name is shown, not a mnemonic.
        EXPECT_EQ(titles, (QStringList{u"Merchant"_s, u"Date"_s, u"Category"_s, u"Book"_s,
                                       u"Warranty Until"_s, u"Paid With"_s, u"Tax"_s, u"Notes"_s, u"Tags"_s,
                                       u"File Name"_s, u"Type"_s, u"Mileage && Tolls"_s, u"Project"_s,
                                       u"Pay By"_s, u"Date Added"_s, u"Total"_s}));
        // No layout has been stored yet, so these five are the columns the list shows by default.
        EXPECT_EQ(checked,
                  (QStringList{u"Merchant"_s, u"Date"_s, u"Category"_s, u"Paid With"_s, u"Total"_s}));
        EXPECT_FALSE(item(*menu, u"merchant"_s)->isEnabled()) << "Merchant always shows";

        item(*menu, u"book"_s)->trigger();
        settle();
        EXPECT_FALSE(hidden(*view, u"book"));
        EXPECT_EQ(stored(u"receiptColumns"_s).visibility(u"book"), true) << "All Receipts' layout";
        menu->close();

        // The menu is opened again after each choice, so its check marks are read as they stand
        // then and not from a menu built before the change.
        menu = rightClickHeader(*view);
        ASSERT_TRUE(menu);
        EXPECT_TRUE(item(*menu, u"book"_s)->isChecked());
        item(*menu, u"payment"_s)->trigger();
        settle();
        menu->close();
        menu = rightClickHeader(*view);
        ASSERT_TRUE(menu);
        item(*menu, projectColumn)->trigger();
        settle();
        menu->close();
        EXPECT_TRUE(hidden(*view, u"payment"));
        EXPECT_FALSE(hidden(*view, projectColumn));
        EXPECT_EQ(stored(u"receiptColumns"_s).visibility(u"payment"), false);
        EXPECT_EQ(stored(u"receiptColumns"_s).visibility(projectColumn), true);
    }

    // A new window on the library shows the columns as they were left.
    actions_.reset();
    model_ = makeModel();
    actions_ = makeActions(*model_);
    auto again = list();
    EXPECT_FALSE(hidden(*again, u"book"));
    EXPECT_TRUE(hidden(*again, u"payment"));
    EXPECT_FALSE(hidden(*again, projectColumn));
    // Tax was hidden at the start and never touched, so the restored layout must not show more
    // than was chosen.
    EXPECT_TRUE(hidden(*again, u"tax"));
}

TEST_F(ReceiptListTest, aColumnShownInOneListAreaIsStoredForThatAreaAlone)
{
    add(QStringLiteral("Corner Cafe"), "12.50");
    auto view = list();
    model_->setScope(Scope::needsReview());
    settle();
    QMenu* menu = rightClickHeader(*view);
    ASSERT_TRUE(menu);
    item(*menu, u"tax"_s)->trigger();
    settle();
    menu->close();
    // Each area has a key of its own. The second check reads the key for All Receipts and takes a
    // column without a stored choice as not shown, so it passes whether or not a layout exists
    // there.
    EXPECT_EQ(stored(u"receiptColumns.area.needsReview"_s).visibility(u"tax"), true);
    EXPECT_FALSE(stored(u"receiptColumns"_s).visibility(u"tax").value_or(false));

    model_->setScope(Scope::all());
    settle();
    EXPECT_TRUE(hidden(*view, u"tax")) << "All Receipts keeps its own columns";
    model_->setScope(Scope::needsReview());
    settle();
    EXPECT_FALSE(hidden(*view, u"tax"));
}

TEST_F(ReceiptListTest, theColumnsFitTheDefaultWindowWithItsInspectorAndFillAWideOne)
{
    add(QStringLiteral("Corner Cafe"), "12.50");
    settle();
    // Set before the window is built, so the inspector takes its share of the width from the first
    // layout on.
    model_->setShowsInspector(true);
    LibraryWindow window(*model_, *actions_, nullptr);
    window.resize(1240, 780);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    const ReceiptList& view = *window.receiptList();
    ASSERT_TRUE(window.inspectorPanel()->isVisible());
    const QHeaderView* header = view.table()->horizontalHeader();
    const int viewport = view.table()->viewport()->width();
    const int total = view.tableModel().columnIndex(u"total");
    const int merchant = view.tableModel().columnIndex(u"merchant");

    // Merchant, Date, Category, Paid With and Total, all within sight.
    EXPECT_FALSE(header->isSectionHidden(total));
    // Total lies wholly in sight when its position plus its width stays within the viewport: one
    // that starts at 700 and is 100 wide needs at least 800 pixels.
    EXPECT_LE(header->sectionViewportPosition(total) + header->sectionSize(total), viewport);
    EXPECT_EQ(columnsRightEdge(view), viewport) << "Merchant takes what the others leave";
    EXPECT_GE(header->sectionSize(merchant), 140);

    // Wide, the columns still reach the table's right edge.
    window.resize(2560, 1300);
    settle();
    EXPECT_EQ(columnsRightEdge(view), view.table()->viewport()->width());
    EXPECT_GT(header->sectionSize(merchant), 1000);
    // Asks for the raw bytes, because stored() would give a default layout here and hide the
    // difference between nothing written and something written.
    EXPECT_FALSE(defaults_->bytes(u"receiptColumns"_s)) << "following the window is not a change to store";

    // A column widened by the person is stored; Merchant gives way.
    const int date = view.tableModel().columnIndex(u"date");
    const int before = header->sectionSize(merchant);
    view.table()->horizontalHeader()->resizeSection(date, 300);
    settle();
    // Date goes to 300 and Merchant must shrink by exactly what Date gained. A loss of 200 means
    // Date was 100 wide before, and the sum of the widths still fills the viewport.
    EXPECT_EQ(header->sectionSize(merchant), before - 200);
    EXPECT_EQ(columnsRightEdge(view), view.table()->viewport()->width());
    // Once the widths have come to rest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(u"receiptColumns"_s).width(u"date") == 300; }, 5000));
}

} // namespace
} // namespace qb::ui
