// The receipt grid against a real library: where tiles stand, the click
// selection rules, thumbnails decoded in the background, pages loaded as the
// last card comes on screen, the card menu, the keys and opening files.

#include "QBUI/AttachmentDisplay/ReceiptPreviewPane.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/ReceiptList/ReadingMark.h"
#include "QBUI/ReceiptList/ReceiptGrid.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "AttachmentDisplayFixture.h"
#include "PaintRegions.h"
#include "SqliteShell.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using Scope = core::ReceiptFilter::Scope;

// Checks the arithmetic with no window. The sides take 16 each and so does each gap: 1000 leaves
// 968, five columns with four gaps leave 904, and 904 / 5 gives 180. The columns and gaps then
// cover 964, and half of the 4 left over moves the first tile from 16 to 18.
TEST(ReceiptGridLayout, fitsAsManyColumnsOf150To200AsTheWidthAllowsCentred)
{
    struct Case {
        int width;
        int columns;
        int tileWidth;
        int left;
    } cases[] = {
        {1000, 5, 180, 18},  // 968 points: five columns of 180, 4 left over
        {300, 1, 200, 50},   // one column at its widest, centred
        {2000, 11, 164, 18}, // eleven columns
        {100, 1, 150, 16},   // narrower than one tile: one of the smallest
        {364, 2, 158, 16},   // exactly two of 150 or more
    };
    for (const Case& test : cases) {
        const ReceiptGrid::Layout layout = ReceiptGrid::layoutFor(test.width, 250, 23);
        EXPECT_EQ(layout.columns, test.columns) << test.width;
        EXPECT_EQ(layout.tileWidth, test.tileWidth) << test.width;
        EXPECT_EQ(layout.left, test.left) << test.width;
        // Rounds up: 23 cards in 5 columns give 27 / 5, which is 5 rows with the last one partly
        // filled.
        const int rows = (23 + test.columns - 1) / test.columns;
        EXPECT_EQ(layout.rowCount, rows);
        // Margins of 16 above and below, and a gap between rows but none after the last. Five rows
        // give 32 + 1250 + 64 = 1346.
        EXPECT_EQ(layout.contentHeight, 32 + rows * 250 + (rows - 1) * 16);
        // The tile whose index equals the number of columns is the first one of the second row, so
        // it stands at the left edge and one row and one gap further down, at 282.
        EXPECT_EQ(layout.tileRect(test.columns).topLeft(), QPoint(test.left, 16 + 250 + 16)) << test.width;
    }
    // No cards take no height at all, not even the 32 of the margins.
    EXPECT_EQ(ReceiptGrid::layoutFor(1000, 250, 0).contentHeight, 0);
}

// Shows a real grid over the fixture's model and finds cards by receipt id, so the tests do not
// depend on the order in which the receipts are listed.
class ReceiptGridTest : public testsupport::AttachmentDisplayFixture {
protected:
    // The merchants of the stored receipts in Recently Deleted.
    QString inRecentlyDeleted() const
    {
        // Asks the store file and not the model, so only saved changes count. The names come one
        // to a line in order; an empty answer means that nothing is deleted.
        return testsupport::sqliteShell(
                   storePath(),
                   QStringLiteral(
                       "SELECT ZMERCHANTNAME FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL ORDER BY 1;"))
            .trimmed();
    }

    // Gives back a grid that is on screen and has settled. It has to be exposed because work such
    // as starting the reading mark comes from drawing the cards. It has no coordinator, so it
    // cannot take in pasted files.
    std::unique_ptr<ReceiptGrid> grid(QSize size = QSize(760, 600))
    {
        settle();
        auto made = std::make_unique<ReceiptGrid>(*model_, *actions_, nullptr);
        made->resize(size);
        made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        settle();
        return made;
    }

