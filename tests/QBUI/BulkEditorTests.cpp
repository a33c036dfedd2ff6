/*
 * Works the bulk editor's widgets and compares the outcome with the change staged in the library
 * model, the receipts in memory and the rows that SQL reads from the store. Tests insert receipts
 * and open the editor through editorFor, which saves, reloads and selects them first. Field edits
 * gather in the model's bulkChange() and reach the receipts on apply, while new tags and
 * categories are stored as soon as they are made. Emptying the selection drops whatever is staged,
 * which the tests built on tables use to start a case afresh.
 */
#include "QBUI/BulkEditor/BulkCustomFieldRow.h"
#include "QBUI/BulkEditor/BulkEditor.h"
#include "QBUI/BulkEditor/BulkEditorAdditions.h"
#include "QBUI/BulkEditor/PendingChangeRow.h"
#include "QBUI/Shared/DayField.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Sheets/NewCategorySheet.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/UndoManager.h"

#include "InterfaceLanguage.h"
#include "LibraryFixture.h"
#include "QtPrinting.h"
#include "ScopedLocale.h"
#include "SqliteShell.h"
#include "WidgetTexts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using core::BulkChange;
using core::NotesChange;
using core::Receipt;
using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;

// UTF-8 texts as a list, for comparing with what the editor shows.
QStringList texts(std::initializer_list<const char*> items)
{
    // The expected texts hold curly quotes and the ellipsis character, which take several bytes in
    // UTF-8 and would be garbled if read as Latin-1.
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// Holds the model and the actions that the editor works with. The actions are made from the model
// and declared after it, so they are destroyed before it. Receipts and other objects live in the
// model's main context, and nothing is in the store until save() or editorFor() runs.
class BulkEditorTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        model_ = makeModel();
        actions_ = makeActions(*model_);
    }

    objectstore::ModelContext& context() { return model_->mainContext(); }

    // The total is parsed and used without a check, so it has to be a readable number. The receipt
    // is inserted but not saved, which lets a test go on changing it before it opens the editor.
    std::shared_ptr<Receipt> addReceipt(const QString& merchant, const char* total = "10",
                                        const QString& currency = QStringLiteral("EUR"),
                                        std::optional<QString> notes = std::nullopt)
    {
        auto receipt = Receipt::make(*Decimal::fromString(std::string_view(total)), currency);
        receipt->setMerchantName(merchant);
        receipt->setNotes(notes);
        context().insert(receipt);
        return receipt;
    }

    // Hands the same object back, so a test can make, insert and keep it in one line.
    template <typename Model>
    std::shared_ptr<Model> insert(std::shared_ptr<Model> object)
    {
        context().insert(object);
        return object;
    }

    void save() { ASSERT_TRUE(context().save().ok()); }

    // The editor for `receipts`, chosen in the window as the inspector would.
    std::unique_ptr<BulkEditor> editorFor(const LibraryModel::Rows& receipts)
    {
        // The order matters: the objects have to be stored before the model reloads, and the
        // receipts selected before the editor is built on them. A failed save marks the test as
        // failed but returns only from save(), so the editor is still made.
        save();
        QSet<QUuid> ids;
        for (const auto& receipt : receipts)
            ids.insert(receipt->id());
        model_->reload();
        model_->setSelection(ids);
        auto editor = std::make_unique<BulkEditor>(*model_, *actions_, receipts);
        // The editor has a size but is not shown. Tests that ask isVisible() have to call show()
        // first, because a widget in a hidden window is not visible whatever its own state; the
        // others ask isHidden().
        editor->resize(420, 900);
        return editor;
    }

    // Finds a widget by its object name. ASSERT macros need a function that returns nothing, so a
    // miss is recorded with EXPECT and null is handed back to the caller.
    template <typename Widget>
    static Widget* child(const QWidget& editor, const char* name)
    {
        auto* found = editor.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Chooses the picker's entry titled `text`, as a click would.
    static void choose(QComboBox* picker, const QString& text)
    {
        const int index = picker->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        // Setting the index from code does not send activated(), which Qt keeps for choices made
        // by a person. It is sent by hand after the index is set, so that the editor takes the
        // choice as a real one.
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }

    static void type(QLineEdit* field, const QString& text)
    {
        // setText() sends textChanged() but not textEdited(), so the signal for typing is sent by
        // hand. A test that calls setText() alone fills a field without the editor treating it as
        // typed.
        field->setText(text);
        Q_EMIT field->textEdited(text);
    }

    // Reads the menu as it stands now, in its own order, so tests can check the order as well as
    // the entries.
    static QStringList actionTexts(QPushButton* menuButton)
    {
        QStringList texts;
        for (QAction* action : menuButton->menu()->actions())
            texts.append(action->text());
        return texts;
    }

    static void trigger(QPushButton* menuButton, const QString& text)
    {
        for (QAction* action : menuButton->menu()->actions()) {
            if (action->text() == text) {
                // Returns straight after the trigger, so the loop does not go back to a menu that
                // the choice may have changed.
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }

    static QStringList pendingRows(const QWidget& section)
    {
        QStringList texts;
        // The names stand isolated inside the sentences, for right-to-left names.
        for (const auto* row : section.findChildren<PendingChangeRow*>()) {
            // Rows that are hidden do not count as pending. U+2068 and U+2069, the invisible marks
            // around a name, are removed so that the expected texts can be written plainly.
            if (!row->isHidden())
                texts.append(row->text().remove(QChar(0x2068)).remove(QChar(0x2069)));
        }
        return texts;
    }

    // Takes the keys as one text with commas between them and stores it under this library's
    // suffix. The tests call it before they build the editor whose rows it is to affect.
    void setHiddenFields(const QString& keys)
    {
        core::LibraryDefault(core::LibraryDefaults::fieldLayoutHiddenKey.toString(), model_->defaultsSuffix(),
                             *defaults_)
            .setValue(keys);
    }

    // Reads the store by SQL and not through the context, so a change that exists only in memory
    // does not show up here.
    QString shell(const QString& sql) { return testsupport::sqliteShell(storePath(), sql); }

    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
};

// --- In Spanish ------------------------------------------------------------------------

TEST_F(BulkEditorTest, inSpanishTheEditorCountsItsReceiptsAndOffersItsChoicesInSpanish)
{
    auto first = addReceipt(QStringLiteral("Corner Shop"));
    auto second = addReceipt(QStringLiteral("Fuel Stop"));
    auto third = addReceipt(QStringLiteral("Bakery"));
    // The language is set before the editor is built, so its labels are made in Spanish. The
    // object has a name so that it lasts to the end of the test.
    const testsupport::InterfaceLanguage spanish(QStringLiteral("es"));
    ASSERT_TRUE(spanish.installed());
    auto editor = editorFor({first, second, third});

    EXPECT_TRUE(testsupport::visibleLabelTexts(*editor).contains(QStringLiteral("3 recibos seleccionados")))
        << testsupport::visibleLabelTexts(*editor).join(u'|').toStdString();
    EXPECT_EQ(child<QPushButton>(*editor, "bulkApply")->text(), QStringLiteral("Aplicar a 3 recibos"));
    EXPECT_EQ(child<QPushButton>(*editor, "bulkDelete")->text(), QStringLiteral("Eliminar 3 recibos"));
    auto* business = child<QComboBox>(*editor, "bulkBusiness");
    // child() has already recorded a miss; this stops the test before the pointer is used.
    ASSERT_NE(business, nullptr);
    EXPECT_EQ(business->itemText(0), QStringLiteral("Mantener"));
    EXPECT_GE(business->findText(QStringLiteral("Profesional")), 0);
    EXPECT_GE(business->findText(QStringLiteral("Personal")), 0);
}

// --- Applying, all or nothing, and undo --------------------------------------------

TEST_F(BulkEditorTest, applyWritesTheStagedFieldsToEveryChosenReceiptAndOneUndoTakesThemBack)
{
    // These notes end in a line break on purpose. Adding "Paid in cash" must give "Lunch" and the
    // new text on the next line, with no empty line between them.
    auto first =
        addReceipt(QStringLiteral("Corner Shop"), "10", QStringLiteral("EUR"), QStringLiteral("Lunch\n"));
    auto second = addReceipt(QStringLiteral("Fuel Stop"), "20");
    // Not among the chosen receipts: the queries below check that its notes stay null and its
    // total stays 3.
    addReceipt(QStringLiteral("Bakery"), "3");
    auto travel = insert(core::ReceiptTag::make(QStringLiteral("Travel")));
    auto trip = insert(core::Folder::make(QStringLiteral("Trip")));
    auto editor = editorFor({first, second});

    type(child<QLineEdit>(*editor, "bulkMerchant"), QStringLiteral("Harbour Café"));
    choose(child<QComboBox>(*editor, "bulkBusiness"), QStringLiteral("Business"));
    trigger(child<QPushButton>(*editor, "bulkAddTag"), QStringLiteral("Travel"));
    trigger(child<QPushButton>(*editor, "bulkAddToFolder"), QStringLiteral("Trip"));
    child<QPlainTextEdit>(*editor, "bulkNotes")->setPlainText(QStringLiteral("Paid in cash"));
    type(child<QLineEdit>(*editor, "bulkTotal"), QStringLiteral("12.5"));

    auto* apply = child<QPushButton>(*editor, "bulkApply");
    // Everything above was only staged. The checks on the store come after the click, and the
    // title counts the two chosen receipts, not the three in the library.
    ASSERT_TRUE(apply->isEnabled());
    EXPECT_EQ(apply->text(), QStringLiteral("Apply to 2 Receipts"));
    QTest::mouseClick(apply, Qt::LeftButton);

    EXPECT_TRUE(model_->bulkChange().isEmpty());
    EXPECT_FALSE(apply->isEnabled());
    // After the apply both merchants are the same, so the notes decide the order and "Lunch" comes
    // before "Paid". After the undo the merchants differ again and decide it themselves. The same
    // query therefore serves both checks.
    const QString both = QStringLiteral("SELECT ZMERCHANTNAME, ZISBUSINESS, ZNOTES, ZTOTAL FROM ZRECEIPT "
                                        "WHERE ZMERCHANTNAME <> 'Bakery' ORDER BY ZMERCHANTNAME, ZNOTES;");
    EXPECT_EQ(shell(both), QStringLiteral("Harbour Café|1|Lunch\nPaid in cash|12.5\n"
                                          "Harbour Café|1|Paid in cash|12.5"));
    EXPECT_EQ(
        shell(QStringLiteral("SELECT ZNOTES IS NULL, ZTOTAL FROM ZRECEIPT WHERE ZMERCHANTNAME = 'Bakery';")),
        QStringLiteral("1|3"));
    EXPECT_EQ(first->tags().size(), 1);
    EXPECT_EQ(second->folders().size(), 1);

    // One undo step takes the whole change back, and the undone state is stored.
    foundation::UndoManager* undo = context().undoManager();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    // The line break inside the first receipt's notes splits its row in two, and the second
    // receipt's missing notes print as nothing between two bars.
    const QString undone = QStringLiteral("Corner Shop|0|Lunch\n|10\nFuel Stop|0||20");
    // The undone state may reach the store a moment later, so the query is repeated until it
    // matches. The result of the wait is not used; the comparison that follows prints the actual
    // rows if time ran out.
    QTest::qWaitFor([&] { return shell(both) == undone; });
    EXPECT_EQ(shell(both), undone);
    EXPECT_TRUE(first->tags().isEmpty());
    EXPECT_TRUE(second->folders().isEmpty());
    // Undo must clear the link from both ends: the receipts lose the tag and the folder, and the
    // tag and the folder lose the receipts.
    EXPECT_TRUE(trip->receipts().isEmpty());
    EXPECT_TRUE(travel->receipts().isEmpty());
}

TEST_F(BulkEditorTest, aChangeThatCannotBeSavedIsTakenBackWholeWithOneAlertAndStaysStagedForAnotherTry)
{
    auto first = addReceipt(QStringLiteral("Corner Shop"));
    auto second = addReceipt(QStringLiteral("Fuel Stop"));
    auto editor = editorFor({first, second});
    foundation::UndoManager* undo = context().undoManager();
    // Setting up the receipts may already have left something to undo, so the test notes the state
    // here and later asks only that the failed attempts did not change it.
    const bool couldUndo = undo && undo->canUndo();
    // Makes SQLite refuse every update of a receipt row. The save then fails inside the store,
    // after the editor has written its change to the objects in memory, which is the case where
    // they must be put back.
    shell(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ZRECEIPT "
                         "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;"));

    type(child<QLineEdit>(*editor, "bulkMerchant"), QStringLiteral("Harbour Café"));
    // A copy and not a reference, so that it can be compared with what is staged after the failed
    // attempts.
    const BulkChange staged = model_->bulkChange();
    // Tried twice in a row, because a second failure must not put a second alert on top of the
    // first.
    EXPECT_FALSE(editor->apply());
    EXPECT_FALSE(editor->apply());

    // Not a single receipt changed, in memory or in the store.
    EXPECT_EQ(first->merchantName(), QStringLiteral("Corner Shop"));
    EXPECT_EQ(second->merchantName(), QStringLiteral("Fuel Stop"));
    EXPECT_EQ(shell(QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT ORDER BY ZMERCHANTNAME;")),
              QStringLiteral("Corner Shop\nFuel Stop"));
    EXPECT_EQ(undo && undo->canUndo(), couldUndo);
    // One alert for both tries; the change waits for another.
    EXPECT_EQ(editor->findChildren<QMessageBox*>(QStringLiteral("bulkApplyFailed")).size(), 1);
    EXPECT_EQ(model_->bulkChange(), staged);
    EXPECT_TRUE(child<QPushButton>(*editor, "bulkApply")->isEnabled());

    // With the trigger gone the same staged change goes through without being typed again, which
    // shows that it really was kept.
    shell(QStringLiteral("DROP TRIGGER refuse;"));
    EXPECT_TRUE(editor->apply());
    EXPECT_EQ(shell(QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT;")),
              QStringLiteral("Harbour Café\nHarbour Café"));
    EXPECT_TRUE(model_->bulkChange().isEmpty());
}

TEST_F(BulkEditorTest, withNothingStagedApplyIsDisabledAndItsShortcutDoesNothing)
{
    auto first = addReceipt(QStringLiteral("Corner Shop"));
    auto second = addReceipt(QStringLiteral("Fuel Stop"));
    auto editor = editorFor({first, second});
    // Shortcuts are delivered only in an active window, so the editor has to be shown and active
    // before a key press means anything. Otherwise the first half of the test would pass for the
    // wrong reason.
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    auto* apply = child<QPushButton>(*editor, "bulkApply");
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(apply->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    // With nothing staged the key must neither change an object nor write a row.
    QTest::keyClick(editor.get(), Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZMERCHANTNAME = 'Corner Shop';")),
              QStringLiteral("1"));

    // Staged, the shortcut applies.
    choose(child<QComboBox>(*editor, "bulkBusiness"), QStringLiteral("Personal"));
    // The second choice replaces the first. Both receipts end as business, stored as 1 each, which
    // gives the sum of 2 checked below; had Personal stayed, it would be 0.
    choose(child<QComboBox>(*editor, "bulkBusiness"), QStringLiteral("Business"));
    // A button's shortcut clicks it a moment later, as it shows the press.
    QTest::keyClick(editor.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model_->bulkChange().isEmpty(); }));
    EXPECT_EQ(shell(QStringLiteral("SELECT SUM(ZISBUSINESS) FROM ZRECEIPT;")), QStringLiteral("2"));
}

// --- Header and actions ------------------------------------------------------------------

TEST_F(BulkEditorTest, theHeaderCountsTheReceiptsAndSumsThemPerCurrencyOrderedByCode)
{
    // Symbols, grouping and decimals depend on the locale, so it is fixed for the texts compared
    // below.
    const testsupport::ScopedLocale english(QStringLiteral("en_US"));
    auto a = addReceipt(QStringLiteral("A"), "10.50", QStringLiteral("USD"));
    auto b = addReceipt(QStringLiteral("B"), "2", QStringLiteral("EUR"));
    auto c = addReceipt(QStringLiteral("C"), "1.25", QStringLiteral("USD"));
    auto d = addReceipt(QStringLiteral("D"), "1200", QStringLiteral("JPY"));
    auto editor = editorFor({a, b, c, d});
    // The dollar receipts add up to 10.50 + 1.25 = 11.75. The sums stand in the order EUR, JPY,
    // USD, by code and not by amount, and the yen sum has no decimals.
    EXPECT_EQ(editor->totalsText(), QStringLiteral("€2.00 + ¥1,200 + $11.75"));
    EXPECT_EQ(child<QLabel>(*editor, "bulkTotals")->text(), editor->totalsText());
    EXPECT_TRUE(editor->findChild<QLabel*>() != nullptr);
    // The line with the count is looked for among all labels by its text, since the test has no
    // object name for it.
    bool counted = false;
    for (const auto* label : editor->findChildren<QLabel*>())
        counted = counted || label->text() == QStringLiteral("4 Receipts Selected");
    EXPECT_TRUE(counted);
}

TEST_F(BulkEditorTest, markReviewedCountsLiveReceiptsInNeedsReviewAndConfirmsThem)
{
    auto waiting = addReceipt(QStringLiteral("A"));
    auto alsoWaiting = addReceipt(QStringLiteral("B"));
    auto deleted = addReceipt(QStringLiteral("C"));
    auto done = addReceipt(QStringLiteral("D"));
    // Three receipts wait for review but one of them is marked as deleted next, so of the four
    // chosen only two count. The button's title has to give that number.
    for (const auto& receipt : {waiting, alsoWaiting, deleted})
        receipt->setReviewState(core::ReviewState::needsReview);
    deleted->setDeletedAt(Date::now());
    done->setReviewState(core::ReviewState::confirmed);
    auto editor = editorFor({waiting, alsoWaiting, deleted, done});
    auto* mark = child<QPushButton>(*editor, "bulkMarkReviewed");
    EXPECT_EQ(editor->needsReviewCount(), 2);
    EXPECT_EQ(mark->text(), QStringLiteral("Mark 2 as Reviewed"));
    EXPECT_FALSE(mark->isHidden());
    // One click confirms both receipts at once without an Apply, and with none left to review the
    // button hides itself.
    QTest::mouseClick(mark, Qt::LeftButton);
    EXPECT_EQ(waiting->reviewState(), core::ReviewState::confirmed);
    EXPECT_EQ(alsoWaiting->reviewState(), core::ReviewState::confirmed);
    EXPECT_TRUE(mark->isHidden());
    // Stored at once.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = %1;")
                        .arg(static_cast<int>(core::ReviewState::needsReview))),
              QStringLiteral("0"));
}

