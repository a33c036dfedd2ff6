// The vocabulary panes of the settings window: categories, merchants, tags
// and reading rules, with their forms and confirmations, checked in the
// saved store and through the library's undo.

#include "QBUI/Managers/CategoryForm.h"
#include "QBUI/Managers/CategoryManager.h"
#include "QBUI/Managers/ManagerList.h"
#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/Managers/MerchantForm.h"
#include "QBUI/Managers/MerchantManager.h"
#include "QBUI/Managers/RuleForm.h"
#include "QBUI/Managers/RuleManager.h"
#include "QBUI/Managers/TagForm.h"
#include "QBUI/Managers/TagManager.h"
#include "QBUI/Shared/AmountField.h"
#include "QBUI/Sheets/DeleteCategoryDialog.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Vocabulary/ManagedVocabulary.h"

#include "SheetFixture.h"
#include "WidgetTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantList>

namespace qb::ui {
namespace {

using core::Merchant;
using core::ReadingRule;

// Drives the settings panes and their forms by clicks, typed text, selections and direct calls,
// then compares the widgets with what SQL finds in the saved store. A test usually inserts its
// objects through the helpers, calls saveSetUp(), builds a pane or a lone form, acts on it, lets
// pending work finish with settle(), and reads the result with sql(). Set-up has to be saved
// before the action, or its inserts mix with the change under test. Merchant panes also need
// waitForRows(), because their rows come from a worker. Merges, renames and applied rules are then
// undone, and some redone, to show that they form one step.
class ManagersTest : public testsupport::SheetFixture {
protected:
    // The merchant is inserted but not yet saved, so a test can still set fields on the returned
    // pointer; saveSetUp() then writes everything together.
    std::shared_ptr<Merchant> merchant(const QString& name, QStringList otherNames = {})
    {
        auto made = Merchant::make(name);
        made->setOtherNames(otherNames);
        context().insert(made);
        return made;
    }

    // Without a link the receipt carries a merchant name but no merchant, which is the state the
    // Merchants pane looks for when it links receipts.
    std::shared_ptr<core::Receipt> named(const QString& merchantName,
                                         const std::shared_ptr<Merchant>& link = {})
    {
        auto made = receipt(QString());
        made->setMerchantName(merchantName);
        made->setMerchant(link);
        return made;
    }

    // The saves of the main context from now on.
    int& countSaves()
    {
        // Call this after saveSetUp(), so that the save of the set-up is not counted, and once in
        // a test: each call connects a further handler that adds to the same counter. The returned
        // reference keeps following the count, so the caller can read it after acting.
        saves_ = 0;
        context().didSave.connect([this](const objectstore::SaveInfo&) { ++saves_; });
        return saves_;
    }

    // Goes through the visible rows, so the result has the filter and the shown order applied. A
    // test that wants the rows regardless of the filter uses allRows() instead.
    static QStringList rowTitles(const ManagerList& list)
    {
        QStringList titles;
        for (int row = 0; row < list.rows().rowCount(); ++row)
            titles.append(list.rows().visibleRow(row).title);
        return titles;
    }

    // Gives null when the pane shows another kind of detail, so an ASSERT_TRUE on the result also
    // checks which detail is shown.
    template <typename Widget>
    static Widget* detailOf(QWidget* content)
    {
        return qobject_cast<Widget*>(content);
    }

    // The bar between the labels lets a test take the first label alone with section(u'|', 0, 0)
    // when the rest of the text does not matter.
    static QString labelsOf(QWidget* content) { return testsupport::visibleLabelTexts(*content).join(u'|'); }

    // The Merchants pane reads its rows on a worker: waits until they are
    // listed (and any linking they asked for is done).
    static void waitForRows(MerchantManager& pane)
    {
        // Two waits are needed. The first covers the read that is already running; settle() then
        // lets queued work run, which can start another read after linking, and the second wait
        // covers that one. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.isReading(); }, 10000));
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.isReading(); }, 10000));
    }

    // Presses the box's button titled `title`, as the person does.
    static void press(QMessageBox* box, const QString& title)
    {
        // The title has to match exactly, so “Delete 3 Merchants” does not find a button that ends
        // in an ellipsis. The helper returns right after the click, so the loop touches no button
        // once the handlers of the click have run.
        ASSERT_TRUE(box);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == title) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << title.toStdString();
    }

    int saves_ = 0;
};

// --- Building blocks -------------------------------------------------------

TEST_F(ManagersTest, aSavingBindingSavesAtEveryWrite)
{
    auto shown = category(QStringLiteral("Food"), 1);
    saveSetUp();
    int& saves = countSaves();
    CategoryForm form(shown, context());
    // Puts the cursor behind “Food”, so the letters are appended. The key changes no text and must
    // cause no save: three letters give exactly three.
    QTest::keyClick(form.nameField(), Qt::Key_End);
    QTest::keyClicks(form.nameField(), QStringLiteral("abc"));
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(sql(QStringLiteral("SELECT ZNAME FROM ZRECEIPTCATEGORY")), QStringLiteral("Foodabc"));
}

TEST_F(ManagersTest, severalSelectedAlwaysOffersItsButton)
{
    int pressed = 0;
    // The heading, the button title and the action all come from the caller. This is why the
    // category and merchant tests can look for their own wording on the same panel.
    SeveralSelected panel(QStringLiteral("3 tags selected"), QStringLiteral("Delete 3 Tags…"),
                          [&] { ++pressed; });
    EXPECT_EQ(
        testsupport::visibleLabelTexts(panel),
        (QStringList{QStringLiteral("3 tags selected"), QStringLiteral("Select just one to edit it.")}));
    panel.deleteButton()->click();
    EXPECT_EQ(pressed, 1);
}

// --- Categories ------------------------------------------------------------

TEST_F(ManagersTest, aNewCategoryComesLastSelectedWithItsForm)
{
    CategoryManager pane(actions());
    EXPECT_EQ(labelsOf(pane.detail()->content()), QStringLiteral("Select a category"));
    EXPECT_FALSE(pane.deleteButton()->isEnabled());
    pane.newButton()->click();
    settle();
    // The first category in an empty store gets order 1, not 0: a new one takes the highest order
    // plus one, and an empty list counts as 0.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT ZNAME || ':' || ZSORTORDER || ':' || ZSYMBOLNAME || ':' || ZCOLORHEX "
                           "FROM ZRECEIPTCATEGORY")),
        QStringLiteral("New Category:1:tag:#8E8E93"));
    ASSERT_TRUE(detailOf<CategoryForm>(pane.detail()->content()));
    EXPECT_TRUE(pane.deleteButton()->isEnabled());
}

