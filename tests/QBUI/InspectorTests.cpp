// The inspector pane against a real library: following the selection,
// Confirm and Next (by keyboard through the window), the missing-category
// question, the notices, the banners and the unsure marks, and rows made
// afresh for each receipt.

#include "QBUI/AttachmentDisplay/AttachmentWindows.h"
#include "QBUI/BulkEditor/BulkEditor.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Inspector/Attachments/AttachmentPreview.h"
#include "QBUI/Inspector/Fields/CategoryField.h"
#include "QBUI/Inspector/Fields/KeyboardPopUp.h"
#include "QBUI/Inspector/Fields/MerchantField.h"
#include "QBUI/Inspector/Fields/RefundLinkField.h"
#include "QBUI/Inspector/Fields/TagsField.h"
#include "QBUI/Inspector/Fields/TaxField.h"
#include "QBUI/Inspector/Fields/TaxIDField.h"
#include "QBUI/Inspector/Fields/TotalField.h"
#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/Inspector/ReceiptInspector.h"
#include "QBUI/Inspector/UncertainHighlight.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Sheets/NewCategorySheet.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Uuid.h"

#include "SheetFixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using namespace Qt::StringLiterals;
using core::ExtractedReceipt;
using core::Receipt;
using core::ReviewState;
using Content = ReceiptInspector::Content;

