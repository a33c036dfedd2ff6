// The inspector's card row against a real library: which of its three faces
// it shows for the receipt's digits and the cards, choosing, adding the
// digits to a card and naming a new one (checked in the saved store), and
// its place under "Paid with" in the inspector.

#include "QBUI/Inspector/Fields/PaidWithField.h"
#include "QBUI/Inspector/Fields/ReceiptCardRow.h"
#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/Inspector/ReceiptInspector.h"
#include "QBUI/Shared/WidePullDown.h"

#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Settings/AppSettings.h"

#include "InspectorFieldFixture.h"
#include "WidgetTexts.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace qb::ui {
namespace {

using core::PaymentCard;
using core::PaymentMethod;

// Runs the row against a saved library. Most tests drive a row on its own, with the fixture
// playing its owner; the last one goes through the whole inspector.
class ReceiptCardRowTest : public testsupport::InspectorFieldFixture {
protected:
    // Only inserts the card; the test calls saveSetUp() once its cards are made. The order decides
    // the card's place in the menu.
    std::shared_ptr<PaymentCard> card(const QString& name, const QStringList& numbers, qint64 order)
    {
        auto made = PaymentCard::make(name, numbers);
        made->setSortOrder(order);
        context().insert(made);
        return made;
    }

    // A row whose owner stores what it is given and shows it again, as the
    // inspector does.
    std::unique_ptr<ReceiptCardRow> row(const std::optional<QString>& digits)
    {
        // The callback uses shown, which is set after the constructor returns, so it relies on the
        // row not reporting digits while it is being built. The pointer follows the newest row and
        // is valid as long as the caller keeps that row.
        auto made = std::make_unique<ReceiptCardRow>(model(), [this](const QString& picked) {
            given << picked;
            shown->setLastFour(picked);
        });
        shown = made.get();
        made->setLastFour(digits);
        return made;
    }