// The orders 4, 7 and 9 leave gaps on purpose. Moving row 2 to position 0 must write 0, 1 and 2 to
// the whole list, not just a new number to the moved category.
TEST_F(ManagersTest, dragAndSortRenumberEveryCategoryFromZero)
{
    category(QStringLiteral("Zed"), 4);
    // Archived, and still listed, moved and renumbered with the others. Leaving archived
    // categories out of the numbering would let two categories share an order.
    category(QStringLiteral("alpha"), 7, true);
    category(QStringLiteral("Mid"), 9);
    saveSetUp();
    CategoryManager pane(actions());
    EXPECT_EQ(rowTitles(*pane.list()),
              (QStringList{QStringLiteral("Zed"), QStringLiteral("alpha"), QStringLiteral("Mid")}));
    // The last dragged to the top.
    pane.moveCategories({2}, 0);
    settle();
    EXPECT_EQ(rowTitles(*pane.list()),
              (QStringList{QStringLiteral("Mid"), QStringLiteral("Zed"), QStringLiteral("alpha")}));
    // The inner SELECT does the sorting, because group_concat() joins names in the order in which
    // rows reach it and promises none by itself.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME || ZSORTORDER, ',') FROM (SELECT * FROM "
                                 "ZRECEIPTCATEGORY ORDER BY ZSORTORDER)")),
              QStringLiteral("Mid0,Zed1,alpha2"));
    pane.sortButton()->click();
    settle();
    // The sort ignores case: comparing character codes would put “alpha” behind “Zed”, since
    // capitals come before small letters.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME || ZSORTORDER, ',') FROM (SELECT * FROM "
                                 "ZRECEIPTCATEGORY ORDER BY ZSORTORDER)")),
              QStringLiteral("alpha0,Mid1,Zed2"));
    // Added after sorting: at the end, whatever its name.
    pane.newCategory();
    settle();
    EXPECT_EQ(rowTitles(*pane.list()).last(), QStringLiteral("New Category"));
    // Sorting left 0, 1 and 2, so the new category gets 2 + 1 = 3.
    EXPECT_EQ(pane.categories().last()->sortOrder(), 3);
}

TEST_F(ManagersTest, severalSelectedCategoriesOpenTheDeleteDialog)
{
    const auto food = category(QStringLiteral("Food"), 1);
    const auto fuel = category(QStringLiteral("Fuel"), 2);
    saveSetUp();
    CategoryManager pane(actions());
    pane.setSelection({food->id(), fuel->id()});
    auto* several = detailOf<SeveralSelected>(pane.detail()->content());
    ASSERT_TRUE(several);
    EXPECT_EQ(labelsOf(several).section(u'|', 0, 0), QStringLiteral("2 categories selected"));
    EXPECT_EQ(several->deleteButton()->text(), QStringLiteral("Delete 2 Categories…"));
    // The click opens the dialog and deletes nothing yet. Deleting starts with deleteCategories()
    // below, and the test waits for it to finish before it reads the pane.
    several->deleteButton()->click();
    ASSERT_TRUE(pane.deleteDialog());
    EXPECT_EQ(pane.deleteDialog()->deleting().size(), 2);
    pane.deleteDialog()->deleteCategories();
    waitForDeletions();
    EXPECT_TRUE(pane.categories().isEmpty());
    // The deleted ids must leave the selection as well, or the detail would still stand for
    // categories that no longer exist.
    EXPECT_TRUE(pane.selectedCategories().isEmpty());
    EXPECT_EQ(labelsOf(pane.detail()->content()), QStringLiteral("Select a category"));
}

TEST_F(ManagersTest, theDeductibleRowFollowsTheTaxLineAndKeepsItsShare)
{
    auto shown = category(QStringLiteral("Dinners"), 1);
    saveSetUp();
    CategoryForm form(shown, context());
    form.show();
    EXPECT_FALSE(form.showsDeductible());
    // The cases run on one form in this order, so the row has to appear, go, stay away and appear
    // again. The last case leaves it showing for the percentage typed below.
    const struct {
        const char* line;
        bool deductible;
    } cases[] = {
        {"scheduleC.meals", true}, {"personal.medical", false}, {"", false}, {"scheduleC.travel", true}};
    for (const auto& next : cases) {
        // Entry 0 stands for having no tax line, so the empty code goes straight to it. For other
        // codes findData() gives -1 when the picker has no such entry, which the assertion catches
        // before it could be chosen.
        const int index = *next.line ? form.taxLinePicker()->findData(QString::fromLatin1(next.line)) : 0;
        ASSERT_GE(index, 0) << next.line;
        form.chooseTaxLine(index);
        EXPECT_EQ(form.showsDeductible(), next.deductible) << next.line;
    }
    form.deductibleField()->setText(QStringLiteral("50"));
    form.commitDeductible();
    form.chooseTaxLine(0);
    // Dropping the tax line hides the percentage but keeps it: the line becomes NULL and 50 stays.
    // IFNULL is needed because joining text to NULL in SQL gives NULL, which would swallow the
    // percentage too.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT IFNULL(ZTAXLINERAW, '-') || ':' || CAST(ZDEDUCTIBLEPERCENT AS TEXT) FROM "
                           "ZRECEIPTCATEGORY")),
        QStringLiteral("-:50"));
}

TEST_F(ManagersTest, aCategoryWithAnUnknownTaxLineShowsNoChoice)
{
    auto shown = category(QStringLiteral("Odd"), 1);
    shown->setTaxLineRaw(QStringLiteral("scheduleC.nothing"));
    saveSetUp();
    CategoryForm form(shown, context());
    form.show();
    // An index of -1 means nothing is chosen, which differs from entry 0, “no tax line”. Showing
    // entry 0 would tell the person that the category has no line although the store holds a code.
    EXPECT_EQ(form.taxLinePicker()->currentIndex(), -1);
    EXPECT_FALSE(form.showsDeductible());
    // The count includes entry 0, so adding or removing a tax line in the picker changes this
    // number too.
    EXPECT_EQ(form.taxLinePicker()->count(), 26);
}

// --- Merchants -------------------------------------------------------------