// The tests share one routine. Receipts are made in the main context, load() saves them and fills
// the list, an inspector is built and shown, and select() puts one receipt in it. The model, the
// settings store and the SQL access come from the sheet fixture, so a check can compare the
// widgets, the objects in memory and the saved store.
class InspectorTest : public testsupport::SheetFixture {
protected:
    // A receipt needing review, dated `daysAgo` days back (the list shows
    // the newest first).
    std::shared_ptr<Receipt> waiting(const QString& merchant, int daysAgo,
                                     const std::shared_ptr<core::ReceiptCategory>& category = {})
    {
        // The total grows with the age, so daysAgo 1 gives 11 EUR and daysAgo 3 gives 13 EUR.
        // Receipts of different ages therefore never share a total by accident, which the
        // duplicate tests need, and the field test counts on the 11 when it works out the tax.
        auto made = Receipt::make(foundation::Decimal(10 + daysAgo), u"EUR"_s);
        made->setMerchantName(merchant);
        // Days are counted as spans of 86,400 seconds back from now, not as calendar days. Only
        // the order matters to most tests: a larger daysAgo is an older receipt and stands further
        // down the list.
        made->setPurchaseDate(foundation::Date::now().addingSeconds(-86'400.0 * daysAgo));
        made->setReviewState(ReviewState::needsReview);
        // Left out, the category is null, and that is what brings up the missing-category question
        // on confirming. Tests about something else that confirm receipts pass a category.
        made->setCategory(category);
        // The receipt is only inserted here. It reaches the store with the next save, normally the
        // one in load(), so a test can still change it before then.
        context().insert(made);
        return made;
    }

    // Call this after the receipts are made and before select(). The save has to come before the
    // reload, and the reload before a selection, because the inspector shows a selected receipt
    // only if it is among the model's loaded rows.
    void load()
    {
        saveSetUp();
        model().reload();
        settle();
    }

    // Replaces the whole selection with this one receipt and lets the pane catch up before
    // returning, so callers can check the inspector on the next line. A test that needs several
    // receipts selected calls setSelection itself.
    void select(const std::shared_ptr<Receipt>& receipt)
    {
        model().setSelection({receipt->id()});
        settle();
    }

    QString reviewStates()
    {
        return sql(u"SELECT group_concat(ZREVIEWSTATERAW, '') FROM (SELECT ZREVIEWSTATERAW FROM ZRECEIPT "
                   "ORDER BY ZPURCHASEDATE DESC)"_s);
    }

    // Looks through all descendants, not just direct children, and gives null when none has both
    // this name and this widget type. Tests use the null to show that a row or notice is absent,
    // so a renamed object would make those checks pass for the wrong reason.
    template <typename Widget>
    static Widget* named(QWidget& parent, const QString& name)
    {
        return parent.findChild<Widget*>(name);
    }

    // Collects the texts of the banner labels below `parent`, whether or not they are visible.
    // With no banner the list is empty, and comparing the whole list also catches a banner too
    // many.
    static QStringList bannerTexts(QWidget& parent)
    {
        QStringList texts;
        for (QLabel* label : parent.findChildren<QLabel*>(u"bannerText"_s))
            texts << label->text();
        return texts;
    }
};

// Walks the pane through its three contents: nothing for no selection, the editor for one receipt
// and the bulk editor for several. The pointers are compared between steps because the editor is
// kept and refilled, while the bulk editor exists only as long as several receipts are selected.
TEST_F(InspectorTest, thePaneFollowsTheSelection)
{
    auto first = waiting(u"First"_s, 1);
    auto second = waiting(u"Second"_s, 2);
    auto third = waiting(u"Third"_s, 3);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.resize(360, 700);
    inspector.show();

    EXPECT_EQ(inspector.content(), Content::empty);
    EXPECT_TRUE(inspector.emptyState()->isVisible());
    EXPECT_FALSE(inspector.emptyState()->findChildren<QLabel*>(u""_s).isEmpty());
    QStringList texts;
    for (QLabel* label : inspector.emptyState()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(u"No Selection"_s));
    EXPECT_TRUE(texts.contains(u"Select a receipt to see and edit it."_s));

    select(first);
    EXPECT_EQ(inspector.content(), Content::editor);
    ReceiptEditor* editor = inspector.editor();
    EXPECT_EQ(editor->receipt(), first);
    EXPECT_TRUE(editor->isVisible());

    model().setSelection({first->id(), second->id()});
    settle();
    EXPECT_EQ(inspector.content(), Content::bulk);
    BulkEditor* bulk = inspector.bulkEditor();
    ASSERT_NE(bulk, nullptr);
    EXPECT_TRUE(bulk->isVisible());
    EXPECT_EQ(bulk->receipts().size(), 2);

    model().setSelection({first->id(), second->id(), third->id()});
    settle();
    EXPECT_EQ(inspector.bulkEditor(), bulk) << "the same bulk editor follows another choice";
    // Compared as a set, since the order in which the bulk editor holds the receipts is not part
    // of what is tested here.
    QSet<QUuid> shown;
    for (const auto& receipt : bulk->receipts())
        shown.insert(receipt->id());
    EXPECT_EQ(shown, (QSet<QUuid>{first->id(), second->id(), third->id()}));

    // Going from three receipts back to one must bring back the editor seen before and drop the
    // bulk editor, so the accessor returns null again. A pointer to the bulk editor must not be
    // used after this step.
    select(second);
    EXPECT_EQ(inspector.content(), Content::editor);
    EXPECT_EQ(inspector.editor(), editor) << "the same editor shows the next receipt";
    EXPECT_EQ(editor->receipt(), second);
    EXPECT_EQ(inspector.bulkEditor(), nullptr);

    // A selected receipt that is not among the loaded rows does not count.
    model().setSelection({QUuid::createUuid()});
    // The id was created just now and belongs to no receipt, so the pane has nothing to show and
    // falls back to its empty state rather than keeping the last receipt.
    settle();
    EXPECT_EQ(inspector.content(), Content::empty);
}

// Receipt number index is dated index + 1 days back, so the list, newest first, has the same order
// as `receipts`. That is why confirming receipts[3] must select receipts[4], and why the loop can
// check the selection by index.
TEST_F(InspectorTest, confirmAndNextByKeyboardAloneThroughTwentyReceipts)
{
    auto groceries = category(u"Groceries"_s, 0);
    QList<std::shared_ptr<Receipt>> receipts;
    // Every fifth has no category: the question comes and Return answers it.
    for (int index = 0; index < 20; ++index)
        receipts << waiting(u"Shop %1"_s.arg(index), index + 1, index % 5 == 4 ? nullptr : groceries);
    // Older than the twenty and already confirmed, this one must be passed over. After the
    // twentieth confirmation nothing is left to review, and the selection has to become empty
    // instead of landing here.
    auto done = waiting(u"Already confirmed"_s, 30, groceries);
    done->setReviewState(ReviewState::confirmed);
    load();
    model().setShowsInspector(true);

    LibraryWindow window(model(), actions(), nullptr);
    // The application's Edit menu command, as the shell installs it.
    auto* command = new QAction(&window);
    command->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // A window shortcut fires only while its window is active. This is the reason the window is
    // activated before the loop and again after each question has closed; otherwise the next
    // Ctrl+Return would do nothing.
    command->setShortcutContext(Qt::WindowShortcut);
    window.addAction(command);
    QObject::connect(command, &QAction::triggered, &model(), [this] { actions().confirmAndNextCommand(); });
    window.resize(1400, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* inspector = qobject_cast<ReceiptInspector*>(window.inspectorPanel());
    ASSERT_NE(inspector, nullptr);

    select(receipts.first());
    for (int index = 0; index < 20; ++index) {
        // These two are assertions, not expectations: if the selection did not move on, the key
        // press below would act on the wrong receipt and the remaining rounds would report only
        // follow-up failures.
        ASSERT_EQ(model().selection(), QSet<QUuid>{receipts[index]->id()}) << index;
        ASSERT_EQ(inspector->editor()->receipt(), receipts[index]);
        EXPECT_TRUE(inspector->editor()->reviewBar()->isVisible());
        // The key goes to whatever holds the focus, as it would for a person, and to the window
        // itself when nothing does. The command must work in both cases, since the focus can
        // change as the editor moves to the next receipt.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &window, Qt::Key_Return, Qt::ControlModifier);
        settle();
        // True for the indexes 4, 9, 14 and 19, the receipts made without a category. For these
        // Ctrl+Return only opens the question, and the plain Return sent to it does the
        // confirming.
        if (index % 5 == 4) {
            QMessageBox* question = inspector->editor()->missingCategoryQuestion();
            ASSERT_NE(question, nullptr) << index;
            ASSERT_TRUE(question->isVisible());
            QTest::keyClick(question, Qt::Key_Return);
            settle();
            // A desktop hands the activation back to the window when its
            // sheet closes; the offscreen platform leaves that to the test.
            QApplication::setActiveWindow(&window);
        }
        EXPECT_EQ(receipts[index]->reviewState(), ReviewState::confirmed) << index;
    }
    // The last confirmation leaves no receipt to go on to, so the pane is empty. The count below
    // is taken from the store, which shows that the confirmations were saved and not just set on
    // the objects.
    EXPECT_TRUE(model().selection().isEmpty());
    EXPECT_EQ(inspector->content(), Content::empty);
    EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = 1"_s), u"0"_s);
    EXPECT_EQ(model().defaults().boolean(u"warnsConfirmingWithoutCategory"_s), std::nullopt)
        << "Return takes the default answer, which keeps asking";
}

// Runs the question once for each of its answers. The answer that stops the asking must stay last
// in the table: it stores a setting, and with that set the question would not appear for a case
// after it.
TEST_F(InspectorTest, theMissingCategoryQuestionsAnswers)
{
    const struct {
        QString answer;
        bool confirmed;
        bool keepsAsking;
    } cases[] = {{u"Choose a Category"_s, false, true},
                 {u"Confirm Anyway"_s, true, true},
                 {u"Confirm and Don’t Ask Again"_s, true, false}};
    // The newer of the two, so confirming it selects `next`. Both are without a category, and
    // `next` is kept unconfirmed for the last check, after the loop.
    auto shown = waiting(u"Uncategorised"_s, 1);
    auto next = waiting(u"Next"_s, 2);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.show();
    for (const auto& test : cases) {
        // An earlier round may have confirmed the receipt and moved the selection on to `next`.
        // Each round therefore puts the state back, saves it and selects the receipt again, so the
        // cases do not depend on one another.
        shown->setReviewState(ReviewState::needsReview);
        ASSERT_TRUE(model().saveNow().ok());
        select(shown);
        inspector.editor()->confirmButton()->click();
        QMessageBox* question = inspector.editor()->missingCategoryQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), u"Confirm without a category?"_s);
        EXPECT_EQ(question->informativeText(),
                  u"It won’t appear in category totals or the tax summary until it has one."_s);
        QStringList buttons;
        QAbstractButton* chosen = nullptr;
        // The button is found by its text, as a person would find it, and the texts met are
        // gathered so that a failure can tell which answers were offered instead.
        for (QAbstractButton* button : question->buttons()) {
            buttons << button->text();
            if (button->text() == test.answer)
                chosen = button;
        }
        ASSERT_NE(chosen, nullptr) << test.answer.toStdString() << " among "
                                   << buttons.join(u'|').toStdString();
        chosen->click();
        settle();
        EXPECT_FALSE(inspector.editor()->askingWithoutCategory());
        EXPECT_EQ(shown->reviewState() == ReviewState::confirmed, test.confirmed)
            << test.answer.toStdString();
        // A confirmed receipt hands the selection to the next one waiting, while choosing a
        // category keeps it in place. The setting is read with true for a missing value, because
        // answers that keep asking may leave it unwritten.
        EXPECT_EQ(model().selection(), QSet<QUuid>{(test.confirmed ? next : shown)->id()});
        EXPECT_EQ(model().defaults().boolean(u"warnsConfirmingWithoutCategory"_s).value_or(true),
                  test.keepsAsking);
    }
    // Not asked any more: confirmed at once.
    next->setCategory(nullptr);
    // The setting stored by the last round is still in force. The click must confirm the receipt
    // directly even though it has no category, so the question is null right after it.
    select(next);
    inspector.editor()->confirmButton()->click();
    EXPECT_EQ(inspector.editor()->missingCategoryQuestion(), nullptr);
    EXPECT_EQ(next->reviewState(), ReviewState::confirmed);
    EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = 1"_s), u"0"_s);
}

// "Choose a Category" leaves the receipt in Needs Review and opens the
// category pop-up, so that the person can choose one at once.
TEST_F(InspectorTest, chooseACategoryOpensTheCategoryPopUp)
{
    // The category has to exist before the editor shows the receipt, because the end of the test
    // picks it from the pop-up's menu.
    category(u"Food"_s, 0);
    auto shown = waiting(u"Uncategorised"_s, 1);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.resize(380, 500);
    inspector.show();
    select(shown);
    auto* field = named<CategoryField>(*inspector.editor()->content(), u"category"_s);
    ASSERT_NE(field, nullptr);
    // Checked first so that seeing the menu open later can only be the work of the answer given to
    // the question.
    ASSERT_FALSE(field->popUp()->menu()->isVisible());

    inspector.editor()->confirmButton()->click();
    QMessageBox* question = inspector.editor()->missingCategoryQuestion();
    ASSERT_NE(question, nullptr);
    QAbstractButton* choose = nullptr;
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == u"Choose a Category"_s)
            choose = button;
    }
    ASSERT_NE(choose, nullptr);
    choose->click();
    // The menu need not be open when click() returns, so the test waits for it, five seconds at
    // most. A plain check on this line would depend on timing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->popUp()->menu()->isVisible(); }, 5000));
    // Asked of the inspector and not of the application: QWidget::focusWidget() gives the child
    // that last took the focus inside this widget, and works even when the window is not the
    // active one.
    EXPECT_EQ(inspector.focusWidget(), field->popUp()) << "the keyboard goes to the pop-up";
    EXPECT_EQ(shown->reviewState(), ReviewState::needsReview);
    EXPECT_EQ(model().selection(), QSet<QUuid>{shown->id()});

    // Choosing from it files the receipt; confirming then asks nothing.
    QAction* food = nullptr;
    for (QAction* action : field->popUp()->menu()->actions()) {
        if (action->text() == u"Food"_s)
            food = action;
    }
    ASSERT_NE(food, nullptr);
    // QAction::trigger() runs the action but does not close the menu it stands in, as a mouse
    // click would. The menu is therefore closed by hand before the confirm button is used.
    food->trigger();
    field->popUp()->menu()->close();
    settle();
    ASSERT_NE(shown->category(), nullptr);
    EXPECT_EQ(shown->category()->name(), u"Food"_s);
    inspector.editor()->confirmButton()->click();
    EXPECT_EQ(inspector.editor()->missingCategoryQuestion(), nullptr);
    EXPECT_EQ(shown->reviewState(), ReviewState::confirmed);
}

// Confirming applies to receipts in review only. `other` still waits for review and stands next in
// the list, so a command wrongly carried out would show as a moved selection.
TEST_F(InspectorTest, aConfirmedReceiptHasNoReviewBarAndIgnoresTheCommand)
{
    auto groceries = category(u"Groceries"_s, 0);
    auto shown = waiting(u"Done"_s, 1, groceries);
    shown->setReviewState(ReviewState::confirmed);
    auto other = waiting(u"Other"_s, 2, groceries);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.show();
    select(shown);
    EXPECT_FALSE(inspector.editor()->reviewBar()->isVisible());
    EXPECT_FALSE(inspector.editor()->topBar()->isVisible()) << "confirmed and never read: no status";
    // The request to confirm is passed through the model as a counter, and raising it by one is
    // the signal. This reaches the editor without its button, which is hidden for a confirmed
    // receipt.
    model().setConfirmRequest(model().confirmRequest() + 1);
    settle();
    EXPECT_EQ(model().selection(), QSet<QUuid>{shown->id()});
    EXPECT_EQ(other->reviewState(), ReviewState::needsReview);
}

