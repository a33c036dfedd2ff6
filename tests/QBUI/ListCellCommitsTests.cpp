/*
 * Edits receipts through ListCellCommits the way a list cell would and checks the result in the
 * object, in the scheduled save and in the stored rows. Text columns go through commitText and
 * textEditor, menu columns through menuItems and the action of the chosen item, and checkboxes
 * through toggleCustomCheckbox. Each test fills the fixture's shared context first, then edits,
 * then reads the receipt back. Where a test queries the database, the model is saved beforehand,
 * because an edit otherwise waits in a scheduled save. The last test checks merchant name
 * completion, which needs just the context.
 */
#include "QBUI/ReceiptEditing/ListCellCommits.h"
#include "QBUI/ReceiptEditing/MerchantCompletion.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"

#include "SheetFixture.h"

#include <functional>

namespace qb::ui {
namespace {

using core::CustomField;
using core::CustomFieldKind;
using core::PaymentMethod;
using core::Receipt;
using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using foundation::Locale;
using Kind = ListColumn::Kind;

// Shared base of the tests: it owns the object under test, counts its refusals, and turns dates
// and menus into short strings so that one comparison covers a whole value.
class ListCellCommitsTest : public testsupport::SheetFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line takes model() from it.
        SheetFixture::SetUp();
        commits_ = std::make_unique<ListCellCommits>(model());
        // The callback captures this, so it counts into the fixture of the running test. A count
        // rather than a flag lets a test tell one refusal from two.
        commits_->setRefusal([this] { ++refusals_; });
    }

    // The calendar's result is dereferenced without a check, so pass only dates that exist.
    static Date day(int year, int month, int dayOfMonth)
    {
        return *Calendar::current().date(year, month, dayOfMonth);
    }

    // Gives "-" for a missing date, so a cleared date and a wrong one look different in a failure
    // message.
    static QString dayText(const std::optional<Date>& date)
    {
        if (!date)
            return QStringLiteral("-");
        // The moment is moved to the calendar's time zone before formatting. Without that the day
        // could shift: midnight in a zone east of UTC is still the previous day in UTC.
        return date->toDateTime()
            .toTimeZone(Calendar::current().timeZone())
            .toString(QStringLiteral("yyyy-MM-dd"));
    }

    // The items of a menu as "title*" (marked) and "-" (separator), joined by "|".
    static QString rendered(const QList<ListMenuItem>& items)
    {
        QStringList texts;
        for (const ListMenuItem& item : items) {
            // A separator gives "-" whatever its title or mark, so an unmarked None, a separator
            // and a marked Food become "None|-|Food*".
            texts << (item.kind == ListMenuItem::Kind::separator
                          ? QStringLiteral("-")
                          : item.title + (item.marked ? QStringLiteral("*") : QString()));
        }
        return texts.join(u'|');
    }

    // Runs the action of the first choice with this title and skips separators. The list describes
    // the receipt as it was when the menu was built, so tests ask for a new menu after a choice to
    // see the new marks.
    static void choose(const QList<ListMenuItem>& items, const QString& title)
    {
        for (const ListMenuItem& item : items) {
            if (item.kind == ListMenuItem::Kind::choice && item.title == title) {
                item.action();
                return;
            }
        }
        // This marks the test as failed but does not stop it, so the checks after a missing item
        // still run against an unchanged receipt.
        ADD_FAILURE() << "no item " << title.toStdString();
    }

    // Inserting the field puts it in the context only. Tests that address it through
    // ListColumn::custom also hand it to setCustomFields.
    std::shared_ptr<CustomField> field(const QString& name, CustomFieldKind kind)
    {
        auto made = CustomField::make(name, kind);
        context().insert(made);
        return made;
    }

    // Created in SetUp rather than in place, since it needs the model.
    std::unique_ptr<ListCellCommits> commits_;
    int refusals_ = 0;
};