TEST_F(ManagersTest, theMerchantFilterSearchesNamesFoldedAndNeverOtherNames)
{
    merchant(QStringLiteral("Café Central"));
    // The other name contains “cafe”, so this merchant would turn up for the filter “cafe” if
    // other names were searched.
    merchant(QStringLiteral("Bolt"), {QStringLiteral("cafe bolt")});
    saveSetUp();
    MerchantManager pane(model());
    waitForRows(pane);
    // A filter of blanks counts as empty: neither name contains three spaces, yet both rows stay.
    // “cafe” and “CAFÉ” find the same merchant because case and accents are folded. Bolt comes
    // first although it was inserted second, so the rows are sorted by name.
    const struct {
        const char* filter;
        QStringList shown;
    } cases[] = {
        {"", {QStringLiteral("Bolt"), QStringLiteral("Café Central")}},
        {"   ", {QStringLiteral("Bolt"), QStringLiteral("Café Central")}},
        {"cafe", {QStringLiteral("Café Central")}},
        {"CAFÉ", {QStringLiteral("Café Central")}},
        {"zzz", {}},
    };
    for (const auto& next : cases) {
        // No wait follows, because the filter works on rows that have already been read.
        pane.setFilter(QString::fromUtf8(next.filter));
        EXPECT_EQ(rowTitles(*pane.list()), next.shown) << next.filter;
    }
}

TEST_F(ManagersTest, aRecurringTemplateShowsTheCalendarAndAPinnedOneThePin)
{
    // Both pinned and repeating, so it shows which mark wins: the calendar. The letters that begin
    // the three names fix the order of the rows and so of the marks.
    auto both = merchant(QStringLiteral("A Bill"));
    both->setIsPinned(true);
    both->setRepeatMonths(1);
    merchant(QStringLiteral("B Template"))->setIsPinned(true);
    merchant(QStringLiteral("C Plain"));
    saveSetUp();
    MerchantManager pane(model());
    waitForRows(pane);
    QStringList marks;
    for (const ManagerRow& row : pane.list()->rows().allRows())
        marks.append(row.trailingSymbol + u'/' + row.trailingName);
    // Symbol and spoken name are joined with a slash, so a lone “/” means that the plain merchant
    // has neither.
    EXPECT_EQ(marks, (QStringList{QStringLiteral("calendar.badge.clock/Recurring bill"),
                                  QStringLiteral("pin.fill/Template"), QStringLiteral("/")}));
}

TEST_F(ManagersTest, deletingAMerchantKeepsItsReceiptsNamesAndItStaysDeleted)
{
    const auto acme = merchant(QStringLiteral("Acme"), {QStringLiteral("ACME Corp.")});
    const auto bolt = merchant(QStringLiteral("Bolt"));
    // One receipt is linked to Acme and the next one only bears its name. After the deletion both
    // must keep the name and have no merchant.
    named(QStringLiteral("Acme"), acme);
    named(QStringLiteral("Acme"));
    saveSetUp();
    MerchantManager pane(model());
    waitForRows(pane);
    // A selected merchant the filter hides is not acted on.
    pane.setSelection({acme->id(), bolt->id()});
    pane.setFilter(QStringLiteral("ac"));
    // Two merchants are selected but the filter “ac” leaves only Acme visible, so the detail is
    // the form for one merchant and not the panel for several.
    ASSERT_TRUE(detailOf<MerchantForm>(pane.detail()->content()));
    pane.deleteButton()->click();
    ASSERT_TRUE(pane.deleteConfirmation());
    EXPECT_EQ(pane.deleteConfirmation()->text(), QStringLiteral("Delete “Acme”?"));
    press(pane.deleteConfirmation(), QStringLiteral("Delete Merchant"));
    waitForRows(pane);
    // The whole selection is emptied, Bolt included, although Bolt was hidden by the filter and
    // stays in the store.
    EXPECT_TRUE(pane.selection().isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM ZMERCHANT")), QStringLiteral("Bolt"));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ZMERCHANTNAME || ':' || IFNULL(ZMERCHANT, '-'), ',') FROM "
                           "ZRECEIPT")),
        QStringLiteral("Acme:-,Acme:-"));
    // Both the name and the other name are remembered, in lower case. Linking consults this list,
    // so receipts that still say “Acme” do not bring the merchant back.
    EXPECT_EQ(defaults_->list(QStringLiteral("deletedMerchantNames")),
              QVariantList({QStringLiteral("acme"), QStringLiteral("acme corp.")}));
    // Shown again, the pane makes no Acme from its receipts.
    MerchantManager again(model());
    waitForRows(again);
    // Asks for linking once more. The two receipts named Acme have no merchant now, and without
    // the remembered names linking would make one for them, as it does for “Fresh Bakery” in the
    // next test.
    again.linkOnAppear();
    waitForRows(again);
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM ZMERCHANT")), QStringLiteral("Bolt"));
}

TEST_F(ManagersTest, thePaneLinksReceiptsNotYetSavedAndSavesWhatTheContextHeld)
{
    merchant(QStringLiteral("Bolt"));
    saveSetUp();
    // The inspector's edits wait for their debounced save when the pane
    // opens: a new confirmed receipt, and a change to another.
    named(QStringLiteral("Fresh Bakery"));
    named(QStringLiteral("Bolt"));
    // Guards the test itself: with nothing pending in the context, the check after the wait would
    // pass without proving that the pane saved.
    ASSERT_TRUE(context().hasChanges());
    MerchantManager pane(model());
    waitForRows(pane);
    EXPECT_FALSE(context().hasChanges());
    // The receipt named Bolt joins the merchant that exists, while “Fresh Bakery” matches none and
    // gets a new one. The result is two merchants for two receipts, and no second Bolt.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM (SELECT ZNAME FROM ZMERCHANT ORDER BY "
                                 "ZNAME)")),
              QStringLiteral("Bolt,Fresh Bakery"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZMERCHANT IS NOT NULL")),
              QStringLiteral("2"));
    EXPECT_EQ(rowTitles(*pane.list()), QStringList({QStringLiteral("Bolt"), QStringLiteral("Fresh Bakery")}));
}

TEST_F(ManagersTest, thePaneLinksConfirmedReceiptsWhenShownAndListsTheMerchantsItMade)
{
    // The blanks around the name are dropped when the merchant is made, so the list and the store
    // say “Zed Shop”.
    named(QStringLiteral("  Zed Shop "));
    // In this review state a receipt is left out of linking. It is the one receipt without a
    // merchant that the count below finds.
    named(QStringLiteral("Waiting Shop"))->setReviewStateRaw(1);
    saveSetUp();
    MerchantManager pane(model());
    waitForRows(pane);
    EXPECT_EQ(rowTitles(*pane.list()), QStringList({QStringLiteral("Zed Shop")}));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM ZMERCHANT")),
              QStringLiteral("Zed Shop"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZMERCHANT IS NULL")),
              QStringLiteral("1"));
    // Shown again with nothing to link: nothing is saved.
    int& saves = countSaves();
    pane.hide();
    pane.show();
    waitForRows(pane);
    // The waiting receipt still has no merchant, so an unlinked receipt alone must not lead to a
    // save.
    EXPECT_EQ(saves, 0);
}

