/*
 * Drives in-cell editing of the receipt list with real key events over three receipts, and checks
 * where the edit lands, what is stored and when the model may reload. SetUp stores the receipts; a
 * test then calls open(), which builds the table, the editor over it and the editing that joins
 * editor and model, so nothing may touch editor_ or editing_ before that. press() sends a key and
 * lets queued work run, where() turns the editor's state into one comparable string, and
 * storedMerchants() saves and then reads the names back from the database.
 */
#include "QBUI/ReceiptEditing/ListCellEditor.h"
#include "QBUI/ReceiptList/ListCellEditing.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"

#include "ReceiptTableDouble.h"
#include "ScopedLocale.h"
#include "SheetFixture.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace qb::ui {
namespace {

using core::CustomField;
using core::CustomFieldKind;
using core::Receipt;
using foundation::Calendar;
using foundation::Date;

class ListCellEditingTest : public testsupport::SheetFixture {
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        done_ = CustomField::make(QStringLiteral("Done"), CustomFieldKind::checkbox);
        context().insert(done_);
        // The notes differ: Alpha's fits one line, Beta's has two and Gamma has none, which
        // decides whether a Notes cell opens in place. Days 3, 2 and 1 put the receipts in rows 0,
        // 1 and 2, the numbers that the tests write out.
        alpha_ = dated(QStringLiteral("Alpha"), QStringLiteral("one line"), 3);
        beta_ = dated(QStringLiteral("Beta"), QStringLiteral("two\nlines"), 2);
        gamma_ = dated(QStringLiteral("Gamma"), QString(), 1);
        saveSetUp();
        model().reload();
        ASSERT_EQ(model().rows().size(), 3);
    }

    // A receipt bought `day` days into 2024, so that the newest comes first.
    std::shared_ptr<Receipt> dated(const QString& merchant, const QString& notes, int day)
    {
        auto made = receipt(notes);
        made->setMerchantName(merchant);
        made->setNotes(notes.isEmpty() ? std::nullopt : std::optional<QString>(notes));
        made->setPurchaseDate(*Calendar::current().date(2024, 1, day));
        return made;
    }

    // The list's editing over a table of these columns, shown and active.
    void open(const QStringList& titles, const QStringList& hidden = {}, bool ids = true)
    {
        table_ = std::make_unique<testsupport::ReceiptTableDouble>(titles);
        table_->fill(model().rows(), ids);
        for (const QString& title : hidden)
            table_->view->setColumnHidden(static_cast<int>(titles.indexOf(title)), true);
        table_->show();
        // Key events and focus changes need an active window, so the wait comes before the editor
        // is attached.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table_->window));
        editor_ = std::make_unique<ListCellEditor>();
        editor_->setTable(table_->view);
        editing_ = std::make_unique<ListCellEditing>(model(), *editor_);
        editing_->commits().setRefusal([this] { ++refusals_; });
    }

    // Where the edit is: "row,column title", or "none".
    QString where() const
    {
        if (!editor_->isEditing())
            return QStringLiteral("none");
        return QStringLiteral("%1,%2 %3")
            .arg(editor_->cell()->row)
            .arg(editor_->cell()->column)
            .arg(editor_->field()->accessibleName());
    }

    // The field is looked up anew for each key, since one key can close it and open the next
    // cell's. settle() lets the work queued by the key finish, such as the reported end of an
    // edit, before a test looks at the result.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_TRUE(editor_->isEditing());
        QTest::keyClick(editor_->field(), key, modifiers);
        settle();
    }

    // Saves first so that a committed edit still waiting for its save is counted. The inner SELECT
    // sorts by purchase date, newest first, to give the names in row order, such as
    // "Alpha,Beta,Gamma" for the untouched receipts.
    QString storedMerchants()
    {
        EXPECT_TRUE(model().saveNow().ok());
        return sql(
            QStringLiteral("SELECT group_concat(ZMERCHANTNAME, ',') FROM (SELECT ZMERCHANTNAME FROM ZRECEIPT "
                           "ORDER BY ZPURCHASEDATE DESC)"));
    }

    std::shared_ptr<CustomField> done_;
    std::shared_ptr<Receipt> alpha_;
    std::shared_ptr<Receipt> beta_;
    std::shared_ptr<Receipt> gamma_;
    std::unique_ptr<testsupport::ReceiptTableDouble> table_;
    std::unique_ptr<ListCellEditor> editor_;
    std::unique_ptr<ListCellEditing> editing_;
    int refusals_ = 0;
};

