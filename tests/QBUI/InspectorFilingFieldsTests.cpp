/*
 * Builds each filing row of the inspector (category, book, document type, business switch, payment
 * method) on its own over the fixture's model, hands it a receipt and reads its state back. A
 * pop-up is compared as one line of text, and a choice is made by index through `chosen`, so no
 * menu has to open. The effects are checked on the receipt, on the titles after the choice and, in
 * some tests, in the SQL store. Objects are inserted and saved with `saveSetUp` before the field
 * is built, and a later change reaches the store only once `saveNow` has run.
 */
#include "QBUI/Inspector/Fields/BookField.h"
#include "QBUI/Inspector/Fields/BusinessField.h"
#include "QBUI/Inspector/Fields/CategoryField.h"
#include "QBUI/Inspector/Fields/DocumentTypeField.h"
#include "QBUI/Inspector/Fields/KeyboardPopUp.h"
#include "QBUI/Inspector/Fields/PaidWithField.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/TaxLine.h"

#include "InspectorFieldFixture.h"

#include <QCheckBox>
#include <QSignalSpy>

namespace qb::ui {
namespace {

using core::PaymentMethod;

class InspectorFilingFieldsTest : public testsupport::InspectorFieldFixture {
protected:
    // The pop-up's titles, "-" for a separator and "*" after the chosen one.
    static QString titles(const KeyboardPopUp& popUp)
    {
        QStringList texts;
        for (int i = 0; i < popUp.items().size(); ++i) {
            const auto& item = popUp.items()[i];
            // An item without a value prints as "-" whatever its title. Separators count as
            // positions, so the star compares the raw index.
            texts << (item.value ? item.title : QStringLiteral("-")) +
                         (i == popUp.selectedIndex() ? QStringLiteral("*") : QString());
        }
        return texts.join(u'|');
    }

