#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/Sidebar/LibrarySidebar.h"
#include "QBUI/Toolbar/LibraryToolbar.h"
#include "QBUI/Toolbar/TokenSearchField.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "ScopedLocale.h"
#include "TextLayerPdf.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using Token = core::ReceiptFilter::Token;

// Where the keyboard focus goes as a person clicks through the search field,
// its tokens and the list: keys meant for the search text never reach the
// receipts.
class LibraryWindowFocusTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        auto& context = container_->mainContext();
        for (const char* merchant : {"Shop Alder", "Shop Birch", "Shop Cedar"}) {
            auto receipt = core::Receipt::make(foundation::Decimal(12LL), QStringLiteral("USD"));
            receipt->setMerchantName(QString::fromLatin1(merchant));
            receipt->setIsBusiness(true);
            context.insert(receipt);
        }
        ASSERT_TRUE(context.save().ok());
        model_ = makeModel();
        actions_ = makeActions(*model_);
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
        window_ = std::make_unique<LibraryWindow>(*model_, *actions_, capture_.get());
        window_->resize(1240, 780);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        ASSERT_EQ(model_->rows().size(), 3u);
    }

    void TearDown() override
    {
        window_.reset();
        capture_.reset();
        model_.reset();
    }

    TokenSearchField& search() const { return *window_->toolbar()->searchField(); }
    QTableView& table() const { return *window_->receiptList()->table(); }

    // Receipts not in Recently Deleted, read from the store.
    qsizetype keptReceipts() const
    {
        auto all = container_->mainContext().fetch<core::Receipt>(
            objectstore::FetchDescriptor::of<core::Receipt>(std::nullopt, {}));
        EXPECT_TRUE(all.ok());
        qsizetype kept = 0;
        for (const auto& receipt : *all)
            kept += receipt->deletedAt() ? 0 : 1;
        return kept;
    }

    // Types into the search field as a person does: a click, then keys.
    void typeSearch(const QString& text)
    {
        QTest::mouseClick(search().lineEdit(), Qt::LeftButton);
        QTest::keyClicks(search().lineEdit(), text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model_->searchText() == text; }, 5000));
        ASSERT_TRUE(search().suggestionsVisible());
        // The offscreen platform activates every window it shows, the list of
        // suggestions too, which a desktop does not (it takes no focus): let
        // that happen now, so that pickSuggestion() can undo it.
        (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == search().suggestionList(); },
                              1000);
    }

    // Clicks the suggestion holding `token` in the open list.
    void pickSuggestion(const Token& token)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return search().suggestionsVisible(); }, 5000));
        const int row = static_cast<int>(search().suggestedTokens().indexOf(token));
        ASSERT_GE(row, 0);
        QListWidget* list = search().suggestionList();
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model_->tokens() == QList<Token>{token}; }, 5000));
        // As a desktop keeps it: the library window active, the text focused.
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QApplication::focusWidget() == search().lineEdit(); }, 5000));
    }

    void clickFirstColumnHeader()
    {
        QHeaderView* header = table().horizontalHeader();
        const int logical = header->logicalIndex(0);
        const QPoint point(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                           header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &table(); }, 5000));
    }

    QToolButton* chip(int index) const
    {
        QList<QToolButton*> chips;
        for (QToolButton* button : search().findChildren<QToolButton*>()) {
            // The chips show their title beside the remove mark.
            if (button->isVisible() && button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                chips.append(button);
        }
        return index < chips.size() ? chips.at(index) : nullptr;
    }

    // Keys go where the application sends them: to the focus widget.
    static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
    }

    testsupport::ScopedLocale locale_{QStringLiteral("en_US")};
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
    std::unique_ptr<CaptureCoordinator> capture_;
    std::unique_ptr<LibraryWindow> window_;
};

TEST_F(LibraryWindowFocusTest, removingATokenWithTheMouseHandsTheKeyboardToTheSearchField)
{
    typeSearch(QStringLiteral("Shop"));
    pickSuggestion(Token::business(true));
    clickFirstColumnHeader();

    // The layout shows a new chip on the next turn of the event loop.
    QToolButton* remove = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (remove = chip(0)) != nullptr; }, 5000));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->tokens().isEmpty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search().lineEdit(); }, 5000));

    // Select All and Backspace act on the search text, not on the receipts.
    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->searchText() == QString(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->rows().size() == 3u; }, 5000));
    EXPECT_TRUE(model_->selection().isEmpty());
    EXPECT_EQ(keptReceipts(), 3);
    EXPECT_EQ(window_->focusWidget(), search().lineEdit());
}

TEST_F(LibraryWindowFocusTest, aSearchThatReloadsTheListLeavesTheKeyboardInTheSearchField)
{
    // Backspace at the start removes the last token and the list reloads;
    // the keyboard stays in the field, and the next keys edit the text.
    typeSearch(QStringLiteral("Shop"));
    pickSuggestion(Token::business(true));
    search().lineEdit()->setCursorPosition(0);
    QSignalSpy focusMoved(qApp, &QApplication::focusChanged);
    pressKey(Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->tokens().isEmpty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->rows().size() == 3u; }, 5000));
    // The list takes the keyboard back after a selection change of its own
    // (on the next turn and 150 ms later); a reload must not make it do so.
    EXPECT_FALSE(focusMoved.wait(500));
    EXPECT_EQ(QApplication::focusWidget(), search().lineEdit());

    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_Backspace);
    EXPECT_EQ(keptReceipts(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->searchText() == QString(); }, 5000));
}