// One table covers the text columns. Every case gets its own receipt filled with known old values,
// so a refused edit shows the old value, a cleared one shows "-", and an accepted one shows the
// new value.
TEST_F(ListCellCommitsTest, eachTextColumnCommitsByItsRuleAndRefusesWhatItCannotRead)
{
    const auto number = field(QStringLiteral("Km"), CustomFieldKind::number);
    const auto money = field(QStringLiteral("Deposit"), CustomFieldKind::money);
    const auto text = field(QStringLiteral("Ref"), CustomFieldKind::text);
    const auto date = field(QStringLiteral("Served"), CustomFieldKind::date);
    commits_->setCustomFields({number, money, text, date});

    // Builds a reader for one custom field. "-" means that no value object exists, while "?" would
    // mean that one exists without number, date or text, so a value that was emptied but not
    // deleted does not pass as deleted. The inner lambda copies the shared pointer and so keeps
    // the field alive.
    const auto valueText = [](const std::shared_ptr<CustomField>& of) {
        return [of](const Receipt& receipt) {
            const auto value = core::CustomFields::valueOf(*of, receipt);
            if (!value)
                return QStringLiteral("-");
            if (value->number())
                return value->number()->toString();
            if (value->date())
                return dayText(value->date());
            return value->text().value_or(QStringLiteral("?"));
        };
    };
    using Read = std::function<QString(const Receipt&)>;
    const Read merchant = [](const Receipt& r) { return r.merchantName().value_or(QStringLiteral("-")); };
    const Read total = [](const Receipt& r) { return r.total().toString(); };
    const Read tax = [](const Receipt& r) {
        // Reads the entered tax, which may be absent: "-" is no entry, which differs from an
        // entered zero.
        return r.taxAmountEntered() ? r.taxAmountEntered()->toString() : QStringLiteral("-");
    };
    const Read notes = [](const Receipt& r) { return r.notes().value_or(QStringLiteral("-")); };
    const Read bought = [](const Receipt& r) { return dayText(r.purchaseDate()); };
    const Read payBy = [](const Receipt& r) { return dayText(r.payBy()); };
    const Read warranty = [](const Receipt& r) { return dayText(r.warrantyUntil()); };
    const Read returnBy = [](const Receipt& r) { return dayText(r.returnBy()); };

    using namespace Qt::Literals::StringLiterals;
    const QString us = QStringLiteral("en_US");
    // The rows fix these rules. Surrounding white space is dropped. Amounts round half up to the
    // currency's digits: 12.345 USD becomes 12.35 and 1234.5 JPY becomes 1235, where rounding half
    // to even would give 12.34 and 1234. Empty text clears an optional value but is refused for
    // the total and the purchase date. Unreadable text is refused and leaves the old value, such
    // as the total of 10.
    const struct {
        QString label;
        ListColumn column;
        QString currency;
        QString locale;
        QString typed;
        Read read;
        QString expected;
        bool refused;
    } cases[] = {
        {QStringLiteral("merchant"), Kind::merchant, u"USD"_s, us, u" Café Nero \t"_s, merchant,
         u"Café Nero"_s, false},
        {QStringLiteral("merchant-empty"), Kind::merchant, u"USD"_s, us, u"  "_s, merchant, u"-"_s, false},
        {QStringLiteral("total"), Kind::total, u"USD"_s, us, u"$12.345"_s, total, u"12.35"_s, false},
        {QStringLiteral("total-jpy"), Kind::total, u"JPY"_s, us, u"1234.5"_s, total, u"1235"_s, false},
        {QStringLiteral("total-letters"), Kind::total, u"USD"_s, us, u"abc"_s, total, u"10"_s, true},
        {QStringLiteral("total-empty"), Kind::total, u"USD"_s, us, u" "_s, total, u"10"_s, true},
        {QStringLiteral("tax-empty"), Kind::tax, u"USD"_s, us, u""_s, tax, u"-"_s, false},
        {QStringLiteral("tax"), Kind::tax, u"USD"_s, us, u"2.499"_s, tax, u"2.5"_s, false},
        {QStringLiteral("tax-letters"), Kind::tax, u"USD"_s, us, u"x"_s, tax, u"1"_s, true},
        {QStringLiteral("notes-spaces"), Kind::notes, u"USD"_s, us, u"   "_s, notes, u"-"_s, false},
        {QStringLiteral("notes"), Kind::notes, u"USD"_s, us, u" hi there\n"_s, notes, u"hi there"_s, false},
        {QStringLiteral("date-empty"), Kind::date, u"USD"_s, us, u""_s, bought, u"2020-01-01"_s, true},
        {QStringLiteral("date"), Kind::date, u"USD"_s, us, u"3/14/2025"_s, bought, u"2025-03-14"_s, false},
        {QStringLiteral("date-words"), Kind::date, u"USD"_s, us, u"nope"_s, bought, u"2020-01-01"_s, true},
        {QStringLiteral("payBy-empty"), Kind::payBy, u"USD"_s, us, u""_s, payBy, u"-"_s, false},
        {QStringLiteral("payBy"), Kind::payBy, u"USD"_s, us, u"2025-01-02"_s, payBy, u"2025-01-02"_s, false},
        {QStringLiteral("payBy-words"), Kind::payBy, u"USD"_s, us, u"zz"_s, payBy, u"2020-02-02"_s, true},
        {QStringLiteral("warranty-empty"), Kind::warrantyUntil, u"USD"_s, us, u""_s, warranty, u"-"_s, false},
        {QStringLiteral("returnBy"), Kind::returnBy, u"USD"_s, us, u"1/2/2026"_s, returnBy, u"2026-01-02"_s,
         false},
        {QStringLiteral("number-german"), ListColumn::custom(number->id()), u"EUR"_s, u"de_DE"_s,
         u"1.234,5"_s, valueText(number), u"1234.5"_s, false},
        {QStringLiteral("number-letters"), ListColumn::custom(number->id()), u"EUR"_s, us, u"abc"_s,
         valueText(number), u"7"_s, true},
        {QStringLiteral("number-empty"), ListColumn::custom(number->id()), u"EUR"_s, us, u""_s,
         valueText(number), u"-"_s, false},
        {QStringLiteral("money"), ListColumn::custom(money->id()), u"EUR"_s, us, u"12.345"_s,
         valueText(money), u"12.35"_s, false},
        {QStringLiteral("money-jpy"), ListColumn::custom(money->id()), u"JPY"_s, us, u"99.5"_s,
         valueText(money), u"100"_s, false},
        {QStringLiteral("text-empty"), ListColumn::custom(text->id()), u"USD"_s, us, u""_s, valueText(text),
         u"-"_s, false},
        {QStringLiteral("text"), ListColumn::custom(text->id()), u"USD"_s, us, u" A-7 "_s, valueText(text),
         u"A-7"_s, false},
        {QStringLiteral("custom-date"), ListColumn::custom(date->id()), u"USD"_s, us, u"2025-06-01"_s,
         valueText(date), u"2025-06-01"_s, false},
        {QStringLiteral("custom-date-words"), ListColumn::custom(date->id()), u"USD"_s, us, u"never"_s,
         valueText(date), u"2020-05-05"_s, true},
    };
    // Keyed by label, so labels must be unique; a repeated one would replace the earlier receipt
    // and two cases would edit the same object.
    QHash<QString, std::shared_ptr<Receipt>> made;
    for (const auto& next : cases) {
        auto receipt = Receipt::make(Decimal(10), next.currency);
        // The label doubles as the document number, which lets the SQL below pick out single
        // cases.
        receipt->setDocumentNumber(next.label);
        receipt->setMerchantName(QStringLiteral("Old"));
        receipt->setTaxAmountEntered(Decimal(1));
        receipt->setNotes(QStringLiteral("n"));
        receipt->setPurchaseDate(day(2020, 1, 1));
        receipt->setPayBy(day(2020, 2, 2));
        receipt->setWarrantyUntil(day(2020, 3, 3));
        receipt->setReturnBy(day(2020, 4, 4));
        context().insert(receipt);
        // Every receipt gets a value for all four custom fields, whichever column its case edits.
        // The row count at the end relies on this.
        core::CustomFields::editValue(number, receipt, context(), [](auto& v) { v.setNumber(Decimal(7)); });
        core::CustomFields::editValue(money, receipt, context(), [](auto& v) { v.setNumber(Decimal(5)); });
        core::CustomFields::editValue(text, receipt, context(),
                                      [](auto& v) { v.setText(QStringLiteral("t")); });
        core::CustomFields::editValue(date, receipt, context(), [](auto& v) { v.setDate(day(2020, 5, 5)); });
        made.insert(next.label, receipt);
    }
    // The prepared receipts are stored before the first edit, so that a save found scheduled later
    // comes from commitText.
    saveSetUp();

    for (const auto& next : cases) {
        refusals_ = 0;
        // value() returns a copy of the shared pointer, and binding it to a const reference keeps
        // that copy alive to the end of the loop body.
        const auto& receipt = made.value(next.label);
        const bool accepted = commits_->commitText(next.column, receipt, next.typed, Locale(next.locale));
        EXPECT_EQ(accepted, !next.refused) << next.label.toStdString();
        // A refusal has to be reported exactly once, in addition to the false result, and an
        // accepted edit must not report at all.
        EXPECT_EQ(refusals_, next.refused ? 1 : 0) << next.label.toStdString();
        EXPECT_EQ(next.read(*receipt), next.expected) << next.label.toStdString();
        EXPECT_EQ(model().hasScheduledSave(), !next.refused)
            << next.label.toStdString() << ": the debounced save follows a change";
        // Saving here also settles the scheduled save. Otherwise a refused case that follows an
        // accepted one would still find it pending and fail.
        ASSERT_TRUE(model().saveNow().ok());
    }

    // What another program reads from the store.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT ZDOCUMENTNUMBER || ':' || ZTOTAL || ':' || IFNULL(ZTAXAMOUNTENTERED, '-') "
                           "|| ':' || IFNULL(ZNOTES, '-') FROM ZRECEIPT WHERE ZDOCUMENTNUMBER IN "
                           "('total-jpy', 'total-letters', 'tax-empty', 'notes-spaces') ORDER BY 1")),
        QStringLiteral("notes-spaces:10:1:-\ntax-empty:10:-:n\ntotal-jpy:1235:1:n\ntotal-letters:10:1:n"));
    // With 28 cases there are 4 * 28 = 112 values at the start. The cases number-empty and
    // text-empty each remove one, which leaves 110.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMFIELDVALUE")),
              QString::number(4 * std::size(cases) - 2))
        << "the emptied number and text values are deleted";
}

