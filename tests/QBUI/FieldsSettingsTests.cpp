/*
 * Drives the settings panes for cards, document types and custom fields, the inspector, and the
 * layout rules they share, and checks what reaches the objects, the widgets and the store. A
 * PanesTest case builds its objects in context(), calls saveSetUp(), and then makes the pane,
 * form, sheet or editor under test. It acts through widgets or public methods and reads the
 * outcome back from the objects or through sql(), which queries the store's tables and so also
 * shows that a change was saved. Layouts live in two places: the library defaults for the Default
 * layout, and a DocumentType's own lists for a type. The last two tests need no fixture: they
 * check FieldLayout's list and name functions, and the one-time migration of old defaults.
 */
#include "QBUI/Cards/CardForm.h"
#include "QBUI/Cards/CardManager.h"
#include "QBUI/CustomFieldsSettings/ChoiceRow.h"
#include "QBUI/CustomFieldsSettings/CustomFieldEditor.h"
#include "QBUI/CustomFieldsSettings/DeleteFieldsSheet.h"
#include "QBUI/CustomFieldsSettings/FieldsSettings.h"
#include "QBUI/CustomFieldsSettings/TypeFieldsForm.h"
#include "QBUI/Inspector/FieldLayoutMigration.h"
#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/Managers/ManagerList.h"
#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/SmartFolderRules/SmartRule.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "SheetFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace qb::ui {
namespace {

using core::CustomField;
using core::CustomFieldKind;
using core::DocumentType;
using core::PaymentCard;

// Shared set-up for the pane tests. The builders insert into context() and do not save, so a test
// that reads sql() or opens a pane on these objects calls saveSetUp() first.
class PanesTest : public testsupport::SheetFixture {
protected:
    // The sort order is passed explicitly because the tests check positions and renumbering
    // against it. Gaps are allowed, such as 0, 1, 5.
    std::shared_ptr<PaymentCard> card(const QString& name, const QStringList& numbers, qint64 order)
    {
        auto made = PaymentCard::make(name, numbers);
        made->setSortOrder(order);
        context().insert(made);
        return made;
    }
    // The order defaults to 0, which is enough where a test has one field. Tests that index
    // checkboxes or rows pass distinct orders.
    std::shared_ptr<CustomField> field(const QString& name, CustomFieldKind kind, qint64 order = 0)
    {
        auto made = CustomField::make(name, kind);
        made->setSortOrder(order);
        context().insert(made);
        return made;
    }
    std::shared_ptr<DocumentType> type(const QString& name, qint64 order)
    {
        auto made = DocumentType::make(name, QStringLiteral("doc.text"));
        made->setSortOrder(order);
        context().insert(made);
        return made;
    }
    // Gives a receipt a text value through the same editValue call whether or not it has one yet:
    // on a fresh receipt the value record comes into being here. The text is stored as passed,
    // with its spaces, which the copy test relies on with " Shell ".
    void setText(const std::shared_ptr<CustomField>& custom, const std::shared_ptr<core::Receipt>& on,
                 const QString& text)
    {
        core::CustomFields::editValue(custom, on, context(),
                                      [text](core::CustomFieldValue& value) { value.setText(text); });
    }
    // Reads a library-wide layout setting. The fallback is an empty string, so a key that was
    // never written and one written as empty look the same to the caller.
    QString setting(const QString& key)
    {
        return core::LibraryDefault(key, QString(), model().defaults()).value();
    }
};

// Cards

TEST_F(PanesTest, NewCardsComeLastNamedAndSelected)
{
    // The one existing card has order 4, so the new card's 5 can only come from the highest order
    // plus one. Counting the cards would give 1.
    card(QStringLiteral("Visa"), {QStringLiteral("1234")}, 4);
    saveSetUp();
    CardManager pane(model());
    // A fresh card pane has nothing selected, so there is nothing to delete yet.
    EXPECT_FALSE(pane.deleteButton()->isEnabled());
    pane.newButton()->click();
    ASSERT_EQ(pane.cards().size(), 2);
    EXPECT_EQ(pane.cards().last()->name(), QStringLiteral("New Card"));
    EXPECT_EQ(pane.cards().last()->sortOrder(), 5);
    ASSERT_NE(pane.form(), nullptr);
    EXPECT_EQ(pane.form()->card()->id(), pane.cards().last()->id());
    // An emptied name lists as "New Card" and stays empty in the store.
    pane.form()->nameField()->clear();
    // clear() does not send textEdited. Typing a letter and erasing it empties the field as a
    // person would, with the signal sent for both keystrokes.
    QTest::keyClicks(pane.form()->nameField(), QStringLiteral("x"));
    QTest::keyClick(pane.form()->nameField(), Qt::Key_Backspace);
    // No save is asked for here: the emptied name must have reached the store from the editing
    // alone. The count is 1 because Visa still has its name.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZPAYMENTCARD WHERE ZNAME = ''")).trimmed(),
              QStringLiteral("1"));
    EXPECT_EQ(pane.list()->rows().allRows().last().title, QStringLiteral("New Card"));
}

// A number belongs to at most one card. Adding 2222 to Amex takes it away from Visa, and adding it
// to Amex a second time changes nothing.
TEST_F(PanesTest, NumbersBelongToOneCard)
{
    const auto visa = card(QStringLiteral("Visa"), {QStringLiteral("1111"), QStringLiteral("2222")}, 0);
    const auto amex = card(QStringLiteral("Amex"), {}, 1);
    saveSetUp();
    CardManager pane(model());
    // The form follows the selection, so it is fetched only after Amex is chosen.
    pane.setSelection({amex->id()});
    CardForm* form = pane.form();
    ASSERT_NE(form, nullptr);
    // Only digits count, and at least four are needed: "12 a 3" holds three and is refused, while
    // "x2222" holds four. That 2222 is on Visa does not disable the button, because adding it
    // moves it.
    const struct {
        const char* typed;
        bool canAdd;
    } typing[] = {{"123", false}, {"12 a 3", false}, {"98765", true}, {"x2222", true}};
    for (const auto& entry : typing) {
        form->numberField()->setText(QString::fromLatin1(entry.typed));
        EXPECT_EQ(form->addButton()->isEnabled(), entry.canAdd) << entry.typed;
    }
    // More than four digits are cut to the last four, so 98765 is stored as 8765.
    form->numberField()->setText(QStringLiteral("98765"));
    form->addButton()->click();
    EXPECT_TRUE(form->numberField()->text().isEmpty());
    form->numberField()->setText(QStringLiteral("card 2222"));
    // Return in the field adds the number just as the button does, and the letters of "card 2222"
    // are dropped.
    QTest::keyClick(form->numberField(), Qt::Key_Return);
    // The same number again: nothing added, the field emptied.
    form->numberField()->setText(QStringLiteral("2222"));
    form->addButton()->click();
    EXPECT_TRUE(form->numberField()->text().isEmpty());
    // Numbers stay in the order they were added, and 2222 appears once although it was entered
    // twice.
    EXPECT_EQ(amex->lastFours(), (QStringList{QStringLiteral("8765"), QStringLiteral("2222")}));
    EXPECT_EQ(visa->lastFours(), QStringList{QStringLiteral("1111")});
    // Row 1 is Amex, by its sort order. The caption puts a bullet before each number and two
    // spaces between numbers.
    EXPECT_EQ(pane.list()->rows().allRows().at(1).caption, QStringLiteral("•8765  •2222"));
    form->removeNumber(QStringLiteral("2222"));
    EXPECT_EQ(amex->lastFours(), QStringList{QStringLiteral("8765")});
}

