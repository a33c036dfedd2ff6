// The store predicates of smart-folder rules.

#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Queries/SmartCondition.h"
#include "QBCore/Queries/SplitWords.h"

namespace qb::core {

using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using objectstore::Expression;
using objectstore::Predicate;
using Comparison = Expression::Comparison;
using Field = SmartCondition::Field;
using Operator = SmartCondition::Operator;

namespace {

// Builds the path from the receipt the query is testing. Use it only for the receipt's own
// properties; the properties of a tag or a custom value row must be reached from that element's
// expression.
Expression field(const char* name)
{
    return Expression::root().member(QString::fromLatin1(name));
}

// A text of only spaces is not empty here; anyTextRule handles that case after splitting it into
// words.
bool isEmptyText(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

// `string` is absent or the empty string.
Expression absentOrEmpty(const Expression& string)
{
    return Expression::either(
        Expression::isNil(string),
        Expression::compare(Comparison::equal, string, Expression::constant(QString())));
}

// The element test accepts everything, so the result is simply whether the list has at least one
// element.
Expression hasAny(const char* list)
{
    return Expression::anyElement(field(list),
                                  [](const Expression&) { return ReceiptPredicates::matchAll(); });
}

Expression inInterval(const Expression& date, const DateInterval& interval)
{
    return ReceiptPredicates::dateBetween(date, interval.start, interval.end);
}

// Amount tests of a decimal expression, for the operators that compare;
// nothing for the others.
std::optional<Expression> amountTest(Operator op, const Expression& value, const Decimal& n, const Decimal& m)
{
    // `m` matters only for inRange. An empty result tells the caller that the operator does not
    // compare amounts, and each caller must deal with that before dereferencing.
    switch (op) {
    case Operator::is:
        return Expression::compare(Comparison::equal, value, Expression::constant(n));
    case Operator::greaterThan:
        return Expression::compare(Comparison::greater, value, Expression::constant(n));
    case Operator::lessThan:
        return Expression::compare(Comparison::less, value, Expression::constant(n));
    // Both ends are included: 10 to 20 selects 10 and 20 as well.
    case Operator::inRange:
        // The bounds are taken as given: a range whose upper end lies below
        // its lower end selects nothing.
        return Expression::both(
            Expression::compare(Comparison::greaterOrEqual, value, Expression::constant(n)),
            Expression::compare(Comparison::lessOrEqual, value, Expression::constant(m)));
    default:
        return std::nullopt;
    }
}

// What the same operators give for a receipt without an entered tax, which
// counts as tax zero.
bool zeroPasses(Operator op, const Decimal& n, const Decimal& m)
{
    // A default-constructed Decimal is zero; amountRule relies on the same for an empty total.
    const Decimal zero;
    switch (op) {
    case Operator::is:
        return n == zero;
    // The operands look swapped because the value tested is zero: "greater than n" becomes n < 0.
    // So greaterThan 5 fails and lessThan 5 passes.
    case Operator::greaterThan:
        return n < zero;
    case Operator::lessThan:
        return n > zero;
    // A range from 0 to 10 or from -5 to 5 takes in zero, one from 1 to 10 does not.
    case Operator::inRange:
        return n <= zero && m >= zero;
    default:
        // amountRule never gets here, since it returns early for the operators amountTest gives
        // nothing for.
        return true;
    }
}

// Searches word by word: "coffee paris" becomes two word predicates joined by a conjunction, so
// both must match, in whatever order they were typed.
Predicate anyTextRule(const SmartCondition& condition)
{
    if (isEmptyText(condition.text))
        return ReceiptPredicates::matchAll();
    const QStringList words = splitWords(*condition.text);
    // A text can be non-empty and still yield no words; without this check front() would be called
    // on an empty list.
    if (words.isEmpty())
        return ReceiptPredicates::matchAll();
    Predicate result = ReceiptPredicates::wordPredicate(words.front());
    for (qsizetype i = 1; i < words.size(); ++i)
        result = ReceiptPredicates::conjunction(result, ReceiptPredicates::wordPredicate(words[i]));
    return result;
}

Predicate textRule(const SmartCondition& condition, const char* property)
{
    const QString name = QString::fromLatin1(property);
    // Decided before the operand is checked, because isEmpty needs no text and would otherwise
    // select every receipt.
    if (condition.op == Operator::isEmpty)
        return absentOrEmpty(field(property));
    if (isEmptyText(condition.text))
        return ReceiptPredicates::matchAll();
    switch (condition.op) {
    case Operator::is:
        // The matcher passed in decides how the string is compared: here the whole string has to
        // equal the text, below containing it is enough.
        return ReceiptPredicates::fieldContains(
            name, *condition.text, [](const Expression& string, const QString& text) {
                return Expression::compare(Comparison::equal, string, Expression::constant(text));
            });
    case Operator::contains:
        return ReceiptPredicates::fieldContains(name, *condition.text, ReceiptPredicates::containsText);
    default:
        // Operators of other kinds, such as greaterThan, put no limit on a text rule. The negative
        // ones do not arrive here, as predicate() has already replaced them.
        return ReceiptPredicates::matchAll();
    }
}

// Tests a link by the id of the object it points to. isEmpty works without an id; with one, every
// other operator is handled as `is`.
Predicate referenceRule(const SmartCondition& condition)
{
    const bool isEmpty = condition.op == Operator::isEmpty;
    if (!isEmpty && !condition.reference)
        return ReceiptPredicates::matchAll();
    // Serves the links that hold at most one object. A receipt without the link fails the id test
    // through the fallback `false`, so the id is only read from an object that exists.
    const auto linkTest = [&](const char* link) {
        if (isEmpty)
            return Expression::isNil(field(link));
        const QUuid id = *condition.reference;
        return Expression::ifPresent(
            field(link),
            [&](const Expression& object) {
                return Expression::compare(Comparison::equal,
                                           ReceiptPredicates::keyPathValue(object, QStringLiteral("id")),
                                           Expression::constant(id));
            },
            false);
    };
    switch (condition.field) {
    case Field::category:
        return linkTest("category");
    case Field::book:
        return linkTest("book");
    case Field::documentType:
        return linkTest("documentType");
    case Field::tag: {
        // Tags are a list, so having none is the negation of having any, not a nil test.
        if (isEmpty)
            return Expression::negate(hasAny("tags"));
        const QUuid id = *condition.reference;
        // One matching tag is enough, whatever other tags the receipt has.
        return Expression::anyElement(field("tags"), [&](const Expression& tag) {
            return Expression::compare(Comparison::equal,
                                       ReceiptPredicates::keyPathValue(tag, QStringLiteral("id")),
                                       Expression::constant(id));
        });
    }
    // Works on the digits stored with the receipt rather than on a link.
    // ReceiptFilter::resolvingCards has to fill `digits` first: with an empty list `is` finds no
    // receipt, although `reference` is set.
    case Field::card:
        if (isEmpty)
            return absentOrEmpty(field("cardLastFour"));
        // The receipt keeps only the card's digits; resolution copied the
        // referenced card's into `digits`.
        return Expression::listContains(Expression::list(condition.digits.value_or(QStringList())),
                                        field("cardLastFour"));
    default:
        return ReceiptPredicates::matchAll();
    }
}

// Builds the `is` test; predicate() negates it for isNot. Only a missing choice selects
// everything, while a present but empty one is compared like any other.
Predicate choiceRule(const SmartCondition& condition)
{
    if (!condition.choice)
        return ReceiptPredicates::matchAll();
    // The last branch stands for reimbursement, which holds because predicate() sends only these
    // three fields here. A new choice field needs its own branch.
    const char* property = condition.field == Field::paidWith      ? "paymentMethodRaw"
                           : condition.field == Field::returnState ? "returnStateRaw"
                                                                   : "reimbursementRaw";
    return ReceiptPredicates::rawValueEquals(QString::fromLatin1(property), *condition.choice);
}

// Gives the isTrue side for each field; isFalse is its negation, made in predicate().
Predicate flagRule(const SmartCondition& condition)
{
    switch (condition.field) {
    case Field::business:
        return Expression::compare(Comparison::equal, field("isBusiness"), Expression::constant(true));
    case Field::needsReview:
        return Expression::compare(Comparison::equal, field("reviewStateRaw"),
                                   Expression::constant(qint64{1}));
    case Field::hasAttachment:
        return hasAny("attachments");
    case Field::hasWarranty:
        // Having a date is what counts, so a warranty that has already ended matches too.
        return Expression::notNil(field("warrantyUntil"));
    case Field::toPay:
        return ReceiptPredicates::toPay();
    default:
        return ReceiptPredicates::matchAll();
    }
}

// Total and tax differ in what empty means. An empty total is zero, while an empty tax needs both
// the entered amount and the rate to be absent. A receipt with only a rate is therefore not empty,
// yet the comparisons below treat its tax as zero.
Predicate amountRule(const SmartCondition& condition)
{
    if (condition.field == Field::total) {
        if (condition.op == Operator::isEmpty)
            return Expression::compare(Comparison::equal, field("total"), Expression::constant(Decimal()));
        if (!condition.number)
            return ReceiptPredicates::matchAll();
        const Decimal n = *condition.number;
        // With no upper bound the lower one is used twice, so inRange with only 50 means 50 to 50,
        // the same as `is` 50.
        return amountTest(condition.op, field("total"), n, condition.number2.value_or(n))
            .value_or(ReceiptPredicates::matchAll());
    }
    // tax: the entered amount only, never one worked out from the rate.
    if (condition.op == Operator::isEmpty)
        return Expression::both(Expression::isNil(field("taxAmountEntered")),
                                Expression::isNil(field("taxRate")));
    if (!condition.number)
        return ReceiptPredicates::matchAll();
    const Decimal n = *condition.number;
    const Decimal m = condition.number2.value_or(n);
    // Tried once here only to learn whether the operator compares amounts; this is what makes the
    // dereference inside the lambda below valid.
    if (!amountTest(condition.op, field("taxAmountEntered"), n, m))
        return ReceiptPredicates::matchAll();
    // For a receipt without an entered tax the answer is worked out now and built in as a fixed
    // fallback: lessThan 5 includes such receipts, greaterThan 5 leaves them out.
    return Expression::ifPresent(
        field("taxAmountEntered"),
        [&](const Expression& tax) { return *amountTest(condition.op, tax, n, m); },
        zeroPasses(condition.op, n, m));
}

Predicate dateRule(const SmartCondition& condition, const Calendar& calendar, Date now)
{
    // Has to come before dayRange(), which gives nothing for isEmpty; the rule would then select
    // every receipt.
    if (condition.op == Operator::isEmpty) {
        switch (condition.field) {
        case Field::date:
            return Expression::isNil(field("purchaseDate"));
        case Field::added:
            // Every receipt has a creation time.
            return ReceiptPredicates::matchNone();
        // payBy is the only date field left, as predicate() sends just three here. A new date
        // field would silently be tested as payBy unless it gets its own case, here and in the
        // switch below.
        default:
            return Expression::isNil(field("payBy"));
        }
    }
    const std::optional<DateInterval> range = condition.dayRange(calendar, now);
    if (!range)
        return ReceiptPredicates::matchAll();
    switch (condition.field) {
    case Field::date:
        // The purchase date goes through its own helper, while the other dates use the plain
        // interval test.
        return ReceiptPredicates::dateIn(range->start, range->end);
    case Field::added:
        return inInterval(field("createdAt"), *range);
    default:
        return inInterval(field("payBy"), *range);
    }
}

// A row of the receipt's custom values that belongs to the field `id`.
Expression belongsTo(const Expression& value, const QUuid& id)
{
    // Rows are matched by the id of their custom field. A row with no linked field belongs to
    // none, hence the fallback `false`.
    return Expression::ifPresent(
        value.member(QStringLiteral("field")),
        [&](const Expression& customField) {
            return Expression::compare(Comparison::equal,
                                       ReceiptPredicates::keyPathValue(customField, QStringLiteral("id")),
                                       Expression::constant(id));
        },
        false);
}

} // namespace

// Works in two steps: a negative operator is turned into the negation of its positive one, then
// the field picks the function that builds the test. The rule functions therefore only handle
// positive operators. As a missing operand makes them select everything, its negation selects
// nothing.
Predicate SmartCondition::predicate(const Calendar& calendar, Date now) const
{
    // Negative operators invert their positive counterpart, so together they
    // always split the receipts in two.
    const auto positive = [&](Operator positiveOp) {
        // Only the operator changes, so the copy keeps all operands. The recursion is one level
        // deep, since no positive operator enters the negative cases below.
        SmartCondition copy = *this;
        copy.op = positiveOp;
        return copy.predicate(calendar, now);
    };
    switch (op) {
    case Operator::doesNotContain:
        return Expression::negate(positive(Operator::contains));
    // The check for `reference` keeps a rule without an id selecting nothing. Its `is` matches
    // every receipt, so the negation matches none, but joining isEmpty would let the unlinked
    // receipts in.
    case Operator::isNot:
        // A reference rule "is not X" also means "has none".
        if (valueKind() == SmartValueKind::reference && reference)
            return ReceiptPredicates::disjunction(positive(Operator::isEmpty),
                                                  Expression::negate(positive(Operator::is)));
        // For a custom field this also selects receipts that have no row of the field, because
        // they fail the positive test.
        return Expression::negate(positive(Operator::is));
    case Operator::isNotEmpty:
        return Expression::negate(positive(Operator::isEmpty));
    case Operator::isFalse:
        return Expression::negate(positive(Operator::isTrue));
    default:
        break;
    }

    switch (field) {
    case Field::text:
        return anyTextRule(*this);
    case Field::merchant:
        return textRule(*this, "merchantName");
    case Field::notes:
        return textRule(*this, "notes");
    case Field::receiptNumber:
        return textRule(*this, "documentNumber");
    case Field::category:
    case Field::book:
    case Field::tag:
    case Field::documentType:
    case Field::card:
        return referenceRule(*this);
    case Field::paidWith:
    case Field::returnState:
    case Field::reimbursement:
        return choiceRule(*this);
    case Field::business:
    case Field::needsReview:
    case Field::hasAttachment:
    case Field::hasWarranty:
    case Field::toPay:
        return flagRule(*this);
    case Field::total:
    case Field::tax:
        return amountRule(*this);
    case Field::date:
    case Field::added:
    case Field::payBy:
        return dateRule(*this, calendar, now);
    case Field::custom:
        return customFieldPredicate(calendar, now);
    }
    return ReceiptPredicates::matchAll();
}

// For a single rule. A caller that joins several should read the clock itself and pass the same
// `now` to each, so that they agree on today even around midnight.
Predicate SmartCondition::predicate(const Calendar& calendar) const
{
    return predicate(calendar, Date::now());
}

// The three day operators meet without gap or overlap: for 10 March, `before` ends at its first
// instant, `is` runs from there to the first instant of 11 March, and `after` starts there.
std::optional<DateInterval> SmartCondition::dayRange(const Calendar& calendar, Date now) const
{
    const Calendar c = calendar.gregorianEquivalent();
    if (op == Operator::inLast) {
        // Only positive counts pass, so the negation below cannot overflow. With 7 on 10 March the
        // range starts at the beginning of 3 March.
        if (!days || *days <= 0)
            return std::nullopt;
        // A count reaching past the calendar's first day has no lower limit.
        const Date from = c.startOfDay(now, -*days).value_or(Date::distantPast());
        // Without an upper limit, later today and future dates are selected as well.
        return DateInterval{from, Date::distantFuture()};
    }
    if (!date)
        return std::nullopt;
    // A stored operand may hold any number; beyond the calendar's range it
    // reads as the nearer end.
    const Date d = date->clampedToDistantRange();
    const Date startOfD = c.startOfDay(d);
    switch (op) {
    case Operator::is:
        // The end is the start of the next day and is itself excluded. If the calendar cannot give
        // that day, the instant of `date` serves as the end.
        return DateInterval{startOfD, c.startOfDay(d, 1).value_or(d)};
    case Operator::inRange: {
        // The last day counts in full: 1 to 3 March ends at the start of 4 March. It is clamped
        // separately because `date2` may lie out of range even when `date` does not.
        const Date e = date2.value_or(*date).clampedToDistantRange();
        return DateInterval{startOfD, c.startOfDay(e, 1).value_or(e)};
    }
    case Operator::before:
        return DateInterval{Date::distantPast(), startOfD};
    case Operator::after:
        return DateInterval{c.startOfDay(d, 1).value_or(d), Date::distantFuture()};
    default:
        return std::nullopt;
    }
}

// Looks for a row among the receipt's custom values that belongs to the field and passes the test
// for its kind. Missing operands select every receipt, including those with no row of the field.
Predicate SmartCondition::customFieldPredicate(const Calendar& calendar, Date now) const
{
    // Checked in debug builds only; predicate() keeps to it by calling this for `custom` alone.
    Q_ASSERT(field == Field::custom);
    if (!customID)
        return ReceiptPredicates::matchAll();
    const QUuid id = *customID;
    const Expression values = Expression::root().member(QStringLiteral("customValues"));
    // Some row of the field passes `test`.
    const auto someValue = [&](const std::function<Expression(const Expression&)>& test) {
        // Both tests must hold for the same row. Tested separately, a row of this field and a
        // matching value in another field's row would together pass.
        return Expression::anyElement(values, [&](const Expression& value) {
            return Expression::both(belongsTo(value, id), test(value));
        });
    };
    // Comes before the kinds because it depends on none of them. A row that holds an empty value
    // still counts, so such a receipt is not empty.
    if (op == Operator::isEmpty)
        return Expression::negate(someValue([](const Expression&) { return ReceiptPredicates::matchAll(); }));

    switch (valueKind()) {
    case SmartValueKind::text: {
        if (isEmptyText(text))
            return ReceiptPredicates::matchAll();
        const QString t = *text;
        if (op == Operator::is) {
            return someValue([&](const Expression& value) {
                return Expression::compare(Comparison::equal, value.member(QStringLiteral("text")),
                                           Expression::constant(t));
            });
        }
        // Every operator other than `is` and isEmpty searches within the text.
        return someValue([&](const Expression& value) {
            return ReceiptPredicates::containsText(value.member(QStringLiteral("text")), t);
        });
    }
    case SmartValueKind::choice: {
        if (!choice)
            return ReceiptPredicates::matchAll();
        const QString c = *choice;
        return someValue([&](const Expression& value) {
            return Expression::compare(Comparison::equal, value.member(QStringLiteral("text")),
                                       Expression::constant(c));
        });
    }
    case SmartValueKind::flag:
        // A row whose flag is false and a receipt without a row both fail, so isFalse selects
        // both.
        return someValue([](const Expression& value) {
            return Expression::compare(Comparison::equal, value.member(QStringLiteral("flag")),
                                       Expression::constant(true));
        });
    case SmartValueKind::amount: {
        if (!number)
            return ReceiptPredicates::matchAll();
        const Decimal n = *number;
        const Decimal m = number2.value_or(n);
        // Every operator but the three orderings compares for equality.
        const Operator test =
            op == Operator::inRange || op == Operator::lessThan || op == Operator::greaterThan ? op
                                                                                               : Operator::is;
        // The operator was narrowed to four that amountTest handles, so its result always holds a
        // value here.
        return someValue([&](const Expression& value) {
            return *amountTest(test, value.member(QStringLiteral("number")), n, m);
        });
    }
    case SmartValueKind::date: {
        // Computed once outside the lambda; nothing comes back when the day or the count is
        // missing, or when the operator is not one for dates.
        const std::optional<DateInterval> range = dayRange(calendar, now);
        if (!range)
            return ReceiptPredicates::matchAll();
        return someValue([&](const Expression& value) {
            return inInterval(value.member(QStringLiteral("date")), *range);
        });
    }
    // kindOfCustom never yields this kind; the case is listed so that the switch names them all.
    case SmartValueKind::reference:
        return ReceiptPredicates::matchAll();
    }
    return ReceiptPredicates::matchAll();
}

} // namespace qb::core