    // Searches the loaded rows, so a receipt on a page not yet loaded gives -1, as does one
    // outside the current scope. Indexes shift when rows change, so look one up again after each
    // change.
    int indexOf(const QUuid& id) const
    {
        const auto& rows = model_->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i]->id() == id)
                return i;
        }
        return -1;
    }

    void click(ReceiptGrid& view, const QUuid& id, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const int index = indexOf(id);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_GE(index, 0);
        // Sent to the viewport, since visualRect is in its coordinates and a scroll area gets its
        // mouse events there. The card has to be scrolled into view.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(index).center());
    }
};

// Covers how the title, the amount and the mark depend on each other. A total of 0 is left out
// while the receipt is being read, because it may just not be known yet, and is written once the
// reading is over. A card shows one mark at most, and reading goes before review.
TEST_F(ReceiptGridTest, aCardWritesTheMerchantTheTotalAndOneMark)
{
    using core::ExtractionState;
    struct Case {
        const char* name;
        std::optional<QString> merchant;
        int total;
        ExtractionState state;
        bool needsReview;
        QString title;
        bool fallback;
        bool amount;
        bool reading;
        bool dot;
    } cases[] = {
        {"stored", QStringLiteral("Corner Cafe"), 5, ExtractionState::done, false,
         QStringLiteral("Corner Cafe"), false, true, false, false},
        {"empty stays empty", QString(), 5, ExtractionState::none, false, QString(), false, true, false,
         false},
        {"none while read, no zero total", std::nullopt, 0, ExtractionState::pending, false,
         QStringLiteral("Reading…"), true, false, true, false},
        {"read with a total", std::nullopt, 7, ExtractionState::reading, false, QStringLiteral("Reading…"),
         true, true, true, false},
        {"none after reading, zero shown", std::nullopt, 0, ExtractionState::failed, false,
         QStringLiteral("No merchant"), true, true, false, false},
        {"needs review", QStringLiteral("A"), 1, ExtractionState::done, true, QStringLiteral("A"), false,
         true, false, true},
        {"reading wins over the dot", QStringLiteral("A"), 1, ExtractionState::reading, true,
         QStringLiteral("A"), false, true, true, false},
    };
    for (const Case& test : cases) {
        // The text is worked out from the receipt alone, so the receipts are neither saved nor
        // shown in a grid.
        auto receipt = core::Receipt::make(foundation::Decimal(test.total), QStringLiteral("USD"));
        model_->mainContext().insert(receipt);
        // A missing name and an empty one differ: the missing one gets a fallback title, the empty
        // one stays an empty title.
        receipt->setMerchantName(test.merchant);
        receipt->setExtractionState(test.state);
        receipt->setReviewState(test.needsReview ? core::ReviewState::needsReview
                                                 : core::ReviewState::confirmed);
        const ReceiptGrid::CardText text = ReceiptGrid::cardText(*receipt, false);
        EXPECT_EQ(text.title, test.title) << test.name;
        EXPECT_EQ(text.titleIsFallback, test.fallback) << test.name;
        // Checks whether an amount is written, not how it looks.
        EXPECT_EQ(!text.amount.isEmpty(), test.amount) << test.name;
        EXPECT_EQ(text.reading, test.reading) << test.name;
        EXPECT_EQ(text.needsReview, test.dot) << test.name;
        EXPECT_FALSE(text.date.isEmpty()) << test.name;
    }
}