    // What the row shows: "name" as plain text, "[title] item|-|item" for the
    // pull-down, "" for nothing.
    static QString face(const ReceiptCardRow& cardRow)
    {
        if (!cardRow.hasContent())
            return QString();
        // Asks whether the label would show if the row did. These rows are mostly never put on
        // screen, where isVisible() would be false for everything in them.
        if (cardRow.cardName()->isVisibleTo(&cardRow))
            return cardRow.cardName()->text();
        QStringList items;
        for (const QAction* action : cardRow.pullDown()->itemMenu()->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return QStringLiteral("[%1] %2").arg(cardRow.pullDown()->title(), items.join(u'|'));
    }

    static void pick(ReceiptCardRow& cardRow, const QString& title)
    {
        for (QAction* action : cardRow.pullDown()->itemMenu()->actions()) {
            if (action->text() == title) {
                // Returns straight after the trigger: the choice gives the row new digits and with
                // them a new menu, so the loop must not go on to the old actions.
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no item " << title.toStdString();
    }

    // Each card as "name:numbers" in list order.
    QString storedCards()
    {
        // Reads the saved store and not the context, so an unsaved change does not show. The inner
        // query sorts first so that the names are joined in list order, and the cast shows the
        // numbers as the text of a list, such as ["1111","4321"].
        return sql(QStringLiteral("SELECT group_concat(ZNAME || ':' || CAST(ZLASTFOURS AS TEXT), ' ') FROM "
                                  "(SELECT * FROM ZPAYMENTCARD ORDER BY ZSORTORDER, ZCREATEDAT)"));
    }

    // A widget closed with deleteLater() is destroyed when its deferred delete is delivered. The
    // tests do not return to the event loop in between, so they deliver it by hand.
    static void drainDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ReceiptCardRow* shown = nullptr;
    // Every text the row has handed to its owner, so its size tells whether a step chose anything.
    QStringList given;
};

TEST_F(ReceiptCardRowTest, digitsOfACardNameItAndOfferTheOtherCardsWithNumbers)
{
    card(QStringLiteral("Alpha"), {QStringLiteral("1111")}, 0);
    card(QStringLiteral("Blue"), {QStringLiteral("2222"), QStringLiteral("2223")}, 1);
    auto copper = card(QStringLiteral("Copper"), {}, 2);
    saveSetUp();
    auto cardRow = row(QStringLiteral("1111"));
    EXPECT_EQ(cardRow->label()->text(), QStringLiteral("Card"));
    // The card in use is the title and not an item, and Copper is left out for want of a number,
    // so Blue alone remains.
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Alpha] Blue"));
    pick(*cardRow, QStringLiteral("Blue"));
    // Blue holds 2222 and 2223; choosing it gives 2222.
    EXPECT_EQ(given, QStringList{QStringLiteral("2222")}) << "the card's first number";
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Blue] Alpha"));
    EXPECT_FALSE(context().hasChanges()) << "storing the digits is the owner's";

    // Copper has no number to choose.
    cardRow->chooseCard(copper->id());
    // Still the one entry from Blue: choosing a card without numbers reports nothing.
    EXPECT_EQ(given.size(), 1);
}

TEST_F(ReceiptCardRowTest, theOnlyCardWithNumbersIsNamedAsPlainText)
{
    // The ampersand checks that the name is shown exactly as it is stored.
    card(QStringLiteral("Alpha & Co"), {QStringLiteral("1111")}, 0);
    card(QStringLiteral("Copper"), {}, 1);
    saveSetUp();
    // Other characters around the digits: the last four count.
    auto cardRow = row(QStringLiteral("** 1111"));
    EXPECT_EQ(face(*cardRow), QStringLiteral("Alpha & Co"));
    // With no other card to choose, the pull-down is hidden and the name stands alone.
    EXPECT_FALSE(cardRow->pullDown()->isVisibleTo(cardRow.get()));
    EXPECT_EQ(testsupport::labelsNotPlain(*cardRow), QStringList());
}

TEST_F(ReceiptCardRowTest, digitsNoCardHoldsAreAddedToACardAsExactlyFourDigits)
{
    auto alpha = card(QStringLiteral("Alpha"), {QStringLiteral("1111")}, 0);
    card(QStringLiteral(""), {}, 1);
    card(QStringLiteral("Copper"), {QStringLiteral("9999"), QStringLiteral("5678")}, 2);
    saveSetUp();
    // A card that holds the digits behind a differently written text.
    auto cardRow = row(QStringLiteral("card *** 12345678"));
    // The last four digits of 12345678 are 5678, Copper's second number, so the row names Copper
    // although the text is written differently.
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Copper] Alpha"));

    cardRow->setLastFour(QStringLiteral("**** 4321"));
    // A card without a name is a separator line, never a choice.
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Add to a Card] Alpha|-|Copper|-|New Card…"));
    pick(*cardRow, QStringLiteral("Alpha"));
    // The owner is given the four digits and not the text "**** 4321" they were taken from.
    EXPECT_EQ(given, QStringList{QStringLiteral("4321")});
    EXPECT_FALSE(context().hasChanges()) << "saved at once";
    // The new number goes behind those Alpha already has, and the other cards are untouched.
    EXPECT_EQ(storedCards(), QStringLiteral("Alpha:[\"1111\",\"4321\"] :[] Copper:[\"9999\",\"5678\"]"));
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Alpha] Copper"));

    // Digits another card holds move to the card they are added to.
    cardRow->setLastFour(QStringLiteral("5678"));
    // Called directly because the menu would not offer it: Copper holds 5678, so the row names
    // Copper and lists cards to choose, not cards to add to.
    cardRow->addToCard(alpha->id());
    EXPECT_EQ(storedCards(), QStringLiteral("Alpha:[\"1111\",\"4321\",\"5678\"] :[] Copper:[\"9999\"]"));
}