TEST_F(BulkEditorTest, deletingAsksFirstAndInRecentlyDeletedTheButtonRestores)
{
    auto first = addReceipt(QStringLiteral("A"));
    auto second = addReceipt(QStringLiteral("B"));
    auto editor = editorFor({first, second});
    auto* remove = child<QPushButton>(*editor, "bulkDelete");
    EXPECT_EQ(remove->text(), QStringLiteral("Delete 2 Receipts"));
    EXPECT_EQ(remove->palette().color(QPalette::ButtonText), ScreenStyle::red())
        << "deleting is drawn as such";
    EXPECT_TRUE(child<QPushButton>(*editor, "bulkDeleteForever")->isHidden());
    QTest::mouseClick(remove, Qt::LeftButton);
    auto* confirmation = child<QMessageBox>(*editor, "bulkDeleteConfirmation");
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), QStringLiteral("Delete 2 receipts?"));
    EXPECT_EQ(confirmation->windowTitle(), QStringLiteral("Delete Receipts"))
        << "a short title; the question is the text";
    EXPECT_EQ(confirmation->informativeText(),
              QStringLiteral("They go to Recently Deleted, where you can put them back for 30 days."));
    // The click on the button has only opened the question; the receipts must be untouched until
    // it is answered.
    EXPECT_FALSE(first->deletedAt());
    // The button is found by its role and not by its title, so the test also shows that the answer
    // which deletes is marked as destructive. Its title is checked separately.
    QAbstractButton* destroy = nullptr;
    for (QAbstractButton* button : confirmation->buttons()) {
        if (confirmation->buttonRole(button) == QMessageBox::DestructiveRole)
            destroy = button;
    }
    ASSERT_NE(destroy, nullptr);
    EXPECT_EQ(destroy->text(), QStringLiteral("Delete 2 Receipts"));
    destroy->click();
    EXPECT_TRUE(first->deletedAt());
    EXPECT_TRUE(second->deletedAt());
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL;")),
              QStringLiteral("2"));

    // The scope is changed before a second editor is built on the same receipts. In Recently
    // Deleted the button with the name bulkDelete restores instead of deleting.
    model_->setScope(core::ReceiptFilter::Scope::recentlyDeleted());
    auto inTrash = editorFor({first, second});
    auto* restore = child<QPushButton>(*inTrash, "bulkDelete");
    EXPECT_EQ(restore->text(), QStringLiteral("Restore"));
    // Restoring takes nothing away: an ordinary button, in the window's colours.
    EXPECT_EQ(restore->palette().color(QPalette::ButtonText), inTrash->palette().color(QPalette::ButtonText));
    EXPECT_NE(restore->palette().color(QPalette::ButtonText), ScreenStyle::red());
    EXPECT_FALSE(child<QPushButton>(*inTrash, "bulkDeleteForever")->isHidden());
    EXPECT_TRUE(child<QPushButton>(*inTrash, "bulkMarkReviewed")->isHidden());
    QTest::mouseClick(child<QPushButton>(*inTrash, "bulkDeleteForever"), Qt::LeftButton);
    // Deleting forever is only asked for here: the ids go to the model and the receipts stay. The
    // request is then withdrawn, so that the same receipts can still be restored.
    EXPECT_EQ(model_->deletingForever(), (QSet<QUuid>{first->id(), second->id()}));
    model_->setDeletingForever(std::nullopt);
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_FALSE(first->deletedAt());
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL;")),
              QStringLiteral("0"));
}

