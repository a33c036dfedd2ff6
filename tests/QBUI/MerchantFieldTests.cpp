/*
 * Drives a MerchantField with real key presses and focus changes, then checks the line edit, the
 * receipt and, through SQL, the saved store. SetUp gives defaults to Alder Bakery alone, so a
 * category or business flag turning up on a receipt shows that autofill ran. The typing tests show
 * a receipt, focus the field, type, and then press Return or move the focus on, which is when
 * defaults are applied. Store queries follow saveNow, as they see saved rows only; an accepted
 * offer is expected to save itself.
 */
#include "QBUI/Inspector/Fields/MerchantField.h"
#include "QBUI/ReceiptEditing/MerchantOfferAlert.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Settings/AppSettings.h"

#include "FieldTestWindow.h"
#include "SheetFixture.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace qb::ui {
namespace {

using core::ReviewState;
using Window = testsupport::FieldTestWindow<MerchantField>;

class MerchantFieldTest : public testsupport::SheetFixture {
protected:
    // Two names share the beginning "Alder" so that completion has to choose between them, and one
    // has an accent for the search that ignores it. The shown receipt starts in needsReview,
    // without a category.
    void SetUp() override
    {
        SheetFixture::SetUp();
        bread_ = category(QStringLiteral("Bread"), 0);
        bakery_ = merchant(QStringLiteral("Alder Bakery"));
        bakery_->setDefaultCategory(bread_);
        bakery_->setDefaultIsBusiness(true);
        merchant(QStringLiteral("Alder Market"));
        merchant(QStringLiteral("Birch Café"));
        shown_ = receipt(QStringLiteral("shown"));
        shown_->setReviewState(ReviewState::needsReview);
        saveSetUp();
    }

    // The merchant is only inserted into the context; it reaches the store with the next save.
    std::shared_ptr<core::Merchant> merchant(const QString& name)
    {
        auto made = core::Merchant::make(name);
        context().insert(made);
        return made;
    }

    // Each key as a person types it: the queued completion runs in between.
    static void type(Window& window, const QString& keys)
    {
        // toLatin1 turns a character outside Latin-1 into 0, so keys must stay within that set.
        for (QChar key : keys) {
            QTest::keyClick(window.field->lineEdit(), key.toLatin1());
            settle();
        }
        ASSERT_TRUE(window.reactivate());
    }

    // A widget has focus only while its window is active, hence the activation first. With the Tab
    // reason a QLineEdit selects its whole text, so the first key typed replaces a name already
    // there.
    void focusField(Window& window)
    {
        ASSERT_TRUE(window.activate());
        window.field->lineEdit()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(window.field->lineEdit()->hasFocus());
    }

    // The inner query sorts before group_concat joins the names, which gives a list like "Alder
    // Bakery|Alder Market|Birch Café". Unsaved merchants don't appear.
    QString merchantsStored()
    {
        return sql(QStringLiteral(
            "SELECT group_concat(ZNAME, '|') FROM (SELECT ZNAME FROM ZMERCHANT ORDER BY ZNAME)"));
    }

    std::shared_ptr<core::ReceiptCategory> bread_;
    std::shared_ptr<core::Merchant> bakery_;
    std::shared_ptr<core::Receipt> shown_;
};

TEST_F(MerchantFieldTest, suggestionsPutNamesBeginningWithTheTextFirstAndLeaveOutTheNameTyped)
{
    // Holds "Alder" in the middle, so it must come after both names that begin with it. It isn't
    // saved here, so suggestions have to count merchants that are only in the context.
    merchant(QStringLiteral("The Alder Inn"));
    struct Case {
        QString typed;
        QStringList suggested;
    };
    // "ALDER BAKERY " equals a stored name once case and the trailing space are ignored, and so
    // suggests nothing. "cafe" finds "Café" without its accent, and blank text finds no name
    // rather than every one.
    const std::vector<Case> cases{
        {QStringLiteral("alder"),
         {QStringLiteral("Alder Bakery"), QStringLiteral("Alder Market"), QStringLiteral("The Alder Inn")}},
        {QStringLiteral("ALDER BAKERY "), {}},
        {QStringLiteral("cafe"), {QStringLiteral("Birch Café")}},
        {QStringLiteral("  \t"), {}},
        {QStringLiteral("zzz"), {}},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.typed.toStdString());
        EXPECT_EQ(MerchantField::merchantSuggestions(one.typed, context()), one.suggested);
    }
}

