/*
 * Drives the small dialogs that create, rename, edit and delete books, categories and tags, along
 * with the sidebar code that opens them or acts beside them. A typical test puts objects into the
 * context, calls saveSetUp() to write them to the store, builds a dialog on the shared model or
 * actions, and works its fields and buttons directly. The result is then read back with raw SQL
 * rather than through the objects, so a change that never reached the store shows up as a failure.
 * Deletions finish later than the click, so those tests call waitForDeletions() before reading
 * tables, and undoLast() checks that one undo step brings the old rows back. Expected strings put
 * one row on a line with "|" between columns.
 */
#include "QBUI/Help/WhatsNewView.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Menus/SidebarAddBar.h"
#include "QBUI/Shared/AmountField.h"
#include "QBUI/Sheets/BookEditor.h"
#include "QBUI/Sheets/DeleteBookDialog.h"
#include "QBUI/Sheets/DeleteCategoryDialog.h"
#include "QBUI/Sheets/NewCategorySheet.h"
#include "QBUI/Sheets/NewTagSheet.h"
#include "QBUI/Sheets/RenameSheet.h"
#include "QBUI/Sheets/SidebarActions.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Settings/AppSettings.h"

#include "QBUI/WindowModel/ReceiptDragText.h"

#include "Platform/Foundation/Calendar.h"