// --- Shared fields -------------------------------------------------------------------------

TEST_F(BulkEditorTest, pickersStageKeepNoneAndValuesAndTheCardFollowsThePaymentMethod)
{
    auto food = insert(core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                                   QStringLiteral("#FF9500")));
    auto archived = insert(
        core::ReceiptCategory::make(QStringLiteral("Old"), QStringLiteral("tag"), QStringLiteral("#8E8E93")));
    // Archived categories are not offered, so "Old" is missing from the expected list below.
    archived->setIsArchived(true);
    insert(core::PaymentCard::make(QStringLiteral("Blue card"),
                                   {QStringLiteral("4242"), QStringLiteral("1111")}));
    // A card without digits has nothing to stage, so the picker leaves it out.
    insert(core::PaymentCard::make(QStringLiteral("No digits"), {}));
    auto editor = editorFor({addReceipt(QStringLiteral("A")), addReceipt(QStringLiteral("B"))});
    auto* category = child<QComboBox>(*editor, "bulkCategory");
    auto* paidWith = child<QComboBox>(*editor, "bulkPaidWith");
    auto* card = child<QComboBox>(*editor, "bulkCard");

    QStringList categories;
    for (int i = 0; i < category->count(); ++i)
        categories.append(category->itemText(i));
    // The empty text is the divider before "New Category…".
    EXPECT_EQ(categories, (texts({"Keep", "None", "Food", "", "New Category…"})));
    QStringList cards;
    for (int i = 0; i < card->count(); ++i)
        cards.append(card->itemText(i));
    EXPECT_EQ(cards, (texts({"Keep", "Blue card"})));

    // One action on the pickers and what must be staged after it. The steps share one editor and
    // one staged change, so each starts from where the one before it ended and their order cannot
    // be changed freely.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<bool(const BulkChange&)> holds;
    };
    // The staged category has two levels: with the outer value missing the category is kept, with
    // the outer value present and the inner one missing it is cleared, and with both present it is
    // set. None and Keep therefore leave different states.
    const std::vector<Step> steps{
        {"None clears the category", [&] { choose(category, QStringLiteral("None")); },
         [](const BulkChange& c) { return c.categoryID && !c.categoryID->has_value(); }},
        {"a category sets it", [&] { choose(category, QStringLiteral("Food")); },
         [&](const BulkChange& c) { return c.categoryID && *c.categoryID == food->id(); }},
        {"Keep unsets it", [&] { choose(category, QStringLiteral("Keep")); },
         [](const BulkChange& c) { return !c.categoryID; }},
        {"a card sets the digits and Card", [&] { choose(card, QStringLiteral("Blue card")); },
         [](const BulkChange& c) {
             // The card has two numbers, 4242 and 1111; choosing it stages the first one. The
             // payment method follows, since digits without a card payment would make no sense.
             return c.cardLastFour == QStringLiteral("4242") && c.paymentMethod == core::PaymentMethod::card;
         }},
        {"Keep in Paid with leaves the card", [&] { choose(paidWith, QStringLiteral("Keep")); },
         [](const BulkChange& c) { return c.cardLastFour == QStringLiteral("4242") && !c.paymentMethod; }},
        {"Cash drops the card", [&] { choose(paidWith, QStringLiteral("Cash")); },
         [](const BulkChange& c) { return !c.cardLastFour && c.paymentMethod == core::PaymentMethod::cash; }},
        {"Keep in Card leaves the method",
         [&] {
             // Cash dropped the card in the step before, so it is chosen again, which also sets
             // the method to Card. Keep then takes back the digits alone and the method stays, as
             // the checks after the loop confirm.
             choose(card, QStringLiteral("Blue card"));
             choose(card, QStringLiteral("Keep"));
         },
         [](const BulkChange& c) { return !c.cardLastFour && c.paymentMethod == core::PaymentMethod::card; }},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(step.holds(model_->bulkChange())) << step.what;
    }
    // The picker shows what is staged.
    EXPECT_EQ(paidWith->currentText(), QStringLiteral("Card"));
    EXPECT_EQ(card->currentText(), QStringLiteral("Keep"));
}

TEST_F(BulkEditorTest, rowsFollowTheHiddenFieldsTheCardsAndTheReimbursementSetting)
{
    // The first three values set the case up: hidden keys, a card with digits, and the
    // reimbursement setting. The last four say which rows must then be visible.
    struct Case {
        const char* name;
        QString hidden;
        bool withCard;
        bool reimbursements;
        bool paidWith, cardShown, reimbursement, tags;
    };
    // Hiding "paidWith" hides the card row too, even with a usable card. In the last case the
    // empty parts around ",tags," must be passed over, so that the tags are still hidden and
    // nothing else is.
    const Case cases[] = {
        {"defaults", QString(), true, false, true, true, false, true},
        {"paid with hidden", QStringLiteral("notes,paidWith"), true, false, false, false, false, true},
        {"no card with digits", QString(), false, true, true, false, true, true},
        {"tags hidden", QStringLiteral(",tags,"), true, true, true, true, true, false},
    };
    auto first = addReceipt(QStringLiteral("A"));
    auto second = addReceipt(QStringLiteral("B"));
    auto card = insert(core::PaymentCard::make(QStringLiteral("Blue card"), {QStringLiteral("4242")}));
    for (const Case& c : cases) {
        setHiddenFields(c.hidden);
        // One card is reused for all the cases and only its digits come and go. editorFor saves
        // the change before it builds the next editor.
        card->setLastFours(c.withCard ? QStringList{QStringLiteral("4242")} : QStringList());
        defaults_->setValue(core::Reimbursements::showsKey.toString(), c.reimbursements);
        auto editor = editorFor({first, second});
        editor->show();
        EXPECT_EQ(child<QComboBox>(*editor, "bulkPaidWith")->isVisible(), c.paidWith) << c.name;
        EXPECT_EQ(child<QComboBox>(*editor, "bulkCard")->isVisible(), c.cardShown) << c.name;
        EXPECT_EQ(child<QComboBox>(*editor, "bulkReimbursement")->isVisible(), c.reimbursement) << c.name;
        EXPECT_EQ(child<QGroupBox>(*editor, "bulkTags")->isVisible(), c.tags) << c.name;
    }
}