TEST_F(MerchantFieldTest, typingCompletesToTheFirstRememberedNameWithTheAddedPartSelected)
{
    Window window(model());
    window.field->setReceipt(shown_);
    focusField(window);
    QLineEdit* line = window.field->lineEdit();

    // The completion also takes over the remembered spelling: five capitals typed become "Alder",
    // with " Bakery" added and selected.
    type(window, QStringLiteral("ALDER"));
    EXPECT_EQ(line->text(), QStringLiteral("Alder Bakery"));
    EXPECT_EQ(line->selectedText(), QStringLiteral(" Bakery"));
    // The receipt gets the whole completed name, not just the letters typed.
    EXPECT_EQ(shown_->merchantName(), QStringLiteral("Alder Bakery"));
    EXPECT_TRUE(model().hasScheduledSave());

    // The space replaces the selected " Bakery" and completes to it again with "Bakery" selected.
    // The "m" then replaces that, and "Alder m" now fits Alder Market, leaving "arket" selected.
    type(window, QStringLiteral(" m"));
    EXPECT_EQ(line->text(), QStringLiteral("Alder Market"));
    EXPECT_EQ(line->selectedText(), QStringLiteral("arket"));

    // Deleting the completed part leaves what was typed; no new completion
    // until a character is added.
    QTest::keyClick(line, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(line->text(), QStringLiteral("Alder M"));
    EXPECT_EQ(shown_->merchantName(), QStringLiteral("Alder M"));
    type(window, QStringLiteral("a"));
    EXPECT_EQ(line->text(), QStringLiteral("Alder Market"));
}

TEST_F(MerchantFieldTest, blankTextIsNoNameAndCompletesNothing)
{
    // Starting with a name shows that blank text removes it, rather than leaving a receipt that
    // never had one.
    shown_->setMerchantName(QStringLiteral("Old"));
    Window window(model());
    window.field->setReceipt(shown_);
    focusField(window);
    window.field->lineEdit()->clear();
    type(window, QStringLiteral("   "));
    EXPECT_EQ(window.field->lineEdit()->text(), QStringLiteral("   "));
    EXPECT_EQ(shown_->merchantName(), std::nullopt);
    // A name is stored exactly as typed.
    type(window, QStringLiteral("x "));
    EXPECT_EQ(shown_->merchantName(), QStringLiteral("   x "));
}

TEST_F(MerchantFieldTest, returnAppliesTheMatchingMerchantsDefaultsOncePerName)
{
    Window window(model());
    window.field->setReceipt(shown_);
    focusField(window);
    type(window, QStringLiteral("Alder Bakery"));
    QTest::keyClick(window.field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(shown_->category(), bread_);
    EXPECT_TRUE(shown_->isBusiness());

    // Taken back by hand: neither Return nor leaving applies them again.
    shown_->setCategory(nullptr);
    // Both values are set on the receipt behind the field's back. The name is unchanged since its
    // defaults were applied, so neither event below may put them back.
    shown_->setIsBusiness(false);
    QTest::keyClick(window.field->lineEdit(), Qt::Key_Return);
    window.after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(shown_->category(), nullptr);
    EXPECT_FALSE(shown_->isBusiness());
    ASSERT_TRUE(model().saveNow().ok());
    // Typing a known name adds no second merchant, and clearing the flag on the receipt leaves the
    // merchant's own default at 1.
    EXPECT_EQ(merchantsStored(), QStringLiteral("Alder Bakery|Alder Market|Birch Café"));
    EXPECT_EQ(sql(QStringLiteral("SELECT ZDEFAULTISBUSINESS FROM ZMERCHANT WHERE ZNAME = 'Alder Bakery'")),
              QStringLiteral("1"));
}

TEST_F(MerchantFieldTest, leavingAfterAChangeAutofillsOnlyWhileTheSettingIsOn)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(defaults_->setValue(core::AppSettings::merchantAutofillKey.toString(), on));
        // Each round needs its own receipt, as the first one is filled in while the setting is on.
        const auto fresh = receipt(QStringLiteral("fresh"));
        fresh->setReviewState(ReviewState::needsReview);
        Window window(model());
        window.field->setReceipt(fresh);
        focusField(window);
        type(window, QStringLiteral("Alder Bakery"));
        // No Return is pressed, so leaving the field is the only thing that can trigger the
        // autofill.
        window.after->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(fresh->category() == bread_, on);
        EXPECT_EQ(fresh->isBusiness(), on);
    }
}