// One selected card is deleted at once, and several raise a question first. Receipts hold the four
// digits themselves rather than a link to the card, so they keep them after the card is gone.
TEST_F(PanesTest, DeletingCardsAsksOnlyForSeveralAndLeavesReceipts)
{
    const auto one = card(QStringLiteral("One"), {QStringLiteral("1111")}, 0);
    const auto two = card(QStringLiteral("Two"), {}, 1);
    const auto three = card(QStringLiteral("Three"), {}, 2);
    const auto four = card(QStringLiteral("Four"), {}, 3);
    auto paid = receipt(QStringLiteral("paid"));
    paid->setCardLastFour(QStringLiteral("1111"));
    saveSetUp();
    CardManager pane(model());
    pane.setSelection({one->id()});
    pane.deleteOrConfirm();
    // No question was made, and the card is already gone when deleteOrConfirm() returns.
    EXPECT_EQ(pane.deleteConfirmation(), nullptr);
    EXPECT_EQ(pane.cards().size(), 3);
    EXPECT_EQ(sql(QStringLiteral("SELECT ZCARDLASTFOUR FROM ZRECEIPT")).trimmed(), QStringLiteral("1111"));

    // With three cards chosen, deleteOrConfirm() returns while the question is still open. That
    // lets the test inspect it and press its button.
    pane.setSelection({two->id(), three->id(), four->id()});
    pane.deleteOrConfirm();
    ASSERT_NE(pane.deleteConfirmation(), nullptr);
    EXPECT_EQ(pane.deleteConfirmation()->text(), QStringLiteral("Delete 3 cards?"));
    QPushButton* remove = nullptr;
    // The button is found by its title, which carries the count. The title differs from the
    // question's text in its capital letter and its missing question mark.
    for (QAbstractButton* button : pane.deleteConfirmation()->buttons()) {
        if (button->text() == QStringLiteral("Delete 3 Cards"))
            remove = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_TRUE(pane.cards().isEmpty());
    EXPECT_FALSE(pane.deleteButton()->isEnabled());
}

// After a move the sort orders match the positions from 0 up. C goes from row 2 to row 0, so A0,
// B1, C5 becomes C0, A1, B2, and the gap before C closes.
TEST_F(PanesTest, DraggingCardsRenumbersOnlyWhatMoved)
{
    card(QStringLiteral("A"), {}, 0);
    card(QStringLiteral("B"), {}, 1);
    card(QStringLiteral("C"), {}, 5);
    saveSetUp();
    CardManager pane(model());
    pane.moveCards({2}, 0);
    QStringList order;
    // Name and order are joined into one string, so a single comparison checks both the sequence
    // and the numbers.
    for (const auto& each : pane.cards())
        order.append(each->name() + QString::number(each->sortOrder()));
    EXPECT_EQ(order, (QStringList{QStringLiteral("C0"), QStringLiteral("A1"), QStringLiteral("B2")}));
}

// The custom field editor

TEST_F(PanesTest, KindChangesKeepChoicesAndValues)
{
    // Switching the kind must lose nothing: the choices and the stored value "M" wait unseen while
    // the field is a number and are there again when it becomes a choice.
    const auto size = field(QStringLiteral("Size"), CustomFieldKind::choice);
    size->setChoices({QStringLiteral("S"), QStringLiteral("M")});
    setText(size, receipt(QStringLiteral("r")), QStringLiteral("M"));
    saveSetUp();
    CustomFieldEditor editor(size, context());
    // The editor's height depends on the kind: 560 with the choices section, 400 without it.
    EXPECT_EQ(editor.height(), 560);
    EXPECT_FALSE(editor.choicesSection()->isHidden());
    EXPECT_EQ(editor.choiceRows().size(), 2);
    EXPECT_FALSE(editor.copySection()->isHidden());
    editor.setKind(CustomFieldKind::number);
    EXPECT_EQ(editor.height(), 400);
    EXPECT_TRUE(editor.choicesSection()->isHidden());
    // The receipt still has its value here, so it is the number kind that hides the copy section.
    EXPECT_TRUE(editor.copySection()->isHidden());
    // setKind() saves by itself, since the store already shows the new kind.
    EXPECT_EQ(sql(QStringLiteral("SELECT ZKINDRAW FROM ZCUSTOMFIELD")).trimmed(), QStringLiteral("number"));
    editor.setKind(CustomFieldKind::choice);
    EXPECT_EQ(size->choices(), (QStringList{QStringLiteral("S"), QStringLiteral("M")}));
    EXPECT_EQ(sql(QStringLiteral("SELECT ZTEXT FROM ZCUSTOMFIELDVALUE")).trimmed(), QStringLiteral("M"));
}

// A new choice is trimmed before it is compared, so " \tS " counts as the existing "S" and cannot
// be added.
TEST_F(PanesTest, NewChoicesAreTrimmedOfSpacesAndNeverRepeat)
{
    const auto size = field(QStringLiteral("Size"), CustomFieldKind::choice);
    size->setChoices({QStringLiteral("S")});
    saveSetUp();
    CustomFieldEditor editor(size, context());
    const struct {
        const char* typed;
        bool canAdd;
    } cases[] = {{"   ", false}, {"S", false}, {" \tS ", false}, {"  L\t", true}};
    // The order of the cases matters: the last one leaves "  L\t" in the field, and the
    // addChoice() after the loop stores that as "L".
    for (const auto& test : cases) {
        editor.newChoiceField()->setText(QString::fromLatin1(test.typed));
        EXPECT_EQ(editor.addChoiceButton()->isEnabled(), test.canAdd) << test.typed;
    }
    editor.addChoice();
    EXPECT_EQ(size->choices(), (QStringList{QStringLiteral("S"), QStringLiteral("L")}));
    EXPECT_TRUE(editor.newChoiceField()->text().isEmpty());
}

// Renaming a choice has to carry along whatever refers to it by its text: receipt values and smart
// folder conditions. A name that is empty, unchanged or already taken is refused.
TEST_F(PanesTest, ChoiceRenamesRefuseOrRewriteValuesAndFolders)
{
    const auto size = field(QStringLiteral("Size"), CustomFieldKind::choice);
    size->setChoices({QStringLiteral("S"), QStringLiteral("M")});
    const auto small = receipt(QStringLiteral("small"));
    const auto lower = receipt(QStringLiteral("lower"));
    // The values "S" and "s" differ only in case. Just the exact match may be rewritten, so "s"
    // must survive the rename.
    setText(size, small, QStringLiteral("S"));
    setText(size, lower, QStringLiteral("s"));
    // The folder's condition names the field by id but the choice by its text, so a rename that
    // skipped folders would leave it looking for a choice that no longer exists.
    core::SmartCondition condition(core::SmartCondition::Field::custom, core::SmartCondition::Operator::is);
    condition.customID = size->id();
    condition.customKind = CustomFieldKind::choice;
    condition.choice = QStringLiteral("S");
    auto folder = core::Folder::make(QStringLiteral("Small ones"));
    folder->setFilterData(*core::ReceiptFilter(core::ReceiptFilter::Scope::all(), {},
                                               {core::ReceiptFilter::Token::anyOf(
                                                   {core::ReceiptFilter::Token::condition(condition)})})
                               .stampedWithVersion()
                               .encoded());
    context().insert(folder);
    saveSetUp();

    // Names are trimmed before the check, so "  \n" is empty and " M " clashes with the other
    // choice. "S" is the row's own name and counts as no change.
    const struct {
        const char* typed;
    } refused[] = {{""}, {"  \n"}, {"S"}, {"M"}, {" M "}};
    for (const auto& test : refused) {
        // Each case gets a row of its own. After a refusal the row's field shows the old name
        // again.
        ChoiceRow row(size, QStringLiteral("S"), context());
        row.nameField()->setText(QString::fromUtf8(test.typed));
        EXPECT_FALSE(row.commit()) << test.typed;
        EXPECT_EQ(row.nameField()->text(), QStringLiteral("S"));
    }
    EXPECT_EQ(size->choices(), (QStringList{QStringLiteral("S"), QStringLiteral("M")}));

    ChoiceRow row(size, QStringLiteral("S"), context());
    row.nameField()->setText(QStringLiteral(" Small "));
    EXPECT_TRUE(row.commit());
    // The new name takes the old one's place in the list, so "Small" stays ahead of "M".
    EXPECT_EQ(size->choices(), (QStringList{QStringLiteral("Small"), QStringLiteral("M")}));
    // Saved together: the values that were exactly the old choice and the folder.
    EXPECT_EQ(sql(QStringLiteral("SELECT ZTEXT FROM ZCUSTOMFIELDVALUE ORDER BY ZTEXT")).trimmed(),
              QStringLiteral("Small\ns"));
    // The folder's filter is decoded again and turned back into rules, so the check is on the
    // condition's meaning and not on the encoded bytes.
    const auto stored = core::ReceiptFilter::fromStoredData(folder->filterData());
    ASSERT_TRUE(stored);
    const auto rules = SmartRule::rulesFromFilter(*stored).rules;
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules.first().condition.choice, QStringLiteral("Small"));
    EXPECT_FALSE(sql(QStringLiteral("SELECT hex(ZFILTERDATA) FROM ZFOLDER")).isEmpty());
}