// Runs the same receipt through both layouts, because the notice stands in the top bar in one and
// in the form in the other. Each pass ends by restoring the receipt, so each must also begin by
// deleting it.
TEST_F(InspectorTest, aReceiptInRecentlyDeletedShowsItsNoticeInBothLayouts)
{
    auto shown = waiting(u"Gone"_s, 1);
    shown->setDeletedAt(*foundation::Calendar::current().date(2026, 3, 1));
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "standard");
        // The Restore button pressed at the end of the first pass clears this date. Without
        // setting it again the second pass would look for the receipt in Recently Deleted and not
        // find it.
        shown->setDeletedAt(*foundation::Calendar::current().date(2026, 3, 1));
        defaults_->setValue(core::AppSettings::inspectorCompactKey.toString(), compact);
        saveSetUp();
        // The scope has to change before the receipt is selected. A selection counts only for
        // loaded rows, and the list has to hold the deleted receipts for the notice to be shown at
        // all.
        model().setScope(core::ReceiptFilter::Scope::recentlyDeleted());
        settle();
        ReceiptInspector inspector(model(), actions(), nullptr);
        inspector.resize(380, 800);
        inspector.show();
        select(shown);
        ReceiptEditor* editor = inspector.editor();
        EXPECT_FALSE(editor->reviewBar()->isVisible()) << "no review bar in Recently Deleted";
        EXPECT_EQ(editor->topBar()->isVisible(), compact);
        QWidget* notice = named<QWidget>(*editor, u"deletedNotice"_s);
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(bannerTexts(*notice), QStringList{ReceiptEditor::deletedNoticeText(*shown->deletedAt())});
        EXPECT_EQ(named<QWidget>(*editor, u"readingBanner"_s), nullptr)
            << "the status gives way to the notice";
        named<QPushButton>(*notice, u"restore"_s)->click();
        settle();
        EXPECT_FALSE(shown->deletedAt().has_value());
        // The library holds this one receipt, so a count of one row without a deletion date means
        // that the restoring was saved and not just made in memory.
        EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL"_s), u"1"_s);
        model().setScope(core::ReceiptFilter::Scope::all());
        settle();
    }
}

// A failed reading gives one banner, and the setting decides its place: compact, it stands in the
// top bar and the form has no status section; otherwise it is the other way round. statusArea()
// gives the banner's container in both.
TEST_F(InspectorTest, bannersStandInTheTopBarWhenCompactAndInTheFirstSectionOtherwise)
{
    auto shown = waiting(u"Read"_s, 1);
    shown->setExtractionState(core::ExtractionState::failed);
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "standard");
        defaults_->setValue(core::AppSettings::inspectorCompactKey.toString(), compact);
        // The setting is written before load() and before the inspector is made, so each pass
        // starts with its layout in force instead of switching a form that already exists.
        load();
        ReceiptInspector inspector(model(), actions(), nullptr);
        inspector.resize(380, 800);
        inspector.show();
        select(shown);
        ReceiptEditor* editor = inspector.editor();
        EXPECT_EQ(editor->topBar()->isVisible(), compact);
        EXPECT_EQ(named<QWidget>(*editor->content(), u"statusSection"_s) != nullptr, !compact);
        ASSERT_NE(editor->statusArea(), nullptr);
        EXPECT_EQ(bannerTexts(*editor->statusArea()),
                  QStringList{u"Couldn’t read this receipt automatically."_s});
        auto* again = named<QPushButton>(*editor->statusArea(), u"bannerButton"_s);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->text(), u"Read Again"_s);
        again->click(); // no coordinator: nothing at all
        EXPECT_EQ(shown->extractionState(), core::ExtractionState::failed);
    }
}

TEST_F(InspectorTest, readAgainQueuesTheReceiptAndShowsReadingAtOnce)
{
    // Declared before the inspector, which gets a pointer to it, and so destroyed after it. The
    // other tests that use a coordinator keep the same order.
    CaptureCoordinator capture(model());
    auto shown = waiting(u"Read"_s, 1);
    shown->setExtractionState(core::ExtractionState::failed);
    load();
    ReceiptInspector inspector(model(), actions(), &capture);
    inspector.show();
    select(shown);
    auto* read = named<QPushButton>(*inspector.editor()->statusArea(), u"bannerButton"_s);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(), u"Read Again"_s);
    // No settling between this click and the checks. The state, the banner and the save must all
    // be done when click() returns, so that the person sees at once that the reading has been
    // asked for.
    read->click();
    // The worker reads in its own context; the shown receipt is pending now.
    EXPECT_EQ(shown->extractionState(), core::ExtractionState::pending);
    EXPECT_EQ(bannerTexts(*inspector.editor()->statusArea()), QStringList{u"Reading the receipt…"_s});
    EXPECT_FALSE(model().hasScheduledSave()) << "saved at once";
}

// The two receipts are dated two days apart with totals of 11 and 13 EUR, so only their equal
// content hash can pair them. The third receipt shares nothing with them and must be gone from the
// list after Show Both.
TEST_F(InspectorTest, aPossibleDuplicateIsNamedAndShownWithItsTwin)
{
    CaptureCoordinator capture(model());
    auto shown = waiting(u"Shop"_s, 1);
    auto twin = waiting(u"Shop"_s, 3);
    waiting(u"Elsewhere"_s, 5);
    shown->setContentHash(u"abc"_s);
    twin->setContentHash(u"abc"_s);
    shown->setQrPayload(u"HTTPS://receipts.example.org/r/1"_s);
    // Without a name the notice has to fall back on its words for a missing merchant, which the
    // expected text contains.
    twin->setMerchantName(std::nullopt);
    load();
    ReceiptInspector inspector(model(), actions(), &capture);
    inspector.show();
    select(shown);
    QWidget* notice = named<QWidget>(*inspector.editor(), u"duplicateNotice"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(bannerTexts(*notice), QStringList{u"Possibly a duplicate of “No merchant”: the same file."_s});
    auto* link = named<QPushButton>(*inspector.editor()->statusArea(), u"qrLink"_s);
    ASSERT_NE(link, nullptr) << "the QR link stands after the notice";
    EXPECT_EQ(link->text(), u"Open the receipt’s QR link"_s);
    auto* show = named<QPushButton>(*notice, u"showDuplicates"_s);
    EXPECT_EQ(show->text(), u"Show Both"_s);
    show->click();
    settle();
    // Three receipts were loaded, and the list shrinks to the pair once the duplicates are shown.
    // The selection must survive this change of rows, so it is checked after the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().rows().size() == 2; }, 5000));
    EXPECT_EQ(model().selection(), QSet<QUuid>{shown->id()});
}

// Counts how often the editor looks for duplicates, so that saves of unconcerned receipts cost no
// lookup. The four receipts have totals of 11, 13, 15 and 17 EUR on different days: at first only
// `shown` and `twin` match, by their hash.
TEST_F(InspectorTest, possibleDuplicatesAreLookedUpAgainOnlyWhenAReceiptThatCanChangeThemChanges)
{
    CaptureCoordinator capture(model());
    auto shown = waiting(u"Shop"_s, 1);
    auto twin = waiting(u"Shop"_s, 3);
    auto unrelated = waiting(u"Elsewhere"_s, 5);
    auto later = waiting(u"Shop"_s, 7);
    shown->setContentHash(u"abc"_s);
    twin->setContentHash(u"abc"_s);
    load();
    ReceiptInspector inspector(model(), actions(), &capture);
    inspector.show();
    select(shown);
    ReceiptEditor* editor = inspector.editor();
    const auto notice = [&] {
        QWidget* found = named<QWidget>(*editor, u"duplicateNotice"_s);
        return found ? bannerTexts(*found) : QStringList();
    };
    // A failed ASSERT inside this lambda leaves only the lambda and not the test. The failure is
    // still recorded, and the checks after it go on.
    const auto saved = [&] {
        ASSERT_TRUE(model().saveNow().ok());
        settle();
    };
    ASSERT_EQ(notice(), QStringList{u"Possibly a duplicate of “Shop”: the same file."_s});
    // The first save stores what setting up left unsaved besides receipts.
    unrelated->setNotes(u"first"_s);
    saved();
    // The starting point for the counts below. It is taken after the first save because that one
    // also carries changes left over from the setting up, which could cause a lookup of their own.
    const int lookups = editor->duplicateLookupCount();

    // Saves of a receipt of another file and total leave the answer.
    for (int i = 0; i < 3; ++i) {
        unrelated->setNotes(u"note %1"_s.arg(i));
        saved();
    }
    EXPECT_EQ(editor->duplicateLookupCount(), lookups);
    EXPECT_EQ(notice(), QStringList{u"Possibly a duplicate of “Shop”: the same file."_s});

    // Each receipt that can change it: one found, one that comes to match
    // by merchant, day and total, and the shown receipt itself.
    twin->setContentHash(u"other"_s);
    // First of three saves that each cost one lookup. The hashes now differ, and with totals of 11
    // and 13 nothing else pairs the two, so the notice goes.
    saved();
    EXPECT_EQ(notice(), QStringList());
    // `later` already has the same merchant name. Taking over the total of 11 and the purchase
    // date completes the other kind of match, so the notice comes back with a different reason.
    later->setTotal(shown->total());
    later->setPurchaseDate(shown->purchaseDate());
    saved();
    EXPECT_EQ(notice(), QStringList{u"Possibly a duplicate of “Shop”: the same merchant, day and total."_s});
    // The shown receipt changes itself, from 11 to 99. `later` still has 11, so the match ends,
    // and the count stands three above the starting point.
    shown->setTotal(foundation::Decimal(99));
    saved();
    EXPECT_EQ(notice(), QStringList());
    EXPECT_EQ(editor->duplicateLookupCount(), lookups + 3);

    // Another context's save of any receipt is looked up for.
    objectstore::ModelContext other(*container_);
    auto theirs = other.model<Receipt>(later->persistentModelID());
    ASSERT_NE(theirs, nullptr);
    // The total of 99 matches the shown receipt again. The change is made in a context of its own,
    // so the editor learns of it only from the save, and the test waits for the fourth lookup
    // before it reads the notice.
    theirs->setTotal(foundation::Decimal(99));
    ASSERT_TRUE(other.save().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->duplicateLookupCount() == lookups + 4; }, 5000));
    EXPECT_EQ(notice(), QStringList{u"Possibly a duplicate of “Shop”: the same merchant, day and total."_s});
}