TEST_F(ReceiptGridTest, theMarkOfACardBeingReadTurnsRepaintingOnlyItsRing)
{
    auto reading = core::Receipt::make(foundation::Decimal(7), QStringLiteral("USD"));
    reading->setExtractionState(core::ExtractionState::reading);
    model_->mainContext().insert(reading);
    // A second card that is not being read. A repaint of the whole grid would reach it and fail
    // the check on the regions.
    auto read = core::Receipt::make(foundation::Decimal(3), QStringLiteral("USD"));
    read->setExtractionState(core::ExtractionState::done);
    model_->mainContext().insert(read);
    ASSERT_TRUE(model_->mainContext().save().ok());
    model_->reload();
    auto view = grid();
    auto* mark = view->viewport()->findChild<ReadingMark*>();
    ASSERT_NE(mark, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark->isTurning(); }, 2000)) << "drawing the card starts it";

    const int index = indexOf(reading->id());
    const QRect tile = view->visualRect(index);
    // Watches from after the mark has started, so the first full drawing of the cards is not among
    // the regions.
    PaintRegions painted;
    view->viewport()->installEventFilter(&painted);
    // Three repaints with no input from the test show that the mark keeps itself going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.regions.size() >= 3; }, 2000)) << "it turns on its own";
    view->viewport()->removeEventFilter(&painted);
    for (const QRegion& region : painted.regions) {
        EXPECT_TRUE(tile.contains(region.boundingRect())) << "only within the card being read";
        // A tile is 150 to 200 wide, so a region has to stay under 75 to 100, which a repaint of
        // the whole card would exceed.
        EXPECT_LT(region.boundingRect().width(), tile.width() / 2) << "its ring, not the whole card";
    }

    // Read: the mark stops turning.
    reading->setExtractionState(core::ExtractionState::done);
    ASSERT_TRUE(model_->mainContext().save().ok());
    // The grid is not told directly. Saving the new state has to be enough to stop the mark.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mark->isTurning(); }, 3000));
}

// Tests the rule as a plain function of the rows, the selection, the clicked card and the keys. No
// view is involved, and the receipts are not stored.
TEST_F(ReceiptGridTest, aClickSelectsByTheGridsRules)
{
    // Rows A to F in list order.
    LibraryModel::Rows rows;
    for (int i = 0; i < 6; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(1), QStringLiteral("USD"));
        rows.append(receipt);
    }
    const auto id = [&](int i) { return rows[i]->id(); };
    // Stands for a receipt that is selected but not among the loaded rows.
    const QUuid outside = QUuid::createUuid();
    struct Case {
        const char* name;
        QSet<QUuid> before;
        int clicked;
        Qt::KeyboardModifiers modifiers;
        QSet<QUuid> after;
    } cases[] = {
        {"plain click", {id(1), id(4)}, 3, Qt::NoModifier, {id(3)}},
        {"ctrl adds", {id(1)}, 3, Qt::ControlModifier, {id(1), id(3)}},
        {"ctrl removes, to nothing", {id(3)}, 3, Qt::ControlModifier, {}},
        {"ctrl-shift acts as ctrl", {id(1)}, 3, Qt::ControlModifier | Qt::ShiftModifier, {id(1), id(3)}},
        {"shift from the first selected row", {id(1), id(4)}, 3, Qt::ShiftModifier, {id(1), id(2), id(3)}},
        {"shift upwards", {id(4)}, 2, Qt::ShiftModifier, {id(2), id(3), id(4)}},
        {"shift with nothing selected", {}, 3, Qt::ShiftModifier, {id(3)}},
        {"shift with the selection not loaded", {outside}, 2, Qt::ShiftModifier, {id(2)}},
    };
    // Shift extends from the first selected row in list order: with rows 1 and 4 selected, a click
    // on 3 gives 1 to 3, and 4 is dropped. With control held as well, row 2 is not filled in. If
    // no selected row is loaded, there is nothing to extend from and the clicked card alone is
    // selected.
    for (const Case& test : cases)
        EXPECT_EQ(ReceiptGrid::selectionAfterClick(rows, test.before, id(test.clicked), test.modifiers),
                  test.after)
            << test.name;
}