// The three counts are the receipts with a value, those with another merchant and those with none.
// Replacing touches the last two groups, so {5, 2, 1} offers 2 + 1 = 3 receipts, and the second
// button offers the 1 that is empty.
TEST_F(PanesTest, CopyQuestionOffersTheButtonsItsCountsAllow)
{
    using Copy = core::CustomFields::MerchantCopy;
    // A button appears only where it adds something. With no empty merchant, {5, 2, 0}, just the
    // replacement is offered. With nothing to overwrite, {5, 0, 4}, just the empty ones are. With
    // {5, 0, 0} there is no button and the message opens differently.
    const struct {
        Copy counts;
        QStringList titles;
        bool namesCounts;
    } cases[] = {
        {{5, 2, 1},
         {QStringLiteral("Replace Merchant on 3 Receipts"),
          QStringLiteral("Only Where Merchant Is Empty (1)")},
         true},
        {{5, 2, 0}, {QStringLiteral("Replace Merchant on 2 Receipts")}, true},
        {{5, 0, 4}, {QStringLiteral("Only Where Merchant Is Empty (4)")}, true},
        {{5, 0, 0}, {}, false},
    };
    for (const auto& test : cases) {
        QStringList titles;
        for (const auto& choice : CustomFieldEditor::copyChoices(test.counts))
            titles.append(choice.title);
        EXPECT_EQ(titles, test.titles);
        const QString message = CustomFieldEditor::copyMessage(QStringLiteral("Vendor"), test.counts);
        EXPECT_EQ(message.startsWith(QStringLiteral("Receipts with a value")), test.namesCounts)
            << message.toStdString();
    }
    EXPECT_EQ(CustomFieldEditor::copyMessage(QStringLiteral("Vendor"), {5, 2, 1}),
              QStringLiteral(
                  "Receipts with a value in “Vendor”: 5. 2 have another merchant, 1 have none. The field "
                  "keeps its values."));
}

