/*
 * Checks how saved receipt filters turn into editable rules and back, and how rule fields are
 * named for display. Small builders make the expected conditions; table-driven tests feed filters
 * to SmartRule::rulesFromFilter and compare the resulting rules, match mode and leftover scope.
 * The round-trip test runs the other way, from filterFromRules through encoding and decoding to
 * rulesFromFilter again. The remaining tests cover RuleFieldNames: display names, suffixes for
 * fields that share a key, the picker's order and the inspector keys. Dates are built and read in
 * UTC.
 */
#include "QBUI/SmartFolderRules/RuleFieldNames.h"
#include "QBUI/SmartFolderRules/SmartRule.h"

#include "Platform/Foundation/Calendar.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace qb::ui {
namespace {

using core::PaymentMethod;
using core::ReceiptFilter;
using core::ReturnState;
using core::SmartCondition;
using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using Field = SmartCondition::Field;
using Op = SmartCondition::Operator;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

// Pinning the zone to UTC keeps the date cases independent of the time zone of the machine that
// runs them.
Calendar utc()
{
    return Calendar(QTimeZone::utc());
}

// The result of date() is dereferenced unchecked, so pass only days that exist in the calendar.
Date day(qint64 year, qint64 month, qint64 dayOfMonth)
{
    return *utc().date(year, month, dayOfMonth);
}

SmartCondition rule(Field field, Op op)
{
    return SmartCondition(field, op);
}

// The choice is passed as its stored string, such as "cash" or "toReturn", not as an enum value,
// so a misspelling here compiles and shows up only as a failed comparison.
SmartCondition choiceRule(Field field, Op op, const QString& choice)
{
    SmartCondition condition(field, op);
    condition.choice = choice;
    return condition;
}

// Both ends are given as days of the period itself: the year 2025 is written as January 1 to
// December 31, not to January 1 of the next year.
SmartCondition range(Date first, Date last)
{
    SmartCondition condition(Field::date, Op::inRange);
    condition.date = first;
    condition.date2 = last;
    return condition;
}

SmartCondition textRule(Field field, const QString& text)
{
    SmartCondition condition(field, Op::contains);
    condition.text = text;
    return condition;
}

SmartCondition amountRule(Op op, qint64 amount)
{
    SmartCondition condition(Field::total, op);
    condition.number = Decimal(amount);
    return condition;
}

SmartCondition referenceRule(Field field, const QUuid& id)
{
    SmartCondition condition(field, Op::is);
    condition.reference = id;
    return condition;
}

// A rule as the tables write it: its condition, or the token it keeps.
struct Expected {
    // Exactly one of the two members is set, by holds() or keeps(). FiltersBecomeRules relies on
    // this: an empty condition means the rule must carry a token instead.
    std::optional<SmartCondition> condition;
    std::optional<Token> kept;
};

Expected holds(const SmartCondition& condition)
{
    return {condition, std::nullopt};
}

Expected keeps(const Token& token)
{
    return {std::nullopt, token};
}

struct FromFilterCase {
    const char* name;
    ReceiptFilter filter;
    QList<Expected> rules;
    bool matchAny;
    // The scope expected to remain after the conversion, not the one the filter started with. A
    // scope that was turned into a rule leaves Scope::all() here.
    Scope scope;
};

// Fixed IDs make the expected references comparable. bookID also stands in for a folder and for a
// single receipt in the cases below, since only equality matters.
const QUuid bookID = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
const QUuid tagID = QUuid::fromString(QStringLiteral("AAAAAAAA-2222-3333-4444-555555555555"));
const QUuid cardID = QUuid::fromString(QStringLiteral("CCCCCCCC-2222-3333-4444-555555555555"));

// Rules are compared by position, so each list must follow the order scope, search text, then
// tokens as given. The book case shows all three: the book reference, then "coffee", then the
// minimum of 20.
QList<FromFilterCase> fromFilterCases()
{
    // Quarters become date ranges: quarter 2 of 2024 starts in month 3 * (2 - 1) + 1 = 4 and runs
    // from April 1 to June 30, while quarter 5 yields no rule at all. The returns scope needs two
    // isNot rules, which together mean neither "none" nor "refunded". With an any-of token the
    // needsReview scope stays a scope, because joining it to the group would turn "in review and
    // (business or cash)" into "in review or business or cash". In the last case six tokens give
    // five rules, as the receipts token is dropped.
    return {
        {"empty", ReceiptFilter(Scope::all(), {}, {}), {}, false, Scope::all()},
        {"book scope, text and minimum",
         ReceiptFilter(Scope::book(bookID), QStringLiteral("coffee"), {Token::minimumTotal(Decimal(20))}),
         {holds(referenceRule(Field::book, bookID)), holds(textRule(Field::text, QStringLiteral("coffee"))),
          holds(amountRule(Op::greaterThan, 20))},
         false,
         Scope::all()},
        {"uncategorized scope",
         ReceiptFilter(Scope::uncategorized(), {}, {}),
         {holds(rule(Field::category, Op::isEmpty))},
         false,
         Scope::all()},
        {"year",
         ReceiptFilter(Scope::all(), {}, {Token::year(2025)}),
         {holds(range(day(2025, 1, 1), day(2025, 12, 31)))},
         false,
         Scope::all()},
        {"second quarter",
         ReceiptFilter(Scope::all(), {}, {Token::quarter(2024, 2)}),
         {holds(range(day(2024, 4, 1), day(2024, 6, 30)))},
         false,
         Scope::all()},
        {"fourth quarter ends with the year",
         ReceiptFilter(Scope::all(), {}, {Token::quarter(2024, 4)}),
         {holds(range(day(2024, 10, 1), day(2024, 12, 31)))},
         false,
         Scope::all()},
        {"quarter out of range",
         ReceiptFilter(Scope::all(), {}, {Token::quarter(2024, 5)}),
         {},
         false,
         Scope::all()},
        {"returns scope",
         ReceiptFilter(Scope::returns(), {}, {Token::merchant(QStringLiteral("Shop"))}),
         {holds(choiceRule(Field::returnState, Op::isNot, QStringLiteral("none"))),
          holds(choiceRule(Field::returnState, Op::isNot, QStringLiteral("refunded"))),
          holds(textRule(Field::merchant, QStringLiteral("Shop")))},
         false,
         Scope::all()},
        {"status scope stays with any-of",
         ReceiptFilter(Scope::needsReview(), {},
                       {Token::anyOf({Token::business(true), Token::paymentMethod(PaymentMethod::cash)})}),
         {holds(rule(Field::business, Op::isTrue)),
          holds(choiceRule(Field::paidWith, Op::is, QStringLiteral("cash")))},
         true,
         Scope::needsReview()},
        {"not reimbursed",
         ReceiptFilter(Scope::notReimbursed(), {}, {}),
         {holds(choiceRule(Field::reimbursement, Op::is, QStringLiteral("pending")))},
         false,
         Scope::all()},
        {"folder scope stays",
         ReceiptFilter(Scope::folder(bookID), {}, {Token::toPay()}),
         {holds(rule(Field::toPay, Op::isTrue))},
         false,
         Scope::folder(bookID)},
        {"tokens one by one",
         ReceiptFilter(Scope::tag(tagID), {},
                       {Token::lastDays(30), Token::business(false), Token::maximumTotal(Decimal(5)),
                        Token::returnState(ReturnState::toReturn), Token::card(cardID),
                        Token::uncategorized()}),
         {holds(referenceRule(Field::tag, tagID)), holds([] {
              // None of the builders sets days, so a lambda called on the spot fills it in and
              // keeps the condition inside the initializer list.
              SmartCondition c(Field::date, Op::inLast);
              c.days = 30;
              return c;
          }()),
          holds(rule(Field::business, Op::isFalse)), holds(amountRule(Op::lessThan, 5)),
          holds(choiceRule(Field::returnState, Op::is, QStringLiteral("toReturn"))),
          holds(referenceRule(Field::card, cardID)), holds(rule(Field::category, Op::isEmpty))},
         false,
         Scope::all()},
        {"kept tokens and dropped receipts",
         ReceiptFilter(Scope::all(), {},
                       {Token::month(2025, 3), Token::yesterday(),
                        Token::cardDigits({QStringLiteral("1234")}), Token::receipts({bookID}),
                        Token::returnOverdue(), Token::paymentOverdue()}),
         {keeps(Token::month(2025, 3)), keeps(Token::yesterday()),
          keeps(Token::cardDigits({QStringLiteral("1234")})), keeps(Token::returnOverdue()),
          keeps(Token::paymentOverdue())},
         false,
         Scope::all()},
    };
}

TEST(SmartRuleTest, FiltersBecomeRules)
{
    for (const FromFilterCase& test : fromFilterCases()) {
        // Adds the case name to failure messages, which would otherwise not tell which table row
        // broke.
        SCOPED_TRACE(test.name);
        const SmartRule::Editing editing = SmartRule::rulesFromFilter(test.filter, utc());
        // An assertion rather than an expectation, because the loop below indexes both lists with
        // the same i and must not run past the shorter one.
        ASSERT_EQ(editing.rules.size(), test.rules.size());
        for (qsizetype i = 0; i < test.rules.size(); ++i) {
            const SmartRule& made = editing.rules.at(i);
            // IDs are new on each reading, so the value cannot be predicted; only its presence is
            // checked.
            EXPECT_FALSE(made.id.isNull());
            EXPECT_EQ(made.kept, test.rules.at(i).kept) << i;
            // A rule that keeps a token still has a condition member. It must then equal a blank
            // "text contains" condition, so code that reads a rule has to look at kept first.
            if (test.rules.at(i).condition)
                EXPECT_EQ(made.condition, *test.rules.at(i).condition) << i;
            else
                EXPECT_EQ(made.condition, SmartCondition(Field::text, Op::contains)) << i;
        }
        EXPECT_EQ(editing.matchAny, test.matchAny);
        EXPECT_EQ(editing.scope, test.scope);
    }
}

// The same filter is read twice and the first rules must differ in ID, so an ID identifies a rule
// only within one reading and cannot be used to match rules across readings.
TEST(SmartRuleTest, EveryReadingGivesFreshIDs)
{
    const ReceiptFilter filter(Scope::all(), QStringLiteral("taxi"), {});
    EXPECT_NE(SmartRule::rulesFromFilter(filter, utc()).rules.first().id,
              SmartRule::rulesFromFilter(filter, utc()).rules.first().id);
}

TEST(SmartRuleTest, NewRuleIsMerchantContainsWithoutValue)
{
    const SmartRule made = SmartRule::newRule();
    EXPECT_EQ(made.condition, SmartCondition(Field::merchant, Op::contains));
    EXPECT_FALSE(made.kept);
    EXPECT_NE(made.id, SmartRule::newRule().id);
}

struct RoundTripCase {
    const char* name;
    QList<SmartRule> rules;
    bool matchAny;
    QList<Token> stored;
    // Differs from matchAny when there are fewer than two rules: any and all then mean the same,
    // no any-of group is stored, and the choice of any is lost on reading back.
    bool readsBackAny;
};

// Each case goes through the full path: rules to filter, filter to bytes, bytes to filter, filter
// to rules. Both the stored tokens and the rules read back are checked, so a change in the stored
// form fails here even if it still reads back correctly.
TEST(SmartRuleTest, RulesBecomeFiltersAndBack)
{
    const SmartRule merchant = SmartRule::holding(textRule(Field::merchant, QStringLiteral("Fuel")));
    const SmartRule over = SmartRule::holding(amountRule(Op::greaterThan, 50));
    const SmartRule month = SmartRule::keeping(Token::month(2026, 1));
    // Two rules with any are wrapped in a single anyOf token, while two rules with all are stored
    // as separate tokens side by side. Kept tokens are written back as themselves, not wrapped in
    // a condition.
    const QList<RoundTripCase> cases{
        {"one rule with any stays plain", {merchant}, true, {Token::condition(merchant.condition)}, false},
        {"two rules with any are one group",
         {merchant, over},
         true,
         {Token::anyOf({Token::condition(merchant.condition), Token::condition(over.condition)})},
         true},
        {"two rules with all",
         {merchant, over},
         false,
         {Token::condition(merchant.condition), Token::condition(over.condition)},
         false},
        {"a kept token goes back as it came",
         {month, over},
         false,
         {Token::month(2026, 1), Token::condition(over.condition)},
         false},
        {"no rules", {}, true, {}, false},
    };
    for (const RoundTripCase& test : cases) {
        SCOPED_TRACE(test.name);
        const ReceiptFilter filter = SmartRule::filterFromRules(test.rules, test.matchAny, Scope::all());
        EXPECT_EQ(filter.version, 2);
        // Rules are stored as tokens alone; the filter's own search text stays empty.
        EXPECT_TRUE(filter.text.isEmpty());
        EXPECT_EQ(filter.tokens, test.stored);
        // The stored form reads back to the same rules.
        auto bytes = filter.stampedWithVersion().encoded();
        // Must hold before the dereference in the next statement, and likewise for the decoded
        // filter.
        ASSERT_TRUE(bytes.ok());
        const auto decoded = ReceiptFilter::decoded(*bytes);
        ASSERT_TRUE(decoded.ok());
        const SmartRule::Editing back = SmartRule::rulesFromFilter(*decoded, utc());
        EXPECT_EQ(back.matchAny, test.readsBackAny);
        ASSERT_EQ(back.rules.size(), test.rules.size());
        for (qsizetype i = 0; i < back.rules.size(); ++i) {
            // Only condition and kept are compared, since the IDs are made anew by the second
            // reading.
            EXPECT_EQ(back.rules.at(i).condition, test.rules.at(i).condition);
            EXPECT_EQ(back.rules.at(i).kept, test.rules.at(i).kept);
        }
    }
}

// Reading and saving without an edit changes the form of the filter: the needsReview scope and the
// text "taxi" come back as two condition tokens, in that order, with the scope widened to all.
// Here the scope can become a rule because the filter has no any-of group.
TEST(SmartRuleTest, SearchTextIsStoredAsATextRule)
{
    const SmartRule::Editing read =
        SmartRule::rulesFromFilter(ReceiptFilter(Scope::needsReview(), QStringLiteral("taxi"), {}), utc());
    const ReceiptFilter stored = SmartRule::filterFromRules(read.rules, read.matchAny, read.scope);
    EXPECT_TRUE(stored.text.isEmpty());
    EXPECT_EQ(stored.scope, Scope::all());
    // The parentheses around the list are needed because the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the commas.
    EXPECT_EQ(stored.tokens, (QList<Token>{Token::condition(rule(Field::needsReview, Op::isTrue)),
                                           Token::condition(textRule(Field::text, QStringLiteral("taxi")))}));
}

TEST(RuleFieldNamesTest, DisplayNames)
{
    using Map = QHash<QString, QString>;
    const QString key = QStringLiteral("merchant");
    struct Case {
        const char* name;
        // One map per receipt type, from field key to that type's own name for the field; an empty
        // map means the type has no name of its own.
        QList<Map> maps;
        QString shown;
    };
    // A name shared by all types replaces the title. As soon as one type lacks it or the types
    // differ, the title stays in front and the own names follow in brackets, in the order of the
    // maps: an empty map, "Payee" and "Issuer" give "Merchant (Payee, Issuer)".
    const QList<Case> cases{
        {"no own names", {Map{}}, QStringLiteral("Merchant")},
        {"own name everywhere", {Map{{key, QStringLiteral("Payee")}}}, QStringLiteral("Payee")},
        {"one type without it",
         {Map{{key, QStringLiteral("Payee")}}, Map{}},
         QStringLiteral("Merchant (Payee)")},
        {"two types differ",
         {Map{}, Map{{key, QStringLiteral("Payee")}}, Map{{key, QStringLiteral("Issuer")}}},
         QStringLiteral("Merchant (Payee, Issuer)")},
        {"own name equal to the title", {Map{{key, QStringLiteral("Merchant")}}}, QStringLiteral("Merchant")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(RuleFieldNames::displayName(QStringLiteral("Merchant"), key, test.maps), test.shown);
    }
}

TEST(RuleFieldNamesTest, SuffixesTellSameNamedFieldsApart)
{
    using F = RuleFieldNames::Field;
    const QString key = QStringLiteral("vendor|text");
    // The first two entries share a key and are told apart by the names in their second member.
    // The third key occurs once, so it needs no suffix and gives nullopt.
    const QList<F> byType{{key, {QStringLiteral("A")}, {}},
                          {key, {QStringLiteral("B")}, {}},
                          {QStringLiteral("other|text"), {}, {}}};
    EXPECT_EQ(RuleFieldNames::suffix(0, byType), QStringLiteral("A"));
    EXPECT_EQ(RuleFieldNames::suffix(1, byType), QStringLiteral("B"));
    EXPECT_EQ(RuleFieldNames::suffix(2, byType), std::nullopt);

    // With neither names nor choices to tell them apart, fields of the same key are numbered by
    // position, counting from 1.
    const QList<F> numbered{{key, {}, {}}, {key, {}, {}}};
    EXPECT_EQ(RuleFieldNames::suffix(0, numbered), QStringLiteral("1"));
    EXPECT_EQ(RuleFieldNames::suffix(1, numbered), QStringLiteral("2"));

    const QString choiceKey = QStringLiteral("size|choice");
    // Without names, the choices serve as the suffix. At most three are shown: the four sizes
    // become "S, M, L, " plus the ellipsis character U+2026, while the two-item list appears
    // whole.
    const QList<F> choices{
        {choiceKey,
         {},
         {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL")}},
        {choiceKey, {}, {QStringLiteral("Big"), QStringLiteral("Small")}}};
    EXPECT_EQ(RuleFieldNames::suffix(0, choices), QStringLiteral("S, M, L, ") + QChar(0x2026));
    EXPECT_EQ(RuleFieldNames::suffix(1, choices), QStringLiteral("Big, Small"));
}

TEST(RuleFieldNamesTest, PickerListsToPayBeforeTotal)
{
    const auto fields = RuleFieldNames::pickerFields();
    // Adding or removing a picker field means updating this count.
    ASSERT_EQ(fields.size(), 22);
    // The indexes must be consecutive, so toPay has to stand directly before total, not just
    // somewhere ahead of it.
    EXPECT_EQ(fields.indexOf(Field::toPay) + 1, fields.indexOf(Field::total));
    EXPECT_FALSE(fields.contains(Field::custom));
    // The inspector key can differ from the rule field's name, as tag maps to tags and returnState
    // to returns. A field without an inspector key gives nullopt, so callers must handle an empty
    // result.
    EXPECT_EQ(RuleFieldNames::inspectorKey(Field::tag), ReceiptField::tags);
    EXPECT_EQ(RuleFieldNames::inspectorKey(Field::returnState), ReceiptField::returns);
    EXPECT_EQ(RuleFieldNames::inspectorKey(Field::hasWarranty), std::nullopt);
}

} // namespace
} // namespace qb::ui
