// The receipts a smart-folder rule selects, for every field and operator:
// absent values, negations and incomplete rules, with one answer from the
// store's SQL and from the in-memory evaluation of unsaved receipts.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Queries/SmartCondition.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ReceiptSelection.h"

#include <limits>
#include <string>

namespace qb::core {
namespace {

using foundation::Calendar;
using foundation::Date;
using objectstore::Predicate;
using testsupport::at;
using testsupport::athens;
using testsupport::dec;
using testsupport::newYork;
using testsupport::render;
using F = SmartCondition::Field;
using O = SmartCondition::Operator;

// A Wednesday.
const Date kNow = at("2026-03-18T12:00:00+02:00");

// A rule built operand by operand.
struct Rule {
    // The tests read this member directly where a bare condition is needed: for a filter token,
    // and to call dayRange without a predicate.
    SmartCondition condition;

    // Only the field and the operator are set. An operand stays absent until its setter is called,
    // which is how the incomplete rules below are written: Rule(F::total, O::greaterThan) has no
    // number at all.
    Rule(F field, O op)
        : condition(field, op)
    {}
    // Like the other setters, this returns the rule itself, so operands chain. A chain that starts
    // on a temporary is valid only within its full expression, so it has to be copied or converted
    // to a predicate there. Calling text("") sets a present but empty text, a different input from
    // not calling it.
    Rule& text(const char* value)
    {
        condition.text = QString::fromUtf8(value);
        return *this;
    }
    // The number comes as decimal text, so a case can write one value in two ways, such as "10.00"
    // against a stored "10".
    Rule& number(const char* value)
    {
        condition.number = dec(value);
        return *this;
    }
    Rule& number2(const char* value)
    {
        condition.number2 = dec(value);
        return *this;
    }
    // The text names an instant with its own UTC offset. Which day that instant falls on is
    // decided later, by the calendar the rule is evaluated with.
    Rule& date(const char* value)
    {
        condition.date = at(value);
        return *this;
    }
    Rule& date2(const char* value)
    {
        condition.date2 = at(value);
        return *this;
    }
    Rule& days(qint64 value)
    {
        condition.days = value;
        return *this;
    }
    Rule& reference(const QUuid& value)
    {
        condition.reference = value;
        return *this;
    }
    // The kind is passed separately from the field's id and may be empty. A condition carries its
    // own record of the kind, and that record can differ from the kind of the field it points to.
    Rule& custom(const QUuid& id, std::optional<CustomFieldKind> kind)
    {
        condition.customID = id;
        condition.customKind = kind;
        return *this;
    }
    Rule& choice(const char* value)
    {
        condition.choice = QString::fromUtf8(value);
        return *this;
    }
    // An empty list is still a present operand: the card was looked up and has no digits. Leaving
    // the call out means that no lookup took place.
    Rule& digits(const QStringList& value)
    {
        condition.digits = value;
        return *this;
    }