TEST_F(ManagersTest, severalMerchantsAreDeletedAfterOneQuestion)
{
    QSet<QUuid> ids;
    for (const char* name : {"A", "B", "C"})
        ids.insert(merchant(QString::fromLatin1(name))->id());
    saveSetUp();
    MerchantManager pane(model());
    waitForRows(pane);
    pane.setSelection(ids);
    auto* several = detailOf<SeveralSelected>(pane.detail()->content());
    ASSERT_TRUE(several);
    EXPECT_EQ(several->deleteButton()->text(), QStringLiteral("Delete 3 Merchants…"));
    several->deleteButton()->click();
    ASSERT_TRUE(pane.deleteConfirmation());
    EXPECT_EQ(pane.deleteConfirmation()->text(), QStringLiteral("Delete 3 merchants?"));
    // The button of the panel ends in an ellipsis because it only asks; the one in the box has
    // none and carries out the deletion of all three.
    press(pane.deleteConfirmation(), QStringLiteral("Delete 3 Merchants"));
    settle();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZMERCHANT")), QStringLiteral("0"));
}

TEST_F(ManagersTest, theDeleteCommandWithOnlyHiddenMerchantsSelectedAsksNothing)
{
    const auto acme = merchant(QStringLiteral("Acme"));
    saveSetUp();
    MerchantManager pane(model());
    waitForRows(pane);
    pane.setSelection({acme->id()});
    pane.setFilter(QStringLiteral("zzz"));
    EXPECT_FALSE(pane.deleteButton()->isEnabled());
    // Called directly, since a disabled button ignores clicks. The command has to check for itself
    // that a selected merchant is visible.
    pane.askToDelete();
    EXPECT_FALSE(pane.deleteConfirmation());
    // The hidden merchant stays selected: a filter narrows what commands act on without changing
    // the selection.
    EXPECT_EQ(pane.selection(), QSet<QUuid>({acme->id()}));
}

TEST_F(ManagersTest, renamingAMerchantRenamesItsReceiptsAsOneUndoStep)
{
    const auto acme = merchant(QStringLiteral("Acme"));
    named(QStringLiteral("Acme"), acme);
    named(QStringLiteral("acme"));
    saveSetUp();
    MerchantForm form(acme, context(), {});
    // One receipt counts through its link and the other through its name alone, compared without
    // regard to case, so the note speaks of 2.
    EXPECT_EQ(form.receiptCount(), 2);
    // The form is never shown here, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the note would be seen once the form is.
    EXPECT_TRUE(form.renameNote()->isVisibleTo(&form));
    EXPECT_EQ(form.renameNote()->text(),
              QStringLiteral("Renaming also renames its 2 receipts. The old name is kept, "
                             "so receipts read under it still match."));
    form.nameField()->setText(QStringLiteral("Acme Corp"));
    form.commitMerchantName();
    settle();
    EXPECT_EQ(sql(QStringLiteral("SELECT ZNAME FROM ZMERCHANT")), QStringLiteral("Acme Corp"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZMERCHANTNAME, ',') FROM ZRECEIPT")),
              QStringLiteral("Acme Corp,Acme Corp"));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Rename Merchant"));
    undoLast();
    EXPECT_EQ(sql(QStringLiteral("SELECT ZNAME FROM ZMERCHANT")), QStringLiteral("Acme"));
    // Undo gives each receipt its own former spelling back, “Acme” and “acme”. Renaming backwards
    // would have made both “Acme”.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZMERCHANTNAME, ',') FROM ZRECEIPT")),
              QStringLiteral("Acme,acme"));
    // Nothing is left to undo, so the merchant and its receipts changed in a single step.
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(ManagersTest, theNameOfAnotherMerchantAsksBeforeMergingIntoIt)
{
    const auto volt = merchant(QStringLiteral("Volt"));
    const auto bolt = merchant(QStringLiteral("Bolt"));
    named(QStringLiteral("Volt"), volt);
    named(QStringLiteral("Bolt"), bolt);
    const auto folder = core::Folder::make(QStringLiteral("Volt"));
    // The folder’s filter refers to the merchant by name, not by id, so a merge has to rewrite the
    // filter or the folder would look for a name that is gone.
    folder->setFilterData(
        *core::ReceiptFilter({}, QString(), {core::ReceiptFilter::Token::merchant(QStringLiteral("Volt"))})
             .encoded());
    context().insert(folder);
    saveSetUp();
    MerchantManager pane(model());
    waitForRows(pane);
    pane.setSelection({volt->id()});
    auto* form = detailOf<MerchantForm>(pane.detail()->content());
    ASSERT_TRUE(form);

    // Cancelled: nothing changes and the field shows the name again.
    form->nameField()->setText(QStringLiteral("BOLT"));
    // “BOLT” equals the name of another merchant when case is ignored, so the commit asks about a
    // merge instead of renaming Volt.
    form->commitMerchantName();
    ASSERT_TRUE(form->mergeConfirmation());
    EXPECT_EQ(form->mergeConfirmation()->text(), QStringLiteral("Merge into “Bolt”?"));
    EXPECT_EQ(
        form->mergeConfirmation()->informativeText(),
        QStringLiteral("A merchant with this name already exists. Its receipts and the ones of “Volt” become "
                       "one merchant, which remembers both names."));
    // A second commit (the focus leaving the field) asks nothing more.
    form->commitMerchantName();
    press(form->mergeConfirmation(), QStringLiteral("Cancel"));
    settle();
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Volt"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZMERCHANT")), QStringLiteral("2"));

    // Merged: Volt's receipt goes to Bolt under Bolt's spelling, as one step.
    form->nameField()->setText(QStringLiteral("BOLT"));
    form->commitMerchantName();
    press(form->mergeConfirmation(), QStringLiteral("Merge"));
    waitForRows(pane);
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM ZMERCHANT")), QStringLiteral("Bolt"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZMERCHANTNAME, ',') FROM ZRECEIPT")),
              QStringLiteral("Bolt,Bolt"));
    // The selected merchant was Volt, which the merge removed. The selection moves to the one that
    // took its receipts, so the pane does not end up with an id that no row has.
    EXPECT_EQ(pane.selection(), QSet<QUuid>({bolt->id()}));
    EXPECT_EQ(rowTitles(*pane.list()), QStringList({QStringLiteral("Bolt")}));
    // The smart folder that looked for Volt looks for Bolt.
    EXPECT_TRUE(sql(QStringLiteral("SELECT CAST(ZFILTERDATA AS TEXT) FROM ZFOLDER"))
                    .contains(QStringLiteral("Bolt")));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Merge Merchants"));
    undoLast();
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT group_concat(ZNAME, ',') FROM (SELECT ZNAME FROM ZMERCHANT ORDER BY ZNAME)")),
              QStringLiteral("Bolt,Volt"));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ZMERCHANTNAME, ',') FROM (SELECT ZMERCHANTNAME FROM ZRECEIPT "
                           "ORDER BY ZMERCHANTNAME)")),
        QStringLiteral("Bolt,Volt"));
    // The folder itself is called “Volt” too, so the query reads the filter data alone; the
    // folder’s name could not tell whether the filter was restored.
    EXPECT_TRUE(sql(QStringLiteral("SELECT CAST(ZFILTERDATA AS TEXT) FROM ZFOLDER"))
                    .contains(QStringLiteral("Volt")));

    // Redone, the merge is whole again: names, receipts and the folder.
    ASSERT_TRUE(undo().canRedo());
    undo().redo();
    settle();
    // The sql() checks read the store, so what redo changed in the context has to be saved before
    // them.
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM ZMERCHANT")), QStringLiteral("Bolt"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZMERCHANTNAME, ',') FROM ZRECEIPT")),
              QStringLiteral("Bolt,Bolt"));
    EXPECT_TRUE(sql(QStringLiteral("SELECT CAST(ZFILTERDATA AS TEXT) FROM ZFOLDER"))
                    .contains(QStringLiteral("Bolt")));
}

