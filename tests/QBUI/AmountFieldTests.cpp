/*
 * Checks the amount field and the amount label: how typed text becomes an amount, and how an
 * amount is shown by locale and currency. The field has two forms of text, a plain one while it
 * has focus and one with the currency otherwise. Typing changes only the text; leaving the field
 * or pressing Return reads it, rounds it, stores the amount and emits a signal if it differs.
 * Tests of focus put the field in an active window beside a second field, and have to wait for
 * activation before they move the focus.
 */
#include "QBUI/Shared/AmountField.h"
#include "QBUI/Shared/AmountText.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Reader/MoneyInput.h"

#include "WidgetApplication.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using qb::foundation::Decimal;
using qb::foundation::Locale;
using qb::ui::AmountField;
using qb::ui::AmountText;

// The text must be a valid number: the result is dereferenced without a check.
Decimal dec(const char* text)
{
    return *Decimal::fromString(std::string_view(text));
}

// Comparing these texts keeps a missing amount apart from zero and makes a failed check readable.
std::string show(const std::optional<Decimal>& amount)
{
    return amount ? amount->toStdString() : std::string("nothing");
}

// A window with the field and a second field to move focus to, shown and
// active so that focus changes happen as they do for a person.
struct Window {
    // Owns the two widgets below as their parent, so the plain pointers need no delete.
    QWidget window;
    AmountField* field;
    QLineEdit* other;