// A copy limited to empty merchants fills the first receipt and leaves "Someone" on the other. The
// editor then offers to delete the field, which by now has served its purpose.
TEST_F(PanesTest, CopyingOnlyWhereEmptyThenDeletingTheField)
{
    const auto vendor = field(QStringLiteral("Vendor"), CustomFieldKind::text);
    const auto empty = receipt(QStringLiteral("empty"));
    const auto other = receipt(QStringLiteral("other"));
    other->setMerchantName(QStringLiteral("Someone"));
    // The spaces are on purpose: the merchant must come out as "Shell", trimmed, while the field's
    // value was entered with them.
    setText(vendor, empty, QStringLiteral(" Shell "));
    setText(vendor, other, QStringLiteral("Shell"));
    saveSetUp();
    // The editor lives on the heap with a QPointer beside it, because it may be destroyed before
    // the test ends. The pointer then turns null, and the delete at the end does nothing.
    auto* editor = new CustomFieldEditor(vendor, context());
    QPointer<CustomFieldEditor> alive = editor;
    editor->show();
    editor->performCopy(true);
    // Lets pending events run before the store and the question are looked at.
    settle();
    // receipt() puts its argument in the notes, so ZNOTES tells the two rows apart and gives them
    // a fixed order.
    EXPECT_EQ(sql(QStringLiteral("SELECT ZNOTES, ZMERCHANTNAME FROM ZRECEIPT ORDER BY ZNOTES")).trimmed(),
              QStringLiteral("empty|Shell\nother|Someone"));
    ASSERT_NE(editor->question(), nullptr);
    EXPECT_EQ(editor->question()->text(), QStringLiteral("Merchant updated on 1 receipt. Delete “Vendor”?"));
    // Called directly instead of through the question's button. It removes the field's values
    // along with the field and saves, so both tables end up empty.
    editor->deleteField();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMFIELD")).trimmed(), QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMFIELDVALUE")).trimmed(), QStringLiteral("0"));
    delete alive.data();
}

// With no values to lose, deleteOrAsk() deletes and saves straight away. The missing question
// shows which way it went.
TEST_F(PanesTest, AFieldWithoutValuesIsDeletedWithoutAsking)
{
    const auto unused = field(QStringLiteral("Unused"), CustomFieldKind::date);
    saveSetUp();
    CustomFieldEditor editor(unused, context());
    EXPECT_TRUE(editor.copySection()->isHidden());
    editor.deleteOrAsk();
    EXPECT_EQ(editor.question(), nullptr);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMFIELD")).trimmed(), QStringLiteral("0"));
}

// The sheet opens with the given fields ticked, and its button, its count and the Select All title
// follow the ticks. The title says what the next press will do.
TEST_F(PanesTest, DeleteFieldsSheetTicksAndCounts)
{
    const auto a = field(QStringLiteral("A"), CustomFieldKind::text, 0);
    const auto b = field(QStringLiteral("B"), CustomFieldKind::text, 1);
    setText(a, receipt(QStringLiteral("r")), QStringLiteral("x"));
    saveSetUp();
    DeleteFieldsSheet sheet(context(), {a->id()});
    // One ticked field gives a title without a number. Two give "Delete 2 Fields and Values".
    EXPECT_EQ(sheet.deleteButton()->text(), QStringLiteral("Delete Field and Values"));
    EXPECT_EQ(sheet.valuesLabel()->text(), QStringLiteral("Values deleted: 1"));
    EXPECT_EQ(sheet.selectAllButton()->text(), QStringLiteral("Select All"));
    // One of two fields is ticked, so the first call ticks both. With both ticked, the next call
    // clears them, and the delete button goes off because nothing is chosen.
    sheet.selectAllOrNone();
    EXPECT_EQ(sheet.selectAllButton()->text(), QStringLiteral("Select None"));
    EXPECT_EQ(sheet.deleteButton()->text(), QStringLiteral("Delete 2 Fields and Values"));
    sheet.selectAllOrNone();
    EXPECT_FALSE(sheet.deleteButton()->isEnabled());
    // Only B is ticked now, so A, ticked when the sheet opened, must survive the deletion.
    sheet.checkboxes().at(1)->setChecked(true);
    sheet.deleteButton()->click();
    EXPECT_EQ(sql(QStringLiteral("SELECT ZNAME FROM ZCUSTOMFIELD")).trimmed(), QStringLiteral("A"));
}

// An open sheet has to keep up with saves made around it, or its count would understate what is
// about to be deleted.
TEST_F(PanesTest, DeleteFieldsSheetFollowsValuesAddedWhileItIsOpen)
{
    const auto a = field(QStringLiteral("A"), CustomFieldKind::text, 0);
    saveSetUp();
    DeleteFieldsSheet sheet(context(), {a->id()});
    EXPECT_EQ(sheet.valuesLabel()->text(), QStringLiteral("Values deleted: 0"));
    // The inspector gives a receipt a value, and the library saves.
    setText(a, receipt(QStringLiteral("r")), QStringLiteral("x"));
    ASSERT_TRUE(context().save().ok());
    const auto b = field(QStringLiteral("B"), CustomFieldKind::text, 1);
    ASSERT_TRUE(context().save().ok());
    // The sheet catches up when the event loop runs, so the labels are read only after this.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.valuesLabel()->text(), QStringLiteral("Values deleted: 1"));
    ASSERT_EQ(sheet.checkboxes().size(), 2);
    // The refresh keeps A's tick and adds B unticked. A field that turns up while the sheet is
    // open must not be deleted unless it is chosen.
    EXPECT_TRUE(sheet.checkboxes().at(0)->isChecked());
    EXPECT_FALSE(sheet.checkboxes().at(1)->isChecked());
    EXPECT_EQ(sheet.checkboxes().at(1)->text(), QStringLiteral("B"));
}

// The Fields pane and its layout form

TEST_F(PanesTest, AFreshPaneShowsTheDefaultLayout)
{
    type(QStringLiteral("Invoice"), 0);
    saveSetUp();
    FieldsSettings pane(model());
    // The null QUuid stands for the Default row in the selection, and a form without a type edits
    // the Default layout. That row is chosen at the start and cannot be deleted.
    EXPECT_EQ(pane.selection(), QSet<QUuid>{QUuid()});
    EXPECT_FALSE(pane.deleteButton()->isEnabled());
    ASSERT_NE(pane.form(), nullptr);
    EXPECT_EQ(pane.form()->type(), nullptr);
}