// --- Tags ------------------------------------------------------------------------------------

TEST_F(BulkEditorTest, tagMenusMoveATagBetweenAddingAndRemovingAndItsRowDropsIt)
{
    auto travel = insert(core::ReceiptTag::make(QStringLiteral("Travel")));
    auto work = insert(core::ReceiptTag::make(QStringLiteral("Work")));
    auto first = addReceipt(QStringLiteral("A"));
    auto second = addReceipt(QStringLiteral("B"));
    auto editor = editorFor({first, second});
    auto* add = child<QPushButton>(*editor, "bulkAddTag");
    auto* remove = child<QPushButton>(*editor, "bulkRemoveTag");
    auto* section = child<QGroupBox>(*editor, "bulkTags");
    EXPECT_EQ(actionTexts(add), (texts({"Travel", "Work"})));
    // No chosen receipt carries a tag.
    EXPECT_FALSE(remove->isEnabled());

    first->setTags({work});
    save();
    // The editor learns of the tag through the save and not through a call of its own, so the test
    // lets events run until the button follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return remove->isEnabled(); }));
    EXPECT_EQ(actionTexts(remove), texts({"Work"}));
    trigger(remove, QStringLiteral("Work"));
    EXPECT_EQ(model_->bulkChange().removeTagIDs, QSet<QUuid>{work->id()});
    // Work is the only tag the receipts carry and it is already staged for removal, so nothing is
    // left to offer.
    EXPECT_FALSE(remove->isEnabled());
    // Adding a tag that is staged for removal moves it over, so it is not in both sets. The
    // removal set is checked to be empty two lines below.
    trigger(add, QStringLiteral("Work"));
    trigger(add, QStringLiteral("Travel"));
    EXPECT_EQ(model_->bulkChange().addTagIDs, (QSet<QUuid>{travel->id(), work->id()}));
    EXPECT_TRUE(model_->bulkChange().removeTagIDs.isEmpty());
    // Travel stands first although Work was chosen first, so the rows do not follow the order of
    // the clicks.
    EXPECT_EQ(pendingRows(*section), (texts({"Add “Travel”", "Add “Work”"})));
    // Both tags are staged for adding and the library has no third, so the menu has nothing left.
    EXPECT_FALSE(add->isEnabled());

    for (auto* row : section->findChildren<PendingChangeRow*>()) {
        if (!row->isHidden() && row->text().contains(QStringLiteral("Travel"))) {
            // The row's button drops this one tag from the staged change. The loop ends here,
            // since the click changes the rows it runs over.
            row->keepButton()->click();
            break;
        }
    }
    EXPECT_EQ(model_->bulkChange().addTagIDs, QSet<QUuid>{work->id()});
    // Lets the section finish its update before the rows are read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(pendingRows(*section), texts({"Add “Work”"}));
}

TEST_F(BulkEditorTest, aNewTagIsFoundOrMadeStoredAtOnceAndStagedAndABlankOneDoesNothing)
{
    insert(core::ReceiptTag::make(QStringLiteral("Travel")));
    auto editor = editorFor({addReceipt(QStringLiteral("A")), addReceipt(QStringLiteral("B"))});
    auto* field = child<QLineEdit>(*editor, "bulkNewTag");
    const QString tagCount = QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTTAG;");

    // A blank name makes no tag and stages nothing, and the field keeps the spaces as they were
    // typed.
    field->setText(QStringLiteral("   "));
    editor->addNewTag();
    EXPECT_EQ(field->text(), QStringLiteral("   "));
    EXPECT_TRUE(model_->bulkChange().isEmpty());

    // The spaces around the name are cut off, so it matches the tag that exists. That tag is
    // staged and the store still holds just one.
    field->setText(QStringLiteral(" Travel "));
    editor->addNewTag();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(model_->bulkChange().addTagIDs.size(), 1);
    EXPECT_EQ(shell(tagCount), QStringLiteral("1"));

    field->setText(QStringLiteral("Receipts 2026"));
    editor->addNewTag();
    EXPECT_EQ(model_->bulkChange().addTagIDs.size(), 2);
    // Stored before anything is applied, and kept when the selection changes.
    EXPECT_EQ(shell(tagCount), QStringLiteral("2"));
    // Emptying the selection drops the staged change, but the tag made on the way is already
    // stored and stays.
    model_->setSelection({});
    EXPECT_TRUE(model_->bulkChange().isEmpty());
    EXPECT_EQ(shell(QStringLiteral("SELECT ZNAME FROM ZRECEIPTTAG ORDER BY ZNAME;")),
              QStringLiteral("Receipts 2026\nTravel"));
}

// The new tag is stored when it is typed, as a step of its own; Apply is
// the next one. Undoing the apply takes the tag off the receipts and leaves
// the tag; undoing once more takes back its making, so no empty tag stays.
// Redo brings both back in order.
TEST_F(BulkEditorTest, undoingAnApplyWithANewTagTakesBackTheApplyAndThenTheTag)
{
    auto first = addReceipt(QStringLiteral("Corner Shop"));
    auto second = addReceipt(QStringLiteral("Fuel Stop"));
    auto editor = editorFor({first, second});
    foundation::UndoManager* undo = context().undoManager();
    ASSERT_NE(undo, nullptr);
    // Making the receipts has left steps of its own. They are closed and cleared, so that the test
    // counts only what it does itself and canUndo() is false once its three steps are undone.
    undo->closeAutomaticGroup();
    undo->removeAllActions();
    const QString tags = QStringLiteral("SELECT ZNAME FROM ZRECEIPTTAG;");
    const QString merchants = QStringLiteral("SELECT ZMERCHANTNAME FROM ZRECEIPT ORDER BY ZMERCHANTNAME;");
    // Waits up to five seconds for the store to catch up, then gives back what it holds, matching
    // or not, so that a failed comparison shows the real content.
    const auto settled = [&](const QString& sql, const QString& expected) {
        QTest::qWaitFor([&] { return shell(sql) == expected; }, 5000);
        return shell(sql);
    };

    child<QLineEdit>(*editor, "bulkNewTag")->setText(QStringLiteral("Receipts 2026"));
    editor->addNewTag();
    // Ends the step here, so that what follows is a step of its own. Left open, the making of the
    // tag and the apply could be undone together, and the order checked below would not hold.
    undo->closeAutomaticGroup();
    EXPECT_EQ(shell(tags), QStringLiteral("Receipts 2026"));
    type(child<QLineEdit>(*editor, "bulkMerchant"), QStringLiteral("Harbour Café"));
    ASSERT_TRUE(editor->apply());
    undo->closeAutomaticGroup();
    EXPECT_EQ(second->tags().size(), 1);
    // Another step after it: a single receipt's notes.
    first->setNotes(QStringLiteral("Lunch"));
    ASSERT_TRUE(model_->saveNow().ok());
    undo->closeAutomaticGroup();

    undo->undo(); // the notes
    EXPECT_EQ(first->notes(), std::nullopt);
    EXPECT_EQ(first->tags().size(), 1);
    undo->undo(); // the apply: merchants and tag links, the tag stays
    EXPECT_EQ(settled(merchants, QStringLiteral("Corner Shop\nFuel Stop")),
              QStringLiteral("Corner Shop\nFuel Stop"));
    EXPECT_TRUE(first->tags().isEmpty());
    EXPECT_TRUE(second->tags().isEmpty());
    // The tag is still in the store though no receipt carries it any longer: the apply and the
    // making of the tag are separate steps.
    EXPECT_EQ(shell(tags), QStringLiteral("Receipts 2026"));
    undo->undo(); // the tag's making
    EXPECT_EQ(settled(tags, QString()), QString());
    EXPECT_FALSE(undo->canUndo());

    // Redo runs in the opposite order: the tag first, then the apply that links it to the
    // receipts, then the notes. The apply needs the tag to exist again before it can link it.
    undo->redo();
    EXPECT_EQ(settled(tags, QStringLiteral("Receipts 2026")), QStringLiteral("Receipts 2026"));
    undo->redo();
    EXPECT_EQ(settled(merchants, QStringLiteral("Harbour Café\nHarbour Café")),
              QStringLiteral("Harbour Café\nHarbour Café"));
    EXPECT_EQ(first->tags().size(), 1);
    EXPECT_EQ(second->tags().size(), 1);
    undo->redo();
    EXPECT_EQ(first->notes(), QStringLiteral("Lunch"));
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(BulkEditorTest, newCategoryOpensTheSheetAndItsCategoryIsStoredStagedAndApplied)
{
    auto food = insert(core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                                   QStringLiteral("#FF9500")));
    auto first = addReceipt(QStringLiteral("A"));
    auto second = addReceipt(QStringLiteral("B"));
    // One receipt has a category and the other has none, so the picker starts at Keep and the new
    // category must replace both states.
    first->setCategory(food);
    auto editor = editorFor({first, second});
    auto* category = child<QComboBox>(*editor, "bulkCategory");
    const QString newChoice = QStringLiteral("New Category…");
    const QString staged = QStringLiteral("Keep");

    // Choosing the entry stages nothing and the picker keeps its choice.
    choose(category, newChoice);
    ASSERT_TRUE(editor->creatingCategory());
    NewCategorySheet* sheet = editor->categorySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(model_->bulkChange().isEmpty());
    EXPECT_EQ(category->currentText(), staged);

    // The name is typed with spaces around it; the query below finds it stored as "Travel".
    sheet->nameField()->setText(QStringLiteral("  Travel "));
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);

    EXPECT_FALSE(editor->creatingCategory());
    // Stored at once, before anything is applied.
    EXPECT_EQ(shell(QStringLiteral("SELECT ZNAME FROM ZRECEIPTCATEGORY ORDER BY ZNAME;")),
              QStringLiteral("Food\nTravel"));
    // A reference, so it shows what the model holds now that the sheet has staged the new
    // category.
    const auto& change = model_->bulkChange();
    ASSERT_TRUE(change.categoryID && change.categoryID->has_value());
    EXPECT_EQ(category->currentText(), QStringLiteral("Travel"));
    // The new category is added above the entry that opens the sheet, which stays last.
    EXPECT_EQ(category->itemText(category->count() - 1), newChoice);
    // The entry carries the reserved id that no category has.
    EXPECT_EQ(category->itemData(category->count() - 1).toUuid(),
              QUuid(QStringLiteral("{00000000-0000-0000-0000-000000000001}")));

    QTest::mouseClick(child<QPushButton>(*editor, "bulkApply"), Qt::LeftButton);
    // The inner join drops receipts without a category, so two rows show that both now have one
    // and that Food was replaced on A.
    EXPECT_EQ(shell(QStringLiteral("SELECT r.ZMERCHANTNAME, c.ZNAME FROM ZRECEIPT r JOIN ZRECEIPTCATEGORY c "
                                   "ON c.Z_PK = r.ZCATEGORY ORDER BY r.ZMERCHANTNAME;")),
              QStringLiteral("A|Travel\nB|Travel"));
}