#include "SheetFixture.h"
#include "WidgetTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace qb::ui {
namespace {

using core::ReceiptFilter;
using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;

// Adds readers for the tables the tests compare most. They return text in a fixed sort order, so a
// whole table can be checked with one string comparison, and an empty table reads as an empty
// string.
class SheetsTest : public testsupport::SheetFixture {
protected:
    // Gives name and sort order per book, for example "Trip|0". Books that share a sort order are
    // listed by name, which keeps the text stable.
    QString books()
    {
        return sql(QStringLiteral("SELECT ZNAME, ZSORTORDER FROM ZBOOK ORDER BY ZSORTORDER, ZNAME"));
    }
    QString tags() { return sql(QStringLiteral("SELECT ZNAME FROM ZRECEIPTTAG ORDER BY ZNAME")); }
    // Each receipt's notes with its tags' names, as the store links them.
    QString taggedReceipts()
    {
        // The link table between receipts and tags has a number in its name, so it is looked up in
        // the schema. An underscore is a wildcard in LIKE, hence the escape: only names that
        // really start with "Z_" and end in "TAGS" match. The query below needs exactly one match,
        // as the result is pasted in as a table name.
        const QString join = sql(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Z\\_%TAGS' ESCAPE '\\'"));
        // The link columns carry the entity numbers too: if Receipt were 7, the column would be
        // Z_7RECEIPTS. Passing the three values in one arg() call fills the places in a single
        // pass, so a "%" inside one value is not taken for another place. A receipt with two tags
        // gives two rows, and one without tags gives none.
        return sql(
            QStringLiteral("SELECT r.ZNOTES, t.ZNAME FROM %1 j JOIN ZRECEIPT r ON r.Z_PK = j.Z_%2RECEIPTS "
                           "JOIN ZRECEIPTTAG t ON t.Z_PK = j.Z_%3TAGS ORDER BY r.ZNOTES, t.ZNAME")
                .arg(join, entityNumber(QStringLiteral("Receipt")),
                     entityNumber(QStringLiteral("ReceiptTag"))));
    }
    // Core Data keeps the number of each entity in Z_PRIMARYKEY. Reading it here keeps the tests
    // independent of the order in which the model numbers its entities. The name goes into the SQL
    // unescaped, so pass plain entity names only.
    QString entityNumber(const QString& entity)
    {
        return sql(QStringLiteral("SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = '%1'").arg(entity));
    }
};

// Names that hold nothing once trimmed: a null string, spaces alone, and a mix with a line break
// and a tab. A check for an empty string alone would let the last two through.
const QStringList blankNames = {QString(), QStringLiteral("   "), QStringLiteral(" \n\t ")};

// New tag

TEST_F(SheetsTest, newTagCreateStaysDisabledForABlankName)
{
    NewTagSheet sheet(model());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    for (const QString& name : blankNames) {
        sheet.nameField()->setText(name);
        EXPECT_FALSE(sheet.createButton()->isEnabled()) << name.toStdString();
    }
    // Blanks around a real character must not disable the button; only the trimmed text counts.
    sheet.nameField()->setText(QStringLiteral(" x "));
    EXPECT_TRUE(sheet.createButton()->isEnabled());
}

TEST_F(SheetsTest, newTagIsTrimmedSavedAtOnceAndUndone)
{
    saveSetUp();
    NewTagSheet sheet(model());
    // Typing and clicking go through real events, so this also covers the connection from the
    // button to the sheet's create step, which the tests calling create() directly skip.
    QTest::keyClicks(sheet.nameField(), QStringLiteral("  Travel  "));
    QTest::mouseClick(sheet.createButton(), Qt::LeftButton);

    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // Nothing in the test saves after the click, so finding the row here shows that the sheet
    // itself wrote to the store.
    EXPECT_EQ(tags(), QStringLiteral("Travel"));
    undoLast();
    EXPECT_EQ(tags(), QString());
}

TEST_F(SheetsTest, newTagFindsATagOfTheSameFoldedNameInsteadOfMakingOne)
{
    tag(QStringLiteral("Café"));
    saveSetUp();
    // The four spellings differ from the stored name in case, in case and accent, in full-width
    // letters, and in surrounding blanks. They all run against the same store, so a tag wrongly
    // made by one of them would add a second line to tags(). The stored spelling "Café" must also
    // survive, whatever was typed.
    for (const QString& name : {QStringLiteral("café"), QStringLiteral("CAFE"), QStringLiteral("Ｃａｆé"),
                                QStringLiteral("  Café \n")}) {
        NewTagSheet sheet(model());
        sheet.nameField()->setText(name);
        sheet.create();
        EXPECT_EQ(tags(), QStringLiteral("Café")) << name.toStdString();
    }
}

TEST_F(SheetsTest, newTagCancelChangesNothing)
{
    saveSetUp();
    NewTagSheet sheet(model());
    sheet.nameField()->setText(QStringLiteral("Travel"));
    // QDialog turns Escape into reject(). The name is valid at this point, so only the cancel
    // keeps the tag from being made.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(tags(), QString());
}

// Rename

TEST_F(SheetsTest, renamingATagToAnotherTagsNameMergesThemAndUndoSplitsThemAgain)
{
    auto kept = tag(QStringLiteral("Work"));
    auto merged = tag(QStringLiteral("Job"));
    // The two receipts cover both ways a merge can go. "job" has to swap its tag for the kept one,
    // while "both" already has it and must end with a single link rather than two. The rows go
    // from "both|Job, both|Work, job|Job" to "both|Work, job|Work".
    auto both = receipt(QStringLiteral("both"));
    auto onlyJob = receipt(QStringLiteral("job"));
    both->setTags({kept, merged});
    onlyJob->setTags({merged});
    saveSetUp();
    const QString before = taggedReceipts();

    RenameSheet sheet(RenameTarget::tag(merged->id()), model());
    EXPECT_EQ(sheet.nameField()->text(), QStringLiteral("Job"));
    // The sheet is never shown, so isVisible() would be false for the label in either state.
    // isVisibleTo() tells whether it would appear if the sheet were shown.
    EXPECT_FALSE(sheet.mergeNoteLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Rename"));
    // Lower case on purpose: the match ignores case, and both the note and the merged tag use the
    // existing spelling "Work" instead of the typed one.
    sheet.nameField()->setText(QStringLiteral("work"));
    EXPECT_TRUE(sheet.mergeNoteLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(
        sheet.mergeNoteLabel()->text(),
        QStringLiteral("Another tag is called “Work”. The two become one tag, with the receipts of both."));
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Merge"));
    QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);

    EXPECT_EQ(tags(), QStringLiteral("Work"));
    EXPECT_EQ(taggedReceipts(), QStringLiteral("both|Work\njob|Work")) << "no receipt holds it twice";
    undoLast();
    EXPECT_EQ(tags(), QStringLiteral("Job\nWork"));
    // Undo has to restore the links as well as the tag, including the second link of "both", so
    // the whole earlier listing is compared.
    EXPECT_EQ(taggedReceipts(), before);
}

TEST_F(SheetsTest, renamingATagToItsOwnNameInAnotherCaseRenamesItInPlace)
{
    auto travel = tag(QStringLiteral("travel"));
    saveSetUp();
    RenameSheet sheet(RenameTarget::tag(travel->id()), model());
    // The new name folds to the same text as the tag's own old name. The search for another tag of
    // that name has to leave out the tag being renamed, or the sheet would offer to merge it with
    // itself.
    sheet.nameField()->setText(QStringLiteral(" Travel "));
    EXPECT_FALSE(sheet.mergeNoteLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Rename"));
    sheet.rename();
    EXPECT_EQ(tags(), QStringLiteral("Travel"));
}

TEST_F(SheetsTest, renamingACategoryOrASavedSearchNeverMergesAndIsUndone)
{
    auto food = category(QStringLiteral("Food"), 0);
    category(QStringLiteral("Fuel"), 1);
    auto search = core::SavedSearch::make(QStringLiteral("Big"));
    context().insert(search);
    // A second search named "Fuel" makes the new name clash, as the "Fuel" category does for the
    // first case.
    context().insert(core::SavedSearch::make(QStringLiteral("Fuel")));
    saveSetUp();
    // The target to rename, the query that lists names of its kind, and the listing expected after
    // the rename and again after the undo.
    struct Case {
        RenameTarget target;
        QString query;
        QString after;
        QString before;
    };
    // Unlike tags, these kinds may share a name, so the expected result is two rows that both read
    // "Fuel".
    const Case cases[] = {
        {RenameTarget::category(food->id()),
         QStringLiteral("SELECT ZNAME FROM ZRECEIPTCATEGORY ORDER BY ZNAME"), QStringLiteral("Fuel\nFuel"),
         QStringLiteral("Food\nFuel")},
        {RenameTarget::savedSearch(search->id()),
         QStringLiteral("SELECT ZNAME FROM ZSAVEDSEARCH ORDER BY ZNAME"), QStringLiteral("Fuel\nFuel"),
         QStringLiteral("Big\nFuel")},
    };
    for (const Case& c : cases) {
        RenameSheet sheet(c.target, model());
        sheet.nameField()->setText(QStringLiteral("  Fuel\n"));
        EXPECT_FALSE(sheet.mergeNoteLabel()->isVisibleTo(&sheet));
        EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("Rename"));
        sheet.rename();
        EXPECT_EQ(sql(c.query), c.after);
        // Each rename is taken back within its own round, which shows that one undo step covers
        // it.
        undoLast();
        EXPECT_EQ(sql(c.query), c.before);
    }
}

TEST_F(SheetsTest, renameIsDisabledForABlankNameAndCancelKeepsTheName)
{
    auto travel = tag(QStringLiteral("Travel"));
    saveSetUp();
    RenameSheet sheet(RenameTarget::tag(travel->id()), model());
    for (const QString& name : blankNames) {
        sheet.nameField()->setText(name);
        EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    }
    // A valid name is left in the field before the sheet is rejected, so the unchanged tag is due
    // to the cancel and not to the blank-name check.
    sheet.nameField()->setText(QStringLiteral("Trips"));
    sheet.reject();
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(tags(), QStringLiteral("Travel"));
}

// Book editor

TEST_F(SheetsTest, aNewBookStartsEmptyInTheCurrentYear)
{
    // Without a book id the editor is in its "New Book" form; the tests further down pass an id to
    // edit a book.
    BookEditor editor(model(), std::nullopt);
    EXPECT_TRUE(testsupport::visibleLabelTexts(editor).contains(QStringLiteral("New Book")));
    EXPECT_EQ(editor.nameField()->text(), QString());
    EXPECT_EQ(editor.ownerField()->text(), QString());
    EXPECT_EQ(editor.ownerField()->placeholderText(), QStringLiteral("Optional: a person or business"));
    EXPECT_EQ(editor.yearField()->text(), QString::number(Calendar::current().components(Date::now()).year));
    // Accessors for optional controls return null when the control was not built, so callers must
    // test them first. The target field depends on a setting, the type picker on there being
    // document types, and the archived switch on editing an existing book.
    EXPECT_EQ(editor.targetField(), nullptr) << "targets are off while the setting is unset";
    EXPECT_EQ(editor.categoryPicker()->currentText(), QStringLiteral("None"));
    EXPECT_EQ(editor.typePicker(), nullptr) << "no document types";
    EXPECT_FALSE(editor.keepSwitch()->isChecked());
    EXPECT_FALSE(editor.keepUntilPicker()->isVisibleTo(&editor));
    EXPECT_EQ(editor.archivedSwitch(), nullptr);
    EXPECT_EQ(editor.confirmButton()->text(), QStringLiteral("Create"));
    EXPECT_FALSE(editor.confirmButton()->isEnabled());
    EXPECT_TRUE(testsupport::labelsNotPlain(editor).isEmpty());
}

TEST_F(SheetsTest, aNewBookIsWrittenAsTypedAndGoesAfterEveryBook)
{
    // Must be set before the editors are built, since the target field is present only when the
    // setting is on.
    defaults_->setValue(core::BookTargets::showsKey.toString(), true);
    book(QStringLiteral("A"), 0);
    // B and C share the highest sort order, 5, so the next book has to get 6 whether or not C's
    // extra flag sets it apart.
    book(QStringLiteral("B"), 5);
    book(QStringLiteral("C"), 5, true);
    saveSetUp();
    struct Case {
        QString owner;
        QString target;
        QString stored; // [owner]|target, "-" for none
    };
    // A target of zero or less is stored as no target: "0" and "-5" both give "-", while "12.5" is
    // kept. The owner is stored as typed, so an empty field gives no owner but three spaces stay
    // three spaces.
    const Case cases[] = {
        {QString(), QStringLiteral("0"), QStringLiteral("-|-")},
        {QStringLiteral("   "), QStringLiteral("-5"), QStringLiteral("[   ]|-")},
        {QStringLiteral("Ann"), QStringLiteral("12.5"), QStringLiteral("[Ann]|12.5")},
    };
    // The first new book follows the highest existing order, 5. The books stay in the store
    // between rounds, so the three cases land on 6, 7 and 8 and each is found by its own number.
    qint64 order = 6;
    for (const Case& c : cases) {
        BookEditor editor(model(), std::nullopt);
        ASSERT_NE(editor.targetField(), nullptr);
        editor.nameField()->setText(QStringLiteral("  Trip \n"));
        editor.ownerField()->setText(c.owner);
        // Read after the two fields are filled, so the name and owner typed above are part of the
        // values that setValues() writes back. Only the target is replaced.
        BookEditor::Values values = editor.values();
        values.target = Decimal::fromString(c.target).value();
        editor.setValues(values);
        editor.confirm();
        // In SQL, joining text with NULL gives NULL, so a missing owner becomes "-" while a stored
        // blank one shows its spaces between the brackets.
        EXPECT_EQ(
            sql(QStringLiteral(
                    "SELECT IFNULL('[' || ZOWNERNAME || ']', '-'), IFNULL(ZTARGETAMOUNT, '-') FROM ZBOOK "
                    "WHERE ZSORTORDER = %1")
                    .arg(order)),
            c.stored);
        EXPECT_EQ(sql(QStringLiteral("SELECT ZNAME FROM ZBOOK WHERE ZSORTORDER = %1").arg(order)),
                  QStringLiteral("Trip"));
        ++order;
    }
}

TEST_F(SheetsTest, creatingABookShowsItsReceiptsAndUndoTakesItAway)
{
    saveSetUp();
    // Start away from the receipts, with a saved search active, so that the changes checked below
    // can come only from creating the book.
    model().setDestination(Destination::insights);
    model().setActiveSavedSearch(QUuid::createUuid());
    BookEditor editor(model(), std::nullopt);
    editor.nameField()->setText(QStringLiteral("Trip"));
    QTest::mouseClick(editor.confirmButton(), Qt::LeftButton);

    EXPECT_EQ(editor.result(), QDialog::Accepted);
    const QString id = sql(QStringLiteral("SELECT ZID FROM ZBOOK"));
    // Stops here if no book was written, as the checks below would then say little about the
    // cause.
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(model().destination(), Destination::receipts);
    EXPECT_FALSE(model().activeSavedSearch());
    EXPECT_EQ(model().scope().kind(), ReceiptFilter::Scope::Kind::book);
    EXPECT_EQ(books(), QStringLiteral("Trip|0"));
    undoLast();
    EXPECT_EQ(books(), QString());
}

TEST_F(SheetsTest, editingABookWithTargetsHiddenKeepsItsTargetAndUndoRestoresIt)
{
    auto edited = book(QStringLiteral("Home"), 0);
    // The target setting is left unset here, so the editor has no field for this amount. Saving
    // must carry the amount and its rule through unseen instead of clearing them.
    edited->setTargetAmount(Decimal(300));
    edited->setTargetRule(core::TargetRule::electronicPaymentsOnly);
    edited->setOwnerName(QStringLiteral("Ann"));
    saveSetUp();
    BookEditor editor(model(), edited->id());
    EXPECT_EQ(editor.confirmButton()->text(), QStringLiteral("Save"));
    EXPECT_TRUE(testsupport::visibleLabelTexts(editor).contains(QStringLiteral("Edit Book")));
    ASSERT_NE(editor.archivedSwitch(), nullptr);
    EXPECT_EQ(editor.nameField()->text(), QStringLiteral("Home"));
    EXPECT_EQ(editor.ownerField()->text(), QStringLiteral("Ann"));
    editor.nameField()->setText(QStringLiteral("House"));
    editor.archivedSwitch()->setChecked(true);
    editor.confirm();

    const QString query =
        QStringLiteral("SELECT ZNAME, ZTARGETAMOUNT, ZTARGETRULERAW, ZISARCHIVED FROM ZBOOK");
    // The name and the archived flag change together in one save, and the target columns stay as
    // they were. The single undo below then has to take back both changes.
    EXPECT_EQ(sql(query), QStringLiteral("House|300|electronicPaymentsOnly|1"));
    EXPECT_EQ(model().scope(), ReceiptFilter::Scope::all()) << "an edited book is not shown";
    undoLast();
    EXPECT_EQ(sql(query), QStringLiteral("Home|300|electronicPaymentsOnly|0"));
}

TEST_F(SheetsTest, theKeepReminderSetsADateThreeYearsAheadAndTurningItOffClearsIt)
{
    auto edited = book(QStringLiteral("Home"), 0);
    saveSetUp();
    BookEditor editor(model(), edited->id());
    // The editor has to be shown here: the switch is clicked with a real mouse event, and
    // isVisible() is true only inside a shown window.
    editor.show();
    QTest::mouseClick(editor.keepSwitch(), Qt::LeftButton);
    EXPECT_TRUE(editor.keepUntilPicker()->isVisible());
    EXPECT_EQ(editor.keepUntilPicker()->date(), QDate::currentDate().addYears(3));
    editor.confirm();
    EXPECT_EQ(sql(QStringLiteral("SELECT ZKEEPUNTIL IS NOT NULL FROM ZBOOK")), QStringLiteral("1"));

    // A second editor on the same book shows that the date was saved: its switch starts checked
    // because the book now has a date. Turning it off must store NULL, not merely hide the picker.
    BookEditor again(model(), edited->id());
    again.show();
    EXPECT_TRUE(again.keepSwitch()->isChecked());
    QTest::mouseClick(again.keepSwitch(), Qt::LeftButton);
    EXPECT_FALSE(again.keepUntilPicker()->isVisible());
    again.confirm();
    EXPECT_EQ(sql(QStringLiteral("SELECT ZKEEPUNTIL IS NULL FROM ZBOOK")), QStringLiteral("1"));
}

TEST_F(SheetsTest, choosingADocumentTypeOfAnotherBookTiesItToThisOne)
{
    auto first = book(QStringLiteral("First"), 0);
    auto second = book(QStringLiteral("Second"), 1);
    auto food = category(QStringLiteral("Food"), 0);
    auto invoice = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    context().insert(invoice);
    // The link is held by the document type, which has one default book. A type can therefore
    // belong to one book at a time, and choosing it for another book takes it from the first.
    invoice->setDefaultBook(first);
    saveSetUp();
    BookEditor editor(model(), second->id());
    ASSERT_NE(editor.typePicker(), nullptr);
    // "Invoice" is on offer here, but the picker starts at "None" because the type still belongs
    // to "First".
    EXPECT_EQ(editor.typePicker()->currentText(), QStringLiteral("None"));
    editor.typePicker()->setCurrentIndex(editor.typePicker()->findText(QStringLiteral("Invoice")));
    editor.categoryPicker()->setCurrentIndex(editor.categoryPicker()->findText(QStringLiteral("Food")));
    editor.confirm();

    // One row reading "Second" shows that the type moved. The type was not copied, and its old
    // link did not stay.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT b.ZNAME FROM ZDOCUMENTTYPE t JOIN ZBOOK b ON b.Z_PK = t.ZDEFAULTBOOK")),
        QStringLiteral("Second"));
    EXPECT_EQ(sql(QStringLiteral("SELECT c.ZNAME FROM ZBOOK b JOIN ZRECEIPTCATEGORY c ON c.Z_PK = "
                                 "b.ZDEFAULTCATEGORY")),
              QStringLiteral("Food"));
    (void)food;
}

TEST_F(SheetsTest, bookEditorValidatesTheNameAndCancelChangesNothing)
{
    saveSetUp();
    BookEditor editor(model(), std::nullopt);
    for (const QString& name : blankNames) {
        editor.nameField()->setText(name);
        EXPECT_FALSE(editor.confirmButton()->isEnabled());
    }
    editor.nameField()->setText(QStringLiteral("Trip"));
    EXPECT_TRUE(editor.confirmButton()->isEnabled());
    editor.reject();
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(books(), QString());
}

// Delete book

TEST_F(SheetsTest, deleteBookCountsLiveReceiptsAndOffersTheOtherSidebarBooks)
{
    // The books are created out of their sort order, so "Earlier" coming before "Later" in the
    // buttons shows that the dialog sorts them. "Old", made with the extra flag, must not be
    // offered.
    auto doomed = book(QStringLiteral("Doomed"), 1);
    book(QStringLiteral("Later"), 2);
    book(QStringLiteral("Earlier"), 0);
    book(QStringLiteral("Old"), 3, true);
    // The first of the three receipts is created as deleted, so the dialog has to count 2 and not
    // 3.
    for (int i = 0; i < 3; ++i)
        receipt(QStringLiteral("r%1").arg(i), i == 0)->setBook(doomed);
    saveSetUp();
    DeleteBookDialog dialog(actions(), doomed->id());
    const QStringList labels = testsupport::visibleLabelTexts(dialog);
    EXPECT_TRUE(labels.contains(QStringLiteral("Delete “Doomed”?")));
    EXPECT_TRUE(labels.contains(QStringLiteral("2 receipts are in this book.")));
    EXPECT_EQ(testsupport::visibleButtonTexts(dialog),
              (QStringList{QStringLiteral("Move them to Recently Deleted"),
                           QStringLiteral("Move them to “Earlier”"), QStringLiteral("Move them to “Later”"),
                           QStringLiteral("Cancel"), QStringLiteral("Delete Book")}));
    // No destination id stands for the first choice, Recently Deleted, which is what the dialog
    // starts with.
    EXPECT_FALSE(dialog.destinationID());
    // QDialog presses a default or auto-default button when Return is hit. With neither set on any
    // button, Return cannot delete the book by accident.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
}

TEST_F(SheetsTest, deletingABookIntoRecentlyDeletedLeavesItsListAndUndoBringsItBack)
{
    auto doomed = book(QStringLiteral("Doomed"), 0);
    receipt(QStringLiteral("live"))->setBook(doomed);
    receipt(QStringLiteral("gone"), true)->setBook(doomed);
    saveSetUp();
    // Showing the doomed book's own list first lets the test see that list being left, since its
    // book is about to go.
    model().setScope(ReceiptFilter::Scope::book(doomed->id()));
    const QString query = QStringLiteral("SELECT r.ZNOTES, r.ZDELETEDAT IS NOT NULL, IFNULL(b.ZNAME, '-') "
                                         "FROM ZRECEIPT r LEFT JOIN ZBOOK b ON "
                                         "b.Z_PK = r.ZBOOK ORDER BY r.ZNOTES");
    const QString before = sql(query);

    DeleteBookDialog dialog(actions(), doomed->id());
    QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
    // The click only starts the deletion. Reading the tables before it has finished could still
    // find the old rows.
    waitForDeletions();

    EXPECT_EQ(model().scope(), ReceiptFilter::Scope::all());
    EXPECT_EQ(books(), QString());
    // Both receipts lose their book, and "live" also gets a deletion date. Undo must give "live"
    // back its book without a date, while "gone" gets the book back and stays deleted.
    EXPECT_EQ(sql(query), QStringLiteral("gone|1|-\nlive|1|-"));
    undoLast();
    EXPECT_EQ(sql(query), before);
    EXPECT_EQ(books(), QStringLiteral("Doomed|0"));
}

TEST_F(SheetsTest, deletingABookIntoAnotherFilesEveryReceiptThere)
{
    auto doomed = book(QStringLiteral("Doomed"), 0);
    auto kept = book(QStringLiteral("Kept"), 1);
    receipt(QStringLiteral("live"))->setBook(doomed);
    receipt(QStringLiteral("gone"), true)->setBook(doomed);
    saveSetUp();
    DeleteBookDialog dialog(actions(), doomed->id());
    // With a destination set, the receipts are moved rather than deleted: "live" stays live, and
    // "gone" keeps its deletion date but is filed in "Kept" as well. Leaving it out would strand
    // it without a book if it were restored later.
    dialog.setDestinationID(kept->id());
    EXPECT_EQ(dialog.destinationID(), kept->id());
    dialog.deleteBook();
    waitForDeletions();
    EXPECT_EQ(
        sql(QStringLiteral("SELECT r.ZNOTES, r.ZDELETEDAT IS NOT NULL, b.ZNAME FROM ZRECEIPT r JOIN ZBOOK b "
                           "ON b.Z_PK = r.ZBOOK ORDER BY r.ZNOTES")),
        QStringLiteral("gone|1|Kept\nlive|0|Kept"));
}

TEST_F(SheetsTest, aBookWithoutLiveReceiptsShowsNoChoiceAndCancelKeepsIt)
{
    auto doomed = book(QStringLiteral("Doomed"), 0);
    receipt(QStringLiteral("gone"), true)->setBook(doomed);
    saveSetUp();
    DeleteBookDialog dialog(actions(), doomed->id());
    // The one receipt is already deleted, so there is nothing to ask about, and the dialog shows
    // just its title with no radio buttons and no count.
    EXPECT_EQ(dialog.findChildren<QRadioButton*>().size(), 0);
    EXPECT_EQ(testsupport::visibleLabelTexts(dialog), QStringList{QStringLiteral("Delete “Doomed”?")});
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(books(), QStringLiteral("Doomed|0"));
}

// Delete category

TEST_F(SheetsTest, deleteCategoryWordsFollowTheCountsAndSeveralCategories)
{
    auto food = category(QStringLiteral("Food"), 0);
    auto fuel = category(QStringLiteral("Fuel"), 1);
    auto empty = category(QStringLiteral("Empty"), 2);
    category(QStringLiteral("Old"), 3, true);
    category(QStringLiteral("Rent"), 4);
    // Gives Food two live receipts and one deleted. With one live receipt in Fuel and only a
    // deleted one in Empty, the counts are 2, 1 and 0, and Food with Fuel makes 3.
    for (int i = 0; i < 3; ++i)
        receipt(QStringLiteral("f%1").arg(i), i == 0)->setCategory(food);
    receipt(QStringLiteral("g"))->setCategory(fuel);
    receipt(QStringLiteral("e"), true)->setCategory(empty);
    saveSetUp();
    struct Case {
        QList<QUuid> ids;
        QString title;
        QString label;
        QString button;
        QStringList destinations;
    };
    // The destinations leave out the categories being deleted and the flagged "Old", and follow
    // the sort order. With no live receipts the label says so instead of asking where to move
    // them.
    const Case cases[] = {
        {{food->id()},
         QStringLiteral("Delete “Food”?"),
         QStringLiteral("Move its 2 receipts to"),
         QStringLiteral("Delete Category"),
         {QStringLiteral("Fuel"), QStringLiteral("Empty"), QStringLiteral("Rent")}},
        {{food->id(), fuel->id()},
         QStringLiteral("Delete 2 categories?"),
         QStringLiteral("Move their 3 receipts to"),
         QStringLiteral("Delete 2 Categories"),
         {QStringLiteral("Empty"), QStringLiteral("Rent")}},
        {{empty->id()},
         QStringLiteral("Delete “Empty”?"),
         QStringLiteral("No receipts use it."),
         QStringLiteral("Delete Category"),
         {QStringLiteral("Food"), QStringLiteral("Fuel"), QStringLiteral("Rent")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        DeleteCategoryDialog dialog(actions(), c.ids, {});
        const QStringList labels = testsupport::visibleLabelTexts(dialog);
        EXPECT_EQ(labels.value(0), c.title);
        EXPECT_EQ(labels.value(1), c.label);
        EXPECT_EQ(dialog.deleteButton()->text(), c.button);
        QStringList offered;
        for (const auto& category : dialog.destinations())
            offered.append(category->name());
        EXPECT_EQ(offered, c.destinations);
        // The picker may be missing, so its contents are checked only when it exists. The
        // separator of a combo box counts as an item: for Food alone that is the "leave" entry,
        // the divider and three categories, 5 in all.
        if (dialog.picker()) {
            EXPECT_EQ(dialog.picker()->itemText(0), QStringLiteral("Leave them without a category"));
            EXPECT_EQ(dialog.picker()->count(), 2 + c.destinations.size()) << "with the divider";
        }
        EXPECT_FALSE(dialog.deleteButton()->autoDefault() || dialog.cancelButton()->autoDefault());
    }
}

TEST_F(SheetsTest, theDeleteCategoryNoteFollowsTheChoice)
{
    auto food = category(QStringLiteral("Food"), 0);
    auto fuel = category(QStringLiteral("Fuel"), 1);
    receipt(QStringLiteral("f"))->setCategory(food);
    saveSetUp();
    DeleteCategoryDialog dialog(actions(), {food->id()}, {});
    // The text for no destination. It is compared twice, at the start and after the choice is
    // cleared, so the note must be able to change back.
    const QString leave = QStringLiteral("They keep everything else and show up under “uncategorized”.");
    EXPECT_EQ(dialog.noteLabel()->text(), leave);
    dialog.setDestinationID(fuel->id());
    EXPECT_EQ(
        dialog.noteLabel()->text(),
        QStringLiteral("Books, merchants, recurring bills and rules that use this category move with them."));
    dialog.setDestinationID(std::nullopt);
    EXPECT_EQ(dialog.noteLabel()->text(), leave);
}

TEST_F(SheetsTest, deletingCategoriesIntoAnotherMovesReceiptsDefaultsAndBusinessFlags)
{
    auto food = category(QStringLiteral("Food"), 0);
    auto fuel = category(QStringLiteral("Fuel"), 1);
    // The five categories differ in tax line because that decides the business flag of the
    // receipts moved into them: a personal line turns it off, a Schedule C line turns it on, and
    // no tax line leaves it alone.
    auto medical = category(QStringLiteral("Medical"), 2);
    medical->setTaxLineRaw(QStringLiteral("personal.medical"));
    auto ads = category(QStringLiteral("Ads"), 3);
    ads->setTaxLineRaw(QStringLiteral("scheduleC.advertising"));
    auto plain = category(QStringLiteral("Plain"), 4);
    book(QStringLiteral("Home"), 0)->setDefaultCategory(food);
    // One live receipt marked as business and one deleted receipt that is not, in two different
    // categories. Between them they show a flag changed in either direction, and that deleted
    // receipts are moved too.
    auto business = receipt(QStringLiteral("a"));
    business->setCategory(food);
    business->setIsBusiness(true);
    auto gone = receipt(QStringLiteral("b"), true);
    gone->setCategory(fuel);
    saveSetUp();
    const QString query = QStringLiteral("SELECT r.ZNOTES, IFNULL(c.ZNAME, '-'), r.ZISBUSINESS FROM ZRECEIPT "
                                         "r LEFT JOIN ZRECEIPTCATEGORY c ON "
                                         "c.Z_PK = r.ZCATEGORY ORDER BY r.ZNOTES");
    const QString before = sql(query);
    struct Case {
        std::shared_ptr<core::ReceiptCategory> destination;
        QString receipts;
    };
    // The receipts start with flags 1 and 0. Medical gives 0 and 0, Ads gives 1 and 1, while Plain
    // and no category at all keep 1 and 0.
    const Case cases[] = {
        {medical, QStringLiteral("a|Medical|0\nb|Medical|0")},
        {ads, QStringLiteral("a|Ads|1\nb|Ads|1")},
        {plain, QStringLiteral("a|Plain|1\nb|Plain|0")},
        {nullptr, QStringLiteral("a|-|1\nb|-|0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination ? c.destination->name().toStdString() : "none");
        int prepared = 0;
        // The callback has to run once, before the deletion. It checks this by counting the
        // categories in the store, where all five must still be present.
        DeleteCategoryDialog dialog(actions(), {food->id(), fuel->id()}, [&] {
            ++prepared;
            EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTCATEGORY")), QStringLiteral("5"))
                << "before anything is deleted";
        });
        dialog.setDestinationID(c.destination ? std::optional<QUuid>(c.destination->id()) : std::nullopt);
        QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
        waitForDeletions();
        EXPECT_EQ(prepared, 1);
        EXPECT_EQ(sql(query), c.receipts);
        // The book's default category is Food, so it has to follow the receipts to the
        // destination, or become empty when none is chosen.
        EXPECT_EQ(
            sql(QStringLiteral("SELECT IFNULL(c.ZNAME, '-') FROM ZBOOK b LEFT JOIN ZRECEIPTCATEGORY c ON "
                               "c.Z_PK = b.ZDEFAULTCATEGORY")),
            c.destination ? c.destination->name() : QStringLiteral("-"));
        // The next round deletes the same two categories again and expects five in the store, so
        // the undo is needed for the loop as well as being tested by it.
        undoLast();
        EXPECT_EQ(sql(query), before);
    }
}

TEST_F(SheetsTest, theSidebarsDeleteCategoryLeavesTheCategorysListFirstAndCancelChangesNothing)
{
    auto food = category(QStringLiteral("Food"), 0);
    saveSetUp();
    model().setScope(ReceiptFilter::Scope::category(food->id()));
    {
        // Made without a parent widget, so the smart pointer is the sole owner. Opening and
        // cancelling must leave the scope alone, as the list is left only on the real deletion.
        std::unique_ptr<DeleteCategoryDialog> dialog(
            DeleteCategoryDialog::forSidebar(actions(), food->id(), nullptr));
        dialog->reject();
        EXPECT_FALSE(context().hasChanges());
        EXPECT_EQ(model().scope(), ReceiptFilter::Scope::category(food->id()));
    }
    std::unique_ptr<DeleteCategoryDialog> dialog(
        DeleteCategoryDialog::forSidebar(actions(), food->id(), nullptr));
    dialog->deleteCategories();
    // Checked before waiting on purpose: the model must stop showing the category's list before
    // the category itself is gone.
    EXPECT_EQ(model().scope(), ReceiptFilter::Scope::all());
    waitForDeletions();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTCATEGORY")), QStringLiteral("0"));
}

// Sidebar actions

TEST_F(SheetsTest, theAddMenuAsksForEachCreationInOrder)
{
    SidebarAddBar bar(model());
    EXPECT_EQ(bar.button()->toolTip(), QStringLiteral("Add a book, folder, category or tag"));
    EXPECT_EQ(bar.button()->accessibleName(), QStringLiteral("Add"));
    EXPECT_FALSE(bar.button()->icon().isNull());
    const QList<QAction*> items = bar.menu()->actions();
    // The separator counts as an action, so index 3 is skipped in the table below and has an empty
    // string in the titles, which keeps the positions in step.
    ASSERT_EQ(items.size(), 6);
    EXPECT_TRUE(items[3]->isSeparator());
    const std::pair<int, CreateRequest> expected[] = {{0, CreateRequest::book},
                                                      {1, CreateRequest::folder},
                                                      {2, CreateRequest::smartFolder},
                                                      {4, CreateRequest::category},
                                                      {5, CreateRequest::tag}};
    const QStringList titles = {QStringLiteral("New Book…"),         QStringLiteral("New Folder…"),
                                QStringLiteral("New Smart Folder…"), QString(),
                                QStringLiteral("New Category…"),     QStringLiteral("New Tag…")};
    for (const auto& [index, request] : expected) {
        EXPECT_EQ(items[index]->text(), titles[index]);
        // Cleared before each trigger, so a request left by the item before cannot pass for this
        // one's.
        model().setCreateRequest(std::nullopt);
        items[index]->trigger();
        // Kinds whose sheet is not there yet stay disabled.
        const bool presented = presentsCreateSheet(request);
        // Triggering a disabled action does nothing, so the request stays unset for kinds without
        // a sheet. The expectation comes from presentsCreateSheet() and follows along when another
        // kind gets its sheet.
        EXPECT_EQ(items[index]->isEnabled(), presented);
        EXPECT_EQ(model().createRequest(), presented ? std::optional(request) : std::nullopt);
    }
}

TEST_F(SheetsTest, deletingATagLeavesItsListOnlyAndIsUndone)
{
    auto travel = tag(QStringLiteral("Travel"));
    auto other = tag(QStringLiteral("Other"));
    auto tagged = receipt(QStringLiteral("t"));
    tagged->setTags({travel});
    // This receipt carries Travel too but is in Recently Deleted, so the confirmation has to speak
    // of 1 receipt rather than 2.
    auto untagged = receipt(QStringLiteral("u"), true);
    untagged->setTags({travel});
    saveSetUp();
    EXPECT_EQ(SidebarActions::tagRemovalMessage(1),
              QStringLiteral("It is taken off 1 receipt. The receipt itself stays as it is."));
    EXPECT_EQ(SidebarActions::tagRemovalMessage(0), QStringLiteral("No receipts have this tag."));
    {
        QWidget window;
        QMessageBox* none = SidebarActions::makeDeleteTagConfirmation(actions(), other->id(), &window);
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->informativeText(), QStringLiteral("No receipts have this tag."));
    }

    // Another tag's list is open during the first deletion, to show that the scope is reset only
    // when the deleted tag is the one on display.
    model().setScope(ReceiptFilter::Scope::tag(other->id()));
    QWidget window;
    QMessageBox* box = SidebarActions::makeDeleteTagConfirmation(actions(), travel->id(), &window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Delete the tag “Travel”?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("It is taken off 1 receipt. The receipt itself stays as it is."))
        << "the receipt in Recently Deleted is not counted";
    // Tag names are typed by the user, and plain text keeps markup in a name from being rendered.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The button is found by its role, so its text can be checked separately. The null check that
    // follows catches a box without a destructive button.
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            remove = button;
    }
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Delete Tag"));
    // The box is never opened; clicking its button is enough to start the deletion.
    remove->click();
    waitForDeletions();
    EXPECT_EQ(model().scope(), ReceiptFilter::Scope::tag(other->id())) << "another tag's list stays";
    EXPECT_EQ(tags(), QStringLiteral("Other"));
    // Both receipts must remain, since deleting a tag only removes its links.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), QStringLiteral("2"));
    undoLast();
    EXPECT_EQ(tags(), QStringLiteral("Other\nTravel"));

    // Now the deleted tag is the one shown, so the model falls back to all receipts. This is
    // checked without waiting, as the scope must change at once.
    model().setScope(ReceiptFilter::Scope::tag(travel->id()));
    SidebarActions::deleteTag(actions(), travel->id());
    EXPECT_EQ(model().scope(), ReceiptFilter::Scope::all());
}

TEST_F(SheetsTest, hidingAListLeavesItOnlyWhileItIsShown)
{
    // The setting that was switched, the list open at that moment, the setting's new value, and
    // the list expected afterwards.
    struct Case {
        QString key;
        ReceiptFilter::Scope shown;
        bool shows;
        ReceiptFilter::Scope after;
    };
    const QString returns = core::ReturnTracking::showsKey.toString();
    const QString reimbursements = core::Reimbursements::showsKey.toString();
    // A list is left only when its own setting is turned off while it is shown. An unrelated list
    // stays, turning a setting on changes nothing, and hiding reimbursements does not disturb the
    // returns list.
    const Case cases[] = {
        {returns, ReceiptFilter::Scope::returns(), false, ReceiptFilter::Scope::all()},
        {returns, ReceiptFilter::Scope::needsReview(), false, ReceiptFilter::Scope::needsReview()},
        {returns, ReceiptFilter::Scope::returns(), true, ReceiptFilter::Scope::returns()},
        {reimbursements, ReceiptFilter::Scope::notReimbursed(), false, ReceiptFilter::Scope::all()},
        {reimbursements, ReceiptFilter::Scope::returns(), false, ReceiptFilter::Scope::returns()},
    };
    for (const Case& c : cases) {
        model().setScope(c.shown);
        SidebarActions::leaveHiddenScope(model(), c.key, c.shows);
        EXPECT_EQ(model().scope(), c.after) << c.key.toStdString() << ' ' << c.shows;
    }
}

TEST_F(SheetsTest, aDropOnABookFilesTheReceiptsItNamesAndWithoutACoordinatorNothingElse)
{
    auto trip = book(QStringLiteral("Trip"), 0);
    auto first = receipt(QStringLiteral("1"));
    auto second = receipt(QStringLiteral("2"));
    receipt(QStringLiteral("3"));
    saveSetUp();
    EXPECT_EQ(SidebarActions::bookDropTypes().first(), QStringLiteral("text/plain"));
    EXPECT_TRUE(SidebarActions::bookDropTypes().contains(QStringLiteral("text/uri-list")));
    const QString filed =
        QStringLiteral("SELECT r.ZNOTES FROM ZRECEIPT r JOIN ZBOOK b ON b.Z_PK = r.ZBOOK ORDER BY 1");

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("scan.pdf")))});
    // A file drop needs the coordinator, which is null here. The call must return false and file
    // nothing, even though the target book exists.
    EXPECT_FALSE(SidebarActions::finishBookDrop(actions(), nullptr, {}, file, trip->id()));
    EXPECT_EQ(sql(filed), QString());