// Checks the text an editor opens with, its alignment and whether it completes merchant names, all
// folded into one string per column.
TEST_F(ListCellCommitsTest, textEditorsStartWithTheCellsValueInTheEditsLocale)
{
    const auto number = field(QStringLiteral("Km"), CustomFieldKind::number);
    const auto flag = field(QStringLiteral("Done"), CustomFieldKind::checkbox);
    commits_->setCustomFields({number, flag});
    auto shown = receipt(QStringLiteral("n"));
    shown->setCurrencyCode(QStringLiteral("USD"));
    shown->setTotal(Decimal::fromString(std::string_view("1234.5")).value());
    shown->setPurchaseDate(day(2025, 3, 14));
    core::CustomFields::editValue(number, shown, context(), [](auto& v) {
        v.setNumber(Decimal::fromString(std::string_view("1234.5")));
    });
    const Locale us(QStringLiteral("en_US"));
    const Locale german(QStringLiteral("de_DE"));

    // The locale is held by reference, so us and german must outlive the table. The total carries
    // the currency and two decimals, 1234.5 becoming "$1,234.50", while the custom number keeps
    // its own digits, "1.234,5" in German. Unset tax, merchant and pay-by values open an empty
    // editor, which is not the same as the "none" of columns without a text editor.
    const struct {
        ListColumn column;
        const Locale& locale;
        QString expected;
    } cases[] = {
        {Kind::total, us, QStringLiteral("$1,234.50 >")},
        {Kind::tax, us, QStringLiteral(" >")},
        {Kind::merchant, us, QStringLiteral(" <completes")},
        {Kind::date, us, QStringLiteral("Mar 14, 2025 <")},
        {Kind::date, german, QStringLiteral("14. März 2025 <")},
        {Kind::payBy, us, QStringLiteral(" <")},
        {ListColumn::custom(number->id()), german, QStringLiteral("1.234,5 >")},
        {ListColumn::custom(flag->id()), us, QStringLiteral("none")},
        {Kind::category, us, QStringLiteral("none")},
        {Kind::other, us, QStringLiteral("none")},
    };
    for (const auto& next : cases) {
        const auto editor = commits_->textEditor(next.column, *shown, next.locale);
        // The suffix " >" stands for right alignment and " <" for anything else, so an empty tax
        // editor reads " >" and an empty merchant editor " <completes".
        const QString text =
            editor ? editor->text +
                         (editor->alignment & Qt::AlignRight ? QStringLiteral(" >") : QStringLiteral(" <")) +
                         (editor->completesMerchants ? QStringLiteral("completes") : QString())
                   : QStringLiteral("none");
        EXPECT_EQ(text, next.expected) << int(next.column.kind());
    }
}

