/*
 * Checks when tips may appear and where the tool bar and the sidebar put them. The fixture
 * replaces the shared TipCenter with one that uses the test's own settings and a clock the tests
 * move by hand, so days pass without waiting. The window tests build real widgets over a library
 * model, save a change, wait until the model has noticed it and then let the event loop run before
 * they look at the tip. Because the centre keeps its state in the settings, what one window or
 * centre did still holds for the next.
 */
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Shared/TipView.h"
#include "QBUI/Shared/Tips.h"
#include "QBUI/Sidebar/LibrarySidebar.h"
#include "QBUI/Sidebar/SidebarModel.h"
#include "QBUI/Toolbar/LibraryToolbar.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"

#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

class TipsTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Nine in the morning leaves room to move on by hours within the same day before crossing
        // midnight.
        now_ = QDateTime(QDate(2026, 3, 10), QTime(9, 0));
        // The clock reads now_ at each call, so a test changes the time just by assigning to it.
        TipCenter::replaceShared(defaults_.get(), [this] { return now_; });
        model_ = makeModel();
        actions_ = makeActions(*model_);
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
    }
    void TearDown() override
    {
        // Reverse order of creation: the coordinator and the actions were both built on *model_,
        // so they go before it.
        capture_.reset();
        actions_.reset();
        model_.reset();
        // The centre was given this fixture's settings and a clock that captures `this`, so it
        // must not stay shared after the test.
        TipCenter::replaceShared(nullptr);
    }

    // Handling one event can post another, so several passes are made. This does not wait for
    // timers; changes that take time are awaited with qWaitFor first.
    void settle(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
    }

    static SidebarModel& items(LibrarySidebar& sidebar)
    {
        // An unchecked cast, valid as long as the tree view holds the SidebarModel itself and no
        // proxy in between.
        return *static_cast<SidebarModel*>(sidebar.treeView()->model());
    }

    QDateTime now_;
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
    std::unique_ptr<CaptureCoordinator> capture_;
};

TEST_F(TipsTest, atMostOneTipShowsADayAndAClosedTipNeverAgain)
{
    TipCenter& center = *TipCenter::shared();
    // Asking does not use up the day: both tips may show until show() claims it for one of them.
    EXPECT_TRUE(center.mayShow(Tip::addReceipt));
    EXPECT_TRUE(center.mayShow(Tip::fileByDragging));
    EXPECT_TRUE(center.show(Tip::addReceipt));
    // The day's tip goes on showing; the other waits for another day.
    EXPECT_TRUE(center.mayShow(Tip::addReceipt));
    EXPECT_FALSE(center.mayShow(Tip::fileByDragging));
    EXPECT_FALSE(center.show(Tip::fileByDragging));
    now_ = now_.addSecs(14 * 3600); // 23:00, the same day
    EXPECT_FALSE(center.mayShow(Tip::fileByDragging));
    now_ = now_.addSecs(2 * 3600); // the next morning
    // It is now 01:00, only 16 hours after the first tip. The calendar day counts, not a span of
    // 24 hours.
    EXPECT_TRUE(center.mayShow(Tip::fileByDragging));
    EXPECT_TRUE(center.show(Tip::fileByDragging));
    // The rule works both ways: today belongs to the dragging tip, so yesterday's tip waits
    // although it was not closed.
    EXPECT_FALSE(center.mayShow(Tip::addReceipt));

    center.close(Tip::fileByDragging);
    EXPECT_TRUE(center.isClosed(Tip::fileByDragging));
    EXPECT_FALSE(center.mayShow(Tip::fileByDragging));
    now_ = now_.addDays(3);
    // Three days on no tip has claimed the day, so it is the closing alone that keeps this one
    // away.
    EXPECT_FALSE(center.mayShow(Tip::fileByDragging));
    EXPECT_TRUE(center.mayShow(Tip::addReceipt));
    // Kept in the settings: a later start-up knows.
    TipCenter later(*defaults_, [this] { return now_; });
    EXPECT_TRUE(later.isClosed(Tip::fileByDragging));
    EXPECT_FALSE(later.isClosed(Tip::addReceipt));
}

TEST_F(TipsTest, anEmptyLibraryPointsNewReceiptAtItsFirstReceiptUntilOneExists)
{
    LibraryWindow window(*model_, *actions_, capture_.get());
    window.resize(1200, 800);
    window.show();
    settle();
    TipView* tip = window.toolbar()->addReceiptTip();
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->isVisible());
    QToolBar* bar = window.findChild<QToolBar*>(QStringLiteral("libraryToolbar"));
    ASSERT_TRUE(bar);
    // The action is not a widget; the bar knows which button it made for it.
    QWidget* button = bar->widgetForAction(window.toolbar()->newReceiptAction());
    EXPECT_EQ(tip->anchor(), button);
    // Under the button, in its window.
    const QPoint buttonBottom = button->mapTo(tip->parentWidget(), QPoint(0, button->height()));
    // Both heights are in the coordinates of the tip's parent, because the button's lower edge was
    // mapped there.
    EXPECT_GE(tip->y(), buttonBottom.y());
    EXPECT_EQ(tip->findChild<QLabel*>(QStringLiteral("tipTitle"))->text(),
              QStringLiteral("Add your first receipt"));

    // The first receipt takes the tip away.
    auto receipt = core::Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
    model_->mainContext().insert(receipt);
    ASSERT_TRUE(model_->saveNow().ok());
    // The model learns of the save with a delay, so the test waits for that first and only then
    // lets the tool bar react.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model_->libraryIsEmpty(); }, 5000));
    settle();
    EXPECT_EQ(window.toolbar()->addReceiptTip(), nullptr);
}