// Two reasons for a mark are tested side by side. The merchant is marked because it is missing,
// and a name clears that. The total is marked because it was read with a confidence of 0.3, and
// editing the merchant leaves that alone.
TEST_F(InspectorTest, unsureValuesAreMarkedUntilThePersonFillsThem)
{
    auto shown = waiting(u"x"_s, 1);
    shown->setMerchantName(std::nullopt);
    shown->setExtractionState(core::ExtractionState::done);
    ExtractedReceipt read;
    read.setValue(ExtractedReceipt::Value{u"12"_s, 0.3, ExtractedReceipt::Source::ocr},
                  ExtractedReceipt::Field::total);
    shown->setExtracted(read);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.resize(380, 900);
    inspector.show();
    select(shown);
    ReceiptEditor* editor = inspector.editor();
    EXPECT_EQ(bannerTexts(*editor->statusArea()),
              QStringList{u"Check the highlighted fields, then confirm."_s});

    auto* merchant = named<MerchantField>(*editor->content(), u"merchant"_s);
    ASSERT_NE(merchant, nullptr);
    UncertainHighlight* mark = nullptr;
    // Marks carry no name of their own here. Each knows the control it belongs to, and that is how
    // the test finds the right one among all the marks of the form.
    for (auto* highlight : editor->content()->findChildren<UncertainHighlight*>()) {
        if (highlight->control() == merchant)
            mark = highlight;
    }
    ASSERT_NE(mark, nullptr);
    settle();
    EXPECT_TRUE(mark->isOn());
    EXPECT_TRUE(mark->isVisible());
    // The mark is not a child of the field, so the field's rectangle is first mapped into the
    // coordinates of the mark's parent. The mark reaches 8 pixels past it at the sides and 5 above
    // and below: a field of 200 by 24 gets a mark of 216 by 34.
    const QRect control(merchant->mapTo(mark->parentWidget(), QPoint(0, 0)), merchant->size());
    EXPECT_EQ(mark->geometry(), control.adjusted(-8, -5, 8, 5));
    EXPECT_EQ(merchant->accessibleDescription(), UncertainHighlight::hint());
    // Kept to compare with the geometry after the mark has gone. The mark is drawn around the
    // control and takes no room in the layout, so showing or hiding it must not shift the form.
    const QRect before = merchant->geometry();

    merchant->lineEdit()->setFocus();
    QTest::keyClicks(merchant->lineEdit(), u"Bakery"_s);
    QTest::keyClick(merchant->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(shown->merchantName(), u"Bakery"_s);
    EXPECT_FALSE(mark->isOn()) << "a name given clears the mark";
    EXPECT_FALSE(mark->isVisible());
    EXPECT_TRUE(merchant->accessibleDescription().isEmpty());
    EXPECT_EQ(merchant->geometry(), before) << "the mark never moves the control";
    // The total was read unsure: it stays marked whatever the person does.
    EXPECT_TRUE(editor->isUncertain(ExtractedReceipt::Field::total));
    auto* total = named<TotalField>(*editor->content(), u"total"_s);
    ASSERT_NE(total, nullptr);
    bool totalMarked = false;
    for (auto* highlight : editor->content()->findChildren<UncertainHighlight*>())
        totalMarked = totalMarked || (highlight->control() == total && highlight->isOn());
    EXPECT_TRUE(totalMarked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().hasScheduledSave(); }, 5000));
    EXPECT_EQ(sql(u"SELECT ZMERCHANTNAME FROM ZRECEIPT"_s), u"Bakery"_s);
}

// A currency read with little confidence is marked on the currency menu,
// as an unsure total is on the total, and only there.
TEST_F(InspectorTest, anUnsureCurrencyIsMarkedOnTheCurrencyMenu)
{
    auto shown = waiting(u"Bakery"_s, 1);
    shown->setExtractionState(core::ExtractionState::done);
    ExtractedReceipt read;
    // The total is read with 0.95 and the currency with 0.3, so the two marks must differ although
    // both values sit in the same row. A mark put on the whole row would fail the check on the
    // total.
    read.setValue(ExtractedReceipt::Value{u"12"_s, 0.95, ExtractedReceipt::Source::ocr},
                  ExtractedReceipt::Field::total);
    read.setValue(ExtractedReceipt::Value{u"EUR"_s, 0.3, ExtractedReceipt::Source::ocr},
                  ExtractedReceipt::Field::currency);
    shown->setExtracted(read);
    auto sure = waiting(u"Cafe"_s, 2);
    sure->setExtractionState(core::ExtractionState::done);
    // The same reading is used again with just the currency raised from 0.3 to 0.95. Whatever
    // differs between the two marks then comes from that one confidence.
    read.setValue(ExtractedReceipt::Value{u"EUR"_s, 0.95, ExtractedReceipt::Source::ocr},
                  ExtractedReceipt::Field::currency);
    sure->setExtracted(read);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.resize(380, 900);
    inspector.show();
    // Gives the mark that belongs to `control`, or null. It searches the form each time it is
    // called, because selecting another receipt may replace the rows and their marks.
    const auto markOf = [&](QWidget* control) -> UncertainHighlight* {
        for (auto* highlight : inspector.editor()->content()->findChildren<UncertainHighlight*>()) {
            if (highlight->control() == control)
                return highlight;
        }
        return nullptr;
    };
    for (const auto& [receipt, unsure] : {std::pair{shown, true}, std::pair{sure, false}}) {
        SCOPED_TRACE(unsure ? "unsure currency" : "sure currency");
        select(receipt);
        auto* total = named<TotalField>(*inspector.editor()->content(), u"total"_s);
        ASSERT_NE(total, nullptr);
        UncertainHighlight* currency = markOf(total->currencyButton());
        ASSERT_NE(currency, nullptr);
        settle();
        EXPECT_EQ(currency->isOn(), unsure);
        EXPECT_EQ(currency->isVisible(), unsure);
        EXPECT_EQ(total->currencyButton()->accessibleDescription(),
                  unsure ? UncertainHighlight::hint() : QString());
        UncertainHighlight* totalMark = markOf(total);
        ASSERT_NE(totalMark, nullptr);
        EXPECT_FALSE(totalMark->isOn()) << "the total was read sure";
        if (unsure) {
            // Drawn where the total's mark is, around the menu button.
            EXPECT_EQ(currency->parentWidget(), totalMark->parentWidget());
            const QRect button(total->currencyButton()->mapTo(currency->parentWidget(), QPoint(0, 0)),
                               total->currencyButton()->size());
            EXPECT_EQ(currency->geometry(), button.adjusted(-8, -5, 8, 5));
        }
    }
}