    Window(const QString& currency, const Locale& locale, std::optional<Decimal> amount)
    {
        field = new AmountField(QStringLiteral("Total"), currency, Decimal(0), &window);
        field->setLocale(locale);
        field->setAmount(amount);
        other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Activation gives the field focus first; it starts out of focus.
    bool active()
    {
        // Focus events reach widgets of the active window only, so a test that goes on without
        // activation would check nothing. The caller has to assert the result.
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        leaveField();
        return true;
    }
    // The reason matters: a line edit selects its whole text when focus comes by Tab, as the test
    // of the edit form expects.
    void focusField() { field->lineEdit()->setFocus(Qt::TabFocusReason); }
    void leaveField() { other->setFocus(Qt::TabFocusReason); }
    void type(const QString& text)
    {
        // With everything selected, the new text replaces the old. For an empty text, insert then
        // just deletes the selection, which is how a cleared field is tested.
        field->lineEdit()->selectAll();
        // QTest types printable ASCII only (a typed tab would move focus);
        // other text arrives as an input method or a paste would give it.
        const bool printable = std::all_of(text.begin(), text.end(),
                                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
        // all_of is true for an empty text, so emptiness is asked separately: keyClicks with
        // nothing to type would leave the old text in place.
        if (printable && !text.isEmpty())
            QTest::keyClicks(field->lineEdit(), text);
        else
            field->lineEdit()->insert(text);
    }
};

class AmountFieldTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is made.
    void SetUp() override { qb::testsupport::widgetApplication(); }
};

TEST_F(AmountFieldTest, CommitReadsRoundsAndShowsTheDisplayForm)
{
    struct Case {
        const char* locale;
        const char* currency;
        std::optional<Decimal> before;
        QString typed;
        std::optional<Decimal> after;
        QString shown;
    };
    // Several values tell the rounding rule apart from half to even, which would turn 12.345 into
    // 12.34, 2.5 yen into 2 and 1.2345 dinars into 1.234. The same text can mean different things
    // by locale: in German “12,345” is a bit over twelve, and “1,234.56” can't be read, so the 5
    // stays.
    const Case cases[] = {
        // Rounded by the currency's digits, half away from zero.
        {"en_US", "USD", std::nullopt, QStringLiteral("12.345"), dec("12.35"), QStringLiteral("$12.35")},
        {"en_US", "USD", std::nullopt, QStringLiteral("1,234.5"), dec("1234.5"), QStringLiteral("$1,234.50")},
        {"en_US", "USD", std::nullopt, QStringLiteral("-3.5"), dec("-3.5"), QStringLiteral("-$3.50")},
        {"en_US", "USD", std::nullopt, QStringLiteral("(3.50)"), dec("-3.5"), QStringLiteral("-$3.50")},
        {"en_US", "USD", std::nullopt, QStringLiteral("$ 7"), dec("7"), QStringLiteral("$7.00")},
        // Rounded to zero, the sign goes too.
        {"en_US", "USD", std::nullopt, QStringLiteral("-0.001"), dec("0"), QStringLiteral("$0.00")},
        {"en_US", "JPY", std::nullopt, QStringLiteral("2.5"), dec("3"), QStringLiteral("¥3")},
        {"en_US", "JPY", std::nullopt, QStringLiteral("1234.4"), dec("1234"), QStringLiteral("¥1,234")},
        {"en_US", "KWD", std::nullopt, QStringLiteral("1.2345"), dec("1.235"),
         QStringLiteral("KWD\u00a01.235")},
        {"de_DE", "EUR", std::nullopt, QStringLiteral("1.234,56"), dec("1234.56"),
         QStringLiteral("1.234,56\u00a0€")},
        {"de_DE", "EUR", std::nullopt, QStringLiteral("12,345"), dec("12.35"),
         QStringLiteral("12,35\u00a0€")},
        {"ja_JP", "JPY", std::nullopt, QStringLiteral("１２３"), dec("123"), QStringLiteral("￥123")},
        {"de_CH", "CHF", std::nullopt, QStringLiteral("-1’234.5"), dec("-1234.5"),
         QStringLiteral("CHF-1’234.50")},
        // Spaces and tabs around the number are trimmed.
        {"en_US", "USD", dec("5"), QStringLiteral(" \t8.10\t "), dec("8.1"), QStringLiteral("$8.10")},
        // Cleared text (or only blanks) means no amount.
        {"en_US", "USD", dec("5"), QString(), std::nullopt, QString()},
        {"en_US", "USD", dec("5"), QStringLiteral(" \t "), std::nullopt, QString()},
        // Unreadable text keeps the last amount and shows it again.
        {"en_US", "USD", dec("5"), QStringLiteral("lunch"), dec("5"), QStringLiteral("$5.00")},
        {"en_US", "USD", dec("5"), QStringLiteral("1.2.3"), dec("5"), QStringLiteral("$5.00")},
        {"en_US", "USD", std::nullopt, QStringLiteral("abc"), std::nullopt, QString()},
        // Beyond the decimal's range: no amount read.
        {"en_US", "USD", dec("5"), QString(200, u'9'), dec("5"), QStringLiteral("$5.00")},
        {"de_DE", "EUR", dec("5"), QStringLiteral("1,234.56"), dec("5"), QStringLiteral("5,00\u00a0€")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.currency + " typed '" + c.typed.toStdString() + "'");
        // A new window for each case, so no text, focus or amount is carried over from the case
        // before.
        Window w(QString::fromLatin1(c.currency), Locale(QString::fromLatin1(c.locale)), c.before);
        ASSERT_TRUE(w.active());
        w.focusField();
        w.type(c.typed);
        // Until the commit the amount is the old one, even when the text can't be read.
        EXPECT_EQ(show(w.field->amount()), show(c.before)) << "typing alone changes nothing";
        // Moving the focus away is what commits the text here.
        w.leaveField();
        EXPECT_FALSE(w.field->isEditing());
        EXPECT_EQ(show(w.field->amount()), show(c.after));
        EXPECT_EQ(w.field->text(), c.shown);
    }
}

TEST_F(AmountFieldTest, AVeryLongEntryIsDroppedWithoutHarm)
{
    Window w(QStringLiteral("USD"), Locale(QStringLiteral("en_US")), dec("42"));
    ASSERT_TRUE(w.active());
    w.focusField();
    // The text goes in at once and not by key events. Its 20,003 characters are below the line
    // edit's default limit of 32,767, so the field gets all of it, including the letter that makes
    // it unreadable.
    w.field->lineEdit()->setText(QString(20'000, u'7') + QStringLiteral(".5x"));
    w.leaveField();
    EXPECT_EQ(show(w.field->amount()), "42");
    EXPECT_EQ(w.field->text(), QStringLiteral("$42.00"));
}

TEST_F(AmountFieldTest, FocusShowsTheEditFormAndLeavingShowsTheDisplayForm)
{
    Window w(QStringLiteral("USD"), Locale(QStringLiteral("en_US")), dec("1234.5"));
    ASSERT_TRUE(w.active());
    EXPECT_EQ(w.field->text(), QStringLiteral("$1,234.50"));
    w.focusField();
    EXPECT_TRUE(w.field->isEditing());
    // The edit form drops the currency sign and the padding zero but keeps the grouping, so it has
    // to be read back with the grouping in it.
    EXPECT_EQ(w.field->text(), QStringLiteral("1,234.5"));
    // Tabbing in selects the number, so typing replaces it.
    EXPECT_EQ(w.field->lineEdit()->selectedText(), QStringLiteral("1,234.5"));
    // Nothing was typed, so leaving reads “1,234.5” back as the same amount.
    w.leaveField();
    EXPECT_EQ(w.field->text(), QStringLiteral("$1,234.50"));
    EXPECT_EQ(show(w.field->amount()), "1234.5");
}

TEST_F(AmountFieldTest, NoAmountShowsEmptyTextWithThePlaceholderAsPrompt)
{
    // The 2.5 is the placeholder, not an amount: it shows as a prompt in the currency's format
    // while the text stays empty.
    AmountField field(QStringLiteral("Tip"), QStringLiteral("EUR"), dec("2.5"));
    field.setLocale(Locale(QStringLiteral("de_DE")));
    // The text stays empty until the field is first shown.
    EXPECT_EQ(field.text(), QString());
    field.show();
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(field.lineEdit()->placeholderText(), QStringLiteral("2,50\u00a0€"));
    EXPECT_EQ(field.label(), QStringLiteral("Tip"));
    EXPECT_EQ(field.lineEdit()->accessibleName(), QStringLiteral("Tip"));
    // A new currency also rewrites the prompt. 2.5 yen shows as 2 here, while a typed 2.5 is
    // committed as 3, because showing and committing round by different rules.
    field.setCurrencyCode(QStringLiteral("JPY"));
    EXPECT_EQ(field.lineEdit()->placeholderText(),
              QStringLiteral("2\u00a0¥")); // shown half to even, as currencies are
}

TEST_F(AmountFieldTest, TheFirstShowingTurnsTheTextIntoTheDisplayForm)
{
    AmountField field(QStringLiteral("Total"), QStringLiteral("USD"), Decimal(0));
    field.setLocale(Locale(QStringLiteral("en_US")));
    // Set before the field has been on screen; the display form is due with the first showing.
    field.setAmount(dec("9.5"));
    field.show();
    EXPECT_EQ(field.text(), QStringLiteral("$9.50"));
}

TEST_F(AmountFieldTest, TheFieldIsTrailingAlignedWithDigitsOfOneWidth)
{
    AmountField field(QString(), QStringLiteral("USD"), Decimal(0));
    EXPECT_EQ(field.lineEdit()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignTrailing);
    const QFontMetricsF metrics(field.lineEdit()->font());
    // Digits of equal width keep amounts in a column aligned. Each digit is compared with zero, so
    // one odd digit is enough to fail.
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(u'0'));
    // No label text: no empty label taking room.
    EXPECT_FALSE(field.findChild<QLabel*>()->isVisibleTo(&field));
    // Focus given to the field as a whole is passed on to its line edit, so a form needn't know
    // what is inside.
    EXPECT_EQ(field.focusProxy(), field.lineEdit());
    EXPECT_NE(field.lineEdit()->focusPolicy() & Qt::TabFocus, 0);
}

TEST_F(AmountFieldTest, ReturnCommitsAndTheFieldKeepsFocus)
{
    Window w(QStringLiteral("USD"), Locale(QStringLiteral("en_US")), std::nullopt);
    ASSERT_TRUE(w.active());
    QSignalSpy edited(w.field, &AmountField::amountEdited);
    w.focusField();
    w.type(QStringLiteral("12.345"));
    // Return takes the same way as leaving, with rounding and signal, but the edit goes on.
    QTest::keyClick(w.field->lineEdit(), Qt::Key_Return);

    EXPECT_TRUE(w.field->lineEdit()->hasFocus());
    EXPECT_TRUE(w.field->isEditing());
    EXPECT_EQ(show(w.field->amount()), "12.35");
    // The one case where the display form stands in a field that has focus.
    EXPECT_EQ(w.field->text(), QStringLiteral("$12.35"));
    ASSERT_EQ(edited.count(), 1);
    // The signal carries the optional amount, already rounded, and not the text that was typed.
    EXPECT_EQ(show(edited.at(0).at(0).value<std::optional<Decimal>>()), "12.35");

    // Leaving again reads the display form back as the same amount.
    w.leaveField();
    EXPECT_EQ(show(w.field->amount()), "12.35");
    EXPECT_EQ(edited.count(), 1);
    // Gaining focus anew shows the edit form.
    w.focusField();
    EXPECT_EQ(w.field->text(), QStringLiteral("12.35"));
}

TEST_F(AmountFieldTest, AnAmountSetElsewhereNeverReplacesTheTextBeingTyped)
{
    Window w(QStringLiteral("USD"), Locale(QStringLiteral("en_US")), dec("10"));
    ASSERT_TRUE(w.active());
    QSignalSpy edited(w.field, &AmountField::amountEdited);
    w.focusField();
    w.type(QStringLiteral("7"));
    // The amount takes the new value at once, but the text stays with the person who is typing.
    w.field->setAmount(dec("99")); // a bulk change, say
    w.field->setCurrencyCode(QStringLiteral("EUR"));
    EXPECT_EQ(w.field->text(), QStringLiteral("7"));
    EXPECT_EQ(show(w.field->amount()), "99");

    // The commit reads the typed 7, which wins over the 99 set meanwhile, and shows it in the new
    // currency. One signal is sent, as 7 differs from 99.
    w.leaveField();
    EXPECT_EQ(show(w.field->amount()), "7");
    EXPECT_EQ(w.field->text(), QStringLiteral("€7.00"));
    EXPECT_EQ(edited.count(), 1);

    // Out of focus, outside changes show at once and are not echoed back.
    w.field->setAmount(dec("3.1"));
    EXPECT_EQ(w.field->text(), QStringLiteral("€3.10"));
    // Yen have no decimals, so 3.1 is shown as 3.
    w.field->setCurrencyCode(QStringLiteral("JPY"));
    EXPECT_EQ(w.field->text(), QStringLiteral("¥3"));
    w.field->setAmount(std::nullopt);
    EXPECT_EQ(w.field->text(), QString());
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(AmountFieldTest, ACommitOfTheSameAmountIsNoChange)
{
    Window w(QStringLiteral("USD"), Locale(QStringLiteral("en_US")), dec("12.3"));
    ASSERT_TRUE(w.active());
    QSignalSpy edited(w.field, &AmountField::amountEdited);
    w.focusField();
    // 12.30 and 12.3 are equal as numbers, so the commit is no edit. The second visit, without
    // typing, must stay silent as well.
    w.type(QStringLiteral("12.30"));
    w.leaveField();
    w.focusField();
    w.leaveField();
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(w.field->text(), QStringLiteral("$12.30"));
}

TEST_F(AmountFieldTest, AContextMenuDoesNotEndTheEdit)
{
    Window w(QStringLiteral("USD"), Locale(QStringLiteral("en_US")), dec("1"));
    ASSERT_TRUE(w.active());
    w.focusField();
    w.type(QStringLiteral("4"));
    // The events are made by hand with the reason a popup gives, so no menu has to open. Taken as
    // an ordinary loss of focus, the first would commit the 4 and end the edit.
    QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(w.field->lineEdit(), &out);
    QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(w.field->lineEdit(), &in);
    EXPECT_TRUE(w.field->isEditing());
    EXPECT_EQ(w.field->text(), QStringLiteral("4"));
    // Still the old amount: the 4 has not been committed.
    EXPECT_EQ(show(w.field->amount()), "1");
}

// What the field shows for editing must be readable by its own parser in the same locale.
// Otherwise just visiting a field could change or lose its amount.
TEST_F(AmountFieldTest, TheEditFormReadsBackAsTheSameAmount)
{
    struct Case {
        const char* locale;
        const char* amount;
        QString edit;
        const char* readBack;
    };
    // `readBack` differs from `amount` only where more than four decimals were cut: 1.23456
    // becomes 1.2346. The long number has 29 digits, more than a double can hold, so it shows that
    // no digit is lost on the way. The locales bring their own marks: a narrow space in French, ’
    // in Swiss German, groups of two in Indian English and Arabic digits in Egypt.
    const Case cases[] = {
        {"en_US", "1234.5", QStringLiteral("1,234.5"), "1234.5"},
        {"en_US", "12.00", QStringLiteral("12"), "12"},
        {"en_US", "-0.5", QStringLiteral("-0.5"), "-0.5"},
        // At most four fraction digits, rounded half away from zero.
        {"en_US", "1.23456", QStringLiteral("1.2346"), "1.2346"},
        {"en_US", "0.00005", QStringLiteral("0.0001"), "0.0001"},
        {"en_US", "-2.00005", QStringLiteral("-2.0001"), "-2.0001"},
        {"en_US", "1234567890123456789012345678.5", QStringLiteral("1,234,567,890,123,456,789,012,345,678.5"),
         "1234567890123456789012345678.5"},
        {"de_DE", "1234.5", QStringLiteral("1.234,5"), "1234.5"},
        {"fr_FR", "-1234.5", QStringLiteral("-1\u202f234,5"), "-1234.5"},
        {"de_CH", "1234.5", QStringLiteral("1’234.5"), "1234.5"},
        {"en_IN", "1234567.5", QStringLiteral("12,34,567.5"), "1234567.5"},
        {"ar_EG", "12.5", QStringLiteral("١٢٫٥"), "12.5"},
        {"ja_JP", "1234", QStringLiteral("1,234"), "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.amount);
        const Locale locale(QString::fromLatin1(c.locale));
        const QString edit = qb::core::MoneyInput::formatForEditing(dec(c.amount), locale);
        EXPECT_EQ(edit, c.edit);
        EXPECT_EQ(show(qb::core::MoneyInput::parse(edit, locale)), c.readBack);

        // The field has to agree with the shared formatter. Its currency has two decimals, yet
        // 1.2346 is expected from it too: the edit form doesn't round by currency.
        AmountField field(QString(), QStringLiteral("USD"), Decimal(0));
        field.setLocale(locale);
        EXPECT_EQ(field.editForm(dec(c.amount)), c.edit);
    }
    // No amount gives an empty text in both forms, not a zero.
    AmountField field(QString(), QStringLiteral("USD"), Decimal(0));
    EXPECT_EQ(field.editForm(std::nullopt), QString());
    EXPECT_EQ(field.displayForm(std::nullopt), QString());
}

TEST_F(AmountFieldTest, AmountTextShowsTheCurrencyFormatInTabularDigits)
{
    struct Case {
        const char* locale;
        const char* currency;
        const char* amount;
        QString shown;
    };
    // The number of decimals comes from the currency: two for dollars, none for yen, three for
    // Bahraini dinars, so 1.5 shows as 1.500. The code may be in lower case.
    const Case cases[] = {
        {"en_US", "USD", "1234.5", QStringLiteral("$1,234.50")},
        {"en_US", "USD", "-0.5", QStringLiteral("-$0.50")},
        {"en_US", "usd", "3", QStringLiteral("$3.00")},
        {"en_US", "JPY", "1234", QStringLiteral("¥1,234")},
        {"en_US", "BHD", "1.5", QStringLiteral("BHD\u00a01.500")},
        {"de_DE", "EUR", "-1234.5", QStringLiteral("-1.234,50\u00a0€")},
        {"fr_FR", "EUR", "1234.5", QStringLiteral("1\u202f234,50\u00a0€")},
        {"en_IN", "INR", "1234567.5", QStringLiteral("₹12,34,567.50")},
        // A code that is no code shows the generic currency sign.
        {"en_US", "", "2", QStringLiteral("¤2.00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.currency + " " + c.amount);
        AmountText text(dec(c.amount), QString::fromLatin1(c.currency));
        text.setLocale(Locale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(text.text(), c.shown);
        // As plain text, the label can't take any part of what it shows for markup.
        EXPECT_EQ(text.textFormat(), Qt::PlainText);
    }

    AmountText text(dec("1"), QStringLiteral("USD"));
    text.setLocale(Locale(QStringLiteral("en_US")));
    // A label that already shows a text has to rebuild it after a change of the amount, and again
    // after one of the currency.
    text.setAmount(dec("2.25"));
    EXPECT_EQ(text.text(), QStringLiteral("$2.25"));
    text.setCurrencyCode(QStringLiteral("EUR"));
    EXPECT_EQ(text.text(), QStringLiteral("€2.25"));
    // A font set by the row keeps digits of one width.
    text.setFont(qb::ui::ScreenStyle::font(qb::ui::ScreenStyle::TextStyle::title2, QApplication::font()));
    // Reads the font back from the label, since the one passed in need not have digits of one
    // width; the label has to see to that itself.
    const QFontMetricsF metrics(text.font());
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(u'0'));
}

} // namespace