TEST_F(ReceiptGridTest, tilesShowStoredThumbnailsAndClicksSelectThroughTheModel)
{
    const auto withFile = add(QStringLiteral("Corner Cafe"), {testsupport::solidPhoto(Qt::darkGreen)});
    const auto withoutFile = add(QStringLiteral("Harbour Market"));
    auto view = grid();
    ASSERT_EQ(model_->rows().size(), 2);
    // One receipt with a file and one without, so the check tells a real picture from a
    // placeholder.
    EXPECT_TRUE(view->showsPicture(withFile->id()));
    EXPECT_FALSE(view->showsPicture(withoutFile->id()));

    click(*view, withFile->id());
    EXPECT_EQ(model_->selection(), QSet<QUuid>{withFile->id()});
    click(*view, withoutFile->id(), Qt::ControlModifier);
    EXPECT_EQ(model_->selection(), (QSet<QUuid>{withFile->id(), withoutFile->id()}));
    // Right to left, the first card stands at the right and is hit there.
    view->setLayoutDirection(Qt::RightToLeft);
    // Drawing and hit testing have to mirror together. If only one did, a click would select a
    // different card from the one under the pointer.
    const QRect first = view->visualRect(0);
    EXPECT_GT(first.left(), view->viewport()->width() / 2);
    EXPECT_EQ(view->indexAt(first.center()), 0);
    view->setLayoutDirection(Qt::LeftToRight);
    EXPECT_LT(view->visualRect(0).left(), view->viewport()->width() / 2);
    // A click between the tiles changes nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // The point 4, 4 lies in the margin of 16 and touches no tile, so both receipts stay selected.
    EXPECT_EQ(model_->selection().size(), 2);
}

TEST_F(ReceiptGridTest, theLastCardComingOnScreenLoadsTheNextPage)
{
    for (int i = 0; i < 230; ++i)
        add(QStringLiteral("Shop %1").arg(i), {}, false);
    // One save for everything the loop added.
    ASSERT_TRUE(model_->mainContext().save().ok());
    auto view = grid();
    // The first page holds 200 of the 230 receipts.
    ASSERT_EQ(model_->rows().size(), 200);
    // The count of all matches is made in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->matchingCount() == 230; }, 10000));
    QScrollBar* bar = view->verticalScrollBar();
    const int rangeBefore = bar->maximum();
    // Far from the last loaded card, so scrolling by itself must not load anything.
    bar->setValue(bar->maximum() / 2);
    settle();
    EXPECT_EQ(model_->rows().size(), 200) << "cards in the middle ask for nothing";
    // Brings card 200 on screen, which asks for the next page. The 30 receipts left make 230.
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(model_->rows().size(), 230);
    // The content grew by the new cards, so the bar that stood at its end has further to go.
    EXPECT_GT(bar->maximum(), rangeBefore);
}

TEST_F(ReceiptGridTest, eachCardIsAButtonThatReadsItsReceiptAndOpensItsFile)
{
    const auto a = add(QStringLiteral("Corner Cafe"), {testsupport::solidPhoto(Qt::red)});
    const auto b = add(QStringLiteral("Rail Tickets"));
    b->setReviewState(core::ReviewState::needsReview);
    ASSERT_TRUE(model_->mainContext().save().ok());
    auto view = grid();
    QList<QUuid> windows;
    // The first opener is called with the id of the attachment to show in a window. The others are
    // left empty because this test does not reach them.
    view->setOpeners({[&](const QUuid& id) { windows << id; }, {}, {}, {}});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 2);
    // The children follow the order of the loaded rows, so a card's index in the model is also its
    // index here.
    QAccessibleInterface* cardA = list->child(indexOf(a->id()));
    QAccessibleInterface* cardB = list->child(indexOf(b->id()));
    ASSERT_TRUE(cardA && cardB);
    // Asking twice must give the same object, since a screen reader may keep the one it got first.
    EXPECT_EQ(list->child(indexOf(a->id())), cardA) << "one element per card";
    EXPECT_EQ(list->indexOfChild(cardB), indexOf(b->id()));
    EXPECT_EQ(cardA->role(), QAccessible::Button);
    // The name begins with the merchant and ends with the review mark when there is one. What
    // stands between is not checked.
    EXPECT_TRUE(cardA->text(QAccessible::Name).startsWith(QStringLiteral("Corner Cafe, ")));
    EXPECT_TRUE(cardB->text(QAccessible::Name).endsWith(QStringLiteral(", Needs review")));
    EXPECT_FALSE(cardA->state().selected);

    QAccessibleActionInterface* actions = cardA->actionInterface();
    ASSERT_TRUE(actions);
    // Pressing acts like a plain click: this card is selected.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model_->selection(), QSet<QUuid>{a->id()});
    EXPECT_TRUE(cardA->state().selected);
    actions->doAction(QStringLiteral("Open Attachment"));
    // The opener gets the id of the first file in page order, not the id of the receipt.
    EXPECT_EQ(windows, QList<QUuid>{capture::AttachmentActions::orderedAttachments(*a).first()->id()});
}