TEST_F(LibraryWindowFocusTest, aClickOnTheSearchFieldsFrameFocusesItsText)
{
    clickFirstColumnHeader();
    QTest::mouseClick(&search(), Qt::LeftButton, {}, QPoint(2, search().height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search().lineEdit(); }, 5000));
}

// A label for where the keyboard is: the focused widget's accessible name,
// or that of the nearest part that has one.
QString focusName()
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (!w->accessibleName().isEmpty())
            return w->accessibleName();
    }
    return {};
}

TEST_F(LibraryWindowFocusTest, tabGoesFromTheListThroughEveryInspectorFieldAndBackWithoutMovingTheSelection)
{
    model_->setShowsInspector(true);
    const QUuid selected = model_->rows().front()->id();
    model_->setSelection({selected});
    QCoreApplication::processEvents();
    table().setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(table().hasFocus());
    QWidget* inspector = window_->inspectorPanel();

    QStringList reached;
    QList<QWidget*> stops;
    for (int i = 0; i < 80; ++i) {
        pressKey(Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (focused == &table())
            break;
        stops.append(focused);
        if (inspector->isAncestorOf(focused))
            reached.append(focusName());
    }
    EXPECT_EQ(QApplication::focusWidget(), &table()) << "Tab comes round to the list";
    EXPECT_EQ(model_->selection(), QSet<QUuid>{selected}) << "Tab does not move in the list";
    for (const char* field : {"Tip", "Tax", "Notes", "Add a tag", "Book", "Paid with", "Category"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(field)))
            << field << " in " << reached.join(QStringLiteral(", ")).toStdString();
    ASSERT_FALSE(stops.isEmpty());
    EXPECT_TRUE(inspector->isAncestorOf(stops.first())) << "the inspector comes right after the list";
    EXPECT_TRUE(window_->sidebar()->parentWidget()->isAncestorOf(stops.last()))
        << "the sidebar comes right before it";

    // Shift+Tab walks the same way back.
    pressKey(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), stops.last());
    table().setFocus(Qt::OtherFocusReason);
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), stops.first());
    pressKey(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), &table());

    // In the list the arrows move.
    pressKey(Qt::Key_Down);
    EXPECT_NE(model_->selection(), QSet<QUuid>{selected});
}

// Files still coming in while the person types into the inspector leave the
// receipt being edited selected, and what is typed goes to it; once the
// keyboard is elsewhere, the next files take the selection again.
TEST_F(LibraryWindowFocusTest, filesTakenInWhileAReceiptIsEditedLeaveItSelectedWithWhatIsTyped)
{
    model_->setShowsInspector(true);
    capture_->setReadsAutomatically(false);
    const auto intake = [&](const QByteArray& text) {
        const auto taken = capture_->intakeFiles({CaptureCoordinator::LoadedFile{
            testsupport::textLayerPdf({1}, text), QString::fromLatin1(text + ".pdf")}});
        EXPECT_EQ(taken.created.size(), 1u);
        return taken.created.empty() ? QUuid() : taken.created.front();
    };
    const auto takenIn = [&](const QUuid& id) {
        return QTest::qWaitFor(
            [&] {
                return !capture_->isAttaching() &&
                       std::any_of(model_->rows().begin(), model_->rows().end(),
                                   [&](const auto& row) { return row->id() == id; });
            },
            10000);
    };
    const QUuid first = intake("FIRST");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->selection() == QSet<QUuid>{first}; }, 10000));
    QLineEdit* merchant = nullptr;
    for (QLineEdit* line : window_->inspectorPanel()->findChildren<QLineEdit*>()) {
        if (line->isVisible() && line->accessibleName() == QStringLiteral("Merchant"))
            merchant = line;
    }
    ASSERT_NE(merchant, nullptr);
    QTest::mouseClick(merchant, Qt::LeftButton);
    ASSERT_TRUE(merchant->hasFocus());
    QTest::keyClicks(merchant, QStringLiteral("Corn"));

    const QUuid second = intake("SECOND");
    ASSERT_TRUE(takenIn(second));
    QCoreApplication::processEvents();
    EXPECT_EQ(model_->selection(), QSet<QUuid>{first}) << "the receipt being edited stays selected";
    ASSERT_TRUE(merchant->hasFocus());
    QTest::keyClicks(merchant, QStringLiteral("er Shop"));
    pressKey(Qt::Key_Tab);
    auto edited = container_->mainContext().fetch<core::Receipt>(
        objectstore::FetchDescriptor::of<core::Receipt>(std::nullopt, {}));
    ASSERT_TRUE(edited.ok());
    const auto typed = std::find_if(edited->begin(), edited->end(),
                                    [&](const auto& receipt) { return receipt->id() == first; });
    ASSERT_NE(typed, edited->end());
    EXPECT_EQ((*typed)->merchantName(), QStringLiteral("Corner Shop"));

    table().setFocus(Qt::OtherFocusReason);
    const QUuid third = intake("THIRD");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->selection() == QSet<QUuid>{third}; }, 10000))
        << "with the keyboard in the list the new receipt is selected";
}

} // namespace
} // namespace qb::ui
