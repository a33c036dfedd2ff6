/*
 * Builds receipts in a test store, hands one at a time to a RefundLinkField and checks what the
 * field shows and what its buttons change. The field's child widgets are found by object name, and
 * the expected texts are made with the current locale, so they hold wherever the tests run. The
 * linking test follows one choice all the way: saveSetUp() before the field exists, a triggered
 * menu action, settle(), checks on both receipts, then saveNow() and a query of the stored rows.
 */
#include "QBUI/Inspector/Fields/RefundLinkField.h"

#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Locale.h"

#include "SheetFixture.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace qb::ui {
namespace {

using core::Receipt;
using core::ReturnState;
using foundation::Date;
using foundation::Decimal;
using Layout = RefundLinkField::Layout;

class RefundLinkFieldTest : public testsupport::SheetFixture {
protected:
    // The total decides how the field later sees the receipt: -5 makes an unlinked refund, 0 or 40
    // a purchase. An empty merchant leaves the name unset, which the "No merchant" summary and the
    // chooser without a merchant name depend on.
    std::shared_ptr<Receipt> made(const QString& notes, int total, const QString& merchant = {},
                                  ReturnState state = ReturnState::none)
    {
        auto receipt = Receipt::make(Decimal(total), QStringLiteral("EUR"));
        receipt->setNotes(notes);
        if (!merchant.isEmpty())
            receipt->setMerchantName(merchant);
        receipt->setReturnState(state);
        context().insert(receipt);
        return receipt;
    }

    // Dereferences the calendar's answer unchecked, so month and day must form a real date in
    // 2026.
    static Date day(int month, int dayOfMonth)
    {
        return *foundation::Calendar::current().date(2026, month, dayOfMonth);
    }

    // Uses EUR because made() gives its receipts that currency.
    static QString money(int amount)
    {
        return core::MoneyInput::format(Decimal(amount), u"EUR", foundation::Locale::current());
    }

    // Returns null when the field has no such child. Without the deferred deletions a replaced row
    // would still be a child and could be found in place of its successor.
    static QAbstractButton* button(const RefundLinkField& field, const QString& name)
    {
        // Rows built before are gone once deferred deletions have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return field.findChild<QAbstractButton*>(name);
    }