TEST_F(ReceiptGridTest, theCardMenuActsOnTheSelectionOrTheCardAndDeletesOnlyTheCard)
{
    const auto a = add(QStringLiteral("A"), {testsupport::solidPhoto(Qt::red)});
    const auto b = add(QStringLiteral("B"));
    const auto c = add(QStringLiteral("C"));
    auto view = grid();
    // Separators are left out, so the first and last texts are real entries.
    const auto titles = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        return texts;
    };
    model_->setSelection({a->id(), b->id(), c->id()});
    // B is one of the three selected, so entries such as Combine count the whole selection.
    QMenu* menu = view->openContextMenu(indexOf(b->id()), QPoint(50, 50));
    ASSERT_TRUE(menu);
    QStringList texts = titles(menu);
    EXPECT_TRUE(texts.contains(QStringLiteral("Combine 3 Receipts"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Export"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Duplicate")));
    EXPECT_FALSE(texts.contains(QStringLiteral("View Receipt"))) << "the inspector is shown";
    // Depends on the card under the pointer. A, which has a file, is selected too but does not
    // bring the entry in.
    EXPECT_FALSE(texts.contains(QStringLiteral("Quick Look"))) << "B has no file";
    EXPECT_EQ(texts.last(), QStringLiteral("Delete"));
    menu->close();

    // A card outside the selection: no Combine, no Export.
    model_->setSelection({a->id(), b->id()});
    // With the inspector hidden, the menu has to offer a way to view the receipt.
    model_->setShowsInspector(false);
    menu = view->openContextMenu(indexOf(c->id()), QPoint(50, 50));
    texts = titles(menu);
    // "Combine 2 Receipts" is what the entry would say if the menu counted a selection that C is
    // not part of.
    EXPECT_FALSE(texts.contains(QStringLiteral("Combine 2 Receipts")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Export")));
    EXPECT_EQ(texts.first(), QStringLiteral("View Receipt"));
    menu->close();

    // Delete on one card of three selected: that card alone.
    model_->setSelection({a->id(), b->id(), c->id()});
    menu = view->openContextMenu(indexOf(b->id()), QPoint(50, 50));
    // Found by its object name, because the text changes between Delete and Restore with the
    // scope.
    menu->findChild<QAction*>(QStringLiteral("deleteOrRestore"))->trigger();
    menu->close();
    settle();
    // Delete takes the card alone although three are selected, unlike Combine in the same menu.
    EXPECT_EQ(inRecentlyDeleted(), QStringLiteral("B"));

    // In Recently Deleted: viewing, the file and Restore only.
    model_->setScope(Scope::recentlyDeleted());
    settle();
    ASSERT_EQ(model_->rows().size(), 1);
    menu = view->openContextMenu(0, QPoint(50, 50));
    // B has no file, so no file entry appears. Viewing is offered because the inspector is still
    // hidden.
    EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("View Receipt"), QStringLiteral("Restore")}));
    menu->findChild<QAction*>(QStringLiteral("deleteOrRestore"))->trigger();
    menu->close();
    settle();
    EXPECT_EQ(inRecentlyDeleted(), QString());
}