// The large picture in the editor opens the receipt's first file on a
// double click and through the "Open Attachment" action, in the attachment
// window of the application.
TEST_F(InspectorTest, theLargePictureOpensTheFirstFile)
{
    QList<QUuid> presented;
    // The presenter belongs to the whole process and this one refers to a local list. It must be
    // taken away before the list is destroyed, and the guard does so even when a failed ASSERT
    // leaves the test early.
    AttachmentWindows::setPresenter([&presented](const QUuid& id) { presented.append(id); });
    const auto restore = qScopeGuard([] { AttachmentWindows::setPresenter({}); });
    auto shown = waiting(u"Bakery"_s, 1);
    ASSERT_TRUE(capture::AttachmentActions::attachData(pngBytes(), u"scan.png"_s, *shown).ok());
    load();
    // The picture is tested in the standard layout, so the setting is written before the inspector
    // is made.
    model().defaults().setValue(u"inspectorCompact"_s, false);
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.resize(380, 900);
    inspector.show();
    select(shown);
    auto* preview = named<AttachmentPreview>(*inspector.editor()->content(), u"imageBlock"_s);
    ASSERT_NE(preview, nullptr);
    const QUuid file = shown->attachments().first()->id();

    QTest::mouseDClick(preview, Qt::LeftButton, Qt::NoModifier, preview->rect().center());
    EXPECT_EQ(presented, QList<QUuid>{file});
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(preview);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    // The way assistive programs open the file. The action is called by its name, so that name is
    // part of what must not change; the list then holds the same file twice, once from the double
    // click and once from here.
    accessible->actionInterface()->doAction(u"Open Attachment"_s);
    EXPECT_EQ(presented, (QList<QUuid>{file, file}));
    std::unique_ptr<QMenu> menu = preview->attachmentMenu();
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{u"Open"_s, u"Open in Another Program"_s}));
    menu->actions().first()->trigger();
    EXPECT_EQ(presented, (QList<QUuid>{file, file, file}));
}

TEST_F(InspectorTest, rowsShowEachReceiptInTurnAndTypedTextStaysWithItsReceipt)
{
    auto first = waiting(u"First"_s, 1);
    auto second = waiting(u"Second"_s, 2);
    second->setDocumentNumber(u"B-2"_s);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.resize(380, 900);
    inspector.show();
    select(first);
    ReceiptEditor* editor = inspector.editor();
    // A QPointer turns null when its widget is destroyed. It lets the test tell rows that were
    // refilled from rows that were thrown away and made again.
    QPointer<QLineEdit> number = named<QLineEdit>(*editor->content(), u"receiptNumber"_s);
    QPointer<QPlainTextEdit> notes = named<QPlainTextEdit>(*editor->content(), u"notes"_s);
    ASSERT_TRUE(number && notes);
    // The text is set without Return or a change of focus, so nothing has ended the editing yet.
    // Moving the selection has to write it to the first receipt before the row is filled with the
    // second.
    number->setFocus();
    number->setText(u" A-1 "_s);
    notes->setPlainText(u"half typed"_s);

    const int rebuilds = editor->rebuildCount();
    select(second);
    // Carries out deletions put off with deleteLater(). Without this a row already marked for
    // deletion would still look alive, and the check of the QPointer below would prove nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The same layout: the same rows show the next receipt, without the focus.
    EXPECT_EQ(editor->rebuildCount(), rebuilds);
    ASSERT_FALSE(number.isNull());
    EXPECT_FALSE(number->hasFocus());
    auto* secondNumber = named<QLineEdit>(*editor->content(), u"receiptNumber"_s);
    EXPECT_EQ(secondNumber, number.data());
    EXPECT_EQ(secondNumber->text(), u"B-2"_s);
    EXPECT_TRUE(named<QPlainTextEdit>(*editor->content(), u"notes"_s)->toPlainText().isEmpty());
    EXPECT_EQ(first->documentNumber(), u" A-1 "_s) << "kept as typed";
    EXPECT_EQ(first->notes(), u"half typed"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().hasScheduledSave(); }, 5000));
    // The brackets and the bar make the blanks around A-1 visible in the result, so the check also
    // covers that the number is stored untrimmed.
    EXPECT_EQ(sql(u"SELECT '[' || ZDOCUMENTNUMBER || '|' || ZNOTES || ']' FROM ZRECEIPT "
                  "WHERE ZMERCHANTNAME = 'First'"_s),
              u"[ A-1 |half typed]"_s);
}

// Nothing selected on screen: the form a file taken in gets is made while
// the window is idle, and the first such receipt selected fills its rows
// instead of making them. One laid out otherwise still gets its own.
TEST_F(InspectorTest, theFormOfAReceiptTakenInIsMadeBeforeTheFirstIsSelected)
{
    // Makes a receipt in the state of a file just taken in: reading pending and one attachment.
    // Both shape the form, and the prepared form is laid out for this kind of receipt.
    const auto takenIn = [&](const QString& merchant, int daysAgo) {
        auto made = waiting(merchant, daysAgo);
        made->setExtractionState(core::ExtractionState::pending);
        auto scan = core::ReceiptAttachment::make(u"public.jpeg"_s, merchant + u".jpg"_s);
        context().insert(scan);
        made->setAttachments({scan});
        return made;
    };
    auto first = takenIn(u"First"_s, 1);
    auto bare = waiting(u"Bare"_s, 2);
    load();
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "standard");
        defaults_->setValue(core::AppSettings::inspectorCompactKey.toString(), compact);
        settle();
        ReceiptInspector inspector(model(), actions(), nullptr);
        ReceiptEditor* editor = inspector.editor();
        inspector.resize(380, 900);
        settle();
        EXPECT_FALSE(editor->hasPreparedForm()) << "only once on screen";
        inspector.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasPreparedForm(); }, 5000));
        EXPECT_EQ(inspector.content(), Content::empty) << "made out of sight";
        // The count can be followed through each pass: 1 for the prepared form, still 1 when First
        // fills it, 2 when Bare needs another layout, and 3 when the form is prepared again after
        // the selection is cleared. Selecting First then adds none.
        EXPECT_EQ(editor->rebuildCount(), 1);

        select(first);
        EXPECT_EQ(inspector.content(), Content::editor);
        EXPECT_EQ(editor->rebuildCount(), 1) << "the prepared rows show it";
        EXPECT_FALSE(editor->hasPreparedForm());
        EXPECT_EQ(named<QWidget>(*editor->content(), u"merchant"_s)->findChild<QLineEdit*>()->text(),
                  u"First"_s);
        EXPECT_TRUE(editor->hasStatus());
        EXPECT_EQ(first->merchantName(), u"First"_s) << "the form wrote nothing";
        // Filling the rows sets their texts from the program. If that were taken for typing,
        // showing a receipt would write to it and schedule a save.
        EXPECT_FALSE(model().hasScheduledSave());

        select(bare);
        EXPECT_EQ(editor->rebuildCount(), 2) << "without a file or a reading, laid out otherwise";
        EXPECT_EQ(named<QWidget>(*editor->content(), u"merchant"_s)->findChild<QLineEdit*>()->text(),
                  u"Bare"_s);
        // Nothing selected again: made again for the next file taken in.
        model().setSelection({});
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasPreparedForm(); }, 5000));
        select(first);
        EXPECT_EQ(editor->rebuildCount(), 3);
        EXPECT_EQ(named<QWidget>(*editor->content(), u"merchant"_s)->findChild<QLineEdit*>()->text(),
                  u"First"_s);
        // Leaves nothing selected for the next pass, whose new inspector has to start empty to
        // prepare its form.
        model().setSelection({});
        settle();
    }
}