// Also covers the offer to keep a category as the merchant's default, since choosing from the
// category menu is what raises it.
TEST_F(ListCellCommitsTest, categoryAndBookMenusListArchivedOnesOnlyWhenTheReceiptHasThem)
{
    auto food = category(QStringLiteral("Food"), 0);
    category(QStringLiteral("Travel"), 1);
    // The last argument marks the category as archived. Old is used by a receipt below and Gone by
    // none, so Gone must appear in neither menu.
    auto old = category(QStringLiteral("Old"), 2, true);
    category(QStringLiteral("Gone"), 3, true);
    book(QStringLiteral("Home"), 0);
    auto archived = book(QStringLiteral("Past"), 1, true);
    auto filed = receipt(QStringLiteral("filed"));
    filed->setCategory(old);
    filed->setBook(archived);
    auto plain = receipt(QStringLiteral("plain"));
    // The white space around the name is deliberate: the offer below has to carry the trimmed
    // "Acme".
    plain->setMerchantName(QStringLiteral(" Acme\t"));
    saveSetUp();

    EXPECT_EQ(rendered(commits_->menuItems(Kind::category, filed)),
              QStringLiteral("None|-|Food|Travel|Old*"));
    EXPECT_EQ(rendered(commits_->menuItems(Kind::category, plain)), QStringLiteral("None*|-|Food|Travel"));
    // Unlike the category menu, the book menu has no None entry. A receipt without a book
    // therefore shows its choices with no mark.
    EXPECT_EQ(rendered(commits_->menuItems(Kind::book, filed)), QStringLiteral("Home|Past*"));
    EXPECT_EQ(rendered(commits_->menuItems(Kind::book, plain)), QStringLiteral("Home"));

    // Given a merchant without a default, choosing a category offers to keep it.
    int offers = 0;
    // Connected before the choice so that its signal is counted; the test expects exactly one for
    // a new offer.
    QObject::connect(commits_.get(), &ListCellCommits::merchantOfferChanged, [&offers] { ++offers; });
    choose(commits_->menuItems(Kind::category, plain), QStringLiteral("Food"));
    EXPECT_EQ(plain->category(), food);
    // An assertion rather than an expectation, because the next lines dereference the offer.
    ASSERT_TRUE(commits_->merchantOffer());
    EXPECT_EQ(commits_->merchantOffer()->receipt, plain);
    EXPECT_EQ(commits_->merchantOffer()->offer,
              (MerchantDefaultOffer{QStringLiteral("Food"), QStringLiteral("Acme")}));
    EXPECT_EQ(offers, 1);
    // The offer is cleared so that the later check can tell that the edits of the other receipt
    // raised none.
    commits_->clearMerchantOffer();
    EXPECT_FALSE(commits_->merchantOffer());

    choose(commits_->menuItems(Kind::category, filed), QStringLiteral("None"));
    choose(commits_->menuItems(Kind::book, filed), QStringLiteral("Home"));
    EXPECT_FALSE(commits_->merchantOffer()) << "a receipt without a merchant name offers nothing";
    ASSERT_TRUE(model().saveNow().ok());
    // The left joins keep receipts that lack a category or a book; an inner join would drop both
    // rows expected here. The fixture's receipt name is found in the notes column, which also
    // fixes the row order.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT r.ZNOTES || ':' || IFNULL(c.ZNAME, '-') || ':' || IFNULL(b.ZNAME, '-') "
                           "FROM ZRECEIPT r LEFT JOIN ZRECEIPTCATEGORY c ON c.Z_PK = r.ZCATEGORY LEFT JOIN "
                           "ZBOOK b ON b.Z_PK = r.ZBOOK ORDER BY r.ZNOTES")),
        QStringLiteral("filed:-:Home\nplain:Food:-"));
}