// Columns 1, 4 and 5 are passed over in each row, and column 3 in row 1 as well, because Beta's
// two-line note is not edited in the cell. The stops are therefore 0, 2, 3, 6 in rows 0 and 2, and
// 0, 2, 6 in row 1.
TEST_F(ListCellEditingTest, tabAndShiftTabMoveThroughTheEditableCellsOnly)
{
    // Given columns that cannot be edited from the keyboard (File Name, a
    // hidden Tax, a checkbox) and a note of two lines on the middle row.
    open({QStringLiteral("Merchant"), QStringLiteral("File Name"), QStringLiteral("Date"),
          QStringLiteral("Notes"), QStringLiteral("Tax"), QStringLiteral("Done"), QStringLiteral("Total")},
         {QStringLiteral("Tax")});
    model().setSelection({alpha_->id()});
    ASSERT_TRUE(editing_->editFromKeyboard({alpha_->id()}));
    EXPECT_EQ(where(), QStringLiteral("0,0 Merchant"));

    const QStringList forward{
        QStringLiteral("0,2 Date"),     QStringLiteral("0,3 Notes"), QStringLiteral("0,6 Total"),
        QStringLiteral("1,0 Merchant"), QStringLiteral("1,2 Date"),  QStringLiteral("1,6 Total"),
        QStringLiteral("2,0 Merchant"), QStringLiteral("2,2 Date"),  QStringLiteral("2,3 Notes"),
        QStringLiteral("2,6 Total"),
    };
    for (const QString& expected : forward) {
        press(Qt::Key_Tab);
        EXPECT_EQ(where(), expected);
        const auto row = editor_->cell()->row;
        EXPECT_EQ(model().selection(), QSet<QUuid>{model().rows().at(row)->id()}) << expected.toStdString();
    }
    // Ten moves between cells have not released the hold; it lasts for the whole run of edits, not
    // for a single cell.
    EXPECT_TRUE(model().holdsReload());

    // Tab from the last row's last cell ends editing; the selection stays.
    press(Qt::Key_Tab);
    EXPECT_EQ(where(), QStringLiteral("none"));
    EXPECT_EQ(model().selection(), QSet<QUuid>{gamma_->id()});
    EXPECT_FALSE(model().holdsReload());

    // Shift-Tab from a row's first editable cell goes to the last one above.
    ASSERT_TRUE(editing_->editFromKeyboard({beta_->id()}));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(where(), QStringLiteral("0,6 Total"));
    EXPECT_EQ(model().selection(), QSet<QUuid>{alpha_->id()});
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(where(), QStringLiteral("0,3 Notes"));
    EXPECT_EQ(refusals_, 0) << "unchanged cells commit nothing";
}

