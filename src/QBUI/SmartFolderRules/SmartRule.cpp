/*
 * Translates between a stored receipt filter, made of a scope, a text and tokens, and the flat
 * list of rules that an editor can change one by one. Reading turns the scope and text into rules
 * where it can and sends each token through appendRules, which also finds out whether any one
 * match is enough. Writing turns the rules back into tokens and puts them in one group when any
 * may match. A token with no rule form travels whole inside its rule, so it comes back unchanged.
 */
#include "SmartRule.h"

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/ReturnState.h"

namespace qb::ui {

using core::ReceiptFilter;
using core::SmartCondition;
using Field = SmartCondition::Field;
using Op = SmartCondition::Operator;
using Token = ReceiptFilter::Token;
using ScopeKind = ReceiptFilter::Scope::Kind;

namespace {

SmartCondition blank(Field field, Op op)
{
    return SmartCondition(field, op);
}

SmartCondition withChoice(Field field, Op op, const QString& choice)
{
    SmartCondition condition(field, op);
    condition.choice = choice;
    return condition;
}

SmartCondition withReference(Field field, const QUuid& id)
{
    SmartCondition condition(field, Op::is);
    condition.reference = id;
    return condition;
}

// `last` is the final day of the range, not the day after it, so a caller holding an exclusive end
// must step back a day first.
SmartCondition dayRange(foundation::Date first, foundation::Date last)
{
    SmartCondition condition(Field::date, Op::inRange);
    condition.date = first;
    condition.date2 = last;
    return condition;
}

// Adds the rules that stand for one token: none, one, or several for a group. `matchAny` is only
// ever set to true here, so the caller must start it at false.
void appendRules(const Token& token, const foundation::Calendar& calendar, QList<SmartRule>& rules,
                 bool& matchAny)
{
    const auto add = [&rules](const SmartCondition& condition) {
        rules.append(SmartRule::holding(condition));
    };
    switch (token.kind()) {
    // Year 2024 becomes 2024-01-01 to 2024-12-31. If the calendar can't form either day, the token
    // gives no rule.
    case Token::Kind::year: {
        const qint64 year = token.payload<qint64>();
        const auto first = calendar.date(year, 1, 1);
        const auto last = calendar.date(year, 12, 31);
        if (first && last)
            add(dayRange(*first, *last));
        return;
    }
    case Token::Kind::quarter: {
        const auto range = token.dateRange(calendar, foundation::Date::now());
        if (!range)
            return;
        // The token's range ends on the day after the quarter: one running from January 1 to April
        // 1 becomes a rule ending on March 31.
        const auto last = calendar.addingDays(range->end, -1);
        if (last)
            add(dayRange(range->start, *last));
        return;
    }
    case Token::Kind::lastDays: {
        SmartCondition condition(Field::date, Op::inLast);
        condition.days = token.payload<qint64>();
        add(condition);
        return;
    }
    // False is a rule of its own, asking for receipts that are not business; it doesn't mean the
    // rule is absent.
    case Token::Kind::business:
        add(blank(Field::business, token.payload<bool>() ? Op::isTrue : Op::isFalse));
        return;
    case Token::Kind::paymentMethod:
        add(withChoice(Field::paidWith, Op::is, foundation::rawValue(token.payload<core::PaymentMethod>())));
        return;
    case Token::Kind::minimumTotal: {
        SmartCondition condition(Field::total, Op::greaterThan);
        condition.number = token.payload<foundation::Decimal>();
        add(condition);
        return;
    }
    case Token::Kind::maximumTotal: {
        SmartCondition condition(Field::total, Op::lessThan);
        condition.number = token.payload<foundation::Decimal>();
        add(condition);
        return;
    }
    case Token::Kind::returnState:
        add(withChoice(Field::returnState, Op::is, foundation::rawValue(token.payload<core::ReturnState>())));
        return;
    case Token::Kind::merchant: {
        SmartCondition condition(Field::merchant, Op::contains);
        condition.text = token.payload<QString>();
        add(condition);
        return;
    }
    case Token::Kind::category:
        add(withReference(Field::category, token.payload<QUuid>()));
        return;
    case Token::Kind::book:
        add(withReference(Field::book, token.payload<QUuid>()));
        return;
    case Token::Kind::tag:
        add(withReference(Field::tag, token.payload<QUuid>()));
        return;
    case Token::Kind::documentType:
        add(withReference(Field::documentType, token.payload<QUuid>()));
        return;
    case Token::Kind::card:
        add(withReference(Field::card, token.payload<QUuid>()));
        return;
    case Token::Kind::uncategorized:
        add(blank(Field::category, Op::isEmpty));
        return;
    case Token::Kind::toPay:
        add(blank(Field::toPay, Op::isTrue));
        return;
    // This is the form filterFromRules writes, so saved rules come back with their conditions
    // unchanged.
    case Token::Kind::condition:
        add(token.payload<SmartCondition>());
        return;
    // The group is opened into the same flat list, nested groups included, and `matchAny`
    // remembers that it was one. filterFromRules builds the group again from that flag.
    case Token::Kind::anyOf:
        matchAny = true;
        for (const Token& inner : token.payload<QList<Token>>())
            appendRules(inner, calendar, rules, matchAny);
        return;
    case Token::Kind::month:
    case Token::Kind::cardDigits:
    case Token::Kind::yesterday:
    case Token::Kind::returnOverdue:
    case Token::Kind::paymentOverdue:
        // These kinds are not turned into a condition, so the rule carries the token itself.
        rules.append(SmartRule::keeping(token));
        return;
    case Token::Kind::receipts:
        // A hand-picked list of receipts is no rule of a folder.
        return;
    }
}

} // namespace

SmartRule SmartRule::newRule()
{
    SmartRule rule;
    rule.id = QUuid::createUuid();
    rule.condition = SmartCondition(Field::merchant, Op::contains);
    return rule;
}

// Leaves `kept` unset, which tells filterFromRules to use the condition. The id is new on each
// call, so reading the same filter twice gives rules with different ids.
SmartRule SmartRule::holding(const SmartCondition& condition)
{
    SmartRule rule;
    rule.id = QUuid::createUuid();
    rule.condition = condition;
    return rule;
}

// The condition stays at its default and is ignored on writing, because a kept token takes
// precedence.
SmartRule SmartRule::keeping(const Token& token)
{
    SmartRule rule;
    rule.id = QUuid::createUuid();
    rule.kept = token;
    return rule;
}

SmartRule::Editing SmartRule::rulesFromFilter(const ReceiptFilter& filter)
{
    return rulesFromFilter(filter, foundation::Calendar::current());
}

SmartRule::Editing SmartRule::rulesFromFilter(const ReceiptFilter& filter,
                                              const foundation::Calendar& current)
{
    // Year tokens are built from month 1 day 1 to month 12 day 31, which needs Gregorian months
    // whatever calendar the user has set.
    const foundation::Calendar calendar = current.gregorianEquivalent();
    Editing editing;
    editing.scope = filter.scope;
    // These scopes say the same as a single rule, so each becomes the first rule and the search
    // widens to all receipts.
    switch (filter.scope.kind()) {
    case ScopeKind::book:
        editing.rules.append(holding(withReference(Field::book, filter.scope.id())));
        editing.scope = ReceiptFilter::Scope::all();
        break;
    case ScopeKind::category:
        editing.rules.append(holding(withReference(Field::category, filter.scope.id())));
        editing.scope = ReceiptFilter::Scope::all();
        break;
    case ScopeKind::tag:
        editing.rules.append(holding(withReference(Field::tag, filter.scope.id())));
        editing.scope = ReceiptFilter::Scope::all();
        break;
    case ScopeKind::uncategorized:
        editing.rules.append(holding(blank(Field::category, Op::isEmpty)));
        editing.scope = ReceiptFilter::Scope::all();
        break;
    default:
        break;
    }
    if (!filter.text.isEmpty()) {
        SmartCondition condition(Field::text, Op::contains);
        condition.text = filter.text;
        editing.rules.append(holding(condition));
    }
    for (const Token& token : filter.tokens)
        appendRules(token, calendar, editing.rules, editing.matchAny);

    // The status scopes below narrow the whole search. As rules in an any-match list they would
    // become mere alternatives, so they stay as the scope. This can only be decided once all
    // tokens have been read.
    if (editing.matchAny)
        return editing;
    QList<SmartRule> status;
    switch (editing.scope.kind()) {
    case ScopeKind::needsReview:
        status.append(holding(blank(Field::needsReview, Op::isTrue)));
        break;
    case ScopeKind::notReimbursed:
        status.append(holding(withChoice(Field::reimbursement, Op::is, QStringLiteral("pending"))));
        break;
    case ScopeKind::missingAttachment:
        status.append(holding(blank(Field::hasAttachment, Op::isFalse)));
        break;
    case ScopeKind::warranties:
        status.append(holding(blank(Field::hasWarranty, Op::isTrue)));
        break;
    case ScopeKind::returns:
        // Both rules must hold, leaving receipts with a return that isn't refunded. With any match
        // they would exclude nothing, since each state differs from at least one of the two
        // values.
        status.append(holding(withChoice(Field::returnState, Op::isNot, QStringLiteral("none"))));
        status.append(holding(withChoice(Field::returnState, Op::isNot, QStringLiteral("refunded"))));
        break;
    default:
        return editing;
    }
    // Status rules go ahead of those from the tokens: a not-reimbursed scope with one category
    // token gives the pending rule, then the category rule.
    editing.rules = status + editing.rules;
    editing.scope = ReceiptFilter::Scope::all();
    return editing;
}

ReceiptFilter SmartRule::filterFromRules(const QList<SmartRule>& rules, bool matchAny,
                                         const ReceiptFilter::Scope& scope)
{
    QList<Token> tokens;
    tokens.reserve(rules.size());
    for (const SmartRule& rule : rules)
        tokens.append(rule.kept ? *rule.kept : Token::condition(rule.condition));
    // Rules A and B become one group token under any match, but two separate tokens under all. A
    // single rule means the same either way and stays ungrouped, so its any setting isn't stored
    // and reads back as all.
    if (matchAny && tokens.size() >= 2)
        tokens = {Token::anyOf(tokens)};
    // The text is left empty because a text search is already among the rules as a condition.
    ReceiptFilter filter(scope, QString(), tokens);
    filter.version = 2;
    return filter;
}

} // namespace qb::ui