// The mark depends on method and digits together. The card without digits is never listed, as
// there would be nothing to match or to write to a receipt.
TEST_F(ListCellCommitsTest, paidWithMarksTheNamedCardAndKeepsTheDigitsForOtherMethods)
{
    auto visa = core::PaymentCard::make(QStringLiteral("Visa"), {QStringLiteral("1234")});
    context().insert(visa);
    context().insert(core::PaymentCard::make(QStringLiteral("No digits"), {}));
    saveSetUp();
    // The cards were added after SetUp created the object, so its vocabulary is reloaded before
    // the first menu is built.
    commits_->reloadVocabulary();

    const auto paid = [this](PaymentMethod method, std::optional<QString> digits) {
        auto made = receipt(QStringLiteral("r"));
        made->setPaymentMethod(method);
        made->setCardLastFour(digits);
        return made;
    };
    // A card payment with 1234 marks Visa instead of the general Card. With 9999 no card matches
    // and the mark falls back to Card. A cash payment marks Cash even though its digits are those
    // of Visa, so digits count for card payments only.
    const struct {
        PaymentMethod method;
        std::optional<QString> digits;
        QString expected;
    } cases[] = {
        {PaymentMethod::card, QStringLiteral("1234"),
         QStringLiteral("Cash|Card|Bank Transfer|Other|-|Visa*|-|Not set")},
        {PaymentMethod::card, QStringLiteral("9999"),
         QStringLiteral("Cash|Card*|Bank Transfer|Other|-|Visa|-|Not set")},
        {PaymentMethod::cash, QStringLiteral("1234"),
         QStringLiteral("Cash*|Card|Bank Transfer|Other|-|Visa|-|Not set")},
        {PaymentMethod::unknown, std::nullopt,
         QStringLiteral("Cash|Card|Bank Transfer|Other|-|Visa|-|Not set*")},
    };
    for (const auto& next : cases)
        EXPECT_EQ(rendered(commits_->menuItems(Kind::paidWith, paid(next.method, next.digits))),
                  next.expected);

    auto byCard = paid(PaymentMethod::card, QStringLiteral("1234"));
    choose(commits_->menuItems(Kind::paidWith, byCard), QStringLiteral("Cash"));
    EXPECT_EQ(byCard->paymentMethod(), PaymentMethod::cash);
    // Changing to cash leaves the digits in place, so they are not lost if the method is changed
    // back.
    EXPECT_EQ(byCard->cardLastFour(), QStringLiteral("1234"));
    auto byCash = paid(PaymentMethod::cash, std::nullopt);
    // Choosing a named card writes two values at once, the method and the card's digits, on a
    // receipt that had neither.
    choose(commits_->menuItems(Kind::paidWith, byCash), QStringLiteral("Visa"));
    EXPECT_EQ(byCash->paymentMethod(), PaymentMethod::card);
    EXPECT_EQ(byCash->cardLastFour(), QStringLiteral("1234"));
    EXPECT_TRUE(model().hasScheduledSave());
}