    QMimeData dragged;
    // The drag text names two of the three receipts. Receipt "3" is in the store as well, so a
    // drop that filed too much would show in the query.
    const QString text = receiptDragText({first->id(), second->id()});
    dragged.setText(text);
    EXPECT_TRUE(SidebarActions::finishBookDrop(actions(), nullptr, {text}, dragged, trip->id()));
    EXPECT_EQ(sql(filed), QStringLiteral("1\n2"));
}

TEST_F(SheetsTest, dialogsLetTheDesktopLayOutTheirButtonsAndEscapeCancels)
{
    auto doomed = book(QStringLiteral("Doomed"), 1);
    auto food = category(QStringLiteral("Food"), 0);
    saveSetUp();
    using Role = QDialogButtonBox::ButtonRole;
    // The makers return raw pointers and the loop below takes ownership. They capture the test's
    // objects by reference, so the table must not outlive this function.
    const struct {
        const char* name;
        std::function<QDialog*()> make;
        QString confirm;
        Role confirmRole;
    } cases[] = {
        {"new tag", [&] { return new NewTagSheet(model()); }, QStringLiteral("Create"),
         QDialogButtonBox::AcceptRole},
        {"new book", [&] { return new BookEditor(model(), std::nullopt); }, QStringLiteral("Create"),
         QDialogButtonBox::AcceptRole},
        {"new category", [&] { return new NewCategorySheet(model(), {}); }, QStringLiteral("Create"),
         QDialogButtonBox::AcceptRole},
        {"delete book", [&] { return new DeleteBookDialog(actions(), doomed->id()); },
         QStringLiteral("Delete Book"), QDialogButtonBox::DestructiveRole},
        {"delete category", [&] { return DeleteCategoryDialog::forSidebar(actions(), food->id(), nullptr); },
         QStringLiteral("Delete Category"), QDialogButtonBox::DestructiveRole},
        {"what's new", [] { return new WhatsNewView; }, QStringLiteral("Continue"),
         QDialogButtonBox::AcceptRole},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QDialog> dialog(c.make());
        // Escape closes the dialog. With this attribute on, Qt would schedule its own delete,
        // although the smart pointer owns the dialog; turning it off leaves one owner.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr) << c.name;
        // Roles are looked up by button text with InvalidRole as the fallback, so a missing or
        // differently worded button fails the comparison instead of passing unnoticed. The roles
        // matter because QDialogButtonBox orders buttons by role to suit the platform.
        QMap<QString, Role> roles;
        for (QAbstractButton* button : box->buttons())
            roles.insert(button->text(), box->buttonRole(button));
        EXPECT_EQ(roles.value(c.confirm, QDialogButtonBox::InvalidRole), c.confirmRole) << c.name;
        // The "Continue" dialog is excused from having a Cancel button, but Escape still has to
        // reject it below.
        if (c.confirm != QStringLiteral("Continue"))
            EXPECT_EQ(roles.value(QStringLiteral("Cancel"), QDialogButtonBox::InvalidRole),
                      QDialogButtonBox::RejectRole)
                << c.name;
        // Set up just before the key press, so it counts only what Escape causes, and exactly one
        // rejection is expected.
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_EQ(rejected.count(), 1) << c.name << ": Escape cancels";
    }
}

} // namespace
} // namespace qb::ui