TEST_F(ReceiptCardRowTest, aNewCardIsNamedInAnAlertAndTakesTheDigits)
{
    saveSetUp();
    auto cardRow = row(QStringLiteral("xx 9876"));
    // No cards: only "New Card…", with no separator.
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Add to a Card] New Card…"));
    pick(*cardRow, QStringLiteral("New Card…"));
    // A QPointer turns null when its dialog is destroyed, which is how the test later sees that
    // the alert is gone and not merely hidden.
    QPointer<QDialog> alert = cardRow->namingAlert();
    ASSERT_FALSE(alert.isNull());
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("New Card"));
    EXPECT_TRUE(testsupport::visibleLabelTexts(*alert).contains(
        QStringLiteral("A name for the card ending in 9876, such as Chase Sapphire.")))
        << testsupport::visibleLabelTexts(*alert).join(u'|').toStdString();
    EXPECT_EQ(testsupport::labelsNotPlain(*alert), QStringList());
    // Spaces and tabs count as no name, so the button stays off for them as it does for an empty
    // field.
    for (const QString& blank : {QString(), QStringLiteral("  \t ")}) {
        cardRow->newNameField()->setText(blank);
        EXPECT_FALSE(cardRow->createCardButton()->isEnabled());
    }
    // The spaces around the name are dropped before it is stored: the card below is "Travel card".
    cardRow->newNameField()->setText(QStringLiteral("  Travel card "));
    EXPECT_TRUE(cardRow->createCardButton()->isEnabled());
    QTest::mouseClick(cardRow->createCardButton(), Qt::LeftButton);
    // The alert is destroyed by a deferred delete; without this the pointer would still be set at
    // the next check.
    drainDeletes();
    EXPECT_TRUE(alert.isNull()) << "closed";
    EXPECT_EQ(given, QStringList{QStringLiteral("9876")});
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(storedCards(), QStringLiteral("Travel card:[\"9876\"]"));
    // The new card holds 9876 and is the only card with a number, so the row shows its name as
    // plain text.
    EXPECT_EQ(face(*cardRow), QStringLiteral("Travel card"));

    // Cancelled: nothing is made, and each alert starts with an empty name.
    cardRow->setLastFour(QStringLiteral("1212"));
    // No card holds 1212, so there are digits to name a card for. The alert is opened directly,
    // without the menu.
    cardRow->startNaming();
    ASSERT_NE(cardRow->namingAlert(), nullptr);
    EXPECT_TRUE(cardRow->newNameField()->text().isEmpty());
    cardRow->newNameField()->setText(QStringLiteral("Other"));
    // Escape rejects a dialog, so the name typed above must not become a card.
    QTest::keyClick(cardRow->namingAlert(), Qt::Key_Escape);
    drainDeletes();
    EXPECT_EQ(cardRow->namingAlert(), nullptr);
    EXPECT_EQ(storedCards(), QStringLiteral("Travel card:[\"9876\"]"));
    // Still the one entry from the first alert: cancelling reports no digits.
    EXPECT_EQ(given.size(), 1);
}

TEST_F(ReceiptCardRowTest, withoutFourDigitsACardWithNumbersIsChosenElseTheRowHasNothing)
{
    struct Case {
        std::optional<QString> digits;
        const char* face;
    };
    saveSetUp();
    auto cardRow = row(std::nullopt);
    // Three digits are treated like none: with no cards stored, neither gives the row anything to
    // show.
    for (const Case& c : {Case{std::nullopt, ""}, Case{QStringLiteral("123"), ""}}) {
        cardRow->setLastFour(c.digits);
        EXPECT_EQ(face(*cardRow), QString::fromUtf8(c.face));
        EXPECT_FALSE(cardRow->hasContent());
    }
    // Copper is first in the list but has no number, so it is not offered; Blue and Alpha follow
    // in sort order, not by name.
    card(QStringLiteral("Copper"), {}, 0);
    card(QStringLiteral("Blue"), {QStringLiteral("2222")}, 1);
    card(QStringLiteral("Alpha"), {QStringLiteral("1111")}, 2);
    saveSetUp();
    // The same two inputs as before, so the change from nothing to a choice comes from the cards
    // alone.
    for (const Case& c : {Case{std::nullopt, "[Choose a Card] Blue|Alpha"},
                          Case{QStringLiteral("123"), "[Choose a Card] Blue|Alpha"}}) {
        cardRow->setLastFour(c.digits);
        EXPECT_EQ(face(*cardRow), QString::fromUtf8(c.face));
    }
    pick(*cardRow, QStringLiteral("Alpha"));
    EXPECT_EQ(given, QStringList{QStringLiteral("1111")});
}