// Tags can hold several marks and toggle one by one, while document types and choices replace the
// current value.
TEST_F(ListCellCommitsTest, tagsToggleAndTypesAndChoicesMarkTheCurrentValue)
{
    auto beta = tag(QStringLiteral("beta"));
    auto alpha = tag(QStringLiteral("Alpha"));
    auto invoice = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    invoice->setSortOrder(1);
    auto bill = core::DocumentType::make(QStringLiteral("Bill"), QStringLiteral("doc.text"));
    // Bill is created second but sorts first, so the menu order below shows that the sort order
    // counts and not the order of creation.
    bill->setSortOrder(0);
    context().insert(invoice);
    context().insert(bill);
    auto colour = field(QStringLiteral("Colour"), CustomFieldKind::choice);
    colour->setChoices({QStringLiteral("Red"), QStringLiteral("Blue")});
    commits_->setCustomFields({colour});
    auto tagged = receipt(QStringLiteral("tagged"));
    // The same tag is entered twice on purpose. The menu must still list it once, and a single
    // choice must remove both entries.
    tagged->setTags({beta, beta});
    // "Old" is not among the field's choices, as happens when a choice is dropped while receipts
    // still use it.
    core::CustomFields::editValue(colour, tagged, context(),
                                  [](auto& v) { v.setText(QStringLiteral("Old")); });
    saveSetUp();

    EXPECT_EQ(rendered(commits_->menuItems(Kind::tags, tagged)), QStringLiteral("Alpha|beta*"));
    // Alpha is not on the receipt, so this choice adds it; beta is, so the next one removes it.
    // The second menu is built anew because the first describes the tags before Alpha was added.
    choose(commits_->menuItems(Kind::tags, tagged), QStringLiteral("Alpha"));
    choose(commits_->menuItems(Kind::tags, tagged), QStringLiteral("beta"));
    ASSERT_EQ(tagged->tags().size(), 1) << "both entries of beta leave";
    EXPECT_EQ(tagged->tags().first(), alpha);

    EXPECT_EQ(rendered(commits_->menuItems(Kind::documentType, tagged)),
              QStringLiteral("Default*|-|Bill|Invoice"));
    choose(commits_->menuItems(Kind::documentType, tagged), QStringLiteral("Invoice"));
    EXPECT_EQ(tagged->documentType(), invoice);
    EXPECT_EQ(rendered(commits_->menuItems(Kind::documentType, tagged)),
              QStringLiteral("Default|-|Bill|Invoice*"));

    const ListColumn choice = ListColumn::custom(colour->id());
    // A stored text outside the choices is added at the end and marked, so the user can see the
    // current value. Once Blue replaces it, it is gone from the menu.
    EXPECT_EQ(rendered(commits_->menuItems(choice, tagged)), QStringLiteral("None|-|Red|Blue|Old*"));
    choose(commits_->menuItems(choice, tagged), QStringLiteral("Blue"));
    EXPECT_EQ(rendered(commits_->menuItems(choice, tagged)), QStringLiteral("None|-|Red|Blue*"));
    choose(commits_->menuItems(choice, tagged), QStringLiteral("None"));
    EXPECT_EQ(rendered(commits_->menuItems(choice, tagged)), QStringLiteral("None*|-|Red|Blue"));

    ASSERT_TRUE(model().saveNow().ok());
    // The count of 0 shows that None deletes the value object instead of leaving it with empty
    // text. The test has a single receipt, so the join yields one row.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT (SELECT COUNT(*) FROM ZCUSTOMFIELDVALUE) || ':' || t.ZNAME FROM ZRECEIPT r "
                  "JOIN ZDOCUMENTTYPE t ON t.Z_PK = r.ZDOCUMENTTYPE")),
              QStringLiteral("0:Invoice"));
}