TEST_F(ManagersTest, aMerchantNameStillBeingTypedWhenTheFormGoesIsDropped)
{
    const auto acme = merchant(QStringLiteral("Acme"));
    const auto bolt = merchant(QStringLiteral("Bolt"));
    saveSetUp();
    MerchantManager pane(model());
    waitForRows(pane);
    // Keyboard focus goes to a widget in a shown, active window, so the pane is sized, shown and
    // activated before the name field is given the focus.
    pane.resize(900, 600);
    pane.show();
    QApplication::setActiveWindow(&pane);
    pane.setSelection({acme->id()});
    auto* form = qobject_cast<MerchantForm*>(pane.detail()->content());
    ASSERT_TRUE(form);
    form->nameField()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->nameField()->hasFocus(); }, 2000));
    QTest::keyClick(form->nameField(), Qt::Key_End);
    QTest::keyClicks(form->nameField(), QStringLiteral(" Corp"));
    // Selecting Bolt replaces the form while “Acme Corp” is typed but not committed. The text is
    // dropped, unlike in the tag form, which keeps a new name when it goes. A merchant’s name also
    // changes its receipts.
    pane.setSelection({bolt->id()});
    settle();
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT group_concat(ZNAME, ',') FROM (SELECT ZNAME FROM ZMERCHANT ORDER BY ZNAME)")),
              QStringLiteral("Acme,Bolt"));
}

TEST_F(ManagersTest, otherNamesAreSplitAtCommasAndTrimmedOfSpacesAndTabs)
{
    // The first text splits into “a”, “ b”, an empty piece, “c ” and a blank; trimming and
    // dropping the empty ones leaves a, b and c. Repeated names are kept, as the second case
    // shows.
    const struct {
        const char* typed;
        QStringList stored;
    } cases[] = {
        {"a, b,,c , ", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"a, a", {QStringLiteral("a"), QStringLiteral("a")}},
        {"\tCafé\t,  ", {QStringLiteral("Café")}},
        {"", {}},
    };
    for (const auto& next : cases)
        EXPECT_EQ(MerchantForm::otherNamesFromText(QString::fromUtf8(next.typed)), next.stored) << next.typed;
}

TEST_F(ManagersTest, aTemplateAsksWhetherItIsABill)
{
    auto pinned = merchant(QStringLiteral("Power Co"));
    pinned->setIsPinned(true);
    saveSetUp();
    MerchantForm form(pinned, context(), {});
    form.show();
    // Pinned without a schedule is the state in which the form puts the question. Answering it
    // changes both values, so the section goes away.
    EXPECT_TRUE(form.templateSection()->isVisibleTo(&form));
    EXPECT_FALSE(form.showsSchedule());
    form.answerTemplate(core::RecurringBills::Schedule::monthly);
    EXPECT_FALSE(form.templateSection()->isVisibleTo(&form));
    EXPECT_TRUE(form.showsSchedule());
    EXPECT_FALSE(form.showsLastBill());
    // Reads as repeating every 1 month, no longer pinned, a first bill set and no last one. The
    // brackets are needed because || binds tighter than IS NULL in SQLite.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT ZREPEATMONTHS || ':' || ZISPINNED || ':' || (ZREPEATSFROM IS NOT NULL) || "
                           "':' || (ZREPEATSUNTIL IS NULL) FROM ZMERCHANT")),
        QStringLiteral("1:0:1:1"));
    // Stopping brings up the date of the last bill, and resuming takes it away again, while the
    // merchant keeps its schedule.
    form.setStopped(true);
    EXPECT_TRUE(form.showsLastBill());
    form.setStopped(false);
    EXPECT_FALSE(form.showsLastBill());
    // "Never" keeps the first bill for a later schedule.
    form.chooseRepeats(0);
    EXPECT_FALSE(form.showsSchedule());
    EXPECT_EQ(sql(QStringLiteral("SELECT ZREPEATMONTHS || ':' || (ZREPEATSFROM IS NOT NULL) FROM ZMERCHANT")),
              QStringLiteral("0:1"));
}

