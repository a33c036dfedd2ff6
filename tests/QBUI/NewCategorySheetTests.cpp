// The sheet that makes a category from wherever one is chosen: its form,
// what "Create" stores (checked in the saved store), finding a category of
// the same name, and the library window and the inspector that open it.

#include "QBUI/Inspector/Fields/CategoryField.h"
#include "QBUI/Inspector/Fields/MerchantField.h"
#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/Inspector/ReceiptInspector.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Shared/TaxLineTitles.h"
#include "QBUI/Sheets/NewCategorySheet.h"

#include "Platform/Foundation/RawEnum.h"

#include "InspectorFieldFixture.h"
#include "WidgetTexts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace qb::ui {
namespace {

using core::ReceiptCategory;
using core::TaxLine;

// Runs the sheet alone, then from the library window and the inspector. Results are checked in the
// saved rows and in the categories handed to the callback.
class NewCategorySheetTest : public testsupport::InspectorFieldFixture {
protected:
    // Each category as "name:sortOrder:taxLine:deductible:archived", "-" for none, in store order.
    QString categories()
    {
        // Joining with || gives NULL as soon as one part is NULL, so a missing tax line is turned
        // into "-" first. A row reads like "Lunches:1:scheduleC.meals:50:0".
        return sql(QStringLiteral(
            "SELECT ZNAME || ':' || ZSORTORDER || ':' || IFNULL(ZTAXLINERAW, '-') || ':' || "
            "CAST(ZDEDUCTIBLEPERCENT AS TEXT) || ':' || ZISARCHIVED FROM ZRECEIPTCATEGORY ORDER BY Z_PK"));
    }

    // A sheet whose created categories are collected in `handed`.
    std::unique_ptr<NewCategorySheet> sheet()
    {
        // The callback holds the fixture's this pointer, so a sheet must not outlive the test.
        return std::make_unique<NewCategorySheet>(
            model(), [this](const std::shared_ptr<ReceiptCategory>& category) { handed.append(category); });
    }

    // Shared pointers keep the categories reachable after their sheet is gone, so a test can
    // compare or delete them.
    QList<std::shared_ptr<ReceiptCategory>> handed;
};

TEST_F(NewCategorySheetTest, asksForANameAndATaxFormLineOnly)
{
    auto shown = sheet();
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_EQ(shown->width(), 400);
    EXPECT_EQ(
        testsupport::visibleLabelTexts(*shown),
        (QStringList{QStringLiteral("New Category"), QStringLiteral("Name"), QStringLiteral("Tax form line"),
                     QStringLiteral("Symbol, color and deductible percentage can be changed in Settings > "
                                    "Categories.")}));
    EXPECT_EQ(testsupport::labelsNotPlain(*shown), QStringList());
    EXPECT_EQ(testsupport::visibleButtonTexts(*shown),
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("Create")}));
    EXPECT_TRUE(shown->nameField()->text().isEmpty());
    EXPECT_EQ(shown->taxLine(), std::nullopt);

    // "None", then every tax line in its order under its title.
    QComboBox* picker = shown->taxLinePicker();
    const auto lines = foundation::allCases<TaxLine>();
    // One more than the tax lines because "None" takes index 0; line i is therefore at index i +
    // 1.
    ASSERT_EQ(picker->count(), int(lines.size()) + 1);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("None"));
    for (int i = 0; i < int(lines.size()); ++i)
        EXPECT_EQ(picker->itemText(i + 1), titleText(lines[std::size_t(i)]));
    // The loop above compares the picker with titleText itself, so these literal titles are what
    // pins the wording.
    const std::pair<TaxLine, const char*> titles[] = {
        {TaxLine::scheduleCAdvertising, "Schedule C 8: Advertising"},
        {TaxLine::scheduleCMortgageInterest, "Schedule C 16a: Mortgage interest"},
        {TaxLine::scheduleCMeals, "Schedule C 24b: Deductible meals"},
        {TaxLine::scheduleCOther, "Schedule C 27b: Other expenses"},
        {TaxLine::scheduleCBusinessUseOfHome, "Schedule C 30: Business use of home"},
        {TaxLine::medical, "Medical (personal)"}};
    for (const auto& [line, title] : titles)
        EXPECT_EQ(titleText(line), QString::fromUtf8(title));
    picker->setCurrentIndex(picker->findText(QStringLiteral("Schedule C 22: Supplies")));
    EXPECT_EQ(shown->taxLine(), TaxLine::scheduleCSupplies);
}