// An unchecked box is stored as no row at all, not as a row with a false flag. Toggling three
// times shows that a value can be created again after its deletion.
TEST_F(ListCellCommitsTest, aCheckboxIsSetWhenUnsetAndItsValueDeletedWhenSet)
{
    auto done = field(QStringLiteral("Done"), CustomFieldKind::checkbox);
    auto box = receipt(QStringLiteral("box"));
    saveSetUp();
    // Saves first, because the query sees only what has reached the database. The result is the
    // row count and the flag, and with no rows MAX gives NULL, which becomes "-".
    const auto stored = [this] {
        EXPECT_TRUE(model().saveNow().ok());
        return sql(
            QStringLiteral("SELECT COUNT(*) || ':' || IFNULL(MAX(ZFLAG), '-') FROM ZCUSTOMFIELDVALUE"));
    };

    // The field is passed directly, so this path works without setCustomFields.
    commits_->toggleCustomCheckbox(done, box);
    EXPECT_EQ(stored(), QStringLiteral("1:1"));
    commits_->toggleCustomCheckbox(done, box);
    EXPECT_EQ(stored(), QStringLiteral("0:-"));
    commits_->toggleCustomCheckbox(done, box);
    EXPECT_EQ(stored(), QStringLiteral("1:1"));
}

// A name matches when it begins with the typed text, regardless of case.
TEST_F(ListCellCommitsTest, merchantNamesCompleteFromTheirBeginningOnly)
{
    for (const QString& name :
         {QStringLiteral("Cafeteria"), QStringLiteral("Café Nero"), QStringLiteral("Bistro")})
        context().insert(core::Merchant::make(name));
    saveSetUp();

    // Both "Cafeteria" and "Café Nero" begin with "caf", and the second is expected although it
    // was inserted later. "CAFET" leaves only one match. "nero" occurs inside a name but does not
    // begin it, and white space alone completes nothing rather than matching every name.
    const struct {
        QString typed;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("caf"), QStringLiteral("Café Nero")},
        {QStringLiteral("CAFET"), QStringLiteral("Cafeteria")},
        {QStringLiteral("nero"), std::nullopt},
        {QStringLiteral(" \t "), std::nullopt},
        {QStringLiteral("bistro"), QStringLiteral("Bistro")},
        {QStringLiteral("zz"), std::nullopt},
    };
    for (const auto& next : cases)
        EXPECT_EQ(completeMerchantName(next.typed, context()), next.expected) << next.typed.toStdString();
}

} // namespace
} // namespace qb::ui