TEST_F(BulkEditorTest, cancellingTheNewCategorySheetLeavesTheStagedCategoryAndWritesNothing)
{
    insert(core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                       QStringLiteral("#FF9500")));
    auto editor = editorFor({addReceipt(QStringLiteral("A")), addReceipt(QStringLiteral("B"))});
    auto* category = child<QComboBox>(*editor, "bulkCategory");
    choose(category, QStringLiteral("Food"));
    // A copy of what is staged with Food chosen. After each cancelled sheet the model is compared
    // with it as a whole, not just its category.
    const BulkChange before = model_->bulkChange();

    // Cancel and Escape both end the sheet without a category.
    for (const bool escape : {false, true}) {
        choose(category, QStringLiteral("New Category…"));
        // The sheet is deleted some time after it closes. A QPointer turns null by itself when
        // that happens, which is what the wait at the end of the loop looks for; a plain pointer
        // could not tell.
        QPointer<NewCategorySheet> sheet = editor->categorySheet();
        ASSERT_NE(sheet, nullptr);
        // The picker goes back to the staged choice as soon as the sheet opens, so the entry that
        // opened it is not left showing as if it were a category.
        EXPECT_EQ(category->currentText(), QStringLiteral("Food"));
        sheet->nameField()->setText(QStringLiteral("Travel"));
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(editor->creatingCategory()) << escape;
        EXPECT_TRUE(model_->bulkChange() == before) << escape;
        EXPECT_EQ(category->currentText(), QStringLiteral("Food")) << escape;
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); })) << escape;
    }
    EXPECT_EQ(shell(QStringLiteral("SELECT ZNAME FROM ZRECEIPTCATEGORY;")), QStringLiteral("Food"));
}

// --- Notes, date and total ---------------------------------------------------------------

TEST_F(BulkEditorTest, theNotesControlsStageWhatTheirModeAndTextStandFor)
{
    const auto dinner = QStringLiteral("Team dinner");
    // Gives the notes of the two receipts, what is done in the editor, and then the staged change,
    // the text in the notes field and the mode that must result. An empty pending value means that
    // the notes are kept.
    struct Case {
        const char* name;
        std::optional<QString> firstNotes, secondNotes;
        std::function<void(BulkEditor&)> act;
        std::optional<NotesChange> pending;
        QString fieldText;
        BulkNotesMode mode;
    };
    // These look the field up in the editor they are handed, since each case builds an editor of
    // its own.
    const auto notesField = [](BulkEditor& e) {
        return e.findChild<QPlainTextEdit*>(QStringLiteral("bulkNotes"));
    };
    const auto find = [](BulkEditor& e) { return e.findChild<QLineEdit*>(QStringLiteral("bulkFind")); };
    const auto changeTo = [](BulkEditor& e) {
        return e.findChild<QLineEdit*>(QStringLiteral("bulkChangeTo"));
    };
    // In the second case the notes differ only by a line break and a space at the end and still
    // count as shared, so Replace starts from "Team dinner". In the fourth one receipt has no
    // notes, so nothing is shared and the field starts empty.
    const std::vector<Case> cases{
        {"spaces in Add stage nothing", std::nullopt, std::nullopt,
         [&](BulkEditor& e) { notesField(e)->setPlainText(QStringLiteral("  \n ")); }, std::nullopt,
         QStringLiteral("  \n "), BulkNotesMode::add},
        {"Replace takes up shared notes", dinner, dinner + QStringLiteral("\n "),
         [](BulkEditor& e) { e.setNotesMode(BulkNotesMode::replace); }, NotesChange::replace(dinner), dinner,
         BulkNotesMode::replace},
        {"emptied Replace shows the shared notes again", dinner, dinner,
         [&](BulkEditor& e) {
             // Replace first fills the field with the shared notes. Emptying it means keeping
             // them, so the staged change goes away and the shared text comes back; only the Clear
             // mode removes notes.
             e.setNotesMode(BulkNotesMode::replace);
             notesField(e)->clear();
         },
         std::nullopt, dinner, BulkNotesMode::replace},
        {"Replace over different notes stages nothing", dinner, std::nullopt,
         [](BulkEditor& e) { e.setNotesMode(BulkNotesMode::replace); }, std::nullopt, QString(),
         BulkNotesMode::replace},
        {"text carries from Add to Replace", std::nullopt, std::nullopt,
         [&](BulkEditor& e) {
             notesField(e)->setPlainText(QStringLiteral("abc"));
             e.setNotesMode(BulkNotesMode::replace);
         },
         NotesChange::replace(QStringLiteral("abc")), QStringLiteral("abc"), BulkNotesMode::replace},
        {"and back to Add", std::nullopt, std::nullopt,
         [&](BulkEditor& e) {
             // The text typed in Add survives both changes of mode, and what is staged follows the
             // mode of the moment: replace first, then append.
             notesField(e)->setPlainText(QStringLiteral("abc"));
             e.setNotesMode(BulkNotesMode::replace);
             e.setNotesMode(BulkNotesMode::add);
         },
         NotesChange::append(QStringLiteral("abc")), QStringLiteral("abc"), BulkNotesMode::add},
        {"Clear replaces with nothing", dinner, dinner,
         [](BulkEditor& e) { e.setNotesMode(BulkNotesMode::clear); }, NotesChange::replace(QString()),
         QString(), BulkNotesMode::clear},
        {"Change Text with an empty Find stages nothing", dinner, dinner,
         [&](BulkEditor& e) {
             // Without a text to find there is nothing to change, so the new text alone stages
             // nothing.
             e.setNotesMode(BulkNotesMode::substitute);
             type(changeTo(e), QStringLiteral("Amex"));
         },
         std::nullopt, QString(), BulkNotesMode::substitute},
        {"Change Text with Find", dinner, dinner,
         [&](BulkEditor& e) {
             e.setNotesMode(BulkNotesMode::substitute);
             // The space after "visa" is part of the text to find and must be staged as typed, not
             // trimmed away.
             type(find(e), QStringLiteral("visa "));
             type(changeTo(e), QStringLiteral("Amex"));
         },
         NotesChange::substitute(QStringLiteral("visa "), QStringLiteral("Amex")), QString(),
         BulkNotesMode::substitute},
        {"Add after Change Text drops it", dinner, dinner,
         [&](BulkEditor& e) {
             e.setNotesMode(BulkNotesMode::substitute);
             type(find(e), QStringLiteral("visa"));
             e.setNotesMode(BulkNotesMode::add);
         },
         std::nullopt, QString(), BulkNotesMode::add},
    };
    for (const Case& c : cases) {
        // The model outlives the cases, so a change staged by the last one is dropped before new
        // receipts are made. The earlier receipts stay in the store but are not selected.
        model_->setSelection({});
        auto editor = editorFor({addReceipt(QStringLiteral("A"), "1", QStringLiteral("EUR"), c.firstNotes),
                                 addReceipt(QStringLiteral("B"), "1", QStringLiteral("EUR"), c.secondNotes)});
        c.act(*editor);
        EXPECT_EQ(model_->bulkChange().notes, c.pending) << c.name;
        EXPECT_EQ(editor->notesMode(), c.mode) << c.name;
        // The text is compared only in Add and Replace, the modes that use the notes field; for
        // the others the expected text in the table is left empty and not read.
        if (c.mode == BulkNotesMode::add || c.mode == BulkNotesMode::replace) {
            EXPECT_EQ(notesField(*editor)->toPlainText(), c.fieldText) << c.name;
        }
    }
}

