// The one rule of each field a person edits, and the edits made by it, from
// a list cell, the inspector and the bulk editor alike.

#include "QBUI/BulkEditor/BulkEditor.h"
#include "QBUI/Inspector/Fields/TotalField.h"
#include "QBUI/ReceiptEditing/FieldRule.h"
#include "QBUI/ReceiptEditing/ListCellCommits.h"
#include "QBUI/ReceiptEditing/ReceiptEdits.h"
#include "QBUI/Shared/AmountField.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"

#include "ScopedLocale.h"
#include "SheetFixture.h"

#include <QLineEdit>
#include <QSet>
#include <QTest>

namespace qb::ui {
namespace {

using core::Receipt;
using core::ReviewState;
using foundation::Date;
using foundation::Decimal;
using foundation::Locale;
using Entry = FieldRule::Entry;
using Outcome = ReceiptEdits::Outcome;
using namespace Qt::Literals::StringLiterals;

// Turns a missing date into "-" so that presence and day can be checked in one string comparison.
// The time of day is dropped here; tests that care about it add timeOfDay().
QString dayText(const std::optional<Date>& date)
{
    return date ? FieldRule::dayOf(*date).toString(Qt::ISODate) : u"-"_s;
}

// An entry as "empty", "unreadable" or the value it holds ("'text'" for a
// text, so that its spaces show; a day as its ISO day).
QString rendered(const Entry& entry)
{
    switch (entry.kind) {
    case Entry::Kind::empty:
        return u"empty"_s;
    case Entry::Kind::unreadable:
        return u"unreadable"_s;
    case Entry::Kind::value:
        break;
    }
    // std::get_if gives null when the variant holds another type, so the order of these three
    // tests does not matter.
    if (const auto* text = std::get_if<QString>(&entry.value))
        return u"'"_s + *text + u"'"_s;
    if (const auto* number = std::get_if<Decimal>(&entry.value))
        return number->toString();
    if (const auto* day = std::get_if<Date>(&entry.value))
        return dayText(*day);
    // No expected text below is "?", so a value of a type not handled above fails its comparison
    // instead of passing unnoticed.
    return u"?"_s;
}

// Guards the lookup by enum: a rule has to sit at the index equal to its field's number. Inserting
// a field in the enum without a rule at the same place in the table breaks the match from there
// on.
TEST(FieldRuleTest, everyFieldHasOneRuleAndTheTableKeepsTheirOrder)
{
    QSet<QString> keys;
    for (qsizetype index = 0; index < FieldRule::all().size(); ++index) {
        const FieldRule& rule = FieldRule::all()[index];
        EXPECT_EQ(int(rule.field), index) << rule.key;
        // Compares addresses, not contents, so of() has to hand out the table's own entry rather
        // than a copy.
        EXPECT_EQ(&FieldRule::of(rule.field), &rule) << rule.key;
        // The set drops duplicates, so two rules sharing a key leave it smaller than the table,
        // which the size check after the loop catches.
        keys.insert(QString::fromLatin1(rule.key));
        // Only chosen values take no text, and only typed ones may be emptied.
        EXPECT_EQ(rule.takesText(), rule.empty != FieldRule::Empty::notTyped) << rule.key;
    }
    EXPECT_EQ(keys.size(), FieldRule::all().size()) << "one key per field";
    EXPECT_EQ(FieldRule::of(EditedField::bulkChange).undo, FieldRule::Undo::ownStep);
    EXPECT_EQ(FieldRule::of(EditedField::merchantDefaults).saving, FieldRule::Saving::atOnce);
}

// What a typed text becomes, field by field, before anything is stored.
TEST(FieldRuleTest, aTypedTextReadsByItsFieldsInput)
{
    // A fixed "now" keeps the table independent of the day the tests run: "3/14" without a year
    // has to give 2026-03-14.
    const Date now = *foundation::Calendar::current().date(2026, 7, 1);
    // Each row gives a field, the text, the currency, the locale and the entry in the form of
    // rendered(). Ties are chosen to pin the rounding: 12.345 in USD must give 12.35, where
    // rounding half to even would give 12.34. JPY has no fraction digits, so 99.5 becomes 100,
    // while a money value with no currency keeps 12.345 as typed.
    const struct {
        EditedField field;
        QString text;
        QString currency;
        QString locale;
        QString expected;
    } cases[] = {
        // Texts stay as handed over; blank is empty.
        {EditedField::merchant, u" Café Nero "_s, u"USD"_s, u"en_US"_s, u"' Café Nero '"_s},
        {EditedField::notes, u" \n\t"_s, u"USD"_s, u"en_US"_s, u"empty"_s},
        {EditedField::notes, u"line\nbreak"_s, u"USD"_s, u"en_US"_s, u"'line\nbreak'"_s},
        {EditedField::receiptNumber, u" a "_s, u"USD"_s, u"en_US"_s, u"' a '"_s},
        {EditedField::taxID, u""_s, u"USD"_s, u"en_US"_s, u"empty"_s},
        // Amounts are read in the locale and rounded to the currency.
        {EditedField::total, u"$12.345"_s, u"USD"_s, u"en_US"_s, u"12.35"_s},
        {EditedField::total, u"1234.567"_s, u"JPY"_s, u"en_US"_s, u"1235"_s},
        {EditedField::total, u"1.234,56 €"_s, u"EUR"_s, u"de_DE"_s, u"1234.56"_s},
        {EditedField::total, u"abc"_s, u"USD"_s, u"en_US"_s, u"unreadable"_s},
        {EditedField::total, u"  "_s, u"USD"_s, u"en_US"_s, u"empty"_s},
        {EditedField::tip, u"2.345"_s, u"USD"_s, u"en_US"_s, u"2.35"_s},
        {EditedField::customMoney, u"99.5"_s, u"JPY"_s, u"en_US"_s, u"100"_s},
        {EditedField::customMoney, u"12.345"_s, QString(), u"en_US"_s, u"12.345"_s},
        // A rate keeps three fraction digits; a number is not rounded.
        {EditedField::taxRate, u"7.1256"_s, u"USD"_s, u"en_US"_s, u"7.126"_s},
        {EditedField::taxRate, u"x"_s, u"USD"_s, u"en_US"_s, u"unreadable"_s},
        {EditedField::customNumber, u"1.234,5"_s, u"EUR"_s, u"de_DE"_s, u"1234.5"_s},
        {EditedField::customNumber, u"abc"_s, u"EUR"_s, u"en_US"_s, u"unreadable"_s},
        // Days as the locale writes them; a month and day fall in the year of now.
        {EditedField::purchaseDate, u"3/14/2025"_s, u"USD"_s, u"en_US"_s, u"2025-03-14"_s},
        {EditedField::payBy, u"3/14"_s, u"USD"_s, u"en_US"_s, u"2026-03-14"_s},
        {EditedField::returnBy, u"2025-01-02"_s, u"USD"_s, u"de_DE"_s, u"2025-01-02"_s},
        {EditedField::customDate, u"never"_s, u"USD"_s, u"en_US"_s, u"unreadable"_s},
        {EditedField::purchaseDate, u""_s, u"USD"_s, u"en_US"_s, u"empty"_s},
    };
    for (const auto& c : cases) {
        const FieldRule& rule = FieldRule::of(c.field);
        // Only read() runs here, so "empty" says nothing yet about whether the field accepts being
        // emptied. That is decided on commit, as the receipt tests further down show.
        EXPECT_EQ(rendered(rule.read(c.text, c.currency, Locale(c.locale), now)), c.expected)
            << rule.key << " " << c.text.toStdString();
    }
}

// Gives each test its own ReceiptEdits on the fixture's model and counts refusals in place of the
// alert. GoogleTest builds a new fixture object for each test, so the count starts at 0.
class ReceiptEditsTest : public testsupport::SheetFixture {
protected:
    void SetUp() override
    {
        // The base has to be set up first, since the next line builds the edits on its model.
        SheetFixture::SetUp();
        edits_ = std::make_unique<ReceiptEdits>(model());
        edits_->setRefusal([this] { ++refusals_; });
    }