TEST_F(MerchantFieldTest, aConfirmedReceiptIsLinkedToTheMerchantOfItsNewNameWhenLeaving)
{
    struct Case {
        ReviewState state;
        QString merchants;
        QString linked;
    };
    // The order matters: the confirmed round adds Zephyr Deli, which this test doesn't delete, and
    // the first round expects a list without it. A receipt still in review gets neither a new
    // merchant nor a link.
    const std::vector<Case> cases{
        {ReviewState::needsReview, QStringLiteral("Alder Bakery|Alder Market|Birch Café"),
         QStringLiteral("-")},
        {ReviewState::confirmed, QStringLiteral("Alder Bakery|Alder Market|Birch Café|Zephyr Deli"),
         QStringLiteral("Zephyr Deli")},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(int(one.state));
        const auto edited = receipt(QStringLiteral("edited"));
        edited->setReviewState(one.state);
        saveSetUp();
        Window window(model());
        window.field->setReceipt(edited);
        focusField(window);
        type(window, QStringLiteral("Zephyr Deli"));
        window.after->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(model().saveNow().ok());
        EXPECT_EQ(merchantsStored(), one.merchants);
        // The left join keeps a receipt that has no merchant, and IFNULL shows it as "-".
        EXPECT_EQ(sql(QStringLiteral("SELECT IFNULL(m.ZNAME, '-') FROM ZRECEIPT r LEFT JOIN ZMERCHANT m ON "
                                     "m.Z_PK = r.ZMERCHANT WHERE r.ZNOTES = 'edited'")),
                  one.linked);
        // The next round's receipt has the same notes, and the query above must find one row only.
        context().deleteObject(edited);
        ASSERT_TRUE(model().saveNow().ok());
    }
}

TEST_F(MerchantFieldTest, leavingAfterAnotherReceiptWasShownDoesNothingForIt)
{
    const auto next = receipt(QStringLiteral("next"));
    next->setReviewState(ReviewState::confirmed);
    // This receipt is confirmed and bears the name of the merchant with defaults, so a leave
    // wrongly handled for it would show up as a category or a link.
    next->setMerchantName(QStringLiteral("Alder Bakery"));
    saveSetUp();
    Window window(model());
    window.field->setReceipt(shown_);
    focusField(window);
    type(window, QStringLiteral("Birch"));
    // The receipt is switched while the field still has focus and an edit made for the other one.
    window.field->setReceipt(next);
    window.after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(next->category(), nullptr);
    EXPECT_EQ(next->merchant(), nullptr);
    EXPECT_EQ(window.field->lineEdit()->text(), QStringLiteral("Alder Bakery"));
}

TEST_F(MerchantFieldTest, theOfferKeepsTheCategoryForTheMerchantOnlyWhenAccepted)
{
    const auto cakes = category(QStringLiteral("Cakes"), 1);
    saveSetUp();
    struct Case {
        QString button;
        QString storedDefault;
    };
    // Declining comes first, while the stored default is still Bread; accepting then changes it to
    // Cakes.
    const std::vector<Case> cases{
        {QStringLiteral("Only This Receipt"), QStringLiteral("Bread")},
        {QStringLiteral("Use for Future Receipts"), QStringLiteral("Cakes")},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.button.toStdString());
        Window window(model());
        ASSERT_TRUE(window.activate());
        shown_->setMerchantName(QStringLiteral("Alder Bakery"));
        shown_->setCategory(cakes);
        window.field->setReceipt(shown_);
        const MerchantDefaultOffer offer{QStringLiteral("Cakes"), QStringLiteral("Alder Bakery")};
        window.field->offerDefault(offer);
        EXPECT_EQ(window.field->offeringMerchantDefault(), offer);
        QMessageBox* alert = window.field->offerAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Use “Cakes” for future receipts from Alder Bakery?"));
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        QPushButton* chosen = nullptr;
        for (auto* button : alert->findChildren<QPushButton*>()) {
            if (button->text() == one.button)
                chosen = button;
        }
        ASSERT_NE(chosen, nullptr);
        chosen->click();
        settle();
        // Either answer ends the offer.
        EXPECT_EQ(window.field->offeringMerchantDefault(), std::nullopt);
        // Kept at once, without the debounced save.
        EXPECT_EQ(sql(QStringLiteral("SELECT c.ZNAME FROM ZMERCHANT m JOIN ZRECEIPTCATEGORY c ON "
                                     "c.Z_PK = m.ZDEFAULTCATEGORY WHERE m.ZNAME = 'Alder Bakery'")),
                  one.storedDefault);
    }
}

} // namespace
} // namespace qb::ui