TEST_F(PanesTest, NewTypesStartFromTheDefaultLayout)
{
    const auto shown = field(QStringLiteral("Vendor"), CustomFieldKind::text);
    const auto off = field(QStringLiteral("Only elsewhere"), CustomFieldKind::text, 1);
    // This field is off for receipts without a type, so a type copied from Default must not show
    // it either.
    off->setShowsWithoutType(false);
    saveSetUp();
    // The Default layout is spread over three settings: hidden keys, order and own names. The new
    // type keeps the names inside its field order, so {"total":"Sum"} arrives there as
    // "name.total=Sum" after the real entries.
    core::LibraryDefault(FieldLayout::hiddenKey, QString(), model().defaults())
        .setValue(QStringLiteral("tip,tax"));
    core::LibraryDefault(FieldLayout::orderKey, QString(), model().defaults())
        .setValue(QStringLiteral("merchant,total"));
    core::LibraryDefault(FieldLayout::namesKey, QString(), model().defaults())
        .setValue(QStringLiteral("{\"total\":\"Sum\"}"));
    FieldsSettings pane(model());
    pane.newType();
    ASSERT_EQ(pane.types().size(), 1);
    const auto made = pane.types().first();
    EXPECT_EQ(made->name(), QStringLiteral("New Type"));
    EXPECT_EQ(made->hiddenFields(), (QStringList{QStringLiteral("tip"), QStringLiteral("tax")}));
    EXPECT_EQ(made->fieldOrder(), (QStringList{QStringLiteral("merchant"), QStringLiteral("total"),
                                               QStringLiteral("name.total=Sum")}));
    EXPECT_EQ(pane.selection(), QSet<QUuid>{made->id()});
    ASSERT_NE(pane.form(), nullptr);
    EXPECT_EQ(pane.form()->type(), made);
    // The new type takes over what each custom field does in Default: "Vendor" applies to it,
    // "Only elsewhere" does not.
    EXPECT_TRUE(core::CustomFields::appliesTo(*shown, made));
    EXPECT_FALSE(core::CustomFields::appliesTo(*off, made));
}

// The pane must follow saves made through another context, without replacing the form in use or
// pulling rows from under an open menu.
TEST_F(PanesTest, TypesAndFieldsMadeElsewhereShowWhileThePaneIsOpen)
{
    type(QStringLiteral("Invoice"), 0);
    saveSetUp();
    FieldsSettings pane(model());
    TypeFieldsForm* form = pane.form();
    ASSERT_NE(form, nullptr);

    // An import saves a type and a field through a context of its own.
    objectstore::ModelContext elsewhere(*container_);
    auto imported = DocumentType::make(QStringLiteral("Imported"), QStringLiteral("doc.text"));
    imported->setSortOrder(1);
    elsewhere.insert(imported);
    auto vendor = CustomField::make(QStringLiteral("Vendor"), CustomFieldKind::text);
    elsewhere.insert(vendor);
    ASSERT_TRUE(elsewhere.save().ok());
    // The other context's save reaches the pane through the event loop, so nothing is checked
    // before it has run.
    QCoreApplication::processEvents();
    ASSERT_EQ(pane.types().size(), 2);
    EXPECT_EQ(pane.types().last()->name(), QStringLiteral("Imported"));
    EXPECT_TRUE(pane.list()->findItems(QStringLiteral("Imported"), Qt::MatchExactly).size() == 1);
    // The form of the row chosen stays, and shows the new field.
    EXPECT_EQ(pane.form(), form);
    EXPECT_TRUE(form->shownEntries().contains(InspectorField::custom(vendor->id())));

    // While a row's menu is open the rows stay; the change shows after.
    // The rows shown (a rebuild hides the rows it replaces).
    const auto shownRows = [form] {
        // Replaced rows can still be children of the form for a while, so counting the children
        // alone would give too many.
        QList<QWidget*> shown;
        for (QWidget* row : form->findChildren<QWidget*>(QStringLiteral("fieldRow"))) {
            if (!row->isHidden())
                shown.append(row);
        }
        return shown;
    };
    const QList<QWidget*> rows = shownRows();
    ASSERT_FALSE(rows.isEmpty());
    // The event carries the position twice, in the row's coordinates and on the screen.
    QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, QPoint(4, 4),
                                rows.first()->mapToGlobal(QPoint(4, 4)));
    // sendEvent() returns with the menu still open, so the test can save a change while it is up.
    QCoreApplication::sendEvent(rows.first(), &menuAsked);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    auto amount = CustomField::make(QStringLiteral("Deposit"), CustomFieldKind::money);
    elsewhere.insert(amount);
    ASSERT_TRUE(elsewhere.save().ok());
    QCoreApplication::processEvents();
    // The same widgets in the same order: the saved field has not caused a rebuild yet.
    EXPECT_EQ(shownRows(), rows);
    menu->close();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->shownEntries().contains(InspectorField::custom(amount->id())));
    // Only the number of rows is compared here, since the rebuild has put other widgets in place
    // of the old ones. The one extra row is "Deposit".
    EXPECT_EQ(shownRows().size(), rows.size() + 1);

    // A type deleted elsewhere leaves the selection for Default.
    pane.setSelection({imported->id()});
    // The type is deleted through the context that made it, while the pane has it selected. A
    // selection left on the missing id would have no form to show.
    elsewhere.deleteObject(imported);
    ASSERT_TRUE(elsewhere.save().ok());
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.types().size(), 1);
    EXPECT_EQ(pane.selection(), QSet<QUuid>{QUuid()});
    ASSERT_NE(pane.form(), nullptr);
    EXPECT_EQ(pane.form()->type(), nullptr);
}

// Whether the pane asks depends on receipts: "A" has none and goes at once, "B" has one and raises
// the question.
TEST_F(PanesTest, DeletingTypesAsksWhenAnyHasReceipts)
{
    const auto a = type(QStringLiteral("A"), 0);
    const auto b = type(QStringLiteral("B"), 1);
    const auto c = type(QStringLiteral("C"), 2);
    receipt(QStringLiteral("typed"))->setDocumentType(b);
    saveSetUp();
    FieldsSettings pane(model());
    pane.setSelection({a->id()});
    pane.deleteOrConfirm();
    EXPECT_EQ(pane.deleteConfirmation(), nullptr);
    EXPECT_EQ(pane.types().size(), 2);
    // Deleting the selected type moves the selection to the Default row.
    EXPECT_EQ(pane.selection(), QSet<QUuid>{QUuid()});

    // The Default row, as the null id, may be part of the selection but is never deleted, so the
    // question counts 2 types and not 3.
    pane.setSelection({b->id(), c->id(), QUuid()});
    pane.deleteOrConfirm();
    ASSERT_NE(pane.deleteConfirmation(), nullptr);
    EXPECT_EQ(pane.deleteConfirmation()->text(), QStringLiteral("Delete 2 document types?"));
    EXPECT_EQ(
        pane.deleteConfirmation()->informativeText(),
        QStringLiteral("Receipts of these types: 1. They keep their custom field values and show the Default "
                       "fields."));
    // Deletes directly, past the question. The receipt stays in the store and just loses its type.
    pane.deleteTypes({b, c});
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZDOCUMENTTYPE")).trimmed(), QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDOCUMENTTYPE IS NULL")).trimmed(),
              QStringLiteral("1"));
}