    // The chooser's purchases, in the menu's order.
    static QStringList choices(const RefundLinkField& field)
    {
        QStringList titles;
        // The cast passes a missing button on as null, so a field without a chooser and a chooser
        // with an empty menu both give an empty list. A test that must tell them apart looks at
        // the button too.
        if (auto* choose = qobject_cast<QPushButton*>(button(field, QStringLiteral("choosePurchase"))))
            for (auto* action : choose->menu()->actions())
                titles.append(action->text());
        return titles;
    }
};

TEST_F(RefundLinkFieldTest, theLayoutFollowsTheReceiptsData)
{
    const auto purchase = made(QStringLiteral("purchase"), 40);
    const auto linked = made(QStringLiteral("linked"), 5);
    linked->setRefundOf(purchase);
    struct Case {
        std::shared_ptr<Receipt> receipt;
        Layout layout;
    };
    // The linked receipt has a total of 5, so a link decides before the sign does. The purchase it
    // points to keeps its own layout, and null comes last, so the field goes from filled to empty.
    const std::vector<Case> cases{
        {linked, Layout::linkedRefund},
        {made(QStringLiteral("refund"), -5), Layout::unlinkedRefund},
        {made(QStringLiteral("zero"), 0), Layout::purchase},
        {purchase, Layout::purchase},
        {nullptr, Layout::none},
    };
    RefundLinkField field(model());
    auto* controls = new QLabel(QStringLiteral("return controls"));
    field.setReturnControls(controls);
    for (const Case& one : cases) {
        SCOPED_TRACE(one.receipt ? one.receipt->notes()->toStdString() : "none");
        field.setReceipt(one.receipt);
        EXPECT_EQ(field.shownLayout(), one.layout);
        // The field itself is not shown here, so isVisible() would be false in all cases;
        // isVisibleTo() asks whether the controls would show along with the field.
        EXPECT_EQ(controls->isVisibleTo(&field), one.layout == Layout::purchase);
    }
}

TEST_F(RefundLinkFieldTest, choosingAPurchaseLinksTheRefundAndMarksThePurchaseRefunded)
{
    const auto purchase =
        made(QStringLiteral("purchase"), 80, QStringLiteral("Alder"), ReturnState::toReturn);
    // The merchant names differ in case and by a trailing space, and the purchase is still
    // expected among the choices.
    const auto refund = made(QStringLiteral("refund"), -80, QStringLiteral("alder "));
    refund->setPurchaseDate(day(5, 3));
    saveSetUp();
    RefundLinkField field(model());
    field.setReceipt(refund);
    ASSERT_EQ(choices(field), QStringList{RefundLinkField::summary(*purchase)});
    // Linking stamps returnedAt with the current time, which can't be known exactly; a time taken
    // just before gives a lower bound. refundedAt is exact, as it comes from the refund's purchase
    // date.
    const Date before = Date::now();
    qobject_cast<QPushButton*>(button(field, QStringLiteral("choosePurchase")))
        ->menu()
        ->actions()
        .first()
        ->trigger();
    settle();
    EXPECT_EQ(field.shownLayout(), Layout::linkedRefund);
    EXPECT_EQ(refund->refundOf(), purchase);
    EXPECT_EQ(purchase->returnState(), ReturnState::refunded);
    EXPECT_EQ(purchase->refundedAt(), day(5, 3));
    ASSERT_TRUE(purchase->returnedAt());
    EXPECT_GE(*purchase->returnedAt(), before);
    EXPECT_TRUE(model().hasScheduledSave());
    ASSERT_TRUE(model().saveNow().ok());
    // Follows the stored key from the refund to its purchase, so both the link and the new state
    // must have reached the database, not just the objects in memory.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT p.ZNOTES || ':' || p.ZRETURNSTATERAW FROM ZRECEIPT r JOIN ZRECEIPT p "
                           "ON p.Z_PK = r.ZREFUNDOF WHERE r.ZNOTES = 'refund'")),
        QStringLiteral("purchase:refunded"));

    // Unlinking leaves the purchase refunded and brings the chooser back.
    button(field, QStringLiteral("unlinkPurchase"))->click();
    settle();
    EXPECT_EQ(refund->refundOf(), nullptr);
    EXPECT_EQ(purchase->returnState(), ReturnState::refunded);
    EXPECT_EQ(purchase->refundedAt(), day(5, 3));
    EXPECT_EQ(field.shownLayout(), Layout::unlinkedRefund);
    ASSERT_TRUE(model().saveNow().ok());
    // A cleared link is NULL, which IFNULL turns into visible text.
    EXPECT_EQ(sql(QStringLiteral("SELECT IFNULL(ZREFUNDOF, '-') FROM ZRECEIPT WHERE ZNOTES = 'refund'")),
              QStringLiteral("-"));
}

TEST_F(RefundLinkFieldTest, theChooserOffersOnlyFittingPurchasesAndIsDisabledWithoutAny)
{
    // Three purchases of 10 compete for a refund of 3. With no merchant name on the refund,
    // "plain" has nothing to match by, and "full" is already refunded by its own refund of 10, so
    // "deciding" alone is left.
    const auto deciding =
        made(QStringLiteral("deciding"), 10, QStringLiteral("Other"), ReturnState::deciding);
    deciding->setPurchaseDate(day(4, 2));
    const auto plain = made(QStringLiteral("plain"), 10, QStringLiteral("Other"));
    plain->setPurchaseDate(day(4, 3));
    const auto full = made(QStringLiteral("full"), 10, QString(), ReturnState::refunded);
    full->setPurchaseDate(day(4, 4));
    const auto fullRefund = made(QStringLiteral("full refund"), -10);
    fullRefund->setRefundOf(full);
    const auto refund = made(QStringLiteral("refund"), -3);
    saveSetUp();
    RefundLinkField field(model());
    field.setReceipt(refund);
    EXPECT_EQ(choices(field), QStringList{RefundLinkField::summary(*deciding)})
        << "no merchant name: only purchases being returned";
    EXPECT_TRUE(button(field, QStringLiteral("choosePurchase"))->isEnabled());

    // Takes away the last candidate. The chooser button stays in the field, disabled, so button()
    // must still find it.
    deciding->setReturnState(ReturnState::none);
    field.refresh();
    EXPECT_EQ(choices(field), QStringList());
    EXPECT_FALSE(button(field, QStringLiteral("choosePurchase"))->isEnabled());
}