TEST_F(ManagersTest, theTaxIDFieldShowsInAGreekLibraryOrWhileTheMerchantHasOne)
{
    auto plain = merchant(QStringLiteral("Acme"));
    plain->setTaxID(QStringLiteral(" 123 "));
    saveSetUp();
    {
        MerchantForm form(plain, context(), {});
        form.show();
        // The library is not a Greek one yet, so the field shows only because the merchant has a
        // tax ID. Clearing it hides the field at once.
        EXPECT_TRUE(form.showsTaxID());
        form.editTaxID(QString());
        EXPECT_FALSE(form.showsTaxID());
        // An emptied field is stored as NULL and not as an empty text; the dash comes from IFNULL.
        EXPECT_EQ(sql(QStringLiteral("SELECT IFNULL(ZTAXID, '-') FROM ZMERCHANT")), QStringLiteral("-"));
    }
    auto settings = core::LibrarySettings::current(context(), core::RegionProfile::unitedStates);
    ASSERT_TRUE(settings.ok());
    (*settings)->setRegion(core::RegionProfile::greece);
    saveSetUp();
    MerchantForm greek(plain, context(), {});
    greek.show();
    // The merchant’s tax ID was cleared above, so the region of the library alone makes the field
    // show.
    EXPECT_TRUE(greek.showsTaxID());
    greek.editTaxID(QStringLiteral(" 999 "));
    // The brackets make the blanks visible: the tax ID is stored as typed, without trimming.
    EXPECT_EQ(sql(QStringLiteral("SELECT '[' || ZTAXID || ']' FROM ZMERCHANT")), QStringLiteral("[ 999 ]"));
}

// --- Tags ------------------------------------------------------------------

TEST_F(ManagersTest, theTagsPaneSaysWhetherTheLibraryHasTags)
{
    // With no tags the pane says that there are none, because asking the person to select one
    // would be pointless. The second pane is built after a tag has been saved and asks for a
    // selection.
    TagManager empty(model());
    EXPECT_EQ(labelsOf(empty.detail()->content()).section(u'|', 0, 0), QStringLiteral("No Tags"));
    tag(QStringLiteral("Travel"));
    saveSetUp();
    TagManager some(model());
    EXPECT_EQ(labelsOf(some.detail()->content()).section(u'|', 0, 0), QStringLiteral("Select a tag"));
}

TEST_F(ManagersTest, newTagTakesAFreeNameClearsTheFilterAndFocusesTheName)
{
    tag(QStringLiteral("New Tag"));
    tag(QStringLiteral("New Tag 2"));
    saveSetUp();
    TagManager pane(model());
    pane.resize(800, 500);
    pane.show();
    // This filter matches no tag, so a new one would be hidden as soon as it was made. newTag()
    // has to clear it for the row to be seen and edited.
    pane.setFilter(QStringLiteral("zzz"));
    pane.newTag();
    settle();
    EXPECT_TRUE(pane.filterField()->text().isEmpty());
    ASSERT_EQ(pane.selectedTags().size(), 1);
    // “New Tag” and “New Tag 2” are taken, so the next free number is 3.
    EXPECT_EQ(pane.selectedTags().first()->name(), QStringLiteral("New Tag 3"));
    TagForm* form = pane.form();
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->nameField()->hasFocus(); }, 2000));
}

TEST_F(ManagersTest, theTagsRemovalMessageCountsEachLiveReceiptOnce)
{
    const auto travel = tag(QStringLiteral("Travel"));
    const auto client = tag(QStringLiteral("Client"));
    const auto gone = tag(QStringLiteral("Gone"));
    // Travel and Client are on two receipts each and share this one, so together they touch 3
    // receipts, not 4.
    receipt(QStringLiteral("shared"))->setTags({travel, client});
    receipt(QStringLiteral("train"))->setTags({travel});
    receipt(QStringLiteral("lunch"))->setTags({client});
    // This receipt is deleted, so it does not count: the message for its tag says that no receipts
    // have it.
    receipt(QStringLiteral("deleted"), true)->setTags({gone});
    saveSetUp();
    EXPECT_EQ(TagManager::tagsRemovalMessage({travel, client}),
              QStringLiteral("They are taken off 3 receipts. The receipts themselves stay as they are."));
    EXPECT_EQ(TagManager::tagsRemovalMessage({gone}), QStringLiteral("No receipts have this tag."));
    EXPECT_EQ(TagManager::tagsRemovalMessage({travel}),
              QStringLiteral("It is taken off 2 receipts. The receipts themselves stay as they are."));

    TagManager pane(model());
    QMenu menu;
    pane.setSelection({travel->id(), client->id()});
    // A row outside the selection asks about that row alone.
    pane.fillRowMenu(menu, gone);
    item(menu, QStringLiteral("Delete…"))->trigger();
    ASSERT_TRUE(pane.deleteConfirmation());
    EXPECT_EQ(pane.deleteConfirmation()->text(), QStringLiteral("Delete the tag “Gone”?"));
    // Closing the box answers no, so Gone is still in the store at the end of the test.
    pane.deleteConfirmation()->close();
    settle();
    QMenu inside;
    pane.fillRowMenu(inside, travel);
    item(inside, QStringLiteral("Delete…"))->trigger();
    ASSERT_TRUE(pane.deleteConfirmation());
    // The row belongs to the selection this time, so the question covers both selected tags and
    // not just the one under the menu.
    EXPECT_EQ(pane.deleteConfirmation()->text(), QStringLiteral("Delete 2 tags?"));
    press(pane.deleteConfirmation(), QStringLiteral("Delete 2 Tags"));
    settle();
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM ZRECEIPTTAG")),
              QStringLiteral("Gone"));
    EXPECT_TRUE(pane.selection().isEmpty());
}

TEST_F(ManagersTest, typingAnotherTagsNameAsksToMergeAndTheMergeIsOneStep)
{
    const auto trips = tag(QStringLiteral("Trips"));
    const auto travel = tag(QStringLiteral("Travel"));
    receipt(QStringLiteral("a"))->setTags({trips});
    receipt(QStringLiteral("b"))->setTags({travel, trips});
    saveSetUp();
    TagManager pane(model());
    pane.setSelection({trips->id()});
    TagForm* form = pane.form();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->mergePicker()->count(), 2);
    form->nameField()->setText(QStringLiteral("  TRAVEL "));
    form->commitName(true);
    // The field goes back to the old name as soon as the question comes up, before it is answered.
    // The merchant form differs: it restores its field when the merge is cancelled.
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Trips"));
    ASSERT_TRUE(pane.mergeConfirmation());
    EXPECT_EQ(pane.mergeConfirmation()->text(), QStringLiteral("Merge “Trips” into “Travel”?"));
    EXPECT_EQ(
        pane.mergeConfirmation()->informativeText(),
        QStringLiteral(
            "Its receipts get “Travel” instead, and smart folders that look for it look for that tag."));
    press(pane.mergeConfirmation(), QStringLiteral("Merge"));
    settle();
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM ZRECEIPTTAG")),
              QStringLiteral("Travel"));
    EXPECT_EQ(pane.selection(), QSet<QUuid>({travel->id()}));
    // The first receipt gets Travel in place of Trips, and the second had both tags and must end
    // up with one Travel. The row therefore counts 2, not 3.
    EXPECT_EQ(pane.list()->rows().visibleRow(0).trailingText, QStringLiteral("2"));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Merge Tags"));
    undoLast();
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM (SELECT ZNAME FROM ZRECEIPTTAG ORDER BY "
                           "ZNAME)")),
        QStringLiteral("Travel,Trips"));

    ASSERT_TRUE(undo().canRedo());
    undo().redo();
    settle();
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM ZRECEIPTTAG")),
              QStringLiteral("Travel"));
}

