/*
 * Turns a ReceiptFilter into one boolean expression tree over a receipt, built bottom-up from
 * small helpers that compare a single field, link or list. The scope test comes first, then one
 * subtree per search word and one per token are joined on, so each further part can only narrow
 * the selection. Inside a word, and inside an `anyOf` token, the parts are joined by "or" instead.
 * `calendar` and `now` are handed down unchanged, so the tokens of one filter are measured from
 * the same moment. The only state kept between calls is a few constants built on first use.
 */
#include "QBCore/Queries/ReceiptPredicates.h"

#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Queries/SmartCondition.h"
#include "QBCore/Queries/TokenDateRanges.h"

#include "Platform/Foundation/RegularExpression.h"

namespace qb::core::ReceiptPredicates {

using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using objectstore::Expression;
using objectstore::Predicate;
using Comparison = Expression::Comparison;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

namespace {

// Paths start at the root, the receipt under test. Inside an ifPresent or anyElement closure, a
// property of the related object has to be read from the closure's argument instead, because
// field() would still address the receipt.
Expression field(const QString& name)
{
    return Expression::root().member(name);
}

Expression field(const char* name)
{
    return field(QString::fromLatin1(name));
}

Expression live()
{
    return Expression::isNil(field("deletedAt"));
}

// The scopes and confirmedPredicate() use two raw values: 0 for confirmed and 1 for needing
// review.
Expression reviewStateIs(qint64 raw)
{
    return Expression::compare(Comparison::equal, field("reviewStateRaw"), Expression::constant(raw));
}

// The related object behind the to-one `link` is present and has the id.
Expression linksTo(const char* link, const QUuid& id)
{
    // The final `false` is the result when the link is absent, so a receipt without a category or
    // book matches no id.
    return Expression::ifPresent(
        field(link),
        [&](const Expression& object) {
            return Expression::compare(Comparison::equal, keyPathValue(object, QStringLiteral("id")),
                                       Expression::constant(id));
        },
        false);
}

// Some object of the to-many `list` has the id; an empty list gives false.
Expression holds(const char* list, const QUuid& id)
{
    return Expression::anyElement(field(list), [&](const Expression& object) {
        return Expression::compare(Comparison::equal, keyPathValue(object, QStringLiteral("id")),
                                   Expression::constant(id));
    });
}

// `total` is the left operand, so greaterOrEqual reads as "total is at least amount". Both the
// limit tokens and the spans of amount words rely on that order.
Expression totalCompared(Comparison op, const Decimal& amount)
{
    return Expression::compare(op, field("total"), Expression::constant(amount));
}

// Reduces a date token to a start and an end and leaves the comparison to dateIn(). Years and
// months are worked out here from the payload, while tokenPredicate() also sends quarters, day
// counts and yesterday, which take the default branch.
Predicate dateTokenPredicate(const Token& token, const Calendar& calendar, Date now)
{
    DateInterval interval = TokenDateRanges::unbounded();
    switch (token.kind()) {
    case Token::Kind::year:
        interval = TokenDateRanges::year(token.payload<qint64>(), calendar);
        break;
    case Token::Kind::month: {
        const Token::Month& month = token.payload<Token::Month>();
        interval = TokenDateRanges::month(month.year, month.month, calendar);
        break;
    }
    default:
        // Only this branch needs `now`. A token that yields no range gets the unbounded interval,
        // so the dereference of an empty optional is avoided.
        interval = token.dateRange(calendar, now).value_or(TokenDateRanges::unbounded());
        break;
    }
    return dateIn(interval.start, interval.end);
}

} // namespace

Predicate predicate(const ReceiptFilter& filter, const Calendar& calendar, Date now)
{
    // The scope has to be part of the result because it brings the `deletedAt` test, which the
    // tokens leave out.
    Predicate result = scopePredicate(filter.scope);
    for (const QString& word : filter.searchWords())
        result = conjunction(result, wordPredicate(word));
    for (const Token& token : filter.tokens)
        result = conjunction(result, tokenPredicate(token, calendar, now));
    return result;
}

Predicate predicate(const ReceiptFilter& filter, const Calendar& calendar)
{
    return predicate(filter, calendar, Date::now());
}

Predicate confirmedPredicate(const ReceiptFilter& filter, bool includesNeedsReview, const Calendar& calendar,
                             Date now)
{
    const Predicate all = predicate(filter, calendar, now);
    if (includesNeedsReview)
        return all;
    // The `needsReview` scope demands 1 in the same field, so with that scope and
    // `includesNeedsReview` false the two tests exclude each other and no receipt is selected.
    return conjunction(all, reviewStateIs(0));
}

Predicate confirmedPredicate(const ReceiptFilter& filter, bool includesNeedsReview, const Calendar& calendar)
{
    return confirmedPredicate(filter, includesNeedsReview, calendar, Date::now());
}

// Picks one test per scope kind and pairs it with live(), except for `recentlyDeleted`, which
// demands the opposite. A new scope has to add live() itself, as nothing later in the chain does.
Predicate scopePredicate(const Scope& scope)
{
    switch (scope.kind()) {
    case Scope::Kind::all:
        return live();
    case Scope::Kind::needsReview:
        return Expression::both(live(), reviewStateIs(1));
    case Scope::Kind::notReimbursed:
        return Expression::both(live(), rawValueEquals(QStringLiteral("reimbursementRaw"),
                                                       foundation::rawValue(Reimbursement::pending)));
    // The element test is true for any attachment, so anyElement() here means "the list is not
    // empty" and the negation means "there is none".
    case Scope::Kind::missingAttachment:
        return Expression::both(
            live(), Expression::negate(Expression::anyElement(field("attachments"),
                                                              [](const Expression&) { return matchAll(); })));
    case Scope::Kind::warranties:
        return Expression::both(live(), Expression::notNil(field("warrantyUntil")));
    case Scope::Kind::returns: {
        const QString state = QStringLiteral("returnStateRaw");
        // either() takes two operands, so the three accepted return states are nested as (toReturn
        // or returned) or deciding.
        return Expression::both(
            live(),
            Expression::either(
                Expression::either(rawValueEquals(state, foundation::rawValue(ReturnState::toReturn)),
                                   rawValueEquals(state, foundation::rawValue(ReturnState::returned))),
                rawValueEquals(state, foundation::rawValue(ReturnState::deciding))));
    }
    case Scope::Kind::recentlyDeleted:
        return Expression::notNil(field("deletedAt"));
    case Scope::Kind::uncategorized:
        return Expression::both(live(), Expression::isNil(field("category")));
    case Scope::Kind::book:
        return Expression::both(live(), linksTo("book", scope.id()));
    case Scope::Kind::category:
        return Expression::both(live(), linksTo("category", scope.id()));
    case Scope::Kind::tag:
        return Expression::both(live(), holds("tags", scope.id()));
    case Scope::Kind::folder:
        return Expression::both(live(), holds("folders", scope.id()));
    }
    // Reached only by a kind without a case above. Selecting nothing keeps such a scope from
    // listing every receipt, deleted ones included.
    return matchNone();
}

Predicate wordPredicate(const QString& word)
{
    // An "or" of containment tests of the receipt's own fields and of tests
    // through its relationships: the shape the store's search index narrows.
    Predicate result = fieldContains(QStringLiteral("merchantName"), word, containsText);
    // These fields sit on the receipt itself like the merchant name, so they need no closure;
    // another searchable text field of the receipt can be added to this list.
    for (const char* name : {"notes", "documentNumber", "merchantTaxID", "recognizedText"})
        result = disjunction(result, fieldContains(QString::fromLatin1(name), word, containsText));
    // The category is optional, so its name is read only when the link is present; a receipt
    // without one can still match through the other branches.
    result = disjunction(result, Expression::ifPresent(
                                     field("category"),
                                     [&](const Expression& category) {
                                         return containsText(category.member(QStringLiteral("name")), word);
                                     },
                                     false));
    result = disjunction(result, Expression::anyElement(field("customValues"), [&](const Expression& value) {
                             return containsText(value.member(QStringLiteral("text")), word);
                         }));
    // The list is empty for a word that is no amount, so the loop then adds nothing. "12" is
    // tested both as text, which finds it within a document number, and as a total.
    for (const Predicate& amount : amountPredicates(word))
        result = disjunction(result, amount);
    return result;
}

// Works in stages: strip symbols at the ends, settle what commas mean, check the shape, parse,
// then derive the width of the span from the digits written. A minus sign is not stripped, so
// "-12" fails the shape check and is no amount.
std::optional<AmountRange> amountRange(QStringView word)
{
    const auto isTrimmed = [](QChar c) {
        return c == u'$' || c == u'\u20AC' || c == u'\u00A3' || c == u'\u00A5' || c == u'+';
    };
    qsizetype begin = 0;
    qsizetype end = word.size();
    while (begin < end && isTrimmed(word[begin]))
        ++begin;
    // `end > begin` stops the scan when the word holds nothing but symbols. "$" leaves an empty
    // text, which the pattern rejects because it wants at least one digit.
    while (end > begin && isTrimmed(word[end - 1]))
        --end;
    QString text = word.mid(begin, end - begin).toString();

    // A comma with at most two characters after it, in a word without a
    // point, is a decimal comma ("12,50"); any other comma groups digits.
    const qsizetype lastComma = text.lastIndexOf(u',');
    // Characters are counted as code points, so a surrogate pair counts once. "1,234" has three
    // after the comma and becomes "1234"; "1,234,50" has two after the last one, so the earlier
    // comma goes and the result is "1234.50". "1,234.50" contains a point, so its comma is simply
    // removed.
    if (lastComma >= 0 && !text.contains(u'.') && QStringView(text).mid(lastComma + 1).toUcs4().size() <= 2)
        text = text.left(lastComma).remove(u',') + u'.' + text.mid(lastComma + 1);
    else
        text.remove(u',');

    static const foundation::RegularExpression pattern(QStringLiteral("^\\d+(\\.\\d{0,2})?$"));
    if (!pattern.matchesWhole(text))
        return std::nullopt;
    // Reads ASCII digits only, as a number in a fixed (POSIX) locale does.
    const std::optional<Decimal> value = Decimal::fromString(QStringView(text));
    if (!value || value->isNaN())
        return std::nullopt;

    // Precision is taken from the text because the numeric value can't show it: 12.5 and 12.50 are
    // equal but stand for different spans. For "7.25" the point is at 1 and the size is 4, giving
    // 4 - 1 - 1 = 2 digits, a step of 0.01 and the span [7.25, 7.26).
    const qsizetype point = text.indexOf(u'.');
    const qsizetype fractionDigits = point < 0 ? 0 : text.size() - point - 1;
    const Decimal step = fractionDigits == 1   ? Decimal::fromParts(false, 1, -1)
                         : fractionDigits == 2 ? Decimal::fromParts(false, 1, -2)
                                               : Decimal(1);
    return AmountRange{*value, *value + step};
}

std::vector<Predicate> amountPredicates(QStringView word)
{
    const std::optional<AmountRange> range = amountRange(word);
    if (!range)
        return {};
    const Predicate positive = Expression::both(totalCompared(Comparison::greaterOrEqual, range->low),
                                                totalCompared(Comparison::less, range->high));
    // Mirroring swaps the bounds and also which end is included. "12" gives 12 <= total < 13 above
    // zero and -13 < total <= -12 below it, so -12 matches and -13 does not.
    const Predicate negative = Expression::both(totalCompared(Comparison::greater, -range->high),
                                                totalCompared(Comparison::lessOrEqual, -range->low));
    return {Expression::either(positive, negative)};
}

// Dispatches on the kind, which also decides the type asked of payload(); the two have to agree in
// each case. Only the date, deadline, `condition` and `anyOf` kinds use `now`.
Predicate tokenPredicate(const Token& token, const Calendar& calendar, Date now)
{
    switch (token.kind()) {
    case Token::Kind::year:
    case Token::Kind::month:
    case Token::Kind::quarter:
    case Token::Kind::lastDays:
    case Token::Kind::yesterday:
        return dateTokenPredicate(token, calendar, now);
    case Token::Kind::business:
        return Expression::compare(Comparison::equal, field("isBusiness"),
                                   Expression::constant(token.payload<bool>()));
    case Token::Kind::paymentMethod:
        return rawValueEquals(QStringLiteral("paymentMethodRaw"),
                              foundation::rawValue(token.payload<PaymentMethod>()));
    // Both limits are inclusive, so a minimum and a maximum of 20 together select totals of
    // exactly 20.
    case Token::Kind::minimumTotal:
        return totalCompared(Comparison::greaterOrEqual, token.payload<Decimal>());
    case Token::Kind::maximumTotal:
        return totalCompared(Comparison::lessOrEqual, token.payload<Decimal>());
    case Token::Kind::uncategorized:
        return Expression::isNil(field("category"));
    case Token::Kind::returnState:
        return rawValueEquals(QStringLiteral("returnStateRaw"),
                              foundation::rawValue(token.payload<ReturnState>()));
    case Token::Kind::returnOverdue:
        return returnOverdue(now);
    case Token::Kind::toPay:
        return toPay();
    case Token::Kind::paymentOverdue:
        return paymentOverdue(calendar, now);
    case Token::Kind::merchant:
        return fieldContains(QStringLiteral("merchantName"), token.payload<QString>(), containsText);
    case Token::Kind::category:
        return linksTo("category", token.payload<QUuid>());
    case Token::Kind::book:
        return linksTo("book", token.payload<QUuid>());
    case Token::Kind::tag:
        return holds("tags", token.payload<QUuid>());
    case Token::Kind::documentType:
        return linksTo("documentType", token.payload<QUuid>());
    case Token::Kind::card:
        // Only resolved cards (cardDigits) can be tested.
        return matchNone();
    case Token::Kind::cardDigits:
        // The token's list is the container and the receipt's field the item looked up: a receipt
        // matches when its `cardLastFour` is one of the listed strings.
        return Expression::listContains(Expression::list(token.payload<QStringList>()),
                                        field("cardLastFour"));
    case Token::Kind::condition:
        return token.payload<SmartCondition>().predicate(calendar, now);
    case Token::Kind::anyOf: {
        const QList<Token>& members = token.payload<QList<Token>>();
        // Has to come before front(), which must not be called on an empty list.
        if (members.isEmpty())
            return matchAll();
        // The chain starts from the first member rather than from matchAll(), since "true or x"
        // would accept every receipt. Members go through this same function, so an `anyOf` may
        // contain another.
        Predicate result = tokenPredicate(members.front(), calendar, now);
        for (qsizetype i = 1; i < members.size(); ++i)
            result = disjunction(result, tokenPredicate(members[i], calendar, now));
        return result;
    }
    case Token::Kind::receipts:
        return Expression::listContains(Expression::list(token.payload<QList<QUuid>>()), field("id"));
    }
    // A kind without a case selects nothing, and since tokens are joined by "and", it empties the
    // whole result.
    return matchNone();
}

Predicate tokenPredicate(const Token& token, const Calendar& calendar)
{
    return tokenPredicate(token, calendar, Date::now());
}

// Operand order is kept, so repeated calls nest to the left: a scope, one word and one token give
// ((scope and word) and token).
Predicate conjunction(const Predicate& a, const Predicate& b)
{
    return combine(a, b, Joining::conjunction);
}

Predicate disjunction(const Predicate& a, const Predicate& b)
{
    return combine(a, b, Joining::disjunction);
}

Predicate combine(const Predicate& a, const Predicate& b, Joining joining)
{
    // A predicate is an expression over the same receipt, so joining is
    // nesting the two trees.
    return joining == Joining::conjunction ? Expression::both(a, b) : Expression::either(a, b);
}

// The reference is to a function-local static, initialised once even under concurrent first calls.
// It serves as a whole predicate and also as the element test of the `missingAttachment` scope.
const Predicate& matchAll()
{
    static const Predicate all = Expression::constant(true);
    return all;
}

const Predicate& matchNone()
{
    static const Predicate none = Expression::constant(false);
    return none;
}

// The parameter is called `name` here because one called `field` would hide the helper function
// the body calls.
Expression fieldContains(const QString& name, const QString& text, const StringTest& test)
{
    return test(field(name), text);
}

Expression containsText(const Expression& string, const QString& text)
{
    return Expression::standardContains(string, Expression::constant(text));
}

// The callers pass the raw string of an enum value, so the match depends on the stored text being
// spelled exactly like that raw value.
Expression rawValueEquals(const QString& name, const QString& raw)
{
    return Expression::compare(Comparison::equal, field(name), Expression::constant(raw));
}

// Reads from the object passed in, not from the receipt, which is what linksTo() and holds() need
// inside their closures to compare the related object's own id.
Expression keyPathValue(const Expression& object, const QString& idField)
{
    return object.member(idField);
}

} // namespace qb::core::ReceiptPredicates