TEST_F(RefundLinkFieldTest, aPurchaseListsItsRefundsAndHowMuchWasRefunded)
{
    struct Case {
        const char* name;
        QList<int> refunds;
        bool lastDeleted;
        QString refunded;
    };
    // Refunds are added up and capped at the total: 30 + 20 leaves 50 of 100 kept, while 80 + 40 =
    // 120 reads as all of 100. A deleted refund doesn't count, so 30 and a deleted 70 give 30
    // refunded and 70 kept.
    const std::vector<Case> cases{
        {"part",
         {-30, -20},
         false,
         QStringLiteral("%1 of %2, %3 kept").arg(money(50), money(100), money(50))},
        {"all", {-100}, false, QStringLiteral("All of %1").arg(money(100))},
        {"more than all", {-80, -40}, false, QStringLiteral("All of %1").arg(money(100))},
        {"deleted refund",
         {-30, -70},
         true,
         QStringLiteral("%1 of %2, %3 kept").arg(money(30), money(100), money(70))},
        {"none", {}, false, QString()},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const auto purchase = made(QStringLiteral("purchase"), 100, QStringLiteral("Alder"));
        QStringList summaries;
        for (int total : one.refunds) {
            const auto refund = made(QStringLiteral("refund"), total);
            refund->setRefundOf(purchase);
            summaries.append(RefundLinkField::summary(*refund));
        }
        if (one.lastDeleted)
            purchase->refunds().last()->setDeletedAt(Date::now());
        RefundLinkField field(model());
        field.setReceipt(purchase);
        QStringList shown;
        // Collects the text of all buttons in the field, so a button other than a refund row in
        // this layout would fail the comparison.
        for (auto* each : field.findChildren<QAbstractButton*>())
            shown.append(each->text());
        // Both lists are sorted because the order of the rows is not what is tested.
        shown.sort();
        summaries.sort();
        EXPECT_EQ(shown, summaries) << "every refund, deleted ones too";
        auto* amount = field.findChild<QLabel*>(QStringLiteral("refundedAmount"));
        // A missing label reads as empty text, which is what the purchase without refunds expects.
        EXPECT_EQ(amount ? amount->text() : QString(), one.refunded);
    }
}

TEST_F(RefundLinkFieldTest, aSummaryNamesTheMerchantDateAndTotal)
{
    // The ampersand matters: Qt buttons normally take it as the mark of a shortcut key, and the
    // link's text below must still equal the summary.
    const auto named = made(QStringLiteral("named"), 12, QStringLiteral("Birch & Co"));
    named->setPurchaseDate(day(5, 3));
    // Has no purchase date set, so effectiveDate() has to supply the date that the summary and the
    // expected text share.
    const auto unnamed = made(QStringLiteral("unnamed"), 7);
    const auto date = [](const Receipt& receipt) {
        return foundation::formatDate(receipt.effectiveDate().toDateTime(), u"yMMMd",
                                      foundation::Locale::current());
    };
    EXPECT_EQ(RefundLinkField::summary(*named),
              QStringLiteral("Birch & Co, %1, %2").arg(date(*named), money(12)));
    EXPECT_EQ(RefundLinkField::summary(*unnamed),
              QStringLiteral("No merchant, %1, %2").arg(date(*unnamed), money(7)));

    // The purchase link reveals the purchase; its text is shown as written.
    const auto refund = made(QStringLiteral("refund"), -12);
    refund->setRefundOf(named);
    saveSetUp();
    RefundLinkField field(model());
    field.setReceipt(refund);
    auto* link = button(field, QStringLiteral("refundPurchaseLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), RefundLinkField::summary(*named));
    link->click();
    EXPECT_EQ(model().selection(), QSet<QUuid>{named->id()});
}

} // namespace
} // namespace qb::ui