    // Takes the first item whose title matches exactly. A missing title records a failure but does
    // not stop the test, so the expectations after it still run.
    static void pick(KeyboardPopUp& popUp, const QString& title)
    {
        for (int i = 0; i < popUp.items().size(); ++i) {
            if (popUp.items()[i].title == title) {
                // Leave the loop at once: a choice can change the list, as when "None" goes from
                // the book pop-up, and `i` would then point into a different one.
                popUp.chosen(i);
                return;
            }
        }
        ADD_FAILURE() << "no item " << title.toStdString();
    }
};

TEST_F(InspectorFilingFieldsTest, anArchivedCategoryIsListedOnlyOnTheReceiptThatHasIt)
{
    // The second argument sets the place in the list: Books with 0 comes before Food with 1
    // although it is made last. The third marks Old as archived.
    auto food = category(QStringLiteral("Food"), 1);
    auto old = category(QStringLiteral("Old"), 2, true);
    category(QStringLiteral("Books"), 0);
    auto owner = made(QStringLiteral("10"));
    owner->setCategory(old);
    auto other = made(QStringLiteral("10"));
    saveSetUp();
    CategoryField field(model());
    field.setReceipt(owner);
    EXPECT_EQ(titles(*field.popUp()), QStringLiteral("None|Books|Food|Old*|-|New Category…"));
    // The same field moves on to a receipt without a category, so its list has to be built again,
    // this time without Old.
    field.setReceipt(other);
    EXPECT_EQ(titles(*field.popUp()), QStringLiteral("None*|Books|Food|-|New Category…"));
    pick(*field.popUp(), QStringLiteral("Food"));
    EXPECT_EQ(other->category(), food);
    EXPECT_EQ(titles(*field.popUp()), QStringLiteral("None|Books|Food*|-|New Category…"));
    // Choosing only schedules a save. The query below would miss the new category without the
    // explicit `saveNow`.
    EXPECT_TRUE(model().hasScheduledSave());
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(
        sql(QStringLiteral("SELECT c.ZNAME FROM ZRECEIPT r JOIN ZRECEIPTCATEGORY c ON r.ZCATEGORY = c.Z_PK "
                           "WHERE hex(r.ZID) = '%1'")
                .arg(sqlID(*other))),
        QStringLiteral("Food"));
}

TEST_F(InspectorFilingFieldsTest, choosingACategoryFollowsItsTaxLineAndMayOfferTheMerchantDefault)
{
    auto medical = category(QStringLiteral("Doctor"), 0);
    medical->setTaxLine(core::TaxLine::medical);
    auto food = category(QStringLiteral("Food"), 1);
    auto receipt = made(QStringLiteral("10"));
    // The space and the tab around the name must be gone in the offer, which is expected to say
    // "Corner Shop".
    receipt->setMerchantName(QStringLiteral(" Corner Shop\t"));
    receipt->setIsBusiness(true);
    receipt->setCategory(food);
    saveSetUp();
    CategoryField field(model());
    field.setReceipt(receipt);
    // The spy counts over the whole test: 0 after "None", 1 after "Doctor", 2 after the sheet's
    // "Gifts", and still 2 once autofill is off.
    QSignalSpy offers(&field, &CategoryField::merchantDefaultOffered);

    pick(*field.popUp(), QStringLiteral("None"));
    EXPECT_EQ(receipt->category(), nullptr);
    EXPECT_TRUE(receipt->isBusiness()) << "no tax line to follow";
    EXPECT_EQ(offers.count(), 0);

    pick(*field.popUp(), QStringLiteral("Doctor"));
    EXPECT_EQ(receipt->category(), medical);
    EXPECT_FALSE(receipt->isBusiness()) << "a personal tax line";
    ASSERT_EQ(offers.count(), 1);
    EXPECT_EQ(offers[0][0].value<MerchantDefaultOffer>(),
              (MerchantDefaultOffer{QStringLiteral("Doctor"), QStringLiteral("Corner Shop")}));

    // "New Category…" asks for the sheet and leaves the category alone; the
    // sheet's category is then set and offered like a chosen one.
    QSignalSpy creating(&field, &CategoryField::creatingCategoryChanged);
    pick(*field.popUp(), QStringLiteral("New Category…"));
    EXPECT_TRUE(field.creatingCategory());
    EXPECT_EQ(creating.count(), 1);
    EXPECT_EQ(receipt->category(), medical);
    // Gifts is made after the field got its receipt, yet it must be in the titles below, so
    // applying a category also refreshes the list.
    auto created = category(QStringLiteral("Gifts"), 5);
    field.applyCategory(created);
    field.setCreatingCategory(false);
    EXPECT_EQ(receipt->category(), created);
    EXPECT_EQ(offers.count(), 2);
    EXPECT_EQ(titles(*field.popUp()), QStringLiteral("None|Doctor|Food|Gifts*|-|New Category…"));

    // The setting changes while the field is alive, so it has to be read at the time of the choice
    // and not kept from construction.
    ASSERT_TRUE(defaults_->setValue(QStringLiteral("merchantAutofill"), false));
    pick(*field.popUp(), QStringLiteral("Food"));
    EXPECT_EQ(offers.count(), 2) << "no offer with merchant autofill off";
}

TEST_F(InspectorFilingFieldsTest, noneIsOfferedForTheBookOnlyWhileThereIsNoBook)
{
    book(QStringLiteral("Home"), 1);
    book(QStringLiteral("Archive"), 2, true);
    auto work = book(QStringLiteral("Work"), 0);
    auto receipt = made(QStringLiteral("10"));
    saveSetUp();
    BookField field(model());
    field.setReceipt(receipt);
    // Unlike an archived category, the archived book is listed for a receipt that does not have
    // it. "None" comes last and carries the star while no book is set.
    EXPECT_EQ(titles(*field.popUp()), QStringLiteral("Work|Home|Archive|None*"));
    pick(*field.popUp(), QStringLiteral("Work"));
    EXPECT_EQ(receipt->book(), work);
    // With a book set "None" is gone, so this pop-up can move the receipt to another book but not
    // take it out of one.
    EXPECT_EQ(titles(*field.popUp()), QStringLiteral("Work*|Home|Archive"));
    EXPECT_TRUE(model().hasScheduledSave());
}

TEST_F(InspectorFilingFieldsTest, aTypeBringsItsDefaultsAndDefaultClearsIt)
{
    auto bills = category(QStringLiteral("Bills"), 0);
    auto invoice = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    invoice->setDefaultCategory(bills);
    context().insert(invoice);
    auto plain = core::DocumentType::make(QStringLiteral("Plain"), QStringLiteral("doc"));
    plain->setColorHex(QStringLiteral("#00FF00"));
    plain->setSortOrder(1);
    context().insert(plain);
    auto receipt = made(QStringLiteral("10"));
    saveSetUp();
    DocumentTypeField field(model());
    field.setReceipt(receipt);
    EXPECT_EQ(titles(*field.popUp()), QStringLiteral("Default*|Invoice|Plain"));
    // No colour of its own: the accent colour; a readable one is used.
    EXPECT_TRUE(field.popUp()->items()[1].color.has_value());
    // "Default" takes index 0, so Plain is item 2, and its "#00FF00" reads as red 0, green 255,
    // blue 0.
    EXPECT_EQ(field.popUp()->items()[2].color, QColor(0, 255, 0));

    // One choice sets two things on the receipt: the type and the category the type brings along.
    pick(*field.popUp(), QStringLiteral("Invoice"));
    EXPECT_EQ(receipt->documentType(), invoice);
    EXPECT_EQ(receipt->category(), bills);
    pick(*field.popUp(), QStringLiteral("Default"));
    EXPECT_EQ(receipt->documentType(), nullptr);
    EXPECT_EQ(receipt->category(), bills) << "clearing the type keeps the category";
    EXPECT_EQ(titles(*field.popUp()), QStringLiteral("Default*|Invoice|Plain"));
}

TEST_F(InspectorFilingFieldsTest, theBusinessSwitchStoresTheFlag)
{
    auto receipt = made(QStringLiteral("10"));
    saveSetUp();
    BusinessField field(model());
    field.setReceipt(receipt);
    EXPECT_FALSE(field.businessSwitch()->isChecked());
    field.businessSwitch()->click();
    EXPECT_TRUE(receipt->isBusiness());
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(stored(*receipt, QStringLiteral("ZISBUSINESS")), QStringLiteral("1"));
}

TEST_F(InspectorFilingFieldsTest, cardDigitsShowOnlyForCardsAndStayStoredUnderOtherMethods)
{
    auto receipt = made(QStringLiteral("10"));
    receipt->setPaymentMethod(PaymentMethod::card);
    receipt->setCardLastFour(QStringLiteral("4242"));
    saveSetUp();
    PaidWithField field(model());
    field.setReceipt(receipt);
    EXPECT_EQ(titles(*field.popUp()), QStringLiteral("Cash|Card*|Bank Transfer|Other|Not set"));
    EXPECT_FALSE(field.digitsRow()->isHidden());
    EXPECT_EQ(field.digitsField()->text(), QStringLiteral("4242"));
    EXPECT_TRUE(field.showsCardRow());

    pick(*field.popUp(), QStringLiteral("Cash"));
    EXPECT_EQ(receipt->paymentMethod(), PaymentMethod::cash);
    EXPECT_TRUE(field.digitsRow()->isHidden());
    EXPECT_FALSE(field.showsCardRow());
    EXPECT_EQ(receipt->cardLastFour(), std::optional(QStringLiteral("4242")));

    // The two answers differ here: the digits row is hidden, yet `showsCardRow` is true for an
    // unset method as it is for a card. Setting digits then turns the method into card.
    pick(*field.popUp(), QStringLiteral("Not set"));
    EXPECT_TRUE(field.digitsRow()->isHidden());
    EXPECT_TRUE(field.showsCardRow());
    field.setCardDigits(QStringLiteral("1881"));
    EXPECT_EQ(receipt->paymentMethod(), PaymentMethod::card);
    EXPECT_EQ(receipt->cardLastFour(), std::optional(QStringLiteral("1881")));
    EXPECT_FALSE(field.digitsRow()->isHidden());

    field.digitsField()->selectAll();
    // The spaces replace the selected "1881". Blank digits are stored as no value, but the spaces
    // stay in the line edit, so typing "12" next gives "  12", stored untrimmed.
    QTest::keyClicks(field.digitsField(), QStringLiteral("  "));
    EXPECT_EQ(receipt->cardLastFour(), std::nullopt);
    QTest::keyClicks(field.digitsField(), QStringLiteral("12"));
    EXPECT_EQ(receipt->cardLastFour(), std::optional(QStringLiteral("  12")));
    ASSERT_TRUE(model().saveNow().ok());
    // The brackets make the leading spaces visible. In SQL `||` gives NULL if either side is NULL,
    // so a match also shows that both columns are filled.
    EXPECT_EQ(sql(QStringLiteral("SELECT ZPAYMENTMETHODRAW || '[' || ZCARDLASTFOUR || ']' FROM ZRECEIPT")),
              QStringLiteral("card[  12]"));
}

} // namespace
} // namespace qb::ui