// moveTypes() takes the ids in their complete new order and numbers them by position from 0, so 9,
// 3, 4 for C, A, B becomes 0, 1, 2.
TEST_F(PanesTest, DraggingTheLastTypeToTheTopRenumbersThemAll)
{
    const auto a = type(QStringLiteral("A"), 3);
    const auto b = type(QStringLiteral("B"), 4);
    const auto c = type(QStringLiteral("C"), 9);
    saveSetUp();
    FieldsSettings pane(model());
    pane.moveTypes({c->id(), a->id(), b->id()});
    EXPECT_EQ(
        sql(QStringLiteral("SELECT ZNAME, ZSORTORDER FROM ZDOCUMENTTYPE ORDER BY ZSORTORDER")).trimmed(),
        QStringLiteral("C|0\nA|1\nB|2"));
}

TEST_F(PanesTest, DropsMoveRowsAndRefuseForeignText)
{
    saveSetUp();
    // A form without a type writes to the library defaults, so the drops below are checked with
    // setting().
    TypeFieldsForm form(model(), nullptr);
    const InspectorField merchant = InspectorField::builtIn(ReceiptField::merchant);
    const InspectorField tip = InspectorField::builtIn(ReceiptField::tip);
    // A drop needs the field prefix followed by a valid key. A custom key carries its id without
    // braces, so the braced form is refused although it is a proper UUID.
    const struct {
        const char* name;
        QStringList texts;
        std::optional<InspectorField> target;
    } refused[] = {
        {"nothing", {}, std::nullopt},
        {"plain text", {QStringLiteral("merchant")}, std::nullopt},
        {"onto itself", {QStringLiteral("quillbin.field:merchant")}, merchant},
        {"no uuid", {QStringLiteral("quillbin.field:custom.nope")}, std::nullopt},
        {"braced uuid",
         {QStringLiteral("quillbin.field:custom.{11111111-2222-3333-4444-555555555555}")},
         std::nullopt},
    };
    for (const auto& test : refused)
        EXPECT_FALSE(form.drop(test.texts, test.target)) << test.name;
    // A refused drop must not write an order, not even the one already shown.
    EXPECT_TRUE(setting(FieldLayout::orderKey).isEmpty());

    // The first drop writes the whole resolved order.
    EXPECT_TRUE(form.drop({QStringLiteral("quillbin.field:tip")}, merchant));
    const QStringList order = setting(FieldLayout::orderKey).split(QLatin1Char(','));
    EXPECT_EQ(order.indexOf(QStringLiteral("tip")) + 1, order.indexOf(QStringLiteral("merchant")));
    EXPECT_TRUE(order.contains(QStringLiteral("divider.0")));
    // Without a target the field goes to the very end.
    EXPECT_TRUE(form.drop({QStringLiteral("quillbin.field:merchant")}, std::nullopt));
    EXPECT_EQ(setting(FieldLayout::orderKey).split(QLatin1Char(',')).last(), QStringLiteral("merchant"));
    Q_UNUSED(tip);
}

// A hidden entry has no row to drag, so it keeps its place by following the shown row above it.
// Otherwise it would come back somewhere unexpected when shown again.
TEST_F(PanesTest, HiddenEntriesTravelWithTheRowAboveThem)
{
    saveSetUp();
    core::LibraryDefault(FieldLayout::orderKey, QString(), model().defaults())
        .setValue(QStringLiteral("merchant,tip,date,total"));
    TypeFieldsForm form(model(), nullptr);
    // Hiding only adds the key to the hidden list. The entry's place in the order stays.
    form.setShown(InspectorField::builtIn(ReceiptField::tip), false);
    EXPECT_EQ(setting(FieldLayout::hiddenKey), QStringLiteral("tip"));
    const auto keysOf = [](const QList<InspectorField>& entries) {
        QStringList keys;
        for (const auto& entry : entries)
            keys.append(entry.key());
        return keys;
    };
    // image, documentType, merchant, tip (off), tax (after its standard
    // neighbour), ...: the tip goes with the merchant.
    form.moveEntry(InspectorField::builtIn(ReceiptField::merchant), +1);
    EXPECT_EQ(keysOf(form.allEntries()).mid(0, 5),
              (QStringList{QStringLiteral("image"), QStringLiteral("documentType"), QStringLiteral("tax"),
                           QStringLiteral("merchant"), QStringLiteral("tip")}));
    // The top means above every entry, including "image", which led the list until now.
    form.moveEntry(InspectorField::builtIn(ReceiptField::date), TypeFieldsForm::toTop);
    EXPECT_EQ(keysOf(form.allEntries()).first(), QStringLiteral("date"));
    // Shown again, the tip is back where it stood, after the merchant.
    form.setShown(InspectorField::builtIn(ReceiptField::tip), true);
    const QStringList shown = keysOf(form.shownEntries());
    EXPECT_EQ(shown.indexOf(QStringLiteral("merchant")) + 1, shown.indexOf(QStringLiteral("tip")));
    EXPECT_TRUE(setting(FieldLayout::hiddenKey).isEmpty());
}

// An own name is kept only if it says something new. Text is trimmed first, and an empty name or
// one of the field's standard names removes the own name.
TEST_F(PanesTest, OwnNamesEqualToAStandardNameAreNotKept)
{
    const auto invoice = type(QStringLiteral("Invoice"), 0);
    invoice->setFieldOrder({QStringLiteral("merchant"), QStringLiteral("total")});
    saveSetUp();
    TypeFieldsForm form(model(), invoice);
    const InspectorField total = InspectorField::builtIn(ReceiptField::total);
    // The cases build on each other: "Total" has to remove the "Amount due" kept before it, and
    // "Total and currency" has to remove "Sum".
    const struct {
        const char* typed;
        std::optional<QString> kept;
    } cases[] = {{" Amount due \n", QStringLiteral("Amount due")},
                 {"Total", std::nullopt},
                 {"Sum", QStringLiteral("Sum")},
                 {"Total and currency", std::nullopt},
                 {"  ", std::nullopt}};
    for (const auto& test : cases) {
        form.applyRename(total, QString::fromLatin1(test.typed));
        const auto names = form.ownNames();
        EXPECT_EQ(names.contains(QStringLiteral("total"))
                      ? std::optional<QString>(names.value(QStringLiteral("total")))
                      : std::nullopt,
                  test.kept)
            << test.typed;
    }
    // The last case cleared the name, so it is set again before the reorder.
    form.applyRename(total, QStringLiteral("Sum"));
    // A reorder keeps the own names at the end.
    form.moveEntry(InspectorField::builtIn(ReceiptField::merchant), TypeFieldsForm::toBottom);
    EXPECT_EQ(invoice->fieldOrder().last(), QStringLiteral("name.total=Sum"));
    // The merchant is the last real entry, and the name entry comes after it, so it is found at
    // the second place from the end.
    EXPECT_EQ(invoice->fieldOrder().at(invoice->fieldOrder().size() - 2), QStringLiteral("merchant"));
}