TEST_F(ListCellEditingTest, returnCommitsAndEscapeLeavesTheStoredValue)
{
    open({QStringLiteral("Merchant"), QStringLiteral("Date")});
    ASSERT_TRUE(editing_->editFromKeyboard({alpha_->id()}));
    // Typing replaces the old text because a field opens with its text selected, so "Delta" is
    // stored and not "AlphaDelta".
    QTest::keyClicks(editor_->field(), QStringLiteral("Delta"));
    press(Qt::Key_Return);
    EXPECT_EQ(where(), QStringLiteral("0,1 Date")) << "Return moves on like Tab";
    QTest::keyClicks(editor_->field(), QStringLiteral("someday"));
    press(Qt::Key_Escape);
    EXPECT_EQ(where(), QStringLiteral("none"));

    ASSERT_TRUE(editing_->editFromKeyboard({beta_->id()}));
    QTest::keyClicks(editor_->field(), QStringLiteral("Zeta"));
    press(Qt::Key_Escape);
    EXPECT_EQ(beta_->merchantName(), QStringLiteral("Beta"));
    EXPECT_EQ(storedMerchants(), QStringLiteral("Delta,Beta,Gamma"));

    // An unreadable date is refused and changes nothing.
    ASSERT_TRUE(editing_->editFromKeyboard({gamma_->id()}));
    press(Qt::Key_Tab);
    const auto before = gamma_->purchaseDate();
    QTest::keyClicks(editor_->field(), QStringLiteral("someday"));
    press(Qt::Key_Return);
    // One refusal in the whole test: the same word dropped with Escape in Alpha's Date cell was
    // not counted.
    EXPECT_EQ(refusals_, 1);
    EXPECT_EQ(gamma_->purchaseDate(), before);
    // storedMerchants() has already saved the earlier edit, so a save scheduled now could come
    // only from the refused date.
    EXPECT_FALSE(model().hasScheduledSave());
}

TEST_F(ListCellEditingTest, aTableWithoutReceiptIdsShowsTheModelsRowsInOrder)
{
    open({QStringLiteral("Merchant")}, {}, false);
    ASSERT_TRUE(editing_->editFromKeyboard({beta_->id()}));
    EXPECT_EQ(where(), QStringLiteral("1,0 Merchant"));
    QTest::keyClicks(editor_->field(), QStringLiteral("Bravo"));
    press(Qt::Key_Return);
    EXPECT_EQ(where(), QStringLiteral("2,0 Merchant"));
    EXPECT_EQ(storedMerchants(), QStringLiteral("Alpha,Bravo,Gamma"));
}

TEST_F(ListCellEditingTest, aReloadAskedForDuringAnEditWaitsAndRunsOnceAfterIt)
{
    open({QStringLiteral("Merchant"), QStringLiteral("Notes")});
    QSignalSpy reloads(&model(), &LibraryModel::reloaded);
    ASSERT_TRUE(editing_->editFromKeyboard({gamma_->id()}));
    EXPECT_TRUE(model().holdsReload());

    // A change that sorts Gamma to the top is saved while the cell is edited.
    gamma_->setPurchaseDate(*Calendar::current().date(2025, 1, 1));
    // Saving the changed receipt is what asks for the reload. Run at once, it would move Gamma
    // from row 2 to row 0 while its cell is open.
    ASSERT_TRUE(model().saveNow().ok());
    press(Qt::Key_Tab);
    settle();
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_EQ(model().rows().last(), gamma_) << "the rows stay still under the edit";
    EXPECT_EQ(where(), QStringLiteral("2,1 Notes"));

    press(Qt::Key_Escape);
    settle();
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(model().rows().first(), gamma_);
    // A second round gives a repeated reload the chance to show up in the count.
    settle();
    EXPECT_EQ(reloads.count(), 1) << "once";
}

TEST_F(ListCellEditingTest, aMenuOpenedFromTheKeyboardMovesOnAfterAChoice)
{
    category(QStringLiteral("Food"), 0);
    saveSetUp();
    open({QStringLiteral("Merchant"), QStringLiteral("Category"), QStringLiteral("Total")});
    ASSERT_TRUE(editing_->editFromKeyboard({alpha_->id()}));
    // Tab reaches Category, which opens a menu in place of a text field. The menu belongs to the
    // same run of edits, so the hold on reloads carries over from Merchant.
    press(Qt::Key_Tab);
    QMenu* menu = editor_->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(model().holdsReload()) << "a menu holds reloads too";
    QAction* food = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Food"))
            food = action;
    }
    ASSERT_NE(food, nullptr);
    menu->setActiveAction(food);
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    ASSERT_TRUE(alpha_->category());
    EXPECT_EQ(alpha_->category()->name(), QStringLiteral("Food"));
    EXPECT_EQ(where(), QStringLiteral("0,2 Total"));
    // Choosing a category for a merchant without a default leaves an offer naming that merchant;
    // it is read from commits(), not from the editor.
    ASSERT_TRUE(editing_->commits().merchantOffer()) << "Alpha has no default category yet";
    EXPECT_EQ(editing_->commits().merchantOffer()->offer.merchant, QStringLiteral("Alpha"));
}