    // Passing the fixed kNow keeps the inLast rules independent of the clock: 7 days back from 18
    // March is 11 March on any day the tests run.
    Predicate in(const Calendar& calendar) const { return condition.predicate(calendar, kNow); }
    // Being implicit, this lets a rule stand as the predicate of a selection row, read in the
    // Athens calendar. A case for another zone has to call in() itself.
    operator Predicate() const { return in(athens()); }
};

using SmartConditionPredicateTest = testsupport::ReceiptSelectionTest;

// The first four merchants differ only in letter case, an accent or a trailing space, which
// separates the exact comparison of "is" from the looser one of "contains". The last two receipts
// have an empty merchant and none at all, and have to be treated alike.
TEST_F(SmartConditionPredicateTest, textRules)
{
    auto exact = add("exact");
    exact->setMerchantName(QStringLiteral("Coffee House"));
    exact->setNotes(QStringLiteral("Morning latte"));
    exact->setDocumentNumber(QStringLiteral("INV-7"));
    add("lower")->setMerchantName(QStringLiteral("coffee house"));
    add("accent")->setMerchantName(QStringLiteral("Coffée House"));
    add("trailing")->setMerchantName(QStringLiteral("Coffee House "));
    add("empty-name")->setMerchantName(QString());
    add("no-name")->setNotes(QStringLiteral("Evening tea"));

    // What a rule without a usable operand selects. The negated form of such a rule selects
    // nothing instead: "contains" without text gives all six names, "is not" without text gives
    // none.
    const std::string all = "accent empty-name exact lower no-name trailing";
    // A complete negation also takes receipts without the value, so "does not contain COFFEE"
    // selects empty-name and no-name. In the any-text rows the words may be spread over fields of
    // one receipt: "COFFEE latte" finds exact through its merchant and its notes. "house evening"
    // finds nothing, because "evening" stands only in no-name, which has no "house". A text of
    // spaces and tabs holds no word and counts as incomplete.
    expectSelections({
        {"merchant is", Rule(F::merchant, O::is).text("Coffee House"), "exact"},
        {"merchant contains", Rule(F::merchant, O::contains).text("coffee house"),
         "accent exact lower trailing"},
        {"merchant contains nothing", Rule(F::merchant, O::contains).text(""), all},
        {"merchant contains no text", Rule(F::merchant, O::contains), all},
        {"merchant does not contain nothing", Rule(F::merchant, O::doesNotContain).text(""), ""},
        {"merchant does not contain", Rule(F::merchant, O::doesNotContain).text("COFFEE"),
         "empty-name no-name"},
        {"merchant is empty", Rule(F::merchant, O::isEmpty).text("whatever"), "empty-name no-name"},
        {"merchant is not empty", Rule(F::merchant, O::isNotEmpty), "accent exact lower trailing"},
        {"merchant is not", Rule(F::merchant, O::isNot).text("Coffee House"),
         "accent empty-name lower no-name trailing"},
        {"merchant is not without text", Rule(F::merchant, O::isNot), ""},
        {"merchant with an operator of no text", Rule(F::merchant, O::greaterThan).text("x"), all},
        {"notes contain", Rule(F::notes, O::contains).text("TEA"), "no-name"},
        {"notes do not contain", Rule(F::notes, O::doesNotContain).text("latte"),
         "accent empty-name lower no-name trailing"},
        {"receipt number contains", Rule(F::receiptNumber, O::contains).text("inv"), "exact"},
        {"receipt number is, case counts", Rule(F::receiptNumber, O::is).text("inv-7"), ""},
        // Any text: every word, each in any searched field.
        {"any text, two words in two fields", Rule(F::text, O::contains).text("COFFEE latte"), "exact"},
        {"any text, words in no one receipt", Rule(F::text, O::contains).text("house evening"), ""},
        {"any text, operator not looked at", Rule(F::text, O::isEmpty).text("tea"), "no-name"},
        {"any text of spaces", Rule(F::text, O::contains).text("  \t "), all},
        {"any text of spaces, negated", Rule(F::text, O::doesNotContain).text("  \t "), ""},
        {"any text, empty", Rule(F::text, O::is).text(""), all},
    });
}

// Covers the fields that point at another object, with tags as the one that can hold several, and
// card rules, which compare a receipt's last four digits instead of a relation.
TEST_F(SmartConditionPredicateTest, referenceRules)
{
    auto food = insert(
        ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#000000")));
    auto drinks = insert(
        ReceiptCategory::make(QStringLiteral("Drinks"), QStringLiteral("tag"), QStringLiteral("#000000")));
    auto home = insert(Book::make(QStringLiteral("Home"), 2026));
    auto work = insert(Book::make(QStringLiteral("Work"), 2026));
    auto trip = insert(ReceiptTag::make(QStringLiteral("trip")));
    auto gift = insert(ReceiptTag::make(QStringLiteral("gift")));
    auto bill = insert(DocumentType::make(QStringLiteral("Bill"), QStringLiteral("bolt")));
    auto invoice = insert(DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc")));

    // This receipt holds both tags and the next one only gift. So "tag is gift" selects both, and
    // "tag is not gift" rejects filed although it also has trip: the negation asks that the tag be
    // absent, not that another one be present.
    auto filed = add("filed");
    filed->setCategory(food);
    filed->setBook(home);
    filed->setTags({trip, gift});
    filed->setDocumentType(bill);
    filed->setCardLastFour(QStringLiteral("1234"));
    auto other = add("other");
    other->setCategory(drinks);
    other->setBook(work);
    other->setTags({gift});
    other->setDocumentType(invoice);
    other->setCardLastFour(QStringLiteral("5678"));
    // An empty tag list and empty card digits are set here, while the bare receipt below sets
    // neither. Both have to answer as empty in the store and in memory.
    auto emptied = add("emptied");
    emptied->setTags({});
    emptied->setCardLastFour(QString());
    add("bare");

    // No stored object has this id. The digits put into the condition decide a card rule, and the
    // id only shows that a card was chosen.
    const QUuid card = QUuid::createUuid();
    // One matching entry is enough: no receipt has 9999, but 1234 selects filed.
    const QStringList cardDigits = {QStringLiteral("9999"), QStringLiteral("1234")};
    // Card rules reach the predicate through card resolution.
    ReceiptFilter resolved({}, {},
                           {ReceiptFilter::Token::condition(Rule(F::card, O::is).reference(card).condition)});
    // The result is assigned back because the resolved digits are in the returned filter. The
    // lookup answers 5678 for this card, which belongs to the receipt named other. The same rule
    // without this step selects nothing, as the row "card never resolved" shows.
    resolved = resolved.resolvingCards(
        [&](const QUuid& id) { return id == card ? QStringList{QStringLiteral("5678")} : QStringList{}; });

    // A rule without a reference is incomplete and selects all four receipts, even a card rule
    // that has digits. A reference that leads nowhere is complete and matches none: a random
    // category id, or a card whose digits are empty or were not looked up.
    const std::string all = "bare emptied filed other";
    expectSelections({
        {"category is", Rule(F::category, O::is).reference(food->id()), "filed"},
        {"category is not, also without one", Rule(F::category, O::isNot).reference(food->id()),
         "bare emptied other"},
        {"category is empty", Rule(F::category, O::isEmpty), "bare emptied"},
        {"category is not empty", Rule(F::category, O::isNotEmpty), "filed other"},
        {"category is without a reference", Rule(F::category, O::is), all},
        {"category is not without a reference", Rule(F::category, O::isNot), ""},
        {"category is a deleted one", Rule(F::category, O::is).reference(QUuid::createUuid()), ""},
        {"book is", Rule(F::book, O::is).reference(home->id()), "filed"},
        {"book is not", Rule(F::book, O::isNot).reference(home->id()), "bare emptied other"},
        {"document type is", Rule(F::documentType, O::is).reference(bill->id()), "filed"},
        {"document type is empty", Rule(F::documentType, O::isEmpty), "bare emptied"},
        {"tag is, among others", Rule(F::tag, O::is).reference(trip->id()), "filed"},
        {"tag is, shared", Rule(F::tag, O::is).reference(gift->id()), "filed other"},
        {"tag is not", Rule(F::tag, O::isNot).reference(gift->id()), "bare emptied"},
        {"tag is empty, also an empty list", Rule(F::tag, O::isEmpty), "bare emptied"},
        {"tag is not empty", Rule(F::tag, O::isNotEmpty), "filed other"},
        {"card is one of its digits", Rule(F::card, O::is).reference(card).digits(cardDigits), "filed"},
        {"card without digits", Rule(F::card, O::is).reference(card).digits({}), ""},
        {"card never resolved", Rule(F::card, O::is).reference(card), ""},
        {"card is without a reference", Rule(F::card, O::is).digits(cardDigits), all},
        {"card is empty, absent or empty digits", Rule(F::card, O::isEmpty), "bare emptied"},
        {"card is not empty", Rule(F::card, O::isNotEmpty), "filed other"},
        {"card is not", Rule(F::card, O::isNot).reference(card).digits(cardDigits), "bare emptied other"},
        {"card resolved from the filter", ReceiptPredicates::predicate(resolved, athens(), kNow), "other"},
    });
}

// Three receipts cover the choices and flags: card has the value in question, cash has a different
// one or none, and default is left as add() made it, to show how unset values are read.
TEST_F(SmartConditionPredicateTest, choiceAndFlagRules)
{
    auto card = add("card");
    card->setPaymentMethodRaw(QStringLiteral("card"));
    card->setReturnStateRaw(QStringLiteral("toReturn"));
    card->setReimbursementRaw(QStringLiteral("pending"));
    card->setIsBusiness(true);
    // Of the states used here only 1 counts as needing review. State 2 on cash and the untouched
    // state of default both fall under isFalse.
    card->setReviewStateRaw(1);
    card->setWarrantyUntil(at("2027-01-01T00:00:00+02:00"));
    card->setPayBy(at("2026-04-01T00:00:00+03:00"));
    // The link is set from the attachment's side, and the hasAttachment rule on the receipt has to
    // see it through the relation.
    auto attachment = insert(ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("a.jpg")));
    attachment->setReceipt(card);
    auto cash = add("cash");
    cash->setPaymentMethodRaw(QStringLiteral("cash"));
    cash->setReimbursementRaw(QStringLiteral("reimbursed"));
    cash->setReviewStateRaw(2);
    // The due date alone would make this receipt one to pay, and the payment date on the next line
    // takes it out again. The receipt card has a due date without a payment, and default has
    // neither.
    cash->setPayBy(at("2026-03-01T00:00:00+02:00"));
    cash->setPaidAt(at("2026-03-02T00:00:00+02:00"));
    add("default");

    const std::string all = "card cash default";
    // Choices compare by exact raw value, so "Card" does not find "card". Operators that do not
    // fit are not treated as incomplete here: contains on a choice acts as is, and isEmpty on a
    // flag acts as isTrue. An unset return state or reimbursement answers to "none", which is why
    // default is missing from "reimbursement not none".
    expectSelections({
        {"paid with", Rule(F::paidWith, O::is).choice("card"), "card"},
        {"paid with, letter case counts", Rule(F::paidWith, O::is).choice("Card"), ""},
        {"paid with not", Rule(F::paidWith, O::isNot).choice("card"), "cash default"},
        {"paid with, no choice", Rule(F::paidWith, O::is), all},
        {"paid with not, no choice", Rule(F::paidWith, O::isNot), ""},
        {"paid with, operator not looked at", Rule(F::paidWith, O::contains).choice("cash"), "cash"},
        {"return state", Rule(F::returnState, O::is).choice("toReturn"), "card"},
        {"return state none", Rule(F::returnState, O::is).choice("none"), "cash default"},
        {"reimbursement", Rule(F::reimbursement, O::is).choice("pending"), "card"},
        {"reimbursement not none", Rule(F::reimbursement, O::isNot).choice("none"), "card cash"},
        {"business", Rule(F::business, O::isTrue), "card"},
        {"personal", Rule(F::business, O::isFalse), "cash default"},
        {"flag, operator not looked at", Rule(F::business, O::isEmpty), "card"},
        {"needs review", Rule(F::needsReview, O::isTrue), "card"},
        {"confirmed or anything else", Rule(F::needsReview, O::isFalse), "cash default"},
        {"has attachment", Rule(F::hasAttachment, O::isTrue), "card"},
        {"has no attachment", Rule(F::hasAttachment, O::isFalse), "cash default"},
        {"has warranty", Rule(F::hasWarranty, O::isTrue), "card"},
        {"has no warranty", Rule(F::hasWarranty, O::isFalse), "cash default"},
        {"to pay", Rule(F::toPay, O::isTrue), "card"},
        {"not to pay, paid or no due date", Rule(F::toPay, O::isFalse), "cash default"},
    });
}

// Each receipt is named after its total. The taxes are chosen apart from the totals, with a
// negative one and two that are not entered, so that absent and zero can be told apart.
TEST_F(SmartConditionPredicateTest, amountRules)
{
    add("t10", "10")->setTaxAmountEntered(dec("1"));
    // A rate but no entered tax: its tax counts as zero.
    add("t15", "15")->setTaxRate(dec("24"));
    // The total is stored with two decimals, while the rules ask for "20". Amounts compare by
    // value, so the scale makes no difference.
    add("t20", "20.00")->setTaxAmountEntered(dec("5"));
    add("t0", "0");
    add("t-5", "-5")->setTaxAmountEntered(dec("-1"));

    // Besides a rule without a number, an operator that amounts do not know, such as contains or
    // before, selects all of these, even when a number is given.
    const std::string all = "t-5 t0 t10 t15 t20";
    // A range takes in both ends, and a lone first number serves as both: 10 to 10 finds t10. A
    // reversed range is not swapped and finds nothing. For the total, empty means zero. For the
    // tax it does not: "is 0" finds t0 and t15, since neither has an entered tax, but "is empty"
    // finds only t0, because t15 has a rate.
    expectSelections({
        {"total is", Rule(F::total, O::is).number("10.00"), "t10"},
        {"total is not", Rule(F::total, O::isNot).number("10"), "t-5 t0 t15 t20"},
        {"total greater", Rule(F::total, O::greaterThan).number("10"), "t15 t20"},
        {"total less", Rule(F::total, O::lessThan).number("10"), "t-5 t0"},
        {"total in range, both ends", Rule(F::total, O::inRange).number("10").number2("20"), "t10 t15 t20"},
        {"total in a reversed range", Rule(F::total, O::inRange).number("20").number2("10"), ""},
        {"total in range of one number", Rule(F::total, O::inRange).number("10"), "t10"},
        {"total is empty: zero", Rule(F::total, O::isEmpty), "t0"},
        {"total is not empty", Rule(F::total, O::isNotEmpty), "t-5 t10 t15 t20"},
        {"total without a number", Rule(F::total, O::greaterThan), all},
        {"total is not without a number", Rule(F::total, O::isNot), ""},
        {"total, an operator of no amount", Rule(F::total, O::contains).number("10"), all},
        {"tax is 0, also without an entered tax", Rule(F::tax, O::is).number("0"), "t0 t15"},
        {"tax is not 0", Rule(F::tax, O::isNot).number("0"), "t-5 t10 t20"},
        {"tax less than 5", Rule(F::tax, O::lessThan).number("5"), "t-5 t0 t10 t15"},
        {"tax greater than 0", Rule(F::tax, O::greaterThan).number("0"), "t10 t20"},
        {"tax greater than -1", Rule(F::tax, O::greaterThan).number("-1"), "t0 t10 t15 t20"},
        {"tax in range -1 to 1", Rule(F::tax, O::inRange).number("-1").number2("1"), "t-5 t0 t10 t15"},
        {"tax in range 1 to 5", Rule(F::tax, O::inRange).number("1").number2("5"), "t10 t20"},
        {"tax is empty: no entered tax and no rate", Rule(F::tax, O::isEmpty), "t0"},
        {"tax is not empty", Rule(F::tax, O::isNotEmpty), "t-5 t10 t15 t20"},
        {"tax without a number", Rule(F::tax, O::is), all},
        {"tax, an operator of no amount", Rule(F::tax, O::before).number("3"), all},
    });
}

// The receipts lie on both sides of the day boundaries, so a range that is off by one minute, or
// that includes its end, would change a selection.
TEST_F(SmartConditionPredicateTest, dateRules)
{
    // This receipt and the next lie at the first instant and in the last minute of 14 March in
    // Athens. Both belong to the day, while midnight of the 15th, set further down, belongs to the
    // next one.
    add("d14-start")->setPurchaseDate(at("2026-03-14T00:00:00+02:00"));
    add("d14-late")->setPurchaseDate(at("2026-03-14T23:59:00+02:00"));
    auto d15 = add("d15-start");
    d15->setPurchaseDate(at("2026-03-15T00:00:00+02:00"));
    // The only due date among these receipts. It falls on the 14th while the purchase is on the
    // 15th, so a payBy rule that read the purchase date would give a different answer.
    d15->setPayBy(at("2026-03-14T12:00:00+02:00"));
    add("d13-late")->setPurchaseDate(at("2026-03-13T23:59:59+02:00"));
    // No purchase date is set, so the date rules fall back to the creation date and count this
    // receipt on 14 March. The isEmpty rule still looks at the purchase date alone and reports it
    // as missing.
    add("created-14")->setCreatedAt(at("2026-03-14T12:00:00+02:00"));
    add("d11")->setPurchaseDate(at("2026-03-11T00:00:00+02:00"));
    // One minute before the range of the last 7 days, which starts at midnight of 11 March. The
    // receipt d11 lies exactly on that start and is included.
    add("d10-late")->setPurchaseDate(at("2026-03-10T23:59:00+02:00"));
    // Lies after kNow. The range of inLast has no upper end, so this receipt is part of "the last
    // 7 days".
    add("next-month")->setPurchaseDate(at("2026-04-10T10:00:00+03:00"));

    const std::string all = "created-14 d10-late d11 d13-late d14-late d14-start d15-start next-month";
    // The hour is arbitrary: a date rule uses the day around it, so 15:00 selects from midnight to
    // midnight.
    const char* march14 = "2026-03-14T15:00:00+02:00";
    // In the New York row, d14-start falls on 18:00 of the 13th there and drops out, while
    // d15-start falls on 18:00 of the 14th and comes in. A range without a second date covers the
    // day of the first, but a range with only its end is incomplete and selects all. So does
    // inLast with 0 days. Receipts without a due date match no payBy range, only isEmpty.
    expectSelections({
        {"date is a whole day", Rule(F::date, O::is).date(march14), "created-14 d14-late d14-start"},
        // 14 March in New York runs from 06:00 to 06:00 the next day in
        // Athens (New York has moved to summer time, Athens not yet).
        {"date is a day of the calendar's zone", Rule(F::date, O::is).date(march14).in(newYork()),
         "created-14 d14-late d15-start"},
        {"date before", Rule(F::date, O::before).date(march14), "d10-late d11 d13-late"},
        {"date after", Rule(F::date, O::after).date(march14), "d15-start next-month"},
        {"date in range", Rule(F::date, O::inRange).date("2026-03-13T08:00:00+02:00").date2(march14),
         "created-14 d13-late d14-late d14-start"},
        {"date in a reversed range",
         Rule(F::date, O::inRange).date(march14).date2("2026-03-13T08:00:00+02:00"), ""},
        {"date in range of one day", Rule(F::date, O::inRange).date(march14),
         "created-14 d14-late d14-start"},
        {"date in range of only its end", Rule(F::date, O::inRange).date2(march14), all},
        {"date in the last 7 days, future included", Rule(F::date, O::inLast).days(7),
         "created-14 d11 d13-late d14-late d14-start d15-start next-month"},
        {"date in the last 0 days", Rule(F::date, O::inLast).days(0), all},
        {"date in the last days, none given", Rule(F::date, O::inLast), all},
        {"date is without a date", Rule(F::date, O::is), all},
        {"date, an operator of no date", Rule(F::date, O::isTrue).date(march14), all},
        {"date is empty: no purchase date", Rule(F::date, O::isEmpty), "created-14"},
        {"date is not empty", Rule(F::date, O::isNotEmpty),
         "d10-late d11 d13-late d14-late d14-start d15-start next-month"},
        {"added is", Rule(F::added, O::is).date(march14), "created-14"},
        {"added is empty", Rule(F::added, O::isEmpty), ""},
        {"added is not empty", Rule(F::added, O::isNotEmpty), all},
        {"pay by is", Rule(F::payBy, O::is).date(march14), "d15-start"},
        {"pay by before, never without one", Rule(F::payBy, O::before).date("2026-03-20T00:00:00+02:00"),
         "d15-start"},
        {"pay by in the last 7 days", Rule(F::payBy, O::inLast).days(7), "d15-start"},
        {"pay by is empty", Rule(F::payBy, O::isEmpty),
         "created-14 d10-late d11 d13-late d14-late d14-start next-month"},
    });
}

// Custom values are rows of their own between a receipt and a field. A receipt can therefore have
// no row for a field, a row without a value, or several rows, and each case has its own meaning
// below.
TEST_F(SmartConditionPredicateTest, customFieldRules)
{
    auto project = insert(CustomField::make(QStringLiteral("Project"), CustomFieldKind::text));
    auto size = insert(CustomField::make(QStringLiteral("Size"), CustomFieldKind::choice));
    auto paid = insert(CustomField::make(QStringLiteral("Paid"), CustomFieldKind::checkbox));
    auto km = insert(CustomField::make(QStringLiteral("Km"), CustomFieldKind::number));
    auto fee = insert(CustomField::make(QStringLiteral("Fee"), CustomFieldKind::money));
    auto due = insert(CustomField::make(QStringLiteral("Due"), CustomFieldKind::date));
    // Gets the same text as the project field, so a rule that matched the text without checking
    // the field would also select other-field.
    auto unrelated = insert(CustomField::make(QStringLiteral("Other"), CustomFieldKind::text));

    // Adds a row tied to a receipt and a field and returns it without a value, for the caller to
    // fill. Each call makes a new row, so two calls with the same arguments give the receipt two
    // values of one field. The field may be null.
    const auto value = [&](const std::shared_ptr<Receipt>& receipt,
                           const std::shared_ptr<CustomField>& field) {
        auto v = insert(CustomFieldValue::make());
        v->setField(field);
        v->setReceipt(receipt);
        return v;
    };
    auto alpha = add("alpha");
    value(alpha, project)->setText(QStringLiteral("Alpha Bridge"));
    value(alpha, size)->setText(QStringLiteral("Large"));
    value(alpha, paid)->setFlag(true);
    value(alpha, km)->setNumber(dec("5"));
    auto alphaFee = value(alpha, fee);
    alphaFee->setNumber(dec("10"));
    alphaFee->setCurrencyCode(QStringLiteral("EUR"));
    value(alpha, due)->setDate(at("2026-03-14T10:00:00+02:00"));
    auto lower = add("lower");
    value(lower, project)->setText(QStringLiteral("alpha bridge"));
    value(lower, size)->setText(QStringLiteral("large"));
    value(lower, paid)->setFlag(false);
    // Written as 10.0 and found by the rule for 10.
    value(lower, km)->setNumber(dec("10.0"));
    auto lowerFee = value(lower, fee);
    lowerFee->setNumber(dec("10"));
    lowerFee->setCurrencyCode(QStringLiteral("USD"));
    // The three rows below exist but hold no value. For the text and number fields the row alone
    // makes the field not empty, and the unset checkbox counts as false.
    auto blank = add("blank-row");
    value(blank, project);
    value(blank, km);
    value(blank, paid);
    value(add("other-field"), unrelated)->setText(QStringLiteral("Alpha Bridge"));
    // A row that lost its field counts for none.
    value(add("orphan-row"), nullptr)->setText(QStringLiteral("Alpha Bridge"));
    add("none");
    // A rule holds when either row matches: 7.5 satisfies "greater than 7" and 1 satisfies "less
    // than 2". A negation asks that no row match, so "is not 5" selects this receipt too.
    auto two = add("two-rows");
    value(two, km)->setNumber(dec("1"));
    value(two, km)->setNumber(dec("7.5"));
    value(two, due)->setDate(at("2026-03-20T10:00:00+02:00"));

    // Returns the rule by value, because custom() hands back a reference to a temporary that ends
    // with the return statement. The kind is the caller's choice, so a case can record one that is
    // not the field's own, or none.
    const auto on = [](const std::shared_ptr<CustomField>& field, O op, std::optional<CustomFieldKind> kind) {
        return Rule(F::custom, op).custom(field->id(), kind);
    };
    using K = CustomFieldKind;
    const std::string all = "alpha blank-row lower none orphan-row other-field two-rows";
    const char* march14 = "2026-03-14T18:00:00+02:00";
    // Without a field id a rule is incomplete. An id that no field has makes a complete rule that
    // finds no row, so only isEmpty selects receipts. The recorded kind picks the column compared:
    // a checkbox read as text finds no text, whatever its flag says. Money compares the number
    // alone, so 10 EUR and 10 USD both match. The "before" rule given 00:30 on 20 March ends at
    // that day's midnight, which leaves out the row at 10:00.
    expectSelections({
        {"no custom field", Rule(F::custom, O::contains).text("alpha"), all},
        {"no custom field, negated", Rule(F::custom, O::doesNotContain).text("alpha"), ""},
        {"a field that does not exist", Rule(F::custom, O::is).custom(QUuid::createUuid(), K::text).text("x"),
         ""},
        {"a field that does not exist, empty",
         Rule(F::custom, O::isEmpty).custom(QUuid::createUuid(), K::text), all},
        {"text is", on(project, O::is, K::text).text("Alpha Bridge"), "alpha"},
        {"text contains", on(project, O::contains, K::text).text("ALPHA"), "alpha lower"},
        {"text contains, no kind recorded", on(project, O::contains, std::nullopt).text("ALPHA"),
         "alpha lower"},
        {"text contains nothing", on(project, O::contains, K::text).text(""), all},
        {"text is not, also without a value", on(project, O::isNot, K::text).text("Alpha Bridge"),
         "blank-row lower none orphan-row other-field two-rows"},
        {"text does not contain", on(project, O::doesNotContain, K::text).text("alpha"),
         "blank-row none orphan-row other-field two-rows"},
        {"text is empty: no row of the field", on(project, O::isEmpty, K::text),
         "none orphan-row other-field two-rows"},
        {"text is not empty: any row, even an empty one", on(project, O::isNotEmpty, K::text),
         "alpha blank-row lower"},
        {"choice is", on(size, O::is, K::choice).choice("Large"), "alpha"},
        {"choice, operator not looked at", on(size, O::contains, K::choice).choice("large"), "lower"},
        {"choice without a choice", on(size, O::is, K::choice), all},
        {"choice is not", on(size, O::isNot, K::choice).choice("Large"),
         "blank-row lower none orphan-row other-field two-rows"},
        {"checkbox is true", on(paid, O::isTrue, K::checkbox), "alpha"},
        {"checkbox is false, also unset or missing", on(paid, O::isFalse, K::checkbox),
         "blank-row lower none orphan-row other-field two-rows"},
        {"the recorded kind decides, not the field's", on(paid, O::contains, K::text).text("true"), ""},
        {"number in range, either row", on(km, O::inRange, K::number).number("5").number2("10"),
         "alpha lower two-rows"},
        {"number in range of one", on(km, O::inRange, K::number).number("5"), "alpha"},
        {"number in a reversed range", on(km, O::inRange, K::number).number("10").number2("5"), ""},
        {"number is", on(km, O::is, K::number).number("10"), "lower"},
        {"number greater, either row", on(km, O::greaterThan, K::number).number("7"), "lower two-rows"},
        {"number less, either row", on(km, O::lessThan, K::number).number("2"), "two-rows"},
        {"number is not", on(km, O::isNot, K::number).number("5"),
         "blank-row lower none orphan-row other-field two-rows"},
        {"number is empty, a row without a number counts", on(km, O::isEmpty, K::number),
         "none orphan-row other-field"},
        {"number without a number", on(km, O::greaterThan, K::number), all},
        {"money in any currency", on(fee, O::is, K::money).number("10"), "alpha lower"},
        {"date is", on(due, O::is, K::date).date(march14), "alpha"},
        {"date before", on(due, O::before, K::date).date("2026-03-20T00:30:00+02:00"), "alpha"},
        {"date after", on(due, O::after, K::date).date(march14), "two-rows"},
        {"date in the last days, none given", on(due, O::inLast, K::date), all},
        {"date in the last 7 days", on(due, O::inLast, K::date).days(7), "alpha two-rows"},
    });
}

// Checks the interval behind the date rules directly, without receipts or a store. Each interval
// starts at the first instant of a day and ends at the first instant of the day after its last
// one.
TEST(SmartConditionDayRange, coversWholeDaysOfTheCalendarsZone)
{
    const Calendar saoPaulo(QTimeZone("America/Sao_Paulo"));
    const struct {
        const char* what;
        // Held by reference, so a calendar made for this test, like saoPaulo, has to outlive the
        // table.
        const Calendar& calendar;
        Rule rule;
        // The start and end as render prints them in the row's calendar. An open side appears as
        // distantPast or distantFuture, and "none" means that the rule gives no interval.
        const char* expected;
    } cases[] = {
        {"is", athens(), Rule(F::date, O::is).date("2026-03-14T15:00:00+02:00"),
         "2026-03-14T00:00:00+02:00 / 2026-03-15T00:00:00+02:00"},
        {"is, the day summer time begins", athens(), Rule(F::date, O::is).date("2026-03-29T15:00:00+03:00"),
         "2026-03-29T00:00:00+02:00 / 2026-03-30T00:00:00+03:00"},
        // Sao Paulo skipped midnight on 4 November 2018: that day began at
        // 01:00 and the next at midnight.
        {"is, a day without its midnight", saoPaulo, Rule(F::date, O::is).date("2018-11-04T12:00:00-02:00"),
         "2018-11-04T01:00:00-02:00 / 2018-11-05T00:00:00-02:00"},
        {"is, the day before it", saoPaulo, Rule(F::date, O::is).date("2018-11-03T12:00:00-03:00"),
         "2018-11-03T00:00:00-03:00 / 2018-11-04T01:00:00-02:00"},
        {"in range", athens(),
         Rule(F::date, O::inRange).date("2026-03-14T15:00:00+02:00").date2("2026-03-16T01:00:00+02:00"),
         "2026-03-14T00:00:00+02:00 / 2026-03-17T00:00:00+02:00"},
        {"before", athens(), Rule(F::date, O::before).date("2026-03-14T15:00:00+02:00"),
         "distantPast / 2026-03-14T00:00:00+02:00"},
        {"after", athens(), Rule(F::date, O::after).date("2026-03-14T15:00:00+02:00"),
         "2026-03-15T00:00:00+02:00 / distantFuture"},
        {"in the last 7 days", athens(), Rule(F::date, O::inLast).days(7),
         "2026-03-11T00:00:00+02:00 / distantFuture"},
        {"in the last day", newYork(), Rule(F::date, O::inLast).days(1),
         "2026-03-17T00:00:00-04:00 / distantFuture"},
        {"in more days than the calendar counts", athens(),
         Rule(F::date, O::inLast).days(std::numeric_limits<qint64>::max()), "distantPast / distantFuture"},
        {"in the last -1 days", athens(), Rule(F::date, O::inLast).days(-1), "none"},
        {"is, no date", athens(), Rule(F::date, O::is).date2("2026-03-14T15:00:00+02:00"), "none"},
        {"an operator of no date", athens(), Rule(F::date, O::isEmpty).date("2026-03-14T15:00:00+02:00"),
         "none"},
    };
    // The day's length comes from the calendar and not from adding 24 hours: 29 March 2026 in
    // Athens runs from +02:00 to +03:00 and lasts 23 hours. For New York, kNow is 06:00 on 18
    // March, so one day back starts on the 17th. The largest day count must not overflow; it gives
    // a range open on both sides, whereas -1 gives none.
    for (const auto& c : cases)
        EXPECT_EQ(render(c.calendar, c.rule.condition.dayRange(c.calendar, kNow)), c.expected) << c.what;
}

// A stored date is a plain number and can lie beyond any day the calendar can compute. The rule
// then still has to give an ordered interval.
TEST(SmartConditionDayRange, aStoredDateFarOutsideTheCalendarIsReadAsItsNearestEnd)
{
    // Before a date far in the future: the start is open, and the end has to come from the last
    // day the calendar reaches.
    SmartCondition before(F::date, O::before);
    before.date = Date(1e300);
    // The mirror case, after a date far in the past: the start has to come from the calendar's
    // first days, and the end is open.
    SmartCondition after(F::date, O::after);
    after.date = Date(-1e300);
    const std::optional<DateInterval> untilTheEnd = before.dayRange(athens(), kNow);
    const std::optional<DateInterval> fromTheStart = after.dayRange(athens(), kNow);
    // Stops the test if either interval is absent, since the lines below dereference both.
    ASSERT_TRUE(untilTheEnd && fromTheStart);
    EXPECT_EQ(untilTheEnd->start, Date::distantPast());
    EXPECT_LE(untilTheEnd->end, Date::distantFuture());
    // Together with the line above this only brackets the end, between the year 3999 and
    // distantFuture, so the test does not depend on the exact last day.
    EXPECT_GT(untilTheEnd->end, at("3999-12-31T00:00:00Z"));
    EXPECT_LT(fromTheStart->start, at("0100-01-01T00:00:00Z"));
    EXPECT_EQ(fromTheStart->end, Date::distantFuture());
}

} // namespace
} // namespace qb::core