TEST_F(TipsTest, closingTheTipKeepsItAwayFromEveryWindow)
{
    {
        // This window is gone before the second one is built, so the tip missing there is due to
        // the recorded closing and not to a tip open elsewhere.
        LibraryWindow window(*model_, *actions_, capture_.get());
        window.show();
        settle();
        TipView* tip = window.toolbar()->addReceiptTip();
        ASSERT_TRUE(tip);
        QTest::mouseClick(tip->findChild<QToolButton*>(QStringLiteral("closeTip")), Qt::LeftButton);
        settle();
        EXPECT_EQ(window.toolbar()->addReceiptTip(), nullptr);
    }
    EXPECT_TRUE(TipCenter::shared()->isClosed(Tip::addReceipt));
    LibraryWindow again(*model_, *actions_, capture_.get());
    again.show();
    settle();
    EXPECT_EQ(again.toolbar()->addReceiptTip(), nullptr);
}

TEST_F(TipsTest, theSidebarTipNeedsABookAndAnOpenBooksSection)
{
    // With a receipt in place the library is not empty, which keeps the first-receipt tip from
    // competing for the day.
    auto receipt = core::Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
    model_->mainContext().insert(receipt);
    ASSERT_TRUE(model_->saveNow().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model_->libraryIsEmpty(); }, 5000));

    LibrarySidebar sidebar(*model_, *actions_, nullptr);
    sidebar.resize(260, 600);
    sidebar.show();
    settle();
    // Receipts but no book: the sidebar's own hint, no tip.
    EXPECT_EQ(sidebar.draggingTip(), nullptr);
    EXPECT_TRUE(items(sidebar).rowIndex(SidebarModel::RowKind::booksHint).isValid());

    model_->mainContext().insert(core::Book::make(QStringLiteral("Travel"), std::nullopt));
    ASSERT_TRUE(model_->saveNow().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return items(sidebar).books().size() == 1; }, 5000));
    settle();
    ASSERT_TRUE(sidebar.draggingTip());
    EXPECT_TRUE(sidebar.draggingTip()->isVisible());
    // A section of its own, right after Books: below the last book, above
    // the rows that follow, as tall as its texts need.
    {
        SidebarModel& rows = items(sidebar);
        const QModelIndex books = rows.sectionIndex(SidebarModel::Section::books);
        const QModelIndex tip = rows.rowIndex(SidebarModel::RowKind::draggingTip);
        ASSERT_TRUE(tip.isValid());
        EXPECT_FALSE(tip.parent().isValid());
        EXPECT_EQ(tip.row(), books.row() + 1);
        EXPECT_EQ(sidebar.treeView()->indexWidget(tip), sidebar.draggingTip());
        // The last child of the Books row; with one book that is row 0.
        const QRect lastBook = sidebar.treeView()->visualRect(rows.index(rows.rowCount(books) - 1, 0, books));
        const QRect next = sidebar.treeView()->visualRect(rows.index(tip.row() + 1, 0));
        const QRect placed = sidebar.draggingTip()->geometry();
        // QRect::bottom() is top + height - 1, so rectangles that touch without overlapping pass
        // both comparisons.
        EXPECT_GE(placed.top(), lastBook.bottom());
        EXPECT_LE(placed.bottom(), next.top());
        EXPECT_GE(placed.height(), sidebar.draggingTip()->heightForWidth(placed.width()));
        EXPECT_EQ(sidebar.draggingTip()->parentWidget(), sidebar.treeView()->viewport());
    }
    // In the window's narrow sidebar column its title and message wrap and
    // still fit whole.
    {
        // A second view may show the same tip on the same day; the limit is on different tips.
        LibraryWindow window(*model_, *actions_, capture_.get());
        window.resize(1240, 780);
        window.show();
        settle();
        ASSERT_TRUE(window.sidebar()->draggingTip());
        for (const char* name : {"tipTitle", "tipMessage"}) {
            const auto* text = window.sidebar()->draggingTip()->findChild<QLabel*>(QLatin1String(name));
            ASSERT_TRUE(text) << name;
            // A wrapped label lower than its heightForWidth() would cut off lines.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << name;
        }
    }

    // Closing the Books section takes it away; opening it brings it back.
    const QModelIndex books = items(sidebar).sectionIndex(SidebarModel::Section::books);
    sidebar.treeView()->collapse(books);
    settle();
    EXPECT_EQ(sidebar.draggingTip(), nullptr);
    // The index is looked up again, since the tip's row came and went meanwhile and a plain
    // QModelIndex is not meant to be kept across such changes.
    sidebar.treeView()->expand(items(sidebar).sectionIndex(SidebarModel::Section::books));
    settle();
    EXPECT_TRUE(sidebar.draggingTip());

    // Another tip shown today keeps it away until tomorrow.
    TipCenter::replaceShared(defaults_.get(), [this] { return now_; });
    // Records another tip as the one shown. The clock has not moved since the dragging tip
    // appeared, so the day counts as taken.
    defaults_->setValue(TipCenter::shownTipKey.toString(), TipCenter::identifier(Tip::addReceipt));
    LibrarySidebar other(*model_, *actions_, nullptr);
    other.show();
    settle();
    EXPECT_EQ(other.draggingTip(), nullptr);
}

} // namespace
} // namespace qb::ui