TEST_F(ManagersTest, aTagFormThatGoesKeepsANewNameButNeverMerges)
{
    const auto trips = tag(QStringLiteral("Trips"));
    const auto travel = tag(QStringLiteral("Travel"));
    saveSetUp();
    TagManager pane(model());
    pane.setSelection({trips->id()});
    pane.form()->nameField()->setText(QStringLiteral("Travel"));
    // The form goes while its field holds the name of another tag. Leaving is no answer to a merge
    // question, so none is asked and Trips keeps its name.
    pane.setSelection({travel->id()});
    EXPECT_FALSE(pane.mergeConfirmation());
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTTAG WHERE ZNAME = 'Trips'")),
              QStringLiteral("1"));
    // The form now belongs to Travel, and no tag is called Journeys, so the new name is saved when
    // the selection moves on.
    pane.form()->nameField()->setText(QStringLiteral("Journeys"));
    pane.setSelection({trips->id()});
    settle();
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ZNAME, ',') FROM (SELECT ZNAME FROM ZRECEIPTTAG ORDER BY "
                           "ZNAME)")),
        QStringLiteral("Journeys,Trips"));
}

// --- Rules -----------------------------------------------------------------

TEST_F(ManagersTest, newRulesComeLastAndTheirTitlesSayWhatTheyLookFor)
{
    RuleManager pane(model());
    EXPECT_EQ(labelsOf(pane.detail()->content()).section(u'|', 0, 0), QStringLiteral("Reading rules"));
    EXPECT_FALSE(pane.deleteButton()->isEnabled());
    pane.newRule();
    settle();
    // The first rule gets order 1, an empty text and is enabled from the start.
    EXPECT_EQ(sql(QStringLiteral("SELECT ZSORTORDER || ':' || ZTEXT || ':' || ZISENABLED FROM ZREADINGRULE")),
              QStringLiteral("1::1"));
    ASSERT_TRUE(detailOf<RuleForm>(pane.detail()->content()));
    // Only a truly empty text gives “New Rule”. Two blanks are a text and appear between the
    // quotes, so the person can see that something is there.
    const struct {
        const char* text;
        ReadingRule::Target target;
        const char* title;
    } cases[] = {
        {"", ReadingRule::Target::text, "New Rule"},
        {"Acme", ReadingRule::Target::text, "“Acme”"},
        {"Acme", ReadingRule::Target::fileName, "File name: “Acme”"},
        {"  ", ReadingRule::Target::text, "“  ”"},
    };
    for (const auto& next : cases) {
        auto rule = ReadingRule::make(QString::fromUtf8(next.text), std::nullopt);
        rule->setTarget(next.target);
        EXPECT_EQ(RuleManager::ruleTitle(*rule), QString::fromUtf8(next.title));
    }
}

TEST_F(ManagersTest, rulesAreNumberedInTheirNewOrderAndDeletedWithoutAQuestion)
{
    QList<std::shared_ptr<ReadingRule>> made;
    for (const char* text : {"one", "two", "three"}) {
        auto rule = ReadingRule::make(QString::fromLatin1(text), QStringLiteral("Shop"));
        // The size is read before the rule is appended, so the orders are 1, 6 and 11, with gaps
        // that the move below has to close.
        rule->setSortOrder(made.size() * 5 + 1);
        context().insert(rule);
        made.append(rule);
    }
    made[1]->setIsEnabled(false);
    saveSetUp();
    RuleManager pane(model());
    // A disabled rule stays in the list at its place and is drawn as secondary.
    EXPECT_TRUE(pane.list()->rows().visibleRow(1).secondary);
    EXPECT_EQ(pane.list()->rows().visibleRow(0).caption, QStringLiteral("Merchant: Shop"));
    pane.moveRules({2}, 0);
    settle();
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ZTEXT || ZSORTORDER, ',') FROM (SELECT * FROM ZREADINGRULE "
                           "ORDER BY ZSORTORDER)")),
        QStringLiteral("three0,one1,two2"));
    pane.setSelectedID(made[0]->id());
    // Takes effect without a box to press, unlike the deletion of categories, merchants and tags.
    pane.deleteRule();
    settle();
    // Deleting leaves a gap: the orders stay 0 and 2, since their sequence is all that counts
    // until the next move renumbers them.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ZTEXT || ZSORTORDER, ',') FROM (SELECT * FROM ZREADINGRULE "
                           "ORDER BY ZSORTORDER)")),
        QStringLiteral("three0,two2"));
    EXPECT_FALSE(pane.selectedRule());
    pane.newRule();
    // The highest order, 2, plus one. Taking the number of rules left would give 2 and clash with
    // the last rule.
    EXPECT_EQ(pane.selectedRule()->sortOrder(), 3);
}