// A selection told ahead (intake's, the turn before it selects) fills the
// editor out of sight; selected, it comes on screen without being filled
// again, unless the library changed meanwhile. The editor on screen, or one
// showing a receipt, is left as it is.
TEST_F(InspectorTest, aForeseenSelectionIsFilledOutOfSightAndShownWithoutFillingItAgain)
{
    auto first = waiting(u"First"_s, 1);
    auto second = waiting(u"Second"_s, 2);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    ReceiptEditor* editor = inspector.editor();
    inspector.resize(380, 900);
    inspector.show();
    // Waited for first, so that the work done for the prepared form is over before the fills are
    // counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasPreparedForm(); }, 5000));
    const auto merchant = [&] {
        return named<QWidget>(*editor->content(), u"merchant"_s)->findChild<QLineEdit*>()->text();
    };

    int fills = editor->fillCount();
    model().foreseeSelection({first->id()});
    // Checked without settling: the filling is done when foreseeSelection() returns. The one fill
    // counted here must also be the last for this receipt, as the check after select() shows.
    EXPECT_EQ(editor->fillCount(), fills + 1);
    EXPECT_EQ(inspector.content(), Content::empty) << "still out of sight";
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->receipt(), nullptr) << "nothing shown, nothing for commands to act on";
    EXPECT_EQ(merchant(), u"First"_s);
    select(first);
    EXPECT_EQ(inspector.content(), Content::editor);
    EXPECT_EQ(editor->receipt(), first);
    EXPECT_EQ(editor->fillCount(), fills + 1) << "not filled again";
    EXPECT_EQ(merchant(), u"First"_s);
    EXPECT_TRUE(editor->reviewBar()->isVisible());
    EXPECT_EQ(first->merchantName(), u"First"_s);
    EXPECT_FALSE(model().hasScheduledSave());

    // On screen, another told ahead changes nothing.
    fills = editor->fillCount();
    model().foreseeSelection({second->id()});
    EXPECT_EQ(editor->fillCount(), fills);
    EXPECT_EQ(editor->receipt(), first);
    EXPECT_EQ(merchant(), u"First"_s);

    // A save between the two: filled again with what was saved.
    model().setSelection({});
    settle();
    model().foreseeSelection({second->id()});
    // Changed and saved after the editor was filled ahead, so the form holds an outdated name. The
    // counter is read only after the save has settled; the one further fill then comes from the
    // selection itself.
    second->setMerchantName(u"Second, renamed"_s);
    ASSERT_TRUE(model().saveNow().ok());
    settle();
    fills = editor->fillCount();
    select(second);
    EXPECT_EQ(editor->fillCount(), fills + 1);
    EXPECT_EQ(merchant(), u"Second, renamed"_s);

    // Told one, given another: the other is shown.
    model().setSelection({});
    settle();
    // The form is filled with Second ahead of time, but First is selected. What was told ahead is
    // only a guess, and the selection decides what is shown.
    model().foreseeSelection({second->id()});
    select(first);
    EXPECT_EQ(editor->receipt(), first);
    EXPECT_EQ(merchant(), u"First"_s);
    // Several, or one not among the rows: nothing is filled.
    model().setSelection({});
    settle();
    fills = editor->fillCount();
    // Neither call names exactly one loaded receipt: the first gives two, the second an id that no
    // row has. Both must leave the counter where it was.
    model().foreseeSelection({first->id(), second->id()});
    model().foreseeSelection({QUuid::createUuid()});
    EXPECT_EQ(editor->fillCount(), fills);
}

// A selection moving between receipts whose forms are laid out the same
// refills the rows the form has; one laid out otherwise makes them anew.
// Every row shows the receipt selected, and a notice's buttons act on it.
TEST_F(InspectorTest, aSelectionMovingBetweenReceiptsOfOneLayoutRefillsTheRows)
{
    auto first = waiting(u"First"_s, 1);
    auto second = waiting(u"Second"_s, 2);
    second->setDocumentNumber(u"B-2"_s);
    second->setNotes(u"second notes"_s);
    auto gone = waiting(u"Gone"_s, 3);
    auto alsoGone = waiting(u"Also gone"_s, 4);
    const auto deletedAt = *foundation::Calendar::current().date(2026, 3, 1);
    load();
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "standard");
        // The first pass ends with `gone` still deleted, as only the other receipt is restored.
        // Clearing both dates gives the second pass the same start.
        gone->setDeletedAt(std::nullopt);
        alsoGone->setDeletedAt(std::nullopt);
        defaults_->setValue(core::AppSettings::inspectorCompactKey.toString(), compact);
        saveSetUp();
        settle();
        ReceiptInspector inspector(model(), actions(), nullptr);
        inspector.resize(380, 900);
        inspector.show();
        select(first);
        ReceiptEditor* editor = inspector.editor();
        const int rebuilds = editor->rebuildCount();
        const auto merchant = [&] {
            return named<QWidget>(*editor->content(), u"merchant"_s)->findChild<QLineEdit*>()->text();
        };
        const auto number = [&] { return named<QLineEdit>(*editor->content(), u"receiptNumber"_s)->text(); };
        const auto notes = [&] {
            return named<QPlainTextEdit>(*editor->content(), u"notes"_s)->toPlainText();
        };
        EXPECT_EQ(merchant(), u"First"_s);

        select(second);
        EXPECT_EQ(editor->rebuildCount(), rebuilds);
        EXPECT_EQ(merchant(), u"Second"_s);
        EXPECT_EQ(number(), u"B-2"_s);
        EXPECT_EQ(notes(), u"second notes"_s);
        select(first);
        EXPECT_EQ(editor->rebuildCount(), rebuilds);
        EXPECT_EQ(merchant(), u"First"_s);
        // The first receipt has neither number nor notes. The refilled rows must be emptied for
        // it, or it would seem to have the values of the second.
        EXPECT_TRUE(number().isEmpty());
        EXPECT_TRUE(notes().isEmpty());

        // In Recently Deleted the form has the notice: made anew, once.
        gone->setDeletedAt(deletedAt);
        alsoGone->setDeletedAt(deletedAt);
        ASSERT_TRUE(context().save().ok());
        model().setScope(core::ReceiptFilter::Scope::recentlyDeleted());
        settle();
        select(gone);
        // The notice changes the layout, so one rebuild at least is expected on entering Recently
        // Deleted. From this new count on, going to another deleted receipt must add none.
        const int deletedRebuilds = editor->rebuildCount();
        EXPECT_GT(deletedRebuilds, rebuilds);
        select(alsoGone);
        EXPECT_EQ(editor->rebuildCount(), deletedRebuilds);
        EXPECT_EQ(merchant(), u"Also gone"_s);
        QWidget* notice = named<QWidget>(*editor, u"deletedNotice"_s);
        ASSERT_NE(notice, nullptr);
        // The row with this button was made while `gone` was shown and then refilled. The click
        // must act on the receipt shown now, which is why both dates are checked.
        named<QPushButton>(*notice, u"restore"_s)->click();
        settle();
        EXPECT_FALSE(alsoGone->deletedAt().has_value()) << "the receipt shown is restored";
        EXPECT_TRUE(gone->deletedAt().has_value());
        model().setScope(core::ReceiptFilter::Scope::all());
        settle();
    }
}

// Saves while a receipt is shown (the reading queue's steps, other receipts
// read meanwhile): the form is made once for the receipt, read again only
// for saves of the receipt itself, once for those of one turn, and what the
// person is typing stays in its field.
TEST_F(InspectorTest, savesWhileAReceiptIsShownLeaveItsFormAndTheTypingAlone)
{
    auto shown = waiting(u"Shown"_s, 1);
    auto other = waiting(u"Other"_s, 2);
    load();
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "standard");
        model().defaults().setValue(core::AppSettings::inspectorCompactKey.toString(), compact);
        ReceiptInspector inspector(model(), actions(), nullptr);
        inspector.resize(380, 900);
        inspector.show();
        select(shown);
        ReceiptEditor* editor = inspector.editor();
        QPointer<QPlainTextEdit> notes = named<QPlainTextEdit>(*editor->content(), u"notes"_s);
        ASSERT_TRUE(notes);
        notes->setFocus();
        notes->setPlainText(u"half typed"_s);
        // The library's settings the editor read when it came on screen.
        ASSERT_TRUE(context().save().ok());
        settle();
        // Both counters are read after the save of what the editor itself left in the context.
        // From here on a change in them comes from the saves the test makes.
        const int rebuilds = editor->rebuildCount();
        int refreshes = editor->refreshCount();

        // Other receipts saved, one by one and several in one turn.
        other->setExtractionState(core::ExtractionState::reading);
        ASSERT_TRUE(context().save().ok());
        settle();
        other->setExtractionState(core::ExtractionState::done);
        other->setMerchantName(u"Other shop"_s);
        ASSERT_TRUE(context().save().ok());
        model().reload();
        settle();
        EXPECT_EQ(editor->refreshCount(), refreshes) << "another receipt's saves read nothing of this one";

        // The shown receipt's reading state moves, in two saves of one turn.
        shown->setExtractionState(core::ExtractionState::pending);
        ASSERT_TRUE(context().save().ok());
        // Two saves follow each other without settling between them, so they fall into one turn of
        // the event loop. The form must be read again once for both and show the later state.
        shown->setExtractionState(core::ExtractionState::reading);
        ASSERT_TRUE(context().save().ok());
        model().reload();
        settle();
        EXPECT_EQ(editor->refreshCount(), refreshes + 1) << "read again once for the saves of one turn";
        refreshes = editor->refreshCount();

        // The list loaded and the selection told again: the same receipt.
        model().reload();
        model().setSelection({shown->id()});
        settle();
        // Telling the same selection again may cost one more reading of the receipt but no new
        // rows, since new rows would lose the text being typed.
        EXPECT_LE(editor->refreshCount(), refreshes + 1);
        EXPECT_EQ(editor->rebuildCount(), rebuilds) << "the same fields, the same rows";
        ASSERT_FALSE(notes.isNull());
        EXPECT_EQ(notes->toPlainText(), u"half typed"_s);
        EXPECT_EQ(bannerTexts(*editor), QStringList{u"Reading the receipt…"_s});

        // Read values change the form's rows in place, typing kept.
        shown->setTotal(foundation::Decimal(42));
        shown->setExtractionState(core::ExtractionState::done);
        ASSERT_TRUE(context().save().ok());
        settle();
        EXPECT_EQ(editor->rebuildCount(), rebuilds);
        EXPECT_EQ(notes->toPlainText(), u"half typed"_s);
        EXPECT_FALSE(bannerTexts(*editor).contains(u"Reading the receipt…"_s));

        select(other);
        EXPECT_EQ(editor->rebuildCount(), rebuilds)
            << "another receipt of the same layout: the rows refilled";
        // The typed notes were never finished with a key or a change of focus. Selecting another
        // receipt has to write them to `shown` before the same row shows the other receipt's empty
        // notes.
        EXPECT_EQ(shown->notes(), u"half typed"_s);
        ASSERT_FALSE(notes.isNull());
        EXPECT_TRUE(notes->toPlainText().isEmpty()) << "the other receipt's notes";
        // Undoes what this pass left on the shared receipt, so that the second layout starts with
        // empty notes and no reading state.
        shown->setNotes(std::nullopt);
        shown->setExtractionState(core::ExtractionState::none);
        ASSERT_TRUE(context().save().ok());
        settle();
    }
}