// In Recently Deleted, Restore on a card of a larger selection puts back
// every selected receipt; on a card outside the selection, that one alone.
TEST_F(ReceiptGridTest, restoreInRecentlyDeletedPutsBackEveryReceiptActedOn)
{
    QList<std::shared_ptr<core::Receipt>> deleted;
    for (const char* name : {"A", "B", "C", "D"}) {
        auto receipt = add(QString::fromLatin1(name), {}, false);
        // Marked as deleted directly, without going through the menu, so the test depends on
        // Restore alone.
        receipt->setDeletedAt(foundation::Date::now());
        deleted.append(receipt);
    }
    ASSERT_TRUE(model_->mainContext().save().ok());
    model_->setScope(Scope::recentlyDeleted());
    auto view = grid();
    ASSERT_EQ(model_->rows().size(), 4);
    // Opens the menu on one card and triggers Restore, then waits for the change to settle. The
    // index is looked up anew on each call, because restored cards leave the list.
    const auto restoreFrom = [&](const std::shared_ptr<core::Receipt>& card) {
        QMenu* menu = view->openContextMenu(indexOf(card->id()), QPoint(50, 50));
        ASSERT_TRUE(menu);
        QAction* restore = menu->findChild<QAction*>(QStringLiteral("deleteOrRestore"));
        ASSERT_NE(restore, nullptr);
        EXPECT_EQ(restore->text(), QStringLiteral("Restore"));
        restore->trigger();
        menu->close();
        settle();
    };

    model_->setSelection({deleted[0]->id(), deleted[1]->id(), deleted[2]->id()});
    // B belongs to the selection of A, B and C, so all three go back and D is left.
    restoreFrom(deleted[1]);
    EXPECT_EQ(inRecentlyDeleted(), QStringLiteral("D"));

    // One back again, another selected: a right click on D restores D alone.
    deleted[0]->setDeletedAt(foundation::Date::now());
    ASSERT_TRUE(model_->mainContext().save().ok());
    // A was deleted again behind the grid's back, so the rows are loaded afresh before cards are
    // looked up.
    model_->reload();
    settle();
    model_->setSelection({deleted[0]->id()});
    restoreFrom(deleted[3]);
    // A was selected but D was clicked, so D went back and A stayed.
    EXPECT_EQ(inRecentlyDeleted(), QStringLiteral("A"));
}

TEST_F(ReceiptGridTest, deleteMovesTheSelectionToRecentlyDeletedAndADoubleClickOpensTheFirstFile)
{
    const auto a =
        add(QStringLiteral("A"), {testsupport::solidPhoto(Qt::red), testsupport::solidPhoto(Qt::blue)});
    const auto b = add(QStringLiteral("B"));
    auto view = grid();
    QList<QUuid> windows;
    QList<QUuid> previews;
    view->setOpeners(
        {[&](const QUuid& id) { windows << id; }, [&](const QUuid& id) { previews << id; }, {}, {}});
    // A has two files. The first in page order is the one that opening the receipt must show.
    const QUuid first = capture::AttachmentActions::orderedAttachments(*a).first()->id();

    // A double click: its first click, then the double click.
    const QPoint centre = view->visualRect(indexOf(a->id())).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(model_->selection(), QSet<QUuid>{a->id()});
    // Exactly one entry, so the first click of the pair selects without opening.
    EXPECT_EQ(windows, QList<QUuid>{first});
    // From here on the setting sends the same file to the second opener, and the window list must
    // not grow.
    model_->defaults().setValue(core::AppSettings::opensFilesInPreviewKey.toString(), true);
    view->openAttachment(a);
    EXPECT_EQ(previews, QList<QUuid>{first});
    // No file: nothing opens.
    view->openAttachment(b);
    // One window and one preview from before, so opening the receipt without a file added nothing.
    EXPECT_EQ(windows.size() + previews.size(), 2);

    model_->setSelection({b->id()});
    // The key goes to the grid, which acts on the selection and needs no card under the pointer.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(inRecentlyDeleted(), QStringLiteral("B"));
}