TEST_F(ManagersTest, applyingARuleChangesExactlyTheReceiptsItCountedAsOneStep)
{
    const auto food = category(QStringLiteral("Food"), 1);
    // The text has three blanks between its words and still finds “AMZN” and “Mktp” on separate
    // lines: case is ignored, and a run of blanks or line breaks counts as one blank. The
    // merchant’s outer blanks are dropped when the rule is applied.
    auto rule = ReadingRule::make(QStringLiteral("amzn   mktp"), QStringLiteral("  Amazon "));
    rule->setCategoryID(food->id());
    context().insert(rule);
    const auto matching = receipt(QStringLiteral("a"));
    matching->setRecognizedText(QStringLiteral("ORDER\nAMZN\nMktp 12.00"));
    // Matches the rule but already has its merchant and category, so there is nothing to change
    // and it is not counted.
    const auto already = receipt(QStringLiteral("b"));
    already->setRecognizedText(QStringLiteral("amzn mktp"));
    already->setMerchantName(QStringLiteral("Amazon"));
    already->setCategory(food);
    // Differs from the rule only in the case of the merchant name. That is a change, so this
    // receipt and the first one make up the 2 in the question.
    const auto otherCase = receipt(QStringLiteral("c"));
    otherCase->setRecognizedText(QStringLiteral("AMZN MKTP"));
    otherCase->setMerchantName(QStringLiteral("amazon"));
    otherCase->setCategory(food);
    const auto deleted = receipt(QStringLiteral("d"), true);
    deleted->setRecognizedText(QStringLiteral("amzn mktp"));
    receipt(QStringLiteral("e"))->setRecognizedText(QStringLiteral("nothing here"));
    saveSetUp();

    RuleForm form(rule, context());
    // Searches and asks but changes no receipt; the changes are made when Update is pressed.
    form.findMatches();
    ASSERT_TRUE(form.applyConfirmation());
    EXPECT_EQ(form.applyConfirmation()->text(), QStringLiteral("Update 2 receipts?"));
    EXPECT_EQ(form.applyConfirmation()->informativeText(),
              QStringLiteral(
                  "Receipts whose text contains “amzn   mktp” get this rule’s merchant, category and book."));
    press(form.applyConfirmation(), QStringLiteral("Update"));
    settle();
    // The notes hold the letter of each receipt, so every part reads as letter, merchant and
    // whether it has a category. The deleted receipt d contains the text and still stays
    // unchanged.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ZNOTES || ':' || IFNULL(ZMERCHANTNAME, '-') || ':' || "
                           "(ZCATEGORY IS NOT NULL), ',') FROM (SELECT * FROM ZRECEIPT ORDER BY ZNOTES)")),
        QStringLiteral("a:Amazon:1,b:Amazon:1,c:Amazon:1,d:-:0,e:-:0"));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Apply Rule"));
    undoLast();
    // The third receipt gets “amazon” back in its own spelling, while the second, which the rule
    // never changed, stays as it was.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ZNOTES || ':' || IFNULL(ZMERCHANTNAME, '-') || ':' || "
                           "(ZCATEGORY IS NOT NULL), ',') FROM (SELECT * FROM ZRECEIPT ORDER BY ZNOTES)")),
        QStringLiteral("a:-:0,b:Amazon:1,c:amazon:1,d:-:0,e:-:0"));
    EXPECT_FALSE(undo().canUndo());

    // Redone, the rule's changes come back as one step.
    ASSERT_TRUE(undo().canRedo());
    undo().redo();
    settle();
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ZNOTES || ':' || IFNULL(ZMERCHANTNAME, '-') || ':' || "
                           "(ZCATEGORY IS NOT NULL), ',') FROM (SELECT * FROM ZRECEIPT ORDER BY ZNOTES)")),
        QStringLiteral("a:Amazon:1,b:Amazon:1,c:Amazon:1,d:-:0,e:-:0"));
    EXPECT_FALSE(undo().canRedo());
}

TEST_F(ManagersTest, applyIsOffForSpacesAndFindsNothingForALineBreak)
{
    auto rule = ReadingRule::make(QStringLiteral("  \t"), QStringLiteral("Shop"));
    context().insert(rule);
    // Has some text on purpose: a search text that shrank to nothing would match it, and the box
    // would offer a change.
    receipt(QStringLiteral("a"))->setRecognizedText(QStringLiteral("anything"));
    saveSetUp();
    RuleForm form(rule, context());
    EXPECT_FALSE(form.applyButton()->isEnabled());
    form.editText(QStringLiteral("\n"));
    // The button goes by blanks and tabs alone, so a line break turns it on. The search then finds
    // nothing, and the box has Cancel but no Update.
    EXPECT_TRUE(form.applyButton()->isEnabled());
    form.findMatches();
    ASSERT_TRUE(form.applyConfirmation());
    EXPECT_EQ(form.applyConfirmation()->text(), QStringLiteral("No receipts to change"));
    EXPECT_EQ(testsupport::visibleButtonTexts(*form.applyConfirmation()),
              QStringList({QStringLiteral("Cancel")}));
}

TEST_F(ManagersTest, theRuleFormWritesEachFieldAsTyped)
{
    const auto archived = category(QStringLiteral("Old"), 1, true);
    // Archived and not used by the rule, so the picker must leave it out. “Old” is archived too,
    // but without it the picker could not show what the rule holds.
    category(QStringLiteral("Hidden"), 2, true);
    const auto shop = category(QStringLiteral("Shop"), 3);
    book(QStringLiteral("Gone"), 1, true);
    auto rule = ReadingRule::make(QStringLiteral("x"), std::nullopt);
    rule->setCategoryID(archived->id());
    context().insert(rule);
    saveSetUp();
    RuleForm form(rule, context());
    // The archived category the rule holds is offered, no other.
    QStringList categories;
    for (int i = 0; i < form.categoryPicker()->count(); ++i)
        categories.append(form.categoryPicker()->itemText(i));
    EXPECT_EQ(categories,
              (QStringList{QStringLiteral("Don’t change"), QStringLiteral("Old"), QStringLiteral("Shop")}));
    EXPECT_EQ(form.categoryPicker()->currentText(), QStringLiteral("Old"));
    // The one book is archived and the rule does not hold it, so a single entry is left.
    EXPECT_EQ(form.bookPicker()->count(), 1);
    form.editMerchant(QStringLiteral(" Acme "));
    // The entries carry the id of their category, so the choice does not depend on its position or
    // name.
    form.chooseCategory(form.categoryPicker()->findData(shop->id()));
    form.chooseTarget(1);
    EXPECT_EQ(form.textLabel()->text(), QStringLiteral("When the file name contains"));
    // The blanks around the merchant are stored as typed; they are dropped later, when the rule is
    // applied. Trimming at each key would make it impossible to type a name of two words.
    EXPECT_EQ(sql(QStringLiteral("SELECT '[' || ZMERCHANTNAME || ']' || ZTARGETRAW FROM ZREADINGRULE")),
              QStringLiteral("[ Acme ]fileName"));
    form.editMerchant(QString());
    // An emptied merchant is stored as NULL, not as an empty text.
    EXPECT_EQ(sql(QStringLiteral("SELECT IFNULL(ZMERCHANTNAME, '-') FROM ZREADINGRULE")),
              QStringLiteral("-"));
}

} // namespace
} // namespace qb::ui