TEST_F(BulkEditorTest, whenTheStagedNotesGoAwayClearTurnsToAddAndTheFindFieldsEmpty)
{
    auto first = addReceipt(QStringLiteral("A"), "1", QStringLiteral("EUR"), QStringLiteral("Paid by VISA"));
    auto second = addReceipt(QStringLiteral("B"));
    auto editor = editorFor({first, second});
    auto* find = child<QLineEdit>(*editor, "bulkFind");
    auto* changeTo = child<QLineEdit>(*editor, "bulkChangeTo");

    editor->setNotesMode(BulkNotesMode::substitute);
    type(find, QStringLiteral("visa"));
    type(changeTo, QStringLiteral("Amex"));
    // Erasing Find leaves nothing staged, and empties Change to as well.
    type(find, QString());
    EXPECT_FALSE(model_->bulkChange().notes);
    EXPECT_TRUE(changeTo->text().isEmpty());
    // Only the texts are emptied: the mode stays where the person put it, unlike Clear, which
    // turns back to Add further down.
    EXPECT_EQ(editor->notesMode(), BulkNotesMode::substitute);

    // Another selection drops the staged change.
    type(find, QStringLiteral("visa"));
    // The editor is not told directly. The selection changes in the model, the staged change goes
    // with it, and the find field has to follow that.
    model_->setSelection({first->id()});
    EXPECT_TRUE(find->text().isEmpty());
    EXPECT_TRUE(editor->findText().isEmpty());

    // Clear, applied: the notes go and the picker is back at Add.
    model_->setSelection({first->id(), second->id()});
    // Both receipts are selected again above, because the step before left only one. Clear has no
    // text that could be emptied, so once it is applied the mode itself has to change back.
    editor->setNotesMode(BulkNotesMode::clear);
    ASSERT_TRUE(editor->apply());
    EXPECT_EQ(editor->notesMode(), BulkNotesMode::add);
    EXPECT_EQ(child<QComboBox>(*editor, "bulkNotesMode")->currentText(), QStringLiteral("Add to Notes"));
    // Cleared notes are stored as null. Notes stored as an empty text would be counted here and
    // fail the check.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZNOTES IS NOT NULL;")),
              QStringLiteral("0"));
}

TEST_F(BulkEditorTest, setDateProposesTheLatestPurchaseDateOrTodayAndKeepDropsIt)
{
    const Calendar calendar = Calendar::current();
    // These days are read in the current calendar, the same one used below to turn the proposed
    // date back into a day.
    const Date march = *calendar.date(2026, 3, 3);
    const Date may = *calendar.date(2026, 5, 5);
    struct Case {
        const char* name;
        QList<std::optional<Date>> dates;
        Date proposed;
    };
    // With 3 March, 5 May and no date, May is proposed: the undated receipt is passed over. With
    // no dates at all the start of today takes its place.
    const Case cases[] = {
        {"latest of the dated", {march, may, std::nullopt}, may},
        {"none dated: today", {std::nullopt, std::nullopt}, calendar.startOfDay(Date::now())},
    };
    for (const Case& c : cases) {
        model_->setSelection({});
        LibraryModel::Rows receipts;
        for (const auto& date : c.dates) {
            receipts.append(addReceipt(QStringLiteral("A")));
            receipts.last()->setPurchaseDate(date);
        }
        auto editor = editorFor(receipts);
        editor->show();
        auto* setDate = child<QPushButton>(*editor, "bulkSetDate");
        ASSERT_TRUE(setDate->isVisible()) << c.name;
        QTest::mouseClick(setDate, Qt::LeftButton);
        // The click stages the proposed date at once, before the person touches the picker.
        EXPECT_EQ(model_->bulkChange().purchaseDate, c.proposed) << c.name;
        EXPECT_FALSE(setDate->isVisible()) << c.name;
        auto* picker = child<DayField>(*editor, "bulkDatePicker");
        EXPECT_TRUE(picker->isVisible());
        const auto day = calendar.components(c.proposed);
        // The picker has to show the staged day in the calendar's own terms, so the instant is
        // split into year, month and day before the comparison.
        EXPECT_EQ(picker->day(), QDate(day.year, day.month, day.day)) << c.name;
        // Keep takes the date out of the staged change and brings the first button back, so the
        // field is again as it was before the click.
        child<QToolButton>(*editor, "bulkDateKeep")->click();
        EXPECT_FALSE(model_->bulkChange().purchaseDate) << c.name;
        EXPECT_TRUE(setDate->isVisible()) << c.name;
    }
}

// A day typed over the staged date, in the person's way of writing dates,
// is staged at the staged time of day; text that names no day changes
// nothing.
TEST_F(BulkEditorTest, aDayTypedIntoTheDateIsStaged)
{
    // In British dates the day comes first, so "4/3/2026" typed below is 4 March; an American
    // locale would read it as 3 April.
    const testsupport::ScopedLocale british(QStringLiteral("en_GB"));
    const Calendar calendar = Calendar::current();
    auto editor = editorFor({addReceipt(QStringLiteral("A")), addReceipt(QStringLiteral("B"))});
    editor->show();
    QTest::mouseClick(child<QPushButton>(*editor, "bulkSetDate"), Qt::LeftButton);
    ASSERT_TRUE(model_->bulkChange().purchaseDate);
    const Date proposed = *model_->bulkChange().purchaseDate;
    auto* picker = child<DayField>(*editor, "bulkDatePicker");
    // Selects the old text so that the keys replace it, and ends with Return, which makes the
    // field take what was typed.
    const auto typeOver = [&](const QString& text) {
        picker->setFocus();
        picker->selectAll();
        QTest::keyClicks(picker, text);
        QTest::keyClick(picker, Qt::Key_Return);
    };

    typeOver(QStringLiteral("4/3/2026"));
    ASSERT_TRUE(model_->bulkChange().purchaseDate);
    const auto staged = calendar.components(*model_->bulkChange().purchaseDate);
    EXPECT_EQ(QDate(staged.year, staged.month, staged.day), QDate(2026, 3, 4));
    EXPECT_EQ(picker->text(), QStringLiteral("4 Mar 2026"));
    // The hour is compared in the calendar's time zone, since the same instant has another time of
    // day elsewhere.
    const auto timeOfDay = [&](const Date& instant) {
        return instant.toDateTime().toTimeZone(calendar.timeZone()).time();
    };
    EXPECT_EQ(timeOfDay(*model_->bulkChange().purchaseDate), timeOfDay(proposed)) << "the time of day stays";

    // Text that is not a date leaves the staged day alone, and the field goes back to showing it
    // instead of the words.
    typeOver(QStringLiteral("no day at all"));
    EXPECT_EQ(calendar.components(*model_->bulkChange().purchaseDate).day, 4);
    EXPECT_EQ(picker->text(), QStringLiteral("4 Mar 2026"));
}