// A field added in one type's form is on for that type and off for other types and for Default,
// where it can still be found among the entries that are off.
TEST_F(PanesTest, FieldsMadeForATypeShowOnlyThere)
{
    const auto invoice = type(QStringLiteral("Invoice"), 0);
    const auto bill = type(QStringLiteral("Bill"), 1);
    saveSetUp();
    // Declared outside the inner block so that the field outlives the form that made it. The forms
    // after the block are built fresh and show what was stored.
    std::shared_ptr<CustomField> made;
    {
        TypeFieldsForm form(model(), invoice);
        made = form.addField(CustomFieldKind::money);
        ASSERT_TRUE(made);
        ASSERT_NE(form.openSheet(), nullptr);
        EXPECT_TRUE(form.shownEntries().contains(InspectorField::custom(made->id())));
        // Two dividers are added because each needs a key of its own. Equal keys would make them
        // one entry to the layout.
        form.addDivider();
        form.addDivider();
        QStringList dividers;
        for (const auto& entry : form.allEntries()) {
            // The standard ones are "divider.0" to "divider.5".
            if (entry.isDivider() && entry.key().size() > 9)
                dividers.append(entry.key());
        }
        EXPECT_EQ(dividers.size(), 2);
        EXPECT_NE(dividers.first(), dividers.last());
    }
    TypeFieldsForm other(model(), bill);
    EXPECT_TRUE(other.offEntries().contains(InspectorField::custom(made->id())));
    TypeFieldsForm standard(model(), nullptr);
    EXPECT_TRUE(standard.offEntries().contains(InspectorField::custom(made->id())));
    EXPECT_FALSE(made->showsWithoutType());
}

// Restoring resets the order alone. The own divider goes and a standard one returns, while the
// merchant's own name and the hidden tip stay.
TEST_F(PanesTest, RestoringTheStandardOrderKeepsNamesAndHiddenFields)
{
    const auto invoice = type(QStringLiteral("Invoice"), 0);
    invoice->setFieldOrder({QStringLiteral("total"), QStringLiteral("divider.mine"),
                            QStringLiteral("merchant"), QStringLiteral("name.merchant=Payee")});
    invoice->setHiddenFields({QStringLiteral("tip")});
    saveSetUp();
    TypeFieldsForm form(model(), invoice);
    form.restoreStandardOrder();
    EXPECT_FALSE(invoice->fieldOrder().contains(QStringLiteral("divider.mine")));
    EXPECT_TRUE(invoice->fieldOrder().contains(QStringLiteral("divider.0")));
    EXPECT_FALSE(invoice->fieldOrder().contains(QStringLiteral("divider.1")));
    EXPECT_EQ(invoice->fieldOrder().last(), QStringLiteral("name.merchant=Payee"));
    EXPECT_EQ(invoice->hiddenFields(), QStringList{QStringLiteral("tip")});
    // isVisibleTo() tells whether the button would show if the form did, since the form itself is
    // never shown here. The library has no custom fields to delete.
    EXPECT_EQ(form.deleteFieldsButton()->isVisibleTo(&form), false);
}

// Fields are duplicates when their kinds match and their names are equal apart from case and outer
// spaces. "Amount" and " amount " are both money and merge, while the text field "Amount" stays,
// so three become two.
TEST_F(PanesTest, DuplicateFieldsRaiseTheMergeNotice)
{
    field(QStringLiteral("Amount"), CustomFieldKind::money, 0);
    field(QStringLiteral(" amount "), CustomFieldKind::money, 1);
    field(QStringLiteral("Amount"), CustomFieldKind::text, 2);
    saveSetUp();
    TypeFieldsForm form(model(), nullptr);
    EXPECT_TRUE(form.mergeNotice()->isVisibleTo(&form));
    form.mergeDuplicates();
    EXPECT_FALSE(form.mergeNotice()->isVisibleTo(&form));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMFIELD")).trimmed(), QStringLiteral("2"));
}

TEST_F(PanesTest, ACustomDateIsAddedAndClearedInTheInspector)
{
    const auto delivered = field(QStringLiteral("Delivered"), CustomFieldKind::date);
    const auto shown = receipt(QStringLiteral("r"));
    saveSetUp();
    ReceiptEditor editor(model(), actions(), nullptr);
    editor.setReceipt(shown);
    editor.show();
    settle();
    // Both buttons exist from the start and only trade visibility, so the pointers found here
    // serve for the whole test.
    auto* add = editor.findChild<QPushButton*>(QStringLiteral("addDate"));
    auto* clear = editor.findChild<QToolButton*>(QStringLiteral("clearDate"));
    ASSERT_TRUE(add && clear);
    EXPECT_TRUE(add->isVisible());
    add->click();
    const auto value = core::CustomFields::valueOf(*delivered, *shown);
    ASSERT_TRUE(value && value->date());
    // The added date is the start of today in the current calendar's Gregorian equivalent, not the
    // moment of the click.
    EXPECT_EQ(*value->date(),
              foundation::Calendar::current().gregorianEquivalent().startOfDay(foundation::Date::now()));
    EXPECT_FALSE(add->isVisible());
    EXPECT_TRUE(clear->isVisible());
    clear->click();
    // Clearing removes the value record itself. No record with an empty date is left behind.
    EXPECT_EQ(core::CustomFields::valueOf(*delivered, *shown), nullptr);
    EXPECT_TRUE(add->isVisible());
    // The editor saves some time after the edit, so the test waits up to 5 seconds for the context
    // to have no changes before it reads the store.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context().hasChanges(); }, 5000));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMFIELDVALUE")).trimmed(), QStringLiteral("0"));
}