TEST_F(NewCategorySheetTest, aBlankNameKeepsCreateDisabledAndReturnDoesNothing)
{
    // Leaves the context without changes, so that hasChanges further down can only report
    // something the sheet did.
    saveSetUp();
    auto shown = sheet();
    shown->open();
    for (const QString& name : {QString(), QStringLiteral("   "), QStringLiteral("\t \t")}) {
        shown->nameField()->setText(name);
        EXPECT_FALSE(shown->createButton()->isEnabled()) << name.toStdString();
        QTest::keyClick(shown->nameField(), Qt::Key_Return);
        EXPECT_TRUE(shown->isVisible()) << name.toStdString();
    }
    // A direct call goes past the disabled button, so create must turn down a blank name by itself
    // and keep the sheet open.
    shown->create();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_FALSE(context().hasChanges());
    // Spaces around a letter don't make the name blank.
    shown->nameField()->setText(QStringLiteral(" x "));
    EXPECT_TRUE(shown->createButton()->isEnabled());
    EXPECT_TRUE(shown->createButton()->isDefault());
}

TEST_F(NewCategorySheetTest, createStoresTheTrimmedNameWithItsTaxLineAndHandsItOn)
{
    struct Case {
        std::optional<TaxLine> line;
        const char* stored;
    };
    // A meals line makes a new category 50 percent deductible; supplies or no line gives 100. The
    // first category in an empty library gets sort order 1.
    const Case cases[] = {{TaxLine::scheduleCMeals, "Lunches:1:scheduleC.meals:50:0"},
                          {TaxLine::scheduleCSupplies, "Lunches:1:scheduleC.supplies:100:0"},
                          {std::nullopt, "Lunches:1:-:100:0"}};
    for (const Case& c : cases) {
        // The category of the round before has to go, or the same name would be found and handed
        // back instead of a new one being made. This must happen before handed is cleared, as that
        // list says which to delete.
        for (const auto& category : handed)
            context().deleteObject(category);
        handed.clear();
        saveSetUp();
        auto shown = sheet();
        shown->open();
        QTest::keyClicks(shown->nameField(), QStringLiteral("  Lunches \t"));
        shown->setTaxLine(c.line);
        // Return presses "Create".
        QTest::keyClick(shown->nameField(), Qt::Key_Return);
        EXPECT_EQ(shown->result(), QDialog::Accepted);
        EXPECT_FALSE(shown->isVisible());
        ASSERT_EQ(handed.size(), 1);
        EXPECT_EQ(handed.first()->name(), QStringLiteral("Lunches"));
        EXPECT_FALSE(context().hasChanges()) << "saved at once";
        EXPECT_EQ(categories(), QString::fromUtf8(c.stored));
    }
}

TEST_F(NewCategorySheetTest, aNameTheLibraryHasGivesThatCategoryBackOutOfTheArchive)
{
    // Archived, and spelled differently from what is typed below: the match ignores case and the
    // spaces around the name.
    auto food = category(QStringLiteral("food"), 3, true);
    food->setTaxLine(TaxLine::scheduleCMeals);
    saveSetUp();
    auto shown = sheet();
    shown->nameField()->setText(QStringLiteral("  FOOD "));
    // A different line from the one the category has, to show that the choice in the sheet doesn't
    // overwrite it. The percentage stays at 100 too, though a new meals category would get 50.
    shown->setTaxLine(TaxLine::scheduleCSupplies);
    shown->create();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.first(), food);
    EXPECT_EQ(shown->result(), QDialog::Accepted);
    // No second category; the tax line it had stays, only the archive flag goes.
    EXPECT_EQ(categories(), QStringLiteral("food:3:scheduleC.meals:100:0"));
}

TEST_F(NewCategorySheetTest, aNewCategoryKeepsAnAlphabeticalListAlphabeticalAndGoesLastInAnArrangedOne)
{
    // The gaps in 4 and 7 show the renumbering: Fuel belongs between the two, and all three then
    // count up from 0.
    category(QStringLiteral("Books"), 4);
    category(QStringLiteral("Travel"), 7);
    saveSetUp();
    auto alphabetical = sheet();
    alphabetical->nameField()->setText(QStringLiteral("Fuel"));
    alphabetical->create();
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME || ':' || ZSORTORDER, ' ') FROM (SELECT * FROM "
                                 "ZRECEIPTCATEGORY ORDER BY ZSORTORDER)")),
              QStringLiteral("Books:0 Fuel:1 Travel:2"));

    // Made before Zoo exists, so create has to judge the order by the categories there when it
    // runs. Going by the earlier, alphabetical list would put Apples first.
    auto arranged = sheet();
    category(QStringLiteral("Zoo"), 0); // before Books: arranged by hand now
    saveSetUp();
    arranged->nameField()->setText(QStringLiteral("Apples"));
    arranged->create();
    // Books and Zoo both have 0, so the name decides between them and keeps the result fixed.
    // Apples gets 3, one more than the highest, and the others keep their numbers.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ZNAME || ':' || ZSORTORDER, ' ') FROM (SELECT * FROM "
                                 "ZRECEIPTCATEGORY ORDER BY ZSORTORDER, ZNAME)")),
              QStringLiteral("Books:0 Zoo:0 Fuel:1 Travel:2 Apples:3"));
}