TEST_F(BulkEditorTest, aTotalIsKeptInTheReceiptsCurrencyDigitsAndRefusedForMixedCurrencies)
{
    const testsupport::ScopedLocale english(QStringLiteral("en_US"));
    struct Case {
        const char* name;
        QStringList currencies;
        QString typed;
        bool enabled;
        std::optional<Decimal> staged;
    };
    // A total is rounded to the digits of the currency, with halves going up: 12.345 euros becomes
    // 12.35 and 1234.5 yen becomes 1235. An empty or unreadable text stages nothing, and neither
    // does a mix of currencies, which share no number of digits.
    const Case cases[] = {
        {"euros keep cents", texts({"EUR", "EUR"}), QStringLiteral("12.345"), true,
         Decimal::fromString("12.35")},
        {"yen get no fraction digits", texts({"JPY", "JPY"}), QStringLiteral("1234.5"), true,
         Decimal::fromString("1235")},
        {"an emptied field is Keep", texts({"EUR", "EUR"}), QString(), true, std::nullopt},
        {"unreadable text stages nothing", texts({"EUR", "EUR"}), QStringLiteral("abc"), true, std::nullopt},
        {"mixed currencies", texts({"EUR", "JPY"}), QStringLiteral("5"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        model_->setSelection({});
        LibraryModel::Rows receipts;
        for (const QString& currency : c.currencies)
            receipts.append(addReceipt(QStringLiteral("A"), "1", currency));
        auto editor = editorFor(receipts);
        auto* total = child<QLineEdit>(*editor, "bulkTotal");
        EXPECT_EQ(total->isEnabled(), c.enabled) << c.name;
        // A disabled field cannot be typed into, so the mixed case skips this and checks only that
        // nothing is staged.
        if (c.enabled)
            type(total, c.typed);
        EXPECT_EQ(model_->bulkChange().total, c.staged) << c.name;
    }

    // Applied to yen receipts, the total has no fraction digits in the store.
    model_->setSelection({});
    auto editor = editorFor({addReceipt(QStringLiteral("Y"), "1", QStringLiteral("JPY")),
                             addReceipt(QStringLiteral("Y"), "2", QStringLiteral("JPY"))});
    // 999.6 yen is rounded to 1000 when it is staged. DISTINCT then gives a single row only if
    // both receipts have the same stored total.
    type(child<QLineEdit>(*editor, "bulkTotal"), QStringLiteral("999.6"));
    ASSERT_TRUE(editor->apply());
    EXPECT_EQ(shell(QStringLiteral("SELECT DISTINCT ZTOTAL FROM ZRECEIPT WHERE ZMERCHANTNAME = 'Y';")),
              QStringLiteral("1000"));
}

// --- Additions ----------------------------------------------------------------------------

TEST_F(BulkEditorTest, theFirstAdditionsSectionShowsReturnsAndTypesAsSetAndDefined)
{
    // The setting and the type that a case starts from, then what must be visible: the section as
    // a whole and each of its two pickers.
    struct Case {
        const char* name;
        bool showsReturns;
        bool withType;
        bool section, returnPicker, typePicker;
    };
    // The case with a type has to come last, because the type it inserts stays in the library for
    // whatever would follow.
    const Case cases[] = {
        {"neither", false, false, false, false, false},
        {"returns only", true, false, true, true, false},
        {"types only", false, true, true, false, true},
    };
    auto first = addReceipt(QStringLiteral("A"));
    auto second = addReceipt(QStringLiteral("B"));
    for (const Case& c : cases) {
        defaults_->setValue(core::ReturnTracking::showsKey.toString(), c.showsReturns);
        if (c.withType)
            insert(core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text")));
        auto editor = editorFor({first, second});
        editor->show();
        auto* returns = child<QComboBox>(*editor, "bulkReturn");
        auto* types = child<QComboBox>(*editor, "bulkType");
        // The pickers stand directly in the section, so their parent tells whether it is shown.
        // With neither picker to show, the section goes too.
        EXPECT_EQ(returns->parentWidget()->isVisible(), c.section) << c.name;
        EXPECT_EQ(returns->isVisible(), c.returnPicker) << c.name;
        EXPECT_EQ(types->isVisible(), c.typePicker) << c.name;
    }
}

TEST_F(BulkEditorTest, customFieldsOfferedAreThoseOfTheChosenTypesOnceAndNeverArchived)
{
    auto invoice = insert(core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text")));
    auto other = insert(core::DocumentType::make(QStringLiteral("Bill"), QStringLiteral("doc.text")));
    // Makes a field that does or does not show on receipts without a type. The sort order is set
    // as well, since the names are compared in order.
    const auto field = [this](const char* name, core::CustomFieldKind kind, bool withoutType, qint64 order) {
        auto made = insert(core::CustomField::make(QString::fromLatin1(name), kind));
        made->setShowsWithoutType(withoutType);
        made->setSortOrder(order);
        return made;
    };
    auto project = field("Project", core::CustomFieldKind::text, true, 1);
    auto poNumber = field("PO number", core::CustomFieldKind::number, false, 2);
    auto billOnly = field("Meter", core::CustomFieldKind::text, false, 3);
    // This field would show on receipts without a type, so being archived is the only thing that
    // keeps it out of the lists below.
    auto archived = field("Old", core::CustomFieldKind::text, true, 4);
    archived->setIsArchived(true);
    core::CustomFields::setDocumentTypes(*poNumber, true, invoice);
    // Project now qualifies twice, as a field of Invoice and as one shown without a type. In the
    // mixed case below it must still be offered once.
    core::CustomFields::setDocumentTypes(*project, true, invoice);
    // Belongs only to a type that none of the chosen receipts has, so it must not be offered.
    core::CustomFields::setDocumentTypes(*billOnly, true, other);

    auto typed = addReceipt(QStringLiteral("A"));
    typed->setDocumentType(invoice);
    auto untyped = addReceipt(QStringLiteral("B"));
    auto alsoUntyped = addReceipt(QStringLiteral("C"));
    struct Case {
        const char* name;
        LibraryModel::Rows receipts;
        QStringList offered;
    };
    // With untyped receipts alone only Project shows. One invoice among them adds PO number, so
    // the list joins the fields of all the chosen receipts instead of keeping just those they
    // share.
    const Case cases[] = {
        {"untyped only", {untyped, alsoUntyped}, texts({"Project"})},
        {"a type and none", {typed, untyped, alsoUntyped}, texts({"Project", "PO number"})},
    };
    for (const Case& c : cases) {
        auto editor = editorFor(c.receipts);
        auto* additions = editor->findChild<BulkEditorAdditions*>();
        ASSERT_NE(additions, nullptr);
        QStringList names;
        for (const auto& offered : additions->applicableFields())
            names.append(offered->name());
        EXPECT_EQ(names, c.offered) << c.name;
        // Counts the row widgets as well, so that what the section says it offers and what it
        // draws agree.
        EXPECT_EQ(editor->findChildren<BulkCustomFieldRow*>().size(), c.offered.size()) << c.name;
    }
}

TEST_F(BulkEditorTest, customFieldRowsStageTheirKindsValueAndKeep)
{
    auto text = insert(core::CustomField::make(QStringLiteral("Project"), core::CustomFieldKind::text));
    auto choice = insert(core::CustomField::make(QStringLiteral("Stage"), core::CustomFieldKind::choice));
    choice->setChoices({QStringLiteral("Open"), QStringLiteral("Closed")});
    auto flag = insert(core::CustomField::make(QStringLiteral("Billable"), core::CustomFieldKind::checkbox));
    auto amount = insert(core::CustomField::make(QStringLiteral("Deposit"), core::CustomFieldKind::money));
    text->setSortOrder(1);
    choice->setSortOrder(2);
    flag->setSortOrder(3);
    amount->setSortOrder(4);
    const testsupport::ScopedLocale english(QStringLiteral("en_US"));
    auto editor = editorFor({addReceipt(QStringLiteral("A")), addReceipt(QStringLiteral("B"))});
    // The rows are kept by field name, because the order of findChildren() is not what this test
    // is about.
    QHash<QString, BulkCustomFieldRow*> rows;
    for (auto* row : editor->findChildren<BulkCustomFieldRow*>())
        rows.insert(row->field()->name(), row);
    ASSERT_EQ(rows.size(), 4);
    // Falls back to clear() if nothing is staged for the field, so by itself it cannot tell
    // "clear" from "keep"; has() makes that difference.
    const auto staged = [this](const std::shared_ptr<core::CustomField>& field) {
        return model_->bulkChange().customValues.value(field->id(), core::CustomValueChange::clear());
    };
    const auto has = [this](const std::shared_ptr<core::CustomField>& field) {
        return model_->bulkChange().customValues.contains(field->id());
    };

    auto* textField = rows[QStringLiteral("Project")]->findChild<QLineEdit*>();
    // Unlike the notes, a custom text of spaces counts as a value and is staged as typed. Only the
    // empty field means Keep.
    type(textField, QStringLiteral("  "));
    EXPECT_EQ(staged(text), core::CustomValueChange::text(QStringLiteral("  ")));
    type(textField, QString());
    EXPECT_FALSE(has(text));

    auto* choicePicker = rows[QStringLiteral("Stage")]->findChild<QComboBox*>();
    // None stages that the value be cleared, while Keep further down takes the field out of the
    // staged change altogether.
    choose(choicePicker, QStringLiteral("None"));
    EXPECT_EQ(staged(choice), core::CustomValueChange::clear());
    choose(choicePicker, QStringLiteral("Closed"));
    EXPECT_EQ(staged(choice), core::CustomValueChange::text(QStringLiteral("Closed")));
    choose(choicePicker, QStringLiteral("Keep"));
    EXPECT_FALSE(has(choice));

    choose(rows[QStringLiteral("Billable")]->findChild<QComboBox*>(), QStringLiteral("No"));
    EXPECT_EQ(staged(flag), core::CustomValueChange::flag(false));

    // With the American locale set above, the comma groups thousands and the point is the decimal
    // sign, so this is staged as 1250.5.
    type(rows[QStringLiteral("Deposit")]->findChild<QLineEdit*>(), QStringLiteral("1,250.5"));
    EXPECT_EQ(staged(amount), core::CustomValueChange::number(*Decimal::fromString("1250.5")));
}

TEST_F(BulkEditorTest, aCustomDateStartsAtTodayWhateverTheReceiptsHoldAndItsKeepButtonGoesBack)
{
    auto due = insert(core::CustomField::make(QStringLiteral("Due"), core::CustomFieldKind::date));
    auto dated = addReceipt(QStringLiteral("A"));
    // This receipt has an old purchase date to show that a custom date does not start from it,
    // unlike the date field of the editor itself.
    dated->setPurchaseDate(*Calendar::current().date(2020, 1, 2));
    auto editor = editorFor({dated, addReceipt(QStringLiteral("B"))});
    editor->show();
    // The library has one custom field, so there is one row, and its buttons can be found by type
    // alone.
    auto* row = editor->findChild<BulkCustomFieldRow*>();
    ASSERT_NE(row, nullptr);
    auto* setDate = row->findChild<QPushButton*>();
    ASSERT_TRUE(setDate->isVisible());
    QTest::mouseClick(setDate, Qt::LeftButton);
    // The start of today in the current calendar, and not the present moment, is what the row
    // stages.
    const Date today = Calendar::current().startOfDay(Date::now());
    EXPECT_EQ(model_->bulkChange().customValues.value(due->id(), core::CustomValueChange::clear()),
              core::CustomValueChange::date(today));
    EXPECT_FALSE(setDate->isVisible());
    row->findChild<QToolButton*>()->click();
    EXPECT_FALSE(model_->bulkChange().customValues.contains(due->id()));
    EXPECT_TRUE(setDate->isVisible());
}

TEST_F(BulkEditorTest, defaultInTheTypePickerRemovesTheTypeOnApplyAndKeepLeavesEachReceiptsOwn)
{
    auto invoice = insert(core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text")));
    auto bill = insert(core::DocumentType::make(QStringLiteral("Bill"), QStringLiteral("doc.text")));
    auto first = addReceipt(QStringLiteral("A"));
    auto second = addReceipt(QStringLiteral("B"));
    first->setDocumentType(invoice);
    second->setDocumentType(bill);
    auto editor = editorFor({first, second});
    auto* types = child<QComboBox>(*editor, "bulkType");
    const QString typed = QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDOCUMENTTYPE IS NOT NULL;");

    // Default stages the removal of the type and Keep takes that back. The merchant is changed
    // only so that Apply has something to do, and the types must come through it untouched.
    choose(types, QStringLiteral("Default"));
    choose(types, QStringLiteral("Keep"));
    type(child<QLineEdit>(*editor, "bulkMerchant"), QStringLiteral("Shop"));
    ASSERT_TRUE(editor->apply());
    EXPECT_EQ(first->documentType(), invoice);
    EXPECT_EQ(shell(typed), QStringLiteral("2"));

    // Left staged this time, Default takes the type off both receipts, though each had a different
    // one.
    choose(types, QStringLiteral("Default"));
    ASSERT_TRUE(editor->apply());
    EXPECT_EQ(first->documentType(), nullptr);
    EXPECT_EQ(second->documentType(), nullptr);
    EXPECT_EQ(shell(typed), QStringLiteral("0"));
}

TEST_F(BulkEditorTest, otherChosenReceiptsUpdateTheCountTheTotalsAndTheFoldersToTakeThemOutOf)
{
    auto trip = insert(core::Folder::make(QStringLiteral("Trip")));
    auto first = addReceipt(QStringLiteral("A"), "1");
    auto second = addReceipt(QStringLiteral("B"), "2");
    auto third = addReceipt(QStringLiteral("C"), "4");
    third->setFolders({trip});
    auto editor = editorFor({first, second});
    auto* remove = child<QPushButton>(*editor, "bulkRemoveFromFolder");
    EXPECT_FALSE(remove->isEnabled());
    // The selection in the model and the receipts in the editor are two separate things and are
    // both moved to the new three.
    model_->setSelection({first->id(), second->id(), third->id()});
    editor->setReceipts({first, second, third});
    // The additions are made anew for the receipts now chosen.
    remove = child<QPushButton>(*editor, "bulkRemoveFromFolder");
    // The pointer was looked up again above, since the button found before setReceipts() belongs
    // to the earlier additions.
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(child<QPushButton>(*editor, "bulkApply")->text(), QStringLiteral("Apply to 3 Receipts"));
    EXPECT_EQ(child<QPushButton>(*editor, "bulkDelete")->text(), QStringLiteral("Delete 3 Receipts"));
    // 1 + 2 + 4 = 7. The test sets no locale, so it looks only for the digit and not for a whole
    // formatted amount.
    EXPECT_TRUE(editor->totalsText().contains(QStringLiteral("7")));
}

TEST_F(BulkEditorTest, folderMenusOfferPlainFoldersOnlyAndMoveAFolderBetweenAddingAndRemoving)
{
    auto trip = insert(core::Folder::make(QStringLiteral("Trip")));
    auto taxes = insert(core::Folder::make(QStringLiteral("Taxes")));
    // The order is the reverse of the alphabet, so a menu that sorted by name would put Taxes
    // first and fail the check below.
    trip->setSortOrder(1);
    taxes->setSortOrder(2);
    auto smart = insert(core::Folder::make(QStringLiteral("Smart")));
    // Filter data is what makes a folder smart. Its content comes from the filter, so it must not
    // appear in a menu that adds or removes receipts.
    smart->setFilterData(QByteArray("{}"));
    auto first = addReceipt(QStringLiteral("A"));
    auto second = addReceipt(QStringLiteral("B"));
    first->setFolders({trip});
    second->setFolders({trip});
    auto editor = editorFor({first, second});
    auto* additions = editor->findChild<BulkEditorAdditions*>();
    ASSERT_NE(additions, nullptr);
    // Both receipts are in Trip, and the folder is listed once.
    EXPECT_EQ(additions->selectionFolders().size(), 1);
    auto* add = child<QPushButton>(*editor, "bulkAddToFolder");
    auto* remove = child<QPushButton>(*editor, "bulkRemoveFromFolder");
    EXPECT_EQ(actionTexts(add), (texts({"Trip", "Taxes"})));
    EXPECT_EQ(actionTexts(remove), texts({"Trip"}));

    trigger(remove, QStringLiteral("Trip"));
    EXPECT_FALSE(remove->isEnabled());
    // Trip was staged for removal; adding it moves it to the other set, as with the tags, so the
    // two sets do not contradict each other.
    trigger(add, QStringLiteral("Trip"));
    EXPECT_EQ(model_->bulkChange().addFolderIDs, QSet<QUuid>{trip->id()});
    EXPECT_TRUE(model_->bulkChange().removeFolderIDs.isEmpty());
    trigger(add, QStringLiteral("Taxes"));
    // Both plain folders are now staged, and the smart one does not count as something left to
    // add.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(pendingRows(*child<QGroupBox>(*editor, "bulkFolders")),
              (texts({"Add to “Trip”", "Add to “Taxes”"})));
    ASSERT_TRUE(editor->apply());
    // Applying changes only the links: the two plain folders and the smart one are still there.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZFOLDER;")), QStringLiteral("3"));
    EXPECT_EQ(taxes->receipts().size(), 2);
}

// After Apply the editor reads the receipts' types and folders again: the
// folder they were just added to can be taken away, and the fields of the
// type they were just given are offered.
TEST_F(BulkEditorTest, afterApplyTheNewTypeAndFoldersOfTheReceiptsAreOffered)
{
    auto trip = insert(core::Folder::make(QStringLiteral("Trip")));
    auto invoice = insert(core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text")));
    auto poNumber = insert(core::CustomField::make(QStringLiteral("PO number"), core::CustomFieldKind::text));
    poNumber->setShowsWithoutType(false);
    core::CustomFields::setDocumentTypes(*poNumber, true, invoice);
    auto first = addReceipt(QStringLiteral("A"));
    auto second = addReceipt(QStringLiteral("B"));
    auto editor = editorFor({first, second});
    auto* additions = editor->findChild<BulkEditorAdditions*>();
    ASSERT_NE(additions, nullptr);
    EXPECT_FALSE(child<QPushButton>(*editor, "bulkRemoveFromFolder")->isEnabled());
    // The chosen receipts have no type yet, and the only field is tied to Invoice and not shown
    // without it, so nothing is offered.
    EXPECT_TRUE(additions->applicableFields().isEmpty());

    trigger(child<QPushButton>(*editor, "bulkAddToFolder"), QStringLiteral("Trip"));
    choose(child<QComboBox>(*editor, "bulkType"), QStringLiteral("Invoice"));
    ASSERT_TRUE(editor->apply());
    EXPECT_EQ(first->folders().size(), 1);
    EXPECT_EQ(second->documentType(), invoice);

    // Looked up again after the apply, in case the button is no longer the one that was there
    // before.
    auto* remove = child<QPushButton>(*editor, "bulkRemoveFromFolder");
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(actionTexts(remove), texts({"Trip"}));
    QStringList offered;
    for (const auto& field : additions->applicableFields())
        offered.append(field->name());
    EXPECT_EQ(offered, texts({"PO number"}));
    EXPECT_EQ(editor->findChildren<BulkCustomFieldRow*>().size(), 1);
    // Apply keeps the same additions object and refreshes it, while setReceipts() with other
    // receipts replaces it. The pointer taken before the apply is therefore still good here.
    EXPECT_EQ(additions, editor->findChild<BulkEditorAdditions*>()) << "refreshed, not made anew";

    // Taking them out again is offered and works.
    trigger(remove, QStringLiteral("Trip"));
    ASSERT_TRUE(editor->apply());
    EXPECT_TRUE(first->folders().isEmpty());
    // Trip was the receipts' only folder, so once it is removed the menu has nothing to offer and
    // the button goes back to disabled.
    EXPECT_FALSE(child<QPushButton>(*editor, "bulkRemoveFromFolder")->isEnabled());
}

TEST_F(BulkEditorTest, withOnlySmartFoldersTheFoldersSectionIsAbsent)
{
    auto smart = insert(core::Folder::make(QStringLiteral("Smart")));
    smart->setFilterData(QByteArray("{}"));
    auto editor = editorFor({addReceipt(QStringLiteral("A")), addReceipt(QStringLiteral("B"))});
    // Shown first, because nothing in a hidden editor is visible and the check would then hold for
    // any section. The group box itself exists; it is just not displayed.
    editor->show();
    EXPECT_FALSE(child<QGroupBox>(*editor, "bulkFolders")->isVisible());
}

} // namespace
} // namespace qb::ui
