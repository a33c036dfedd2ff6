/*
 * Drives the inspector's total, tip, tax and tax ID fields through their line edits and menus, and
 * checks what reaches the receipt. A test makes its receipts and, where it looks for a scheduled
 * save, calls saveSetUp first, so that a save found pending later comes from the edit under test.
 * setReceipt then binds the field, and the input is followed to the receipt, back to the text the
 * field shows and, in several tests, on to the database column. Locales are set on the fields,
 * because both the reading and the writing of numbers depend on them.
 */
#include "QBUI/Inspector/Fields/TaxField.h"
#include "QBUI/Inspector/Fields/TaxIDField.h"
#include "QBUI/Inspector/Fields/TipField.h"
#include "QBUI/Inspector/Fields/TotalField.h"
#include "QBUI/Shared/AmountField.h"

#include "InspectorFieldFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace qb::ui {
namespace {

using core::Receipt;
using foundation::Decimal;
using foundation::Locale;

class InspectorAmountFieldsTest : public testsupport::InspectorFieldFixture {
protected:
    // Pinned so that expected texts such as "$20.00" do not depend on the locale of the machine
    // running the tests.
    const Locale us{QStringLiteral("en_US")};
};

// Halves go up for the positive amounts used here: 2.345 dollars become 2.35 and 2.5 yen become 3,
// where rounding halves to even would give 2.34 and 2. The number of decimals comes from the
// receipt's currency, two for USD and none for JPY. Emptying the tip or the tax is a real edit
// that removes the amount, while for the total it is refused like unreadable text.
TEST_F(InspectorAmountFieldsTest, amountsCommitRoundedToTheCurrencyAndUnreadableTextChangesNothing)
{
    enum class Row { total, tip, tax };
    const struct {
        const char* label;
        Row row;
        QString currency;
        QString typed;
        QString expected; // the stored amount, "-" for none
        // Also decides the expected number of edited signals: refused text must neither schedule a
        // save nor announce an edit.
        bool saves;
    } cases[] = {
        {"total rounds", Row::total, QStringLiteral("USD"), QStringLiteral("1234.567"),
         QStringLiteral("1234.57"), true},
        {"total yen", Row::total, QStringLiteral("JPY"), QStringLiteral("1234.567"), QStringLiteral("1235"),
         true},
        {"total yen half", Row::total, QStringLiteral("JPY"), QStringLiteral("99.5"), QStringLiteral("100"),
         true},
        {"total letters", Row::total, QStringLiteral("USD"), QStringLiteral("abc"), QStringLiteral("10"),
         false},
        // The total is never absent, and an emptied one is not taken for 0.
        {"total emptied", Row::total, QStringLiteral("USD"), QString(), QStringLiteral("10"), false},
        {"tip", Row::tip, QStringLiteral("USD"), QStringLiteral("2.345"), QStringLiteral("2.35"), true},
        {"tip yen", Row::tip, QStringLiteral("JPY"), QStringLiteral("2.5"), QStringLiteral("3"), true},
        {"tip emptied", Row::tip, QStringLiteral("USD"), QString(), QStringLiteral("-"), true},
        {"tip letters", Row::tip, QStringLiteral("USD"), QStringLiteral("x1"), QStringLiteral("1"), false},
        {"tax", Row::tax, QStringLiteral("USD"), QStringLiteral("7.50"), QStringLiteral("7.5"), true},
        {"tax yen", Row::tax, QStringLiteral("JPY"), QStringLiteral("7.5"), QStringLiteral("8"), true},
        {"tax emptied", Row::tax, QStringLiteral("USD"), QString(), QStringLiteral("-"), true},
    };
    // Indexed by the value of Row, so the order here must stay that of the enumerators.
    const char* columns[] = {"ZTOTAL", "ZTIPAMOUNT", "ZTAXAMOUNTENTERED"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The starting amounts are what a refused text has to leave behind: "abc" keeps the total
        // at 10 and "x1" keeps the tip at 1.
        auto receipt = made(QStringLiteral("10"), c.currency);
        receipt->setTipAmount(Decimal(1));
        receipt->setTaxAmountEntered(Decimal(1));
        saveSetUp();
        // Owns the field widget for one pass of the loop. The field pointer below refers to the
        // amount field of that same widget, so it must not be used after row is reset.
        std::unique_ptr<ReceiptFieldWidget> row;
        AmountField* field = nullptr;
        // One signature serves all three rows. The total is not optional, so its reader wraps it,
        // and the checks below can treat a missing tip or tax and a present total alike.
        std::optional<Decimal> (*read)(const Receipt&) = nullptr;
        switch (c.row) {
        case Row::total: {
            auto* total = new TotalField(model());
            field = total->amountField();
            row.reset(total);
            read = [](const Receipt& r) { return std::optional(r.total()); };
            break;
        }
        case Row::tip: {
            auto* tip = new TipField(model());
            field = tip->amountField();
            row.reset(tip);
            read = [](const Receipt& r) { return r.tipAmount(); };
            break;
        }
        case Row::tax: {
            auto* tax = new TaxField(model());
            field = tax->amountField();
            row.reset(tax);
            read = [](const Receipt& r) { return r.taxAmountEntered(); };
            break;
        }
        }
        field->setLocale(us);
        row->setReceipt(receipt);
        int edits = 0;
        QObject::connect(row.get(), &ReceiptFieldWidget::edited, [&edits] { ++edits; });
        commit(field->lineEdit(), c.typed);
        EXPECT_EQ(decimalText(read(*receipt)), c.expected);
        EXPECT_EQ(model().hasScheduledSave(), c.saves);
        EXPECT_EQ(edits, c.saves ? 1 : 0);
        // The stored amount shows again, unreadable text or not.
        row->setFocus();
        field->clearFocus();
        EXPECT_EQ(field->text(), field->displayForm(read(*receipt)));
        // The column is read only after a successful save, and it must give the same text as the
        // receipt in memory, so "7.50" is expected as 7.5 in both places.
        ASSERT_TRUE(model().saveNow().ok());
        EXPECT_EQ(stored(*receipt, QString::fromLatin1(columns[int(c.row)])), c.expected);
    }
}

// Switching receipts while a line edit still holds uncommitted text must drop that text. Writing
// it at that moment could change the receipt being left or the one being shown, so both are
// checked, for the total and for the rate.
TEST_F(InspectorAmountFieldsTest, textTypedForOneReceiptNeverLandsOnTheNext)
{
    auto first = made(QStringLiteral("10"));
    auto second = made(QStringLiteral("20"));
    // Only the first receipt has a rate. The second must still have none afterwards, which shows
    // that neither the typed 99 nor the old 5 was carried over.
    first->setTaxRate(foundation::Decimal(5));
    saveSetUp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* total = new TotalField(model(), &window);
    auto* tax = new TaxField(model(), &window);
    layout->addWidget(total);
    layout->addWidget(tax);
    total->setLocale(us);
    tax->setLocale(us);
    window.show();
    // A widget has keyboard focus only inside the active window, so without showing and activating
    // the window the hasFocus check below would fail.
    QApplication::setActiveWindow(&window);
    const struct {
        const char* label;
        QLineEdit* edit;
    } cases[] = {{"total", total->amountField()->lineEdit()}, {"rate", tax->rateField()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Back to the first receipt for each case, since the previous pass left both fields on the
        // second.
        total->setReceipt(first);
        tax->setReceipt(first);
        c.edit->setFocus();
        ASSERT_TRUE(c.edit->hasFocus());
        c.edit->selectAll();
        // Typed without Return and without leaving the edit, so the text is still pending when the
        // receipt changes.
        QTest::keyClicks(c.edit, QStringLiteral("99"));
        total->setReceipt(second);
        tax->setReceipt(second);
        EXPECT_FALSE(c.edit->hasFocus());
        EXPECT_EQ(first->total().toString(), QStringLiteral("10"));
        EXPECT_EQ(decimalText(first->taxRate()), QStringLiteral("5"));
        EXPECT_EQ(second->total().toString(), QStringLiteral("20"));
        EXPECT_EQ(second->taxRate(), std::nullopt);
        EXPECT_EQ(total->amountField()->text(), QStringLiteral("$20.00"));
        EXPECT_EQ(tax->rateField()->text(), QString());
        EXPECT_FALSE(model().hasScheduledSave());
    }
}

// The rate is taken as included in the total, after the tip is removed: tax = base - base / (1 +
// rate / 100). A total of 110 at 10 percent gives 110 - 100 = 10. With a tip of 10 and 25 percent
// the base is 100 and the tax 20, and with a total of 220 the base is 210 and the tax 210 - 168 =
// 42.
TEST_F(InspectorAmountFieldsTest, taxFromTheRateShowsWhileNoAmountIsEnteredAndFollowsTheTotal)
{
    auto receipt = made(QStringLiteral("110"));
    receipt->setTaxRate(Decimal(10));
    saveSetUp();
    TotalField total(model());
    TaxField tax(model());
    total.amountField()->setLocale(us);
    tax.setLocale(us);
    // The two fields do not know each other here. This connection is what makes the tax follow a
    // total typed by the user; values set directly on the receipt need the explicit refresh calls
    // below.
    QObject::connect(&total, &ReceiptFieldWidget::edited, &tax, &ReceiptFieldWidget::refresh);
    total.setReceipt(receipt);
    tax.setReceipt(receipt);
    // An empty note means that the label must be hidden. isHidden is used because these widgets
    // are not shown, and isVisible would be false for them in any case.
    const auto expectTax = [&](const QString& placeholder, const QString& note) {
        EXPECT_EQ(tax.amountField()->lineEdit()->placeholderText(), placeholder);
        EXPECT_EQ(tax.note()->isHidden(), note.isEmpty());
        if (!note.isEmpty())
            EXPECT_EQ(tax.note()->text(), QStringLiteral("From the rate: ") + note);
    };
    expectTax(QStringLiteral("$10.00"), QStringLiteral("$10.00"));

    receipt->setTipAmount(Decimal(10));
    receipt->setTaxRate(Decimal(25));
    tax.refresh();
    expectTax(QStringLiteral("$20.00"), QStringLiteral("$20.00"));

    commit(total.amountField()->lineEdit(), QStringLiteral("220"));
    expectTax(QStringLiteral("$42.00"), QStringLiteral("$42.00"));

    // The entered amount is the receipt's tax now, and no note shows.
    commit(tax.amountField()->lineEdit(), QStringLiteral("7.50"));
    expectTax(QStringLiteral("$7.50"), QString());
    // Entering an amount leaves the rate in place. That is why clearing the amount next can bring
    // back the 42.00 worked out from 25 percent.
    EXPECT_EQ(decimalText(receipt->taxRate()), QStringLiteral("25"));
    EXPECT_EQ(receipt->taxAmount().toString(), QStringLiteral("7.5"));

    commit(tax.amountField()->lineEdit(), QString());
    expectTax(QStringLiteral("$42.00"), QStringLiteral("$42.00"));

    // A rate of zero and no rate at all look the same: a zero placeholder and no note.
    for (const std::optional<Decimal>& rate : {std::optional(Decimal(0)), std::optional<Decimal>()}) {
        receipt->setTaxRate(rate);
        tax.refresh();
        expectTax(QStringLiteral("$0.00"), QString());
    }
}

// Extra digits are rounded, not cut off: 7.12351 becomes 7.124, where cutting would leave 7.123.
// An emptied rate is removed, but an unreadable one puts the earlier 8 back in the field.
TEST_F(InspectorAmountFieldsTest, theRateIsReadInTheLocaleWithAtMostThreeDigits)
{
    const struct {
        const char* label;
        QString locale;
        QString typed;
        QString stored;
        QString shown;
    } cases[] = {
        {"three digits", QStringLiteral("en_US"), QStringLiteral("7.125"), QStringLiteral("7.125"),
         QStringLiteral("7.125")},
        {"decimal comma", QStringLiteral("de_DE"), QStringLiteral("7,5"), QStringLiteral("7.5"),
         QStringLiteral("7,5")},
        {"more digits", QStringLiteral("en_US"), QStringLiteral("7.12351"), QStringLiteral("7.124"),
         QStringLiteral("7.124")},
        {"emptied", QStringLiteral("en_US"), QString(), QStringLiteral("-"), QString()},
        {"unreadable", QStringLiteral("en_US"), QStringLiteral("seven"), QStringLiteral("8"),
         QStringLiteral("8")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto receipt = made(QStringLiteral("10"));
        receipt->setTaxRate(Decimal(8));
        saveSetUp();
        TaxField tax(model());
        tax.setLocale(Locale(c.locale));
        tax.setReceipt(receipt);
        commit(tax.rateField(), c.typed);
        EXPECT_EQ(decimalText(receipt->taxRate()), c.stored);
        EXPECT_EQ(tax.rateField()->text(), c.shown);
        // 8 is the rate set up above, so a case that ends on it changed nothing and must not
        // schedule a save.
        EXPECT_EQ(model().hasScheduledSave(), c.stored != QStringLiteral("8"));
    }
    // The width and alignment are fixed by the constructor, so a field without a receipt is
    // enough.
    TaxField tax(model());
    EXPECT_EQ(tax.rateField()->width(), 60);
    EXPECT_TRUE(tax.rateField()->alignment() & Qt::AlignTrailing);
}

// The receipt's currency comes first, then the base currency, then a fixed list from which codes
// already placed are skipped. EUR with base USD therefore gives eight entries, SEK for both gives
// nine, and SEK with NOK gives ten.
TEST_F(InspectorAmountFieldsTest, currencyChoicesPutTheReceiptsAndTheBaseCodeFirstOnce)
{
    const struct {
        QString receipt;
        QString base;
        QStringList choices;
    } cases[] = {
        {QStringLiteral("EUR"), QStringLiteral("USD"),
         QStringLiteral("EUR USD GBP CAD AUD JPY CHF MXN").split(u' ')},
        {QStringLiteral("SEK"), QStringLiteral("SEK"),
         QStringLiteral("SEK USD EUR GBP CAD AUD JPY CHF MXN").split(u' ')},
        {QStringLiteral("SEK"), QStringLiteral("NOK"),
         QStringLiteral("SEK NOK USD EUR GBP CAD AUD JPY CHF MXN").split(u' ')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TotalField::currencyChoices(c.receipt, c.base), c.choices) << c.receipt.toStdString();
    EXPECT_EQ(TotalField::currencyEntry(QStringLiteral("EUR"), us), QStringLiteral("EUR  Euro"));
    // A code without a known name still gets an entry, with the two separating spaces and nothing
    // after them.
    EXPECT_EQ(TotalField::currencyEntry(QStringLiteral("QQQ"), us), QStringLiteral("QQQ  "));
}

TEST_F(InspectorAmountFieldsTest, choosingACurrencyKeepsTheAmountsAndWritesThemInTheNewCurrency)
{
    auto receipt = made(QStringLiteral("12.50"), QStringLiteral("EUR"));
    saveSetUp();
    TotalField total(model());
    total.setLocale(us);
    total.setReceipt(receipt);
    EXPECT_EQ(total.currencyButton()->text(), QStringLiteral("EUR"));
    EXPECT_EQ(total.currencyButton()->toolTip(), QStringLiteral("Currency"));
    // Sent by hand in place of opening the menu, so that the entries are read in the state a user
    // would see.
    Q_EMIT total.currencyMenu()->aboutToShow();
    const QList<QAction*> entries = total.currencyMenu()->actions();
    // Stops the test before the indexing below could run past the list. In the order EUR USD GBP
    // CAD AUD JPY CHF MXN, index 5 is the yen.
    ASSERT_EQ(entries.size(), 8);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("EUR  Euro"));
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_TRUE(entries[5]->text().startsWith(QStringLiteral("JPY  ")));

    entries[5]->trigger();
    EXPECT_EQ(receipt->currencyCode(), QStringLiteral("JPY"));
    // The amount is neither converted nor rounded by the change: 12.5 stays although the yen has
    // no decimals. Only a total typed afterwards is rounded, to 13.
    EXPECT_EQ(receipt->total().toString(), QStringLiteral("12.5"));
    EXPECT_EQ(total.currencyButton()->text(), QStringLiteral("JPY"));
    EXPECT_EQ(total.amountField()->currencyCode(), QStringLiteral("JPY"));
    EXPECT_TRUE(model().hasScheduledSave());
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(stored(*receipt, QStringLiteral("ZCURRENCYCODE")), QStringLiteral("JPY"));
    EXPECT_EQ(stored(*receipt, QStringLiteral("ZTOTAL")), QStringLiteral("12.5"));

    // A total typed now is rounded for the yen.
    commit(total.amountField()->lineEdit(), QStringLiteral("12.5"));
    EXPECT_EQ(receipt->total().toString(), QStringLiteral("13"));
}

// A bare number is checked only in the Greek region, while an EL or GR prefix has it checked in
// other regions too. Spaces and dashes are ignored, and a number of the wrong length, such as
// EL12345678, gives no warning. For 09401420 the weighted sum is 1464, which leaves 1 modulo 11,
// so a final 1 passes and a final 2 does not.
TEST_F(InspectorAmountFieldsTest, aGreekNumberFailingItsCheckDigitIsPointedOut)
{
    using core::RegionProfile;
    const struct {
        RegionProfile region;
        QString taxID;
        bool warns;
    } cases[] = {
        {RegionProfile::greece, QStringLiteral("094014202"), true},
        {RegionProfile::greece, QStringLiteral("094014201"), false},
        {RegionProfile::unitedStates, QStringLiteral("094014202"), false},
        {RegionProfile::unitedStates, QStringLiteral("EL094014202"), true},
        {RegionProfile::spain, QStringLiteral("GR094014202"), true},
        {RegionProfile::unitedStates, QStringLiteral("EL12345678"), false},
        {RegionProfile::unitedStates, QStringLiteral("EL 123-456-780"), true},
        {RegionProfile::unitedStates, QStringLiteral("EL 123-456-783"), false},
        {RegionProfile::greece, QStringLiteral("  094014202 "), true},
    };
    auto receipt = made(QStringLiteral("10"));
    saveSetUp();
    TaxIDField field(model());
    field.setReceipt(receipt);
    // The same field and receipt serve all cases, so each one first empties the text left by the
    // one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taxID.toStdString());
        field.setRegion(c.region);
        field.textField()->selectAll();
        QTest::keyClick(field.textField(), Qt::Key_Backspace);
        QTest::keyClicks(field.textField(), c.taxID);
        // No Return is sent: the ID reaches the receipt while it is being typed, with its spaces
        // and dashes intact.
        EXPECT_EQ(receipt->merchantTaxID(), std::optional(c.taxID));
        EXPECT_EQ(!field.warning()->isHidden(), c.warns);
        EXPECT_EQ(field.warning()->text(), QStringLiteral("This AFM does not pass the check digit test."));
    }
    // Cleared: no value and no warning at once.
    field.textField()->selectAll();
    QTest::keyClick(field.textField(), Qt::Key_Backspace);
    EXPECT_EQ(receipt->merchantTaxID(), std::nullopt);
    EXPECT_TRUE(field.warning()->isHidden());
}

TEST_F(InspectorAmountFieldsTest, aTaxIDOfBlanksStoresNoneAndOtherTextIsStoredAsTyped)
{
    auto receipt = made(QStringLiteral("10"));
    receipt->setMerchantTaxID(QStringLiteral("EL1"));
    saveSetUp();
    TaxIDField field(model());
    field.setReceipt(receipt);
    EXPECT_EQ(field.textField()->text(), QStringLiteral("EL1"));
    field.textField()->selectAll();
    QTest::keyClicks(field.textField(), QStringLiteral("   "));
    EXPECT_EQ(receipt->merchantTaxID(), std::nullopt);
    EXPECT_EQ(field.textField()->text(), QStringLiteral("   ")); // still as typed while typing
    // Appended to the three blanks already there, so the stored text keeps its leading blanks as
    // well as the trailing one.
    QTest::keyClicks(field.textField(), QStringLiteral("DE 1 "));
    ASSERT_TRUE(model().saveNow().ok());
    // The brackets make blanks at either end visible in the comparison. The query has no WHERE
    // clause and relies on this test making a single receipt.
    EXPECT_EQ(sql(QStringLiteral("SELECT '[' || ZMERCHANTTAXID || ']' FROM ZRECEIPT")),
              QStringLiteral("[   DE 1 ]"));
}

} // namespace
} // namespace qb::ui