TEST_F(ReceiptCardRowTest, theLabelFollowsTheFieldNameStyle)
{
    ASSERT_TRUE(
        defaults_->setValue(core::AppSettings::inspectorFieldNamesKey.toString(), QStringLiteral("bold")));
    // The style is stored before the row is made, and a second row is made for the second value,
    // so the test does not depend on a live row following the setting.
    auto bold = row(std::nullopt);
    EXPECT_EQ(bold->label()->font().weight(), QFont::DemiBold);
    // A value that is no known style falls back to the normal weight.
    ASSERT_TRUE(
        defaults_->setValue(core::AppSettings::inspectorFieldNamesKey.toString(), QStringLiteral("odd")));
    auto plain = row(std::nullopt);
    EXPECT_EQ(plain->label()->font().weight(), QFont::Normal);
}

TEST_F(ReceiptCardRowTest, theInspectorShowsItUnderPaidWithForCardAndNotSet)
{
    card(QStringLiteral("Alpha"), {QStringLiteral("1111")}, 0);
    card(QStringLiteral("Blue"), {QStringLiteral("2222")}, 1);
    auto receipt = made(QStringLiteral("20"));
    // Not Set is the starting point, so the change to Card below must come from the choice in the
    // row.
    receipt->setPaymentMethod(PaymentMethod::unknown);
    saveSetUp();
    const auto inspector = inspecting(receipt);
    QWidget* content = inspector->editor()->content();
    auto* paidWith = content->findChild<PaidWithField*>(QStringLiteral("paidWith"));
    auto* cardRow = content->findChild<ReceiptCardRow*>(QStringLiteral("cardRow"));
    ASSERT_NE(paidWith, nullptr);
    ASSERT_NE(cardRow, nullptr);
    // The row is on screen inside the inspector here, so isVisible() can be asked directly.
    EXPECT_TRUE(cardRow->isVisible());
    EXPECT_GT(cardRow->geometry().top(), paidWith->geometry().top()) << "under the pop-up";
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Choose a Card] Alpha|Blue"));

    // Picking a card makes the method Card and stores its number.
    pick(*cardRow, QStringLiteral("Blue"));
    settle();
    EXPECT_EQ(receipt->paymentMethod(), PaymentMethod::card);
    EXPECT_EQ(receipt->cardLastFour(), QStringLiteral("2222"));
    // Looked up afresh after the choice, so the checks use the row the inspector has now.
    cardRow = content->findChild<ReceiptCardRow*>(QStringLiteral("cardRow"));
    ASSERT_NE(cardRow, nullptr);
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Blue] Alpha"));
    EXPECT_TRUE(paidWith->digitsField()->isVisible());
    EXPECT_EQ(paidWith->digitsField()->text(), QStringLiteral("2222"));
    // Saved explicitly so that the columns read below show what the inspector set on the receipt.
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(stored(*receipt, QStringLiteral("ZPAYMENTMETHODRAW")) + u'|' +
                  stored(*receipt, QStringLiteral("ZCARDLASTFOUR")),
              QStringLiteral("card|2222"));

    // Cash: the row goes; the digits stay and come back with Card.
    paidWith->chooseMethod(PaymentMethod::cash);
    settle();
    EXPECT_FALSE(cardRow->isVisible());
    paidWith->chooseMethod(PaymentMethod::card);
    settle();
    EXPECT_TRUE(cardRow->isVisible());
    // Blue is named without being chosen again, which shows that the 2222 outlived the time with
    // Cash.
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Blue] Alpha"));

    // Typed digits no card holds offer to add them.
    testsupport::InspectorFieldFixture::commit(paidWith->digitsField(), QStringLiteral("4444"));
    settle();
    // No card holds 4444, so the row turns from choosing to adding: both cards are listed, then a
    // separator and the entry for a new card.
    EXPECT_EQ(face(*cardRow), QStringLiteral("[Add to a Card] Alpha|Blue|-|New Card…"));
}

} // namespace
} // namespace qb::ui