TEST_F(InspectorTest, layoutsPlaceTheNotesAndTheImageByTheSettings)
{
    auto bare = waiting(u"Bare"_s, 1);
    auto scanned = waiting(u"Scanned"_s, 2);
    auto scan = core::ReceiptAttachment::make(u"public.png"_s, u"scan.png"_s);
    context().insert(scan);
    scanned->setAttachments({scan});
    enum class Image { none, compactEmpty, compactFile, standard };
    // The cases cover how the settings combine. In the standard layout the preview pane takes the
    // place of the picture in the form; in the compact one an empty picture block stays beside the
    // pane. Hiding the field removes it in both layouts.
    const struct {
        bool compact;
        QString hidden;
        bool previewPane;
        std::shared_ptr<Receipt> receipt;
        Image image;
    } cases[] = {
        {true, {}, false, bare, Image::compactEmpty},    {true, {}, false, scanned, Image::compactFile},
        {true, {}, true, bare, Image::compactEmpty},     {false, {}, false, scanned, Image::standard},
        {false, {}, true, scanned, Image::none},         {true, u"image"_s, false, scanned, Image::none},
        {false, u"image"_s, false, scanned, Image::none}};
    load();
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << (test.compact ? "compact" : "standard") << " hidden "
                                          << test.hidden.toStdString() << " preview " << test.previewPane
                                          << " " << test.receipt->merchantName()->toStdString());
        defaults_->setValue(core::AppSettings::inspectorCompactKey.toString(), test.compact);
        defaults_->setValue(u"fieldLayout.hidden"_s, test.hidden);
        model().setShowsPreviewPane(test.previewPane);
        ReceiptInspector inspector(model(), actions(), nullptr);
        inspector.resize(380, 900);
        inspector.show();
        select(test.receipt);
        QWidget* content = inspector.editor()->content();
        EXPECT_EQ(named<QWidget>(*content, u"notesBox"_s)->height(),
                  test.compact ? EditorFieldRows::compactNotesHeight : EditorFieldRows::standardNotesHeight);
        auto* image = named<QWidget>(*content, u"imageBlock"_s);
        // An assertion, because the height checks below use the pointer. It ties the block's
        // presence to the table: null exactly when the case expects no picture.
        ASSERT_EQ(image != nullptr, test.image != Image::none);
        if (test.image == Image::compactEmpty) {
            EXPECT_EQ(image->height(), 60);
        }
        if (test.image == Image::compactFile) {
            EXPECT_EQ(image->height(), 260);
        }
        // Only a least height is checked here, while the compact layout has fixed heights of 60
        // without a file and 260 with one.
        if (test.image == Image::standard) {
            EXPECT_GE(image->height(), 240);
        }
        model().setSelection({});
        settle();
    }
}

TEST_F(InspectorTest, settingsChangesRearrangeTheFormAtOnce)
{
    auto shown = waiting(u"Shop"_s, 1);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.show();
    select(shown);
    // The form may be built anew when a setting changes, so `content` is fetched again after the
    // settings below are written. A pointer kept from here could be out of date.
    QWidget* content = inspector.editor()->content();
    EXPECT_EQ(named<QWidget>(*content, u"returns"_s), nullptr);
    defaults_->setValue(u"showsReturns"_s, true);
    defaults_->setValue(u"inspectorFieldNames"_s, u"bold"_s);
    defaults_->setValue(u"fieldLayout.names"_s, uR"({"total":"Sum paid"})"_s);
    settle();
    content = inspector.editor()->content();
    EXPECT_NE(named<QWidget>(*content, u"returns"_s), nullptr);
    QLabel* total = nullptr;
    for (QLabel* label : content->findChildren<QLabel*>())
        if (label->text() == u"Sum paid"_s)
            total = label;
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->font().weight(), QFont::DemiBold);
}

TEST_F(InspectorTest, theFieldsOfTheFormWorkTogether)
{
    auto doctor = category(u"Doctor"_s, 0);
    auto shown = waiting(u"Corner Shop"_s, 1); // 11 EUR
    // The tax is worked out from a total that includes it: 11 at a rate of 10 gives 11 × 10 / 110
    // = 1.00, the amount looked for in the note further down.
    shown->setTaxRate(foundation::Decimal(10));
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.resize(380, 900);
    inspector.show();
    select(shown);
    QWidget* content = inspector.editor()->content();

    // An edit in one field brings the others up to date at once.
    auto* tax = named<TaxField>(*content, u"tax"_s);
    ASSERT_NE(tax, nullptr);
    const QString before = tax->note()->text();
    EXPECT_FALSE(before.isEmpty()) << "the tax worked out from the rate";
    // (The fixture saves 30 ms after the last edit: whether that save has
    // run yet depends on the machine's load, so the save is checked at the end.)
    named<TotalField>(*content, u"total"_s)->chooseCurrency(u"USD"_s);
    settle();
    EXPECT_EQ(shown->currencyCode(), u"USD"_s);
    EXPECT_NE(tax->note()->text(), before) << "the computed tax follows the currency";
    EXPECT_TRUE(tax->note()->text().contains(u"1.00"_s)) << tax->note()->text().toStdString();

    // The category's offer to remember it goes to the merchant field.
    auto* merchant = named<MerchantField>(*content, u"merchant"_s);
    ASSERT_NE(merchant, nullptr);
    // Choosing a category also leads to an offer to remember it for the merchant. The offer has to
    // appear in another field, so this checks that the rows are connected and not just that the
    // category was set.
    named<CategoryField>(*content, u"category"_s)->chooseCategory(CategoryField::categoryChoice(*doctor));
    EXPECT_EQ(shown->category(), doctor);
    ASSERT_TRUE(merchant->offeringMerchantDefault().has_value());
    EXPECT_EQ(*merchant->offeringMerchantDefault(), (MerchantDefaultOffer{u"Doctor"_s, u"Corner Shop"_s}));
    QPointer<QMessageBox> alert = merchant->offerAlert();
    ASSERT_FALSE(alert.isNull());
    // The alert is turned down so that it is out of the way before the next choice. The category
    // stays chosen, and the check after the sheet relies on that.
    alert->reject();
    settle();

    // "New Category…" opens its sheet; cancelled, the category stays.
    auto* categoryField = named<CategoryField>(*content, u"category"_s);
    // This entry of the menu is a command and not a category. Choosing it must open the sheet and
    // leave the receipt's category alone, even when the sheet is cancelled.
    categoryField->chooseCategory(CategoryField::newChoice());
    auto* sheet = categoryField->findChild<NewCategorySheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    settle();
    EXPECT_FALSE(categoryField->creatingCategory());
    EXPECT_EQ(shown->category(), doctor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().hasScheduledSave(); }, 5000));
    EXPECT_EQ(sql(u"SELECT ZCURRENCYCODE || '|' || ZTOTAL FROM ZRECEIPT"_s), u"USD|11"_s);
}