// Unlike a choice or an own field name, a custom text is not trimmed: outer spaces, and even a
// text of spaces alone, are kept. Only an empty text counts as no value.
TEST_F(PanesTest, ACustomTextIsStoredAsTypedInTheInspector)
{
    const auto vendor = field(QStringLiteral("Vendor"), CustomFieldKind::text);
    const auto shown = receipt(QStringLiteral("r"));
    saveSetUp();
    ReceiptEditor editor(model(), actions(), nullptr);
    editor.setReceipt(shown);
    editor.show();
    settle();
    // The inspector names each custom field's line edit after the entry's key, which is how it is
    // found here.
    auto* edit = editor.findChild<QLineEdit*>(InspectorField::custom(vendor->id()).key());
    ASSERT_TRUE(edit);
    const struct {
        const char* typed;
        std::optional<QString> stored;
    } cases[] = {
        {"  Acme  Ltd ", QStringLiteral("  Acme  Ltd ")},
        {"   ", QStringLiteral("   ")},
        {"", std::nullopt},
    };
    for (const auto& entry : cases) {
        edit->setFocus();
        edit->setText(QString::fromUtf8(entry.typed));
        // setText() does not send editingFinished, so the test sends it to make the editor take
        // the text.
        Q_EMIT edit->editingFinished();
        const auto value = core::CustomFields::valueOf(*vendor, *shown);
        // A missing record and a record without text both come out as nullopt here.
        EXPECT_EQ(value ? value->text() : std::nullopt, entry.stored) << entry.typed;
    }
}

TEST(FieldLayoutNamesTest, NameEntriesAndMaps)
{
    const QStringList entries{QStringLiteral("merchant"), QStringLiteral("name.tip=Gratuity"),
                              QStringLiteral("total")};
    const QHash<QString, QString> names{{QStringLiteral("tip"), QStringLiteral("Extra")},
                                        {QStringLiteral("date"), QStringLiteral("Day")}};
    // Old name entries are dropped, so "Gratuity" is gone, and the new ones follow the real
    // entries sorted by key. A QHash has no fixed order, so without the sorting the stored list
    // could differ from run to run.
    EXPECT_EQ(FieldLayout::replaceNameEntries(entries, names),
              (QStringList{QStringLiteral("merchant"), QStringLiteral("total"),
                           QStringLiteral("name.date=Day"), QStringLiteral("name.tip=Extra")}));
    const InspectorField tip = InspectorField::builtIn(ReceiptField::tip);
    EXPECT_EQ(FieldLayout::setName({}, tip, QStringLiteral("  Extra\n")).value(QStringLiteral("tip")),
              QStringLiteral("Extra"));
    // A blank name leaves the tip without an own name, even where the map passed in had one.
    EXPECT_TRUE(
        FieldLayout::setName(names, tip, QStringLiteral("  ")).value(QStringLiteral("tip")).isEmpty());
    EXPECT_EQ(decodeStringMap(encodeStringMap(names)), names);
    // An empty map becomes an empty string, the same as a setting that was never written.
    EXPECT_TRUE(encodeStringMap({}).isEmpty());
    // Keys are strict: a custom id has hyphens and no braces, a divider needs something after its
    // dot, and built-in names are case-sensitive.
    const struct {
        const char* key;
        bool valid;
    } keys[] = {{"custom.11111111-2222-3333-4444-555555555555", true},
                {"custom.{11111111-2222-3333-4444-555555555555}", false},
                {"custom.11111111222233334444555555555555", false},
                {"divider.", false},
                {"divider.x", true},
                {"Merchant", false}};
    for (const auto& test : keys)
        EXPECT_EQ(InspectorField::fromKey(QString::fromLatin1(test.key)).has_value(), test.valid) << test.key;
    // The example of a divider and one custom field.
    const QUuid custom = QUuid::createUuid();
    // Entries missing from the stored order are filled in: "image" and "documentType" lead, "date"
    // follows the merchant, and the custom field comes straight after the total. Only the first
    // nine are compared.
    const auto resolved = FieldLayout::inspectorFields(
        {QStringLiteral("merchant"), QStringLiteral("divider.a"), QStringLiteral("total")}, {custom});
    QStringList first;
    for (qsizetype i = 0; i < 9; ++i)
        first.append(resolved.at(i).key());
    EXPECT_EQ(
        first,
        (QStringList{QStringLiteral("image"), QStringLiteral("documentType"), QStringLiteral("merchant"),
                     QStringLiteral("date"), QStringLiteral("divider.a"), QStringLiteral("total"),
                     InspectorField::custom(custom).key(), QStringLiteral("tip"), QStringLiteral("tax")}));
}

} // namespace
} // namespace qb::ui

namespace qb::ui {
namespace {

// The migration turns the old switches into one hidden list and hides "payBy" once. A marker
// records that this was done, so a later start respects what the person has chosen since.
TEST(FieldLayoutMigrationTest, OldSwitchesBecomeTheHiddenListOnce)
{
    QTemporaryDir folder;
    // Only a stored boolean false counts as a switch turned off; the text "false" does not. An
    // existing list wins over the switches: "tags" is kept, "payBy" is appended and the tip's
    // switch is ignored. A "payBy" already listed is not added twice.
    const struct {
        const char* name;
        QVariantMap stored;
        QString hidden;
    } cases[] = {
        {"tip off, notes on",
         {{QStringLiteral("showsField.tip"), false}, {QStringLiteral("showsField.notes"), true}},
         QStringLiteral("tip,payBy")},
        {"nothing stored", {}, QStringLiteral("payBy")},
        {"a text is no switch",
         {{QStringLiteral("showsField.tax"), QStringLiteral("false")}},
         QStringLiteral("payBy")},
        {"payBy hidden already",
         {{QStringLiteral("fieldLayout.hidden"), QStringLiteral("payBy")}},
         QStringLiteral("payBy")},
        {"a list without the marker",
         {{QStringLiteral("fieldLayout.hidden"), QStringLiteral("tags")},
          {QStringLiteral("showsField.tip"), false}},
         QStringLiteral("tags,payBy")},
    };
    int run = 0;
    for (const auto& test : cases) {
        // A file of its own for each case, so that a marker or list from one case cannot affect
        // the next.
        foundation::Defaults defaults(folder.filePath(QStringLiteral("defaults-%1.json").arg(++run)));
        for (auto entry = test.stored.cbegin(); entry != test.stored.cend(); ++entry)
            defaults.setValue(entry.key(), entry.value());
        FieldLayout::migrateDefaults(defaults);
        EXPECT_EQ(defaults.text(FieldLayout::hiddenKey), test.hidden) << test.name;
        EXPECT_EQ(defaults.boolean(QStringLiteral("fieldLayout.arrived.payBy")), true) << test.name;
        // The person shows payBy again: a later start leaves it shown.
        defaults.setValue(FieldLayout::hiddenKey, QString());
        FieldLayout::migrateDefaults(defaults);
        EXPECT_EQ(defaults.text(FieldLayout::hiddenKey), QString()) << test.name;
    }
}

} // namespace
} // namespace qb::ui