TEST_F(NewCategorySheetTest, cancelWritesNothingAndHandsNothingOn)
{
    saveSetUp();
    auto shown = sheet();
    shown->open();
    shown->nameField()->setText(QStringLiteral("Travel"));
    // The key goes to the dialog, where QDialog turns Escape into a rejection.
    QTest::keyClick(shown.get(), Qt::Key_Escape);
    EXPECT_EQ(shown->result(), QDialog::Rejected);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(categories(), QString());
}

TEST_F(NewCategorySheetTest, theLibraryWindowOpensItForNewCategory)
{
    saveSetUp();
    LibraryWindow window(model(), actions(), nullptr);
    window.show();
    EXPECT_TRUE(presentsCreateSheet(CreateRequest::category));
    // The request goes through the model, and the window is expected to have its sheet up by the
    // time this returns.
    model().requestCreate(CreateRequest::category);
    auto* shown = qobject_cast<NewCategorySheet*>(window.createSheet());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    shown->nameField()->setText(QStringLiteral("Fuel"));
    shown->create();
    // The window lets go of the sheet only after events have run. The request must be cleared with
    // it, or the model would still ask for a sheet that is done.
    settle();
    EXPECT_EQ(window.createSheet(), nullptr);
    EXPECT_EQ(model().createRequest(), std::nullopt);
    EXPECT_EQ(categories(), QStringLiteral("Fuel:1:-:100:0"));
}

TEST_F(NewCategorySheetTest, fromTheInspectorTheNewCategoryGoesOnTheReceipt)
{
    auto food = category(QStringLiteral("Food"), 0);
    auto receipt = made(QStringLiteral("12"));
    receipt->setCategory(food);
    // The offer checked near the end names this merchant.
    receipt->setMerchantName(QStringLiteral("Corner Shop"));
    saveSetUp();
    const auto inspector = inspecting(receipt);
    auto* field = inspector->editor()->content()->findChild<CategoryField*>(QStringLiteral("category"));
    ASSERT_NE(field, nullptr);

    // Cancelled: the category stays.
    field->chooseCategory(CategoryField::newChoice());
    auto* shown = field->findChild<NewCategorySheet*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(field->creatingCategory());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    shown->reject();
    settle();
    // Deferred deletions wait for a return to the event loop, so they are sent by hand here;
    // otherwise the closed sheet could still be among the field's children when the second one is
    // looked up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(field->creatingCategory());
    EXPECT_EQ(receipt->category(), food);

    field = inspector->editor()->content()->findChild<CategoryField*>(QStringLiteral("category"));
    ASSERT_NE(field, nullptr);
    field->chooseCategory(CategoryField::newChoice());
    // Turns null when the sheet is deleted, which is what the check after create relies on; a
    // plain pointer would dangle.
    QPointer<NewCategorySheet> second = field->findChild<NewCategorySheet*>();
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->nameField()->text().isEmpty()) << "each showing starts empty";
    second->nameField()->setText(QStringLiteral("Gifts"));
    second->create();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull()) << "closed and gone";
    EXPECT_FALSE(field->creatingCategory());
    ASSERT_NE(receipt->category(), nullptr);
    EXPECT_EQ(receipt->category()->name(), QStringLiteral("Gifts"));
    // As with a chosen category, the merchant is offered it as its default.
    auto* merchant = inspector->editor()->content()->findChild<MerchantField*>(QStringLiteral("merchant"));
    ASSERT_NE(merchant, nullptr);
    ASSERT_TRUE(merchant->offeringMerchantDefault().has_value());
    // The offer pairs the category just made with the receipt's merchant name; it is only an offer
    // until someone answers it.
    EXPECT_EQ(*merchant->offeringMerchantDefault(),
              (MerchantDefaultOffer{QStringLiteral("Gifts"), QStringLiteral("Corner Shop")}));
    if (QMessageBox* offer = merchant->offerAlert())
        offer->reject();
    // The query below reads the store, so the receipt's new category has to be saved first.
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(
        sql(QStringLiteral("SELECT c.ZNAME FROM ZRECEIPT r JOIN ZRECEIPTCATEGORY c ON r.ZCATEGORY = c.Z_PK "
                           "WHERE hex(r.ZID) = '%1'")
                .arg(sqlID(*receipt))),
        QStringLiteral("Gifts"));
}

} // namespace
} // namespace qb::ui