TEST_F(ListCellEditingTest, theMerchantCellCompletesRememberedNames)
{
    context().insert(core::Merchant::make(QStringLiteral("Cafeteria")));
    context().insert(core::Merchant::make(QStringLiteral("Café Nero")));
    saveSetUp();
    open({QStringLiteral("Merchant"), QStringLiteral("Notes")});
    ASSERT_TRUE(editing_->editFromKeyboard({alpha_->id()}));
    // Both remembered names begin with "caf" when case is ignored, and "Café Nero" is the one
    // filled in. The three typed letters stay unselected and the remaining "é Nero" is selected,
    // so further typing would replace it.
    QTest::keyClicks(editor_->field(), QStringLiteral("caf"));
    EXPECT_EQ(editor_->field()->text(), QStringLiteral("Café Nero"));
    EXPECT_EQ(editor_->field()->selectedText(), QStringLiteral("é Nero"));
    press(Qt::Key_Return);
    EXPECT_EQ(storedMerchants(), QStringLiteral("Café Nero,Beta,Gamma"));

    // Other text columns offer no completion.
    press(Qt::Key_Escape);
    ASSERT_TRUE(editing_->editFromKeyboard({gamma_->id()}));
    press(Qt::Key_Tab);
    QTest::keyClicks(editor_->field(), QStringLiteral("caf"));
    EXPECT_EQ(editor_->field()->text(), QStringLiteral("caf"));
}

TEST_F(ListCellEditingTest, theMouseShowsLongNotesInTheInspectorAndTogglesCheckboxes)
{
    open({QStringLiteral("Merchant"), QStringLiteral("Notes"), QStringLiteral("Done"),
          QStringLiteral("File Name")});
    model().setShowsInspector(false);
    const QSet<QUuid> all{alpha_->id(), beta_->id(), gamma_->id()};

    // The result tells whether the click was handled, not whether a field opened: here it is true
    // although no cell is being edited.
    EXPECT_TRUE(editing_->editFromMouse(all, 1, 1));
    EXPECT_EQ(where(), QStringLiteral("none")) << "a note of two lines is edited in the inspector";
    EXPECT_EQ(model().selection(), QSet<QUuid>{beta_->id()});
    EXPECT_TRUE(model().showsInspector());

    // Alpha has no value for Done yet, and a click on the checkbox counts as a change from off to
    // on.
    EXPECT_TRUE(editing_->editFromMouse(all, 0, 2));
    const auto value = core::CustomFields::valueOf(*done_, *alpha_);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->flag(), true);

    EXPECT_FALSE(editing_->editFromMouse(all, 0, 3)) << "File Name is not editable";
    EXPECT_FALSE(editing_->editFromMouse({beta_->id()}, 0, 0)) << "a row not acted on";
    EXPECT_TRUE(editing_->editFromMouse(all, 0, 1));
    EXPECT_EQ(where(), QStringLiteral("0,1 Notes"));
}

TEST_F(ListCellEditingTest, nothingIsEditedInRecentlyDeleted)
{
    alpha_->setDeletedAt(Date::now());
    saveSetUp();
    model().setScope(core::ReceiptFilter::Scope::recentlyDeleted());
    // Row 0 is Alpha and Merchant is normally editable, so the two refusals below come from the
    // scope and not from a missing cell.
    ASSERT_EQ(model().rows().size(), 1);
    open({QStringLiteral("Merchant"), QStringLiteral("Notes")});
    EXPECT_FALSE(editing_->editFromKeyboard({alpha_->id()}));
    EXPECT_FALSE(editing_->editFromMouse({alpha_->id()}, 0, 0));
    EXPECT_EQ(where(), QStringLiteral("none"));
}

} // namespace
} // namespace qb::ui