TEST_F(ReceiptGridTest, aPastedPictureBecomesAReceiptAndSpaceIsTakenWithNothingSelected)
{
    auto view = grid();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    auto* data = new QMimeData;
    data->setImageData(picture);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);

    // Without a coordinator nothing is taken in; with one, the picture is.
    view->setFocus();
    QTest::keySequence(view.get(), QKeySequence::Paste);
    settle();
    EXPECT_TRUE(model_->rows().isEmpty());
    // Declared before the grid that points to it, so the grid is destroyed first.
    CaptureCoordinator capture(*model_);
    // Taking the picture in is what counts here, so no reading is started for it.
    capture.setReadsAutomatically(false);
    ReceiptGrid withCapture(*model_, *actions_, &capture);
    withCapture.setFocus();
    QTest::keySequence(&withCapture, QKeySequence::Paste);
    const QString made = QStringLiteral("SELECT count(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = 1");
    // The picture is taken in after the key press has returned, so the store is asked repeatedly
    // until it holds one such receipt.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return testsupport::sqliteShell(storePath(), made).trimmed() == QStringLiteral("1"); }, 10000));

    model_->setSelection({});
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // A new key event starts out accepted. Ignoring it first makes the check below prove that the
    // grid took it.
    space.ignore();
    QCoreApplication::sendEvent(view.get(), &space);
    EXPECT_TRUE(space.isAccepted());
}

TEST_F(ReceiptGridTest, theListShowsTheGridInTheGridViewModeAndKeepsItsEmptyState)
{
    add(QStringLiteral("A"));
    settle();
    ReceiptList list(*model_, *actions_, nullptr);
    // Made without a parent. The list puts it into its stack of pages, and a stacked widget owns
    // the pages added to it.
    auto* view = new ReceiptGrid(*model_, *actions_, nullptr);
    list.setGrid(view);
    auto* content = list.findChild<QStackedWidget*>();
    ASSERT_TRUE(content);
    // Adding a grid must not switch to it: the view mode is still the list.
    EXPECT_EQ(content->currentWidget(), static_cast<QWidget*>(list.table()));
    model_->setViewMode(ViewMode::grid);
    EXPECT_EQ(content->currentWidget(), static_cast<QWidget*>(view));
    model_->setScope(Scope::recentlyDeleted());
    settle();
    // Nothing has been deleted, so the empty state takes the grid's place. The view mode stays
    // grid, which is why the grid is back as soon as the scope has receipts again.
    EXPECT_NE(content->currentWidget(), static_cast<QWidget*>(view));
    model_->setScope(Scope::all());
    settle();
    EXPECT_EQ(content->currentWidget(), static_cast<QWidget*>(view));
    model_->setViewMode(ViewMode::list);
    EXPECT_EQ(content->currentWidget(), static_cast<QWidget*>(list.table()));
}

TEST_F(ReceiptGridTest, theLibraryWindowSwitchesBetweenTableAndGridAndHoldsThePane)
{
    const auto a = add(QStringLiteral("A"), {testsupport::solidPhoto(Qt::red)});
    settle();
    LibraryWindow window(*model_, *actions_, nullptr);
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ReceiptList* list = window.receiptList();
    // The window makes its own grid, unlike the list above, which was given one.
    ASSERT_TRUE(list->grid());
    auto* content = list->findChild<QStackedWidget*>();
    model_->setViewMode(ViewMode::grid);
    // Checked with no wait: the page changes within setViewMode.
    EXPECT_EQ(content->currentWidget(), list->grid());
    EXPECT_TRUE(list->grid()->isVisible());
    model_->setViewMode(ViewMode::list);
    EXPECT_EQ(content->currentWidget(), static_cast<QWidget*>(list->table()));

    // The window hands the pane out under a more general type, so the cast also checks that the
    // real preview pane is in place.
    auto* pane = qobject_cast<ReceiptPreviewPane*>(window.previewPane());
    ASSERT_TRUE(pane);
    model_->setShowsPreviewPane(true);
    model_->setSelection({a->id()});
    // The pane is turned on before anything is selected and has to follow the selection. A has a
    // file, so that file is its content.
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->content(), ReceiptPreviewPane::Content::attachment);
}

} // namespace
} // namespace qb::ui