    // A moment on the given day in the current calendar, made by adding seconds to the start of
    // that day: 14:32 adds 14 * 3600 + 32 * 60 = 52320. Choose days without a clock change before
    // the wanted hour, or the time reads shifted.
    static Date at(int year, int month, int day, int hour = 0, int minute = 0)
    {
        return Date(foundation::Calendar::current().date(year, month, day)->timeIntervalSinceReferenceDate() +
                    hour * 3600.0 + minute * 60.0);
    }

    static QString timeOfDay(const std::optional<Date>& date)
    {
        if (!date)
            return u"-"_s;
        // Converted to the calendar's time zone because at() builds its dates with that calendar;
        // read in another zone, the hours would not match those passed in.
        return date->toDateTime()
            .toTimeZone(foundation::Calendar::current().timeZone())
            .time()
            .toString(u"HH:mm"_s);
    }

    // Held by pointer because it can only be built once SetUp() has the model ready.
    std::unique_ptr<ReceiptEdits> edits_;
    int refusals_ = 0;
};

// What each typed field stores, clears or refuses, and how it is saved: the
// one table of the rules as they land on a receipt in the store.
TEST_F(ReceiptEditsTest, eachTypedFieldStoresClearsOrRefusesByItsRule)
{
    using Read = QString (*)(const Receipt&);
    // These readers capture nothing, so they convert to plain function pointers and can sit in the
    // table. The quotes make leading and trailing spaces visible, and "-" stands for a value that
    // is not there.
    const Read merchant = [](const Receipt& r) {
        return r.merchantName() ? u"'"_s + *r.merchantName() + u"'"_s : u"-"_s;
    };
    const Read notes = [](const Receipt& r) { return r.notes() ? u"'"_s + *r.notes() + u"'"_s : u"-"_s; };
    const Read number = [](const Receipt& r) {
        return r.documentNumber() ? u"'"_s + *r.documentNumber() + u"'"_s : u"-"_s;
    };
    const Read total = [](const Receipt& r) { return r.total().toString(); };
    const Read tip = [](const Receipt& r) { return r.tipAmount() ? r.tipAmount()->toString() : u"-"_s; };
    const Read rate = [](const Receipt& r) { return r.taxRate() ? r.taxRate()->toString() : u"-"_s; };
    const Read bought = [](const Receipt& r) { return dayText(r.purchaseDate()); };
    const Read payBy = [](const Receipt& r) { return dayText(r.payBy()); };

    // The expected value of a refused row is the one the receipt was made with. An emptied tip may
    // go, so it reads "-"; an emptied total may not, so it still reads 10. Typing "10.00" over 10
    // is no change, because amounts are compared and not their spelling.
    const struct {
        const char* label;
        EditedField field;
        QString typed;
        Read read;
        QString expected;
        Outcome outcome;
    } cases[] = {
        {"merchant as typed", EditedField::merchant, u" Alder  "_s, merchant, u"' Alder  '"_s,
         Outcome::changed},
        {"merchant blank", EditedField::merchant, u" \t"_s, merchant, u"-"_s, Outcome::changed},
        {"merchant the same", EditedField::merchant, u"Old"_s, merchant, u"'Old'"_s, Outcome::unchanged},
        {"notes blank", EditedField::notes, u"  \n"_s, notes, u"-"_s, Outcome::changed},
        {"notes kept with spaces", EditedField::notes, u" a "_s, notes, u"' a '"_s, Outcome::changed},
        {"receipt number", EditedField::receiptNumber, u"line\nbreak"_s, number, u"'line\nbreak'"_s,
         Outcome::changed},
        {"total rounded", EditedField::total, u"12.345"_s, total, u"12.35"_s, Outcome::changed},
        {"total emptied", EditedField::total, QString(), total, u"10"_s, Outcome::refused},
        {"total letters", EditedField::total, u"abc"_s, total, u"10"_s, Outcome::refused},
        {"total the same amount", EditedField::total, u"10.00"_s, total, u"10"_s, Outcome::unchanged},
        {"tip emptied", EditedField::tip, QString(), tip, u"-"_s, Outcome::changed},
        {"tip letters", EditedField::tip, u"abc"_s, tip, u"1"_s, Outcome::refused},
        {"tip around words", EditedField::tip, u"tip 2"_s, tip, u"2"_s, Outcome::changed},
        {"rate", EditedField::taxRate, u"7.125"_s, rate, u"7.125"_s, Outcome::changed},
        {"rate emptied", EditedField::taxRate, u" "_s, rate, u"-"_s, Outcome::changed},
        {"date emptied", EditedField::purchaseDate, QString(), bought, u"2020-01-01"_s, Outcome::refused},
        {"date", EditedField::purchaseDate, u"3/14/2025"_s, bought, u"2025-03-14"_s, Outcome::changed},
        {"pay by emptied", EditedField::payBy, QString(), payBy, u"-"_s, Outcome::changed},
        {"pay by words", EditedField::payBy, u"zz"_s, payBy, u"2020-02-02"_s, Outcome::refused},
    };
    const Locale us(u"en_US"_s);
    QHash<QString, std::shared_ptr<Receipt>> made;
    // Every case gets its own receipt, filled with values that are not empty, so that clearing a
    // field, refusing the text and storing it give three different results.
    for (const auto& c : cases) {
        auto receipt = Receipt::make(Decimal(10), u"USD"_s);
        receipt->setMerchantName(u"Old"_s);
        receipt->setNotes(u"n"_s);
        receipt->setTipAmount(Decimal(1));
        receipt->setTaxRate(Decimal(5));
        receipt->setPurchaseDate(at(2020, 1, 1));
        receipt->setPayBy(at(2020, 2, 2));
        // The label is stored as the document number so that the query at the end can name its
        // rows. The "receipt number" case overwrites it, which is why the receipts are looked up
        // in the hash and not by this number.
        receipt->setDocumentNumber(QString::fromLatin1(c.label));
        context().insert(receipt);
        // Labels have to be unique: a second insert under the same key would replace the first
        // receipt, and two cases would then edit the same one.
        made.insert(QString::fromLatin1(c.label), receipt);
    }
    // Stores the receipts before the first commit, so that a save scheduled in the loop comes from
    // the case being checked.
    saveSetUp();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        refusals_ = 0;
        const auto& receipt = made.value(QString::fromLatin1(c.label));
        EXPECT_EQ(edits_->commitText(c.field, *receipt, c.typed, us), c.outcome);
        EXPECT_EQ(c.read(*receipt), c.expected);
        EXPECT_EQ(refusals_, c.outcome == Outcome::refused ? 1 : 0) << "the alert sound";
        EXPECT_EQ(model().hasScheduledSave(), c.outcome == Outcome::changed) << "the debounced save";
        // Clears the pending save of a changed case. Left waiting, it would make the next
        // unchanged or refused case appear to have scheduled one.
        ASSERT_TRUE(model().saveNow().ok());
    }
    // As another program reads the store.
    EXPECT_EQ(sql(u"SELECT ZDOCUMENTNUMBER || ':' || IFNULL(ZMERCHANTNAME, '-') || ':' || ZTOTAL || ':' || "
                  "IFNULL(ZNOTES, '-') FROM ZRECEIPT WHERE ZDOCUMENTNUMBER IN ('merchant blank', "
                  "'notes kept with spaces', 'total emptied', 'total rounded') ORDER BY 1"_s),
              u"merchant blank:-:10:n\nnotes kept with spaces:Old:10: a \ntotal emptied:Old:10:n\n"
              "total rounded:Old:12.35:n"_s);
}

// A day replaces the day only: the time of day of the date shown stays.
TEST_F(ReceiptEditsTest, aDayKeepsTheTimeOfDayOfTheDateShown)
{
    auto timed = receipt(u"timed"_s);
    timed->setPurchaseDate(at(2025, 3, 5, 14, 32));
    auto undated = receipt(u"undated"_s);
    // Only the creation date is given, so this receipt exercises the fallback for a purchase date
    // that is not set.
    undated->setCreatedAt(at(2025, 3, 5, 9, 15));
    auto bill = receipt(u"bill"_s);
    saveSetUp();
    const Locale us(u"en_US"_s);

    EXPECT_EQ(edits_->commitText(EditedField::purchaseDate, *timed, u"3/7/2025"_s, us), Outcome::changed);
    EXPECT_EQ(dayText(timed->purchaseDate()) + u" "_s + timeOfDay(timed->purchaseDate()),
              u"2025-03-07 14:32"_s);
    // The day it has already: nothing changes.
    EXPECT_EQ(edits_->commitDay(EditedField::purchaseDate, *timed, QDate(2025, 3, 7)), Outcome::unchanged);

    // Without a purchase date the creation date shows, and its time of day is taken.
    EXPECT_EQ(edits_->commitDay(EditedField::purchaseDate, *undated, QDate(2025, 3, 5)), Outcome::changed);
    EXPECT_EQ(timeOfDay(undated->purchaseDate()), u"09:15"_s);

    // A date that was not there starts at the start of its day.
    EXPECT_EQ(edits_->commitText(EditedField::payBy, *bill, u"4/1/2025"_s, us), Outcome::changed);
    EXPECT_EQ(dayText(bill->payBy()) + u" "_s + timeOfDay(bill->payBy()), u"2025-04-01 00:00"_s);
    EXPECT_EQ(refusals_, 0);
}

TEST_F(ReceiptEditsTest, customValuesAreStoredByTheirKindsRuleAndDeletedWhenEmptied)
{
    auto kilometres = core::CustomField::make(u"Km"_s, core::CustomFieldKind::number);
    auto flag = core::CustomField::make(u"Done"_s, core::CustomFieldKind::checkbox);
    context().insert(kilometres);
    context().insert(flag);
    auto shown = receipt(u"r"_s);
    saveSetUp();
    const Locale german(u"de_DE"_s);
    // Looks the value up anew on each call, so it follows deletions. It gives "-" both for no
    // stored value and for one without a number; only the row count at the end tells these apart.
    const auto value = [&] {
        const auto stored = core::CustomFields::valueOf(*kilometres, *shown);
        return stored && stored->number() ? stored->number()->toString() : u"-"_s;
    };

    // In German the point groups digits and the comma starts the fraction, so "1.234,5" is 1234.5.
    EXPECT_EQ(edits_->commitCustomText(kilometres, shown, u"1.234,5"_s, german), Outcome::changed);
    EXPECT_EQ(value(), u"1234.5"_s);
    // Unreadable text leaves the earlier number in place; only an empty text deletes it.
    EXPECT_EQ(edits_->commitCustomText(kilometres, shown, u"viel"_s, german), Outcome::refused);
    EXPECT_EQ(value(), u"1234.5"_s);
    EXPECT_EQ(edits_->commitCustomText(kilometres, shown, QString(), german), Outcome::changed);
    EXPECT_EQ(value(), u"-"_s);
    EXPECT_EQ(edits_->commitCustomText(kilometres, shown, QString(), german), Outcome::unchanged)
        << "no value to delete";
    EXPECT_EQ(edits_->commitCustomText(flag, shown, u"yes"_s, german), Outcome::refused)
        << "a checkbox takes no text";
    // The two refusals are "viel" and the checkbox's "yes". Deleting a value, or finding none to
    // delete, does not count as one.
    EXPECT_EQ(refusals_, 2);
    ASSERT_TRUE(model().saveNow().ok());
    // No row at all may remain: the emptied number is deleted rather than kept blank, and the
    // refused checkbox text has not created a value.
    EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZCUSTOMFIELDVALUE"_s), u"0"_s);
}

TEST_F(ReceiptEditsTest, twoEditsAreTwoChangesAndOnePendingSave)
{
    auto shown = receipt(u"x"_s);
    saveSetUp();
    int saves = 0;
    // Takes the model's change of data version as the sign of a save, so the counter shows how
    // many saves the two edits led to.
    QObject::connect(&model(), &LibraryModel::dataVersionChanged, &model(), [&] { ++saves; });
    const Locale us(u"en_US"_s);
    ASSERT_EQ(edits_->commitText(EditedField::tip, *shown, u"1"_s, us), Outcome::changed);
    ASSERT_EQ(edits_->commitText(EditedField::tip, *shown, u"2"_s, us), Outcome::changed);
    EXPECT_TRUE(model().hasScheduledSave());
    // Waits for the debounced save itself, with the event loop running so that its timer can fire.
    // Calling saveNow() here would bypass the very thing being tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().hasScheduledSave(); }, 5000));
    settle();
    EXPECT_EQ(saves, 1);
    // The single save has to carry the later of the two tips.
    EXPECT_EQ(sql(u"SELECT ZTIPAMOUNT FROM ZRECEIPT"_s), u"2"_s);
}

// The list's cell, the inspector's field and the bulk editor take a total by
// the same rule; only what an empty field means differs in the bulk editor
// (Keep), where nothing is refused.
TEST_F(ReceiptEditsTest, theListTheInspectorAndTheBulkEditorTakeATotalAlike)
{
    // The list cell and the inspector are handed their locale, but the bulk editor is not, so the
    // surrounding locale has to be English too. In German the point in "12.345" would group
    // digits.
    const testsupport::ScopedLocale english(u"en_US"_s);
    const Locale us(u"en_US"_s);
    auto inList = receipt(u"list"_s);
    auto inInspector = receipt(u"inspector"_s);
    auto firstInBulk = receipt(u"bulk 1"_s);
    auto secondInBulk = receipt(u"bulk 2"_s);
    saveSetUp();

    ListCellCommits cells(model());
    cells.setRefusal([this] { ++refusals_; });
    TotalField field(model());
    field.setLocale(us);
    field.setReceipt(inInspector);
    QLineEdit* typed = field.amountField()->lineEdit();
    // Types as a person would: select all, delete, type, then Return to commit. With an empty text
    // nothing is typed after the Backspace, so Return commits an empty field.
    const auto typeIntoInspector = [typed](const QString& text) {
        typed->setFocus();
        typed->selectAll();
        QTest::keyClick(typed, Qt::Key_Backspace);
        QTest::keyClicks(typed, text);
        QTest::keyClick(typed, Qt::Key_Return);
    };
    BulkEditor bulk(model(), actions(), {firstInBulk, secondInBulk});
    // Found by object name; the check below stops the test before a renamed field is used as a
    // null pointer.
    auto* bulkTotal = bulk.findChild<QLineEdit*>(u"bulkTotal"_s);
    ASSERT_NE(bulkTotal, nullptr);
    const auto typeIntoBulk = [bulkTotal](const QString& text) {
        bulkTotal->clear();
        QTest::keyClicks(bulkTotal, text);
        // QLineEdit emits textEdited for typed keys but not for clear(). With an empty text no key
        // is pressed, so the signal is sent by hand to tell the editor that the field was emptied.
        if (text.isEmpty())
            Q_EMIT bulkTotal->textEdited(text);
    };

    EXPECT_FALSE(cells.commitText(ListColumn::Kind::total, inList, QString(), us));
    typeIntoInspector(QString());
    typeIntoBulk(QString());
    EXPECT_EQ(inList->total().toString(), u"10"_s);
    EXPECT_EQ(inInspector->total().toString(), u"10"_s) << "refused, not taken for 0";
    // After the refusal the field has to show the stored amount again, not stay blank.
    EXPECT_EQ(field.amountField()->text(), field.amountField()->displayForm(Decimal(10)));
    EXPECT_EQ(model().bulkChange().total, std::nullopt) << "Keep";
    EXPECT_FALSE(model().hasScheduledSave());

    EXPECT_TRUE(cells.commitText(ListColumn::Kind::total, inList, u"12.345"_s, us));
    typeIntoInspector(u"12.345"_s);
    typeIntoBulk(u"12.345"_s);
    EXPECT_EQ(inList->total().toString(), u"12.35"_s);
    EXPECT_EQ(inInspector->total().toString(), u"12.35"_s);
    // The bulk editor has already rounded the amount in its pending change, before apply() touches
    // a receipt.
    EXPECT_EQ(model().bulkChange().total, Decimal::fromString("12.35"));
    ASSERT_TRUE(bulk.apply());
    // There is no saveNow() before this query. Besides the two bulk receipts, apply() has to leave
    // the waiting list and inspector edits in the store as well.
    EXPECT_EQ(sql(u"SELECT ZNOTES || ':' || ZTOTAL FROM ZRECEIPT ORDER BY ZNOTES"_s),
              u"bulk 1:12.35\nbulk 2:12.35\ninspector:12.35\nlist:12.35"_s);
}

// ---------------------------------------------------------------------------
// The merchant and the category

TEST_F(ReceiptEditsTest, settingACategoryOffersToRememberItOnlyWithAutofillOn)
{
    auto made = receipt(u"r"_s);
    made->setMerchantName(u"Shop 0"_s);
    auto food = category(u"Food"_s, 0);
    saveSetUp();

    defaults_->setValue(u"merchantAutofill"_s, false);
    // The result says whether to offer remembering the category for the merchant, not whether the
    // category was set.
    EXPECT_FALSE(edits_->setCategory(food, made));
    // With the setting removed, autofill counts as on. The same category is then set a second time
    // and the offer still comes, so it does not depend on the category having changed.
    defaults_->remove(u"merchantAutofill"_s);
    EXPECT_TRUE(edits_->setCategory(food, made)) << "the merchant has no default category yet";
    EXPECT_TRUE(model().hasScheduledSave());

    // Saved at once, without waiting for the debounced save.
    edits_->rememberCategoryForMerchant(made);
    EXPECT_FALSE(model().hasScheduledSave());
    // One merchant is stored, and the 1 says that its default category is set.
    EXPECT_EQ(sql(u"SELECT ZNAME, ZDEFAULTCATEGORY IS NOT NULL FROM ZMERCHANT"_s), u"Shop 0|1"_s);
    EXPECT_FALSE(edits_->setCategory(food, made)) << "remembered now";
}

TEST_F(ReceiptEditsTest, aListsMerchantNameIsTrimmedAndAutofilledButLinkedOnlyWhenConfirmed)
{
    auto first = receipt(u"R0"_s);
    first->setMerchantName(u"Shop 0"_s);
    // Both receipts start out unconfirmed, a state in which a new name must not add a merchant to
    // the store.
    first->setReviewState(ReviewState::needsReview);
    auto second = receipt(u"R1"_s);
    second->setMerchantName(u"Shop 1"_s);
    second->setReviewState(ReviewState::needsReview);
    auto fuel = category(u"Fuel"_s, 0);
    auto merchant = core::Merchant::make(u"Gas Stop"_s);
    merchant->setDefaultCategory(fuel);
    context().insert(merchant);
    saveSetUp();

    // Trimming belongs to this call: commitText() on the merchant field keeps " Alder  " with its
    // spaces. Here the trimmed name equals the stored one, so neither a save nor a change in the
    // context may result.
    EXPECT_EQ(edits_->setMerchantName(u"  Shop 0 \n"_s, first), Outcome::unchanged)
        << "the same name once trimmed";
    EXPECT_FALSE(model().hasScheduledSave());
    EXPECT_FALSE(context().hasChanges());

    EXPECT_EQ(edits_->setMerchantName(u" Gas Stop "_s, first), Outcome::changed);
    EXPECT_EQ(first->merchantName(), std::optional<QString>(u"Gas Stop"_s));
    EXPECT_EQ(first->category(), fuel) << "filled from the matching merchant";
    EXPECT_TRUE(model().hasScheduledSave());

    (void)edits_->setMerchantName(u"   "_s, second);
    // A name of spaces only is cleared to no value, not stored as an empty text.
    EXPECT_EQ(second->merchantName(), std::nullopt);
    EXPECT_EQ(second->merchant(), nullptr);

    // Confirmed before the next name is set, so that "Brand New" may become a merchant. "Gas Stop"
    // was there from the start, and neither "Shop 0" nor "Shop 1" may appear in the query.
    second->setReviewState(ReviewState::confirmed);
    (void)edits_->setMerchantName(u"Brand New"_s, second);
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(sql(u"SELECT ZNAME FROM ZMERCHANT ORDER BY ZNAME"_s), u"Brand New\nGas Stop"_s)
        << "only the confirmed receipt creates its merchant";
}

// ---------------------------------------------------------------------------
// Many receipts

TEST_F(ReceiptEditsTest, aBulkChangeAppliesToItsReceiptsAsOneStepSavedAtOnce)
{
    auto first = receipt(u"R0"_s);
    auto second = receipt(u"R1"_s);
    auto third = receipt(u"R2"_s);
    auto home = book(u"Home"_s, 0);
    saveSetUp();
    // An edit waiting for its debounced save is saved apart, first.
    ASSERT_EQ(edits_->commitText(EditedField::notes, *second, u"R1 edited"_s, Locale(u"en_US"_s)),
              Outcome::changed);
    core::BulkChange change;
    // Only the book is set; the members left unset keep what the receipts have.
    change.bookID = home->id();

    ASSERT_TRUE(edits_->applyBulkChange(change, {first, third}).ok());
    // Nothing may be left waiting, neither the bulk change nor the note edited before it.
    EXPECT_FALSE(model().hasScheduledSave());
    EXPECT_EQ(sql(u"SELECT ZNOTES FROM ZRECEIPT WHERE ZBOOK IS NOT NULL ORDER BY ZNOTES"_s), u"R0\nR2"_s);
    EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZRECEIPT WHERE ZNOTES = 'R1 edited'"_s), u"1"_s);

    settle();
    ASSERT_TRUE(undo().canUndo());
    // Undoes once only. Were the note part of the same step, it would go back to "R1" and the last
    // count would be 0.
    undo().undo();
    settle();
    // The undo changes the receipts in memory; it has to be saved before the queries can see it in
    // the store.
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZRECEIPT WHERE ZBOOK IS NOT NULL"_s), u"0"_s)
        << "the change is one step of its own";
    EXPECT_EQ(sql(u"SELECT COUNT(*) FROM ZRECEIPT WHERE ZNOTES = 'R1 edited'"_s), u"1"_s)
        << "the earlier edit stays";

    EXPECT_TRUE(edits_->applyBulkChange(core::BulkChange{}, {first}).ok()) << "an empty change does nothing";
}

} // namespace
} // namespace qb::ui