TEST_F(InspectorTest, theLibrarysRegionAndCurrencyAreReadWhenTheEditorComesOnScreen)
{
    auto shown = waiting(u"Shop"_s, 1);
    shown->setCurrencyCode(u"GBP"_s);
    // Greece and the euro are stored for the library, while the receipt is in pounds. All three
    // differ from the editor's starting region, so each value seen later can be traced to its
    // source.
    auto settings = core::LibrarySettings::current(context(), core::RegionProfile::greece);
    ASSERT_TRUE(settings.ok());
    (*settings)->setRegion(core::RegionProfile::greece);
    (*settings)->setBaseCurrencyCode(u"EUR"_s);
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    EXPECT_EQ(inspector.editor()->region(), core::RegionProfile::unitedStates) << "until it comes on screen";
    inspector.show();
    select(shown);
    ReceiptEditor* editor = inspector.editor();
    EXPECT_EQ(editor->region(), core::RegionProfile::greece);
    EXPECT_EQ(editor->baseCurrency(), u"EUR"_s);
    QMenu* currencies = named<TotalField>(*editor->content(), u"total"_s)->currencyMenu();
    // The signal is sent by hand, so the menu can bring its entries up to date without being
    // opened on screen. Entry 0 is then the receipt's own GBP and entry 1 the library's EUR.
    Q_EMIT currencies->aboutToShow();
    ASSERT_GE(currencies->actions().size(), 2);
    EXPECT_TRUE(currencies->actions()[1]->text().startsWith(u"EUR"_s))
        << "the base currency after the receipt's";
    EXPECT_NE(named<TaxIDField>(*editor->content(), u"taxID"_s), nullptr) << "Greece shows the tax ID always";
    // Not a valid Greek tax number: the field points it out in Greece only.
    const QString badAFM = u"123456789"_s;
    // Makes sure that the number really is refused for Greece. If the rule changed and accepted
    // it, the visibility check below would fail for a reason hard to see.
    ASSERT_TRUE(TaxIDField::checkMessage(badAFM, core::RegionProfile::greece));
    shown->setMerchantTaxID(badAFM);
    editor->refresh();
    EXPECT_TRUE(named<TaxIDField>(*editor->content(), u"taxID"_s)->warning()->isVisible())
        << "the field knows the library's region";
    // Cleared again because a stored tax ID shows its row in any region. Without it, the presence
    // or absence of the row below depends on the region alone.
    shown->setMerchantTaxID(std::nullopt);
    editor->refresh();

    // Another region is read only when the editor comes on screen again.
    (*settings)->setRegion(core::RegionProfile::unitedStates);
    ASSERT_TRUE(model().saveNow().ok());
    settle();
    EXPECT_NE(named<TaxIDField>(*editor->content(), u"taxID"_s), nullptr);
    // Clearing the selection takes the editor off the screen, and selecting the receipt brings it
    // back. That is the moment at which the changed region is read, and the row then disappears.
    model().setSelection({});
    settle();
    select(shown);
    EXPECT_EQ(editor->region(), core::RegionProfile::unitedStates);
    EXPECT_EQ(named<TaxIDField>(*editor->content(), u"taxID"_s), nullptr);
    shown->setMerchantTaxID(badAFM);
    editor->refresh();
    auto* taxID = named<TaxIDField>(*editor->content(), u"taxID"_s);
    ASSERT_NE(taxID, nullptr) << "a stored tax ID is shown in any region";
    EXPECT_FALSE(taxID->warning()->isVisible());
}

TEST_F(InspectorTest, stateRowsAndTagsWriteAndListTheReceipt)
{
    defaults_->setValue(u"showsReturns"_s, true);
    defaults_->setValue(u"showsReimbursements"_s, true);
    auto shown = waiting(u"Shop"_s, 1);
    // Given out of order to test the sorting, which ignores case and compares numbers by value:
    // "item 2" comes before "Item 10", where a plain text comparison would put the capital letters
    // and the 1 first.
    shown->setTags({tag(u"Item 10"_s), tag(u"item 2"_s), tag(u"Apple"_s)});
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.show();
    select(shown);
    QWidget* content = inspector.editor()->content();
    EXPECT_EQ(named<TagsField>(*content, u"tags"_s)->shownTags(),
              (QStringList{u"Apple"_s, u"item 2"_s, u"Item 10"_s}));

    const struct {
        QString row;
        QString choice;
        std::function<bool()> holds;
    } cases[] = {
        {u"reimbursement"_s, u"Reimbursed"_s, [&] { return shown->reimbursedAt().has_value(); }},
        {u"returns"_s, u"To Return"_s,
         [&] {
             return shown->returnState() == core::ReturnState::toReturn && shown->returnBy().has_value();
         }},
    };
    for (const auto& test : cases) {
        // The row is looked up in the current form for each case, since the choice made in the
        // case before may have changed the form.
        QWidget* row = named<QWidget>(*inspector.editor()->content(), test.row);
        ASSERT_NE(row, nullptr) << test.row.toStdString();
        auto* combo = row->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr) << test.row.toStdString();
        const int index = combo->findText(test.choice);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // QComboBox sends activated() only for a person's choice, not for setCurrentIndex(). The
        // test sends it itself, or the row would not take the new index as a choice.
        Q_EMIT combo->activated(index);
        settle();
        EXPECT_TRUE(test.holds()) << test.row.toStdString();
        EXPECT_TRUE(model().hasScheduledSave());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().hasScheduledSave(); }, 5000));
    // The return date is reduced to whether it is set, as its value depends on the day the test
    // runs. Choosing To Return must fill it in, so the last part is 1.
    EXPECT_EQ(sql(u"SELECT ZREIMBURSEMENTRAW || '|' || ZRETURNSTATERAW || '|' || (ZRETURNBY IS NOT NULL) "
                  "FROM ZRECEIPT"_s),
              u"reimbursed|toReturn|1"_s);
}

TEST_F(InspectorTest, aRefundShowsItsLinkInsteadOfTheReturnControls)
{
    defaults_->setValue(u"showsReturns"_s, true);
    auto purchase = waiting(u"Shop"_s, 2);
    auto refund = waiting(u"Shop"_s, 1);
    // The negative total is what makes this receipt a refund; merchant and currency are the same
    // as for the purchase. It is linked to nothing, hence the layout expected for it.
    refund->setTotal(foundation::Decimal(-5));
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.resize(380, 900);
    inspector.show();
    for (const auto& [receipt, layout, controls] :
         {std::tuple{purchase, RefundLinkField::Layout::purchase, true},
          std::tuple{refund, RefundLinkField::Layout::unlinkedRefund, false}}) {
        select(receipt);
        QWidget* content = inspector.editor()->content();
        auto* links = named<RefundLinkField>(*content, u"refundLink"_s);
        ASSERT_NE(links, nullptr);
        EXPECT_EQ(links->shownLayout(), layout);
        auto* returns = named<QWidget>(*content, u"returns"_s);
        ASSERT_NE(returns, nullptr);
        EXPECT_EQ(returns->parentWidget(), links) << "the return controls stand in the refund link field";
        // The return controls exist in the form for both receipts and are only hidden for the
        // refund. A check for null would therefore not tell the two apart.
        EXPECT_EQ(returns->isVisible(), controls);
    }
}

TEST_F(InspectorTest, customFieldRowsShowWhereTheyApplyAndCommitByTheListsRules)
{
    auto project = core::CustomField::make(u"Project"_s, core::CustomFieldKind::text);
    auto old = core::CustomField::make(u"Old"_s, core::CustomFieldKind::text);
    old->setIsArchived(true);
    context().insert(project);
    context().insert(old);
    auto shown = waiting(u"Shop"_s, 1);
    // The person's name for a custom field is kept under "custom." and the field's id, the same
    // key that names its edit below. The setting is in place before the form is built.
    defaults_->setValue(u"fieldLayout.names"_s,
                        u"{\"custom.%1\":\"Job\"}"_s.arg(foundation::uuid::toString(project->id())));
    load();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.show();
    select(shown);
    QWidget* content = inspector.editor()->content();
    const QString key = u"custom."_s + foundation::uuid::toString(project->id());
    auto* edit = named<QLineEdit>(*content, key);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(named<QLineEdit>(*content, u"custom."_s + foundation::uuid::toString(old->id())), nullptr)
        << "archived fields give no row";
    QStringList labels;
    for (QLabel* label : content->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(u"Job"_s)) << "the person's name for the field";
    edit->setText(u"  Roof  "_s);
    // Setting the text from the program does not count as finishing an edit, so the signal is sent
    // by hand. The row commits on it: "  Roof  " is stored as "Roof", unlike the document number,
    // which keeps its blanks.
    Q_EMIT edit->editingFinished();
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().hasScheduledSave(); }, 5000));
    EXPECT_EQ(sql(u"SELECT ZTEXT FROM ZCUSTOMFIELDVALUE"_s), u"Roof"_s)
        << "trimmed, as the list cell keeps it";
}

} // namespace
} // namespace qb::ui
