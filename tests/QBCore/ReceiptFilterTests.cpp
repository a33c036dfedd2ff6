/*
 * Pins down how a receipt filter behaves as a value: which version it is stamped with, when two
 * filters are equal and hash alike, how its text splits into words, how card references are
 * swapped for digits, and how relative months and quarters are counted. Most tests loop over a
 * table of cases or over one token of each kind, so a new kind has to be entered in those lists as
 * well. Card resolution runs against a recording lookup, which lets a test check the ids asked for
 * as well as the result. The period tests build each date and its token with the same calendar,
 * except where two zones are compared on one instant.
 */
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/SplitWords.h"

#include <QSet>

#include <gtest/gtest.h>

#include "ParamNames.h"

#include <limits>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::allCases;
using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using foundation::rawValue;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;
using Field = SmartCondition::Field;
using Op = SmartCondition::Operator;

// This one id is the payload for books, categories, tags, document types, folders and receipts
// alike, so tests that tell such values apart can do so by kind alone.
const QUuid kBook = QUuid::fromString(QStringLiteral("9B2E61D4-3C7A-4F05-8E19-A6D0C4B75F32"));
const QUuid kCardA = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
const QUuid kCardB = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));
// RecordingLookup has no entry for this id and answers it with an empty list, which stands for a
// card that is gone.
const QUuid kUnknownCard = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"));

// The text has to be one that Decimal can parse, because the result is unwrapped here without a
// check.
Decimal amount(const char* text)
{
    return Decimal::fromString(text).value();
}

// Leaves the rule's digits unset, so a test can compare it with a resolved rule or add stale
// digits first. Passing nullopt gives a rule on the card field that names no card.
SmartCondition cardRule(std::optional<QUuid> reference)
{
    SmartCondition rule(Field::card, Op::is);
    rule.reference = reference;
    return rule;
}

// One token of every case, each with a payload of its own.
QList<Token> oneOfEach()
{
    // The order of the list below must follow the declaration order of Token::Kind, since one test
    // compares the two position by position. A new kind goes at its own place, not at the end.
    SmartCondition rule(Field::merchant, Op::contains);
    rule.text = QStringLiteral("bakery");
    return {Token::year(2026),
            Token::month(2026, 3),
            Token::quarter(2026, 2),
            Token::lastDays(30),
            Token::yesterday(),
            Token::business(true),
            Token::paymentMethod(PaymentMethod::card),
            Token::minimumTotal(amount("12.5")),
            Token::maximumTotal(amount("99.99")),
            Token::uncategorized(),
            Token::returnState(ReturnState::toReturn),
            Token::returnOverdue(),
            Token::toPay(),
            Token::paymentOverdue(),
            Token::merchant(QStringLiteral("Corner Shop")),
            Token::category(kBook),
            Token::book(kBook),
            Token::tag(kBook),
            Token::documentType(kBook),
            Token::card(kCardA),
            Token::cardDigits({QStringLiteral("1234")}),
            Token::condition(rule),
            Token::anyOf({Token::year(2025)}),
            Token::receipts({kBook, kCardA})};
}

// Records each call and answers from a fixed table.
struct RecordingLookup {
    // Holds the ids in the order they were asked for, repeats and unknown ids included, so both
    // the number and the sequence of lookups can be checked.
    QList<QUuid> calls;
    ReceiptFilter::CardLookup lookup()
    {
        // The function captures this object by pointer, so the RecordingLookup must stay alive and
        // in place as long as the function is in use.
        return [this](const QUuid& id) {
            calls.append(id);
            if (id == kCardA)
                return QStringList{QStringLiteral("1234"), QStringLiteral("5678")};
            if (id == kCardB)
                return QStringList{QStringLiteral("9999")};
            return QStringList{};
        };
    }
};

TEST(ReceiptFilter, theEmptyFilterAndABuiltFilterAreVersionTwo)
{
    const ReceiptFilter empty;
    EXPECT_EQ(empty.version, 2);
    EXPECT_EQ(empty.scope, Scope::all());
    EXPECT_TRUE(empty.text.isEmpty());
    EXPECT_TRUE(empty.tokens.isEmpty());

    const ReceiptFilter built(Scope::book(kBook), QStringLiteral("lunch"), {Token::year(2026)});
    EXPECT_EQ(built.version, 2);
    EXPECT_EQ(built.scope.kind(), Scope::Kind::book);
    EXPECT_EQ(built.scope.id(), kBook);
    EXPECT_EQ(built.tokens.front().payload<qint64>(), 2026);
}

TEST(ReceiptFilter, tokenKindsAreListedInDeclarationOrder)
{
    const QList<Token> tokens = oneOfEach();
    const auto kinds = allCases<Token::Kind>();
    // The sizes have to match before the loop runs, because the loop indexes kinds by the
    // positions of tokens.
    ASSERT_EQ(static_cast<std::size_t>(tokens.size()), kinds.size());
    for (qsizetype i = 0; i < tokens.size(); ++i)
        EXPECT_EQ(tokens[i].kind(), kinds[static_cast<std::size_t>(i)]) << i;
    // Guards the hand-written list of twelve scopes in everyScopeAndTokenBelongsToItsVersion: a
    // new scope kind fails here until the number is raised, which is the moment to extend that
    // list too.
    EXPECT_EQ(allCases<Scope::Kind>().size(), 12U);
}

TEST(ReceiptFilter, theStampIsOneOnlyForVersionOneScopesAndTopLevelTokens)
{
    struct Case {
        const char* name;
        ReceiptFilter filter;
        qint64 stamp;
    };
    // Uncategorized appears in two roles with different results: as a scope it needs version 2, as
    // a token it fits version 1. A group needs version 2 even if both of its members are
    // version-one tokens, because the group itself is judged and not its contents.
    const std::vector<Case> table = {
        {"all, nothing else", ReceiptFilter(Scope::all(), {}, {}), 1},
        {"folder", ReceiptFilter(Scope::folder(kBook), {}, {}), 2},
        {"returns", ReceiptFilter(Scope::returns(), {}, {}), 2},
        {"uncategorized scope", ReceiptFilter(Scope::uncategorized(), {}, {}), 2},
        {"book with year, business, uncategorized token",
         ReceiptFilter(Scope::book(kBook), {},
                       {Token::year(2026), Token::business(true), Token::uncategorized()}),
         1},
        {"and a merchant token",
         ReceiptFilter(Scope::book(kBook), {},
                       {Token::year(2026), Token::business(true), Token::uncategorized(),
                        Token::merchant(QStringLiteral("x"))}),
         2},
        {"a group of version-one tokens",
         ReceiptFilter(Scope::all(), {}, {Token::anyOf({Token::year(2026), Token::business(false)})}), 2},
        {"text does not count",
         ReceiptFilter(Scope::tag(kBook), QStringLiteral("lunch"), {Token::month(2026, 1)}), 1},
    };
    for (const Case& c : table) {
        // Stamping returns a new filter and may change the version alone, so scope, text and
        // tokens are compared with the source for each case.
        const ReceiptFilter stamped = c.filter.stampedWithVersion();
        EXPECT_EQ(stamped.version, c.stamp) << c.name;
        EXPECT_EQ(stamped.scope, c.filter.scope) << c.name;
        EXPECT_EQ(stamped.text, c.filter.text) << c.name;
        EXPECT_EQ(stamped.tokens, c.filter.tokens) << c.name;
    }
}

TEST(ReceiptFilter, everyScopeAndTokenBelongsToItsVersion)
{
    // The raw names are spelled out here instead of being taken from isVersion1(), so the
    // expectation stays independent of the code under test.
    const QSet<QString> version1Scopes{QStringLiteral("all"),
                                       QStringLiteral("needsReview"),
                                       QStringLiteral("notReimbursed"),
                                       QStringLiteral("missingAttachment"),
                                       QStringLiteral("warranties"),
                                       QStringLiteral("recentlyDeleted"),
                                       QStringLiteral("book"),
                                       QStringLiteral("category"),
                                       QStringLiteral("tag")};
    const QList<Scope> scopes{
        Scope::all(),           Scope::needsReview(), Scope::notReimbursed(),   Scope::missingAttachment(),
        Scope::warranties(),    Scope::returns(),     Scope::recentlyDeleted(), Scope::book(kBook),
        Scope::category(kBook), Scope::tag(kBook),    Scope::uncategorized(),   Scope::folder(kBook)};
    for (const Scope& scope : scopes) {
        const bool expected = version1Scopes.contains(rawValue(scope.kind()));
        EXPECT_EQ(scope.isVersion1(), expected) << rawValue(scope.kind()).toStdString();
        // With no tokens present, the scope alone decides the stamp.
        EXPECT_EQ(ReceiptFilter(scope, {}, {}).stampedWithVersion().version, expected ? 1 : 2);
    }

    const QSet<QString> version1Tokens{QStringLiteral("year"),         QStringLiteral("month"),
                                       QStringLiteral("business"),     QStringLiteral("paymentMethod"),
                                       QStringLiteral("minimumTotal"), QStringLiteral("maximumTotal"),
                                       QStringLiteral("uncategorized")};
    for (const Token& token : oneOfEach()) {
        const bool expected = version1Tokens.contains(rawValue(token.kind()));
        EXPECT_EQ(token.isVersion1(), expected) << rawValue(token.kind()).toStdString();
        // The leading year token is version one, so the result hangs on the second token. Stamping
        // that looked at the first token alone would give 1 for a merchant token and fail.
        EXPECT_EQ(ReceiptFilter(Scope::all(), {}, {Token::year(1), token}).stampedWithVersion().version,
                  expected ? 1 : 2);
    }
}

TEST(ReceiptFilter, equalityComparesEveryPartWithoutNormalising)
{
    // Both tokens and the scope are version one, so stamping takes the version from 2 to 1 and
    // nothing else, which is enough to make the two filters unequal.
    const ReceiptFilter fresh(Scope::all(), {}, {Token::year(2026), Token::business(true)});
    EXPECT_NE(fresh, fresh.stampedWithVersion()); // same receipts, other version
    EXPECT_NE(fresh, ReceiptFilter(Scope::all(), {}, {Token::business(true), Token::year(2026)}));
    EXPECT_NE(ReceiptFilter(Scope::all(), QStringLiteral("Lunch"), {}),
              ReceiptFilter(Scope::all(), QStringLiteral("lunch"), {}));
    // The trailing space makes the stored texts differ, while both split into the single word
    // "lunch". Equal search results therefore do not imply equal filters.
    const ReceiptFilter trailing(Scope::all(), QStringLiteral("lunch "), {});
    const ReceiptFilter plain(Scope::all(), QStringLiteral("lunch"), {});
    EXPECT_NE(trailing, plain);
    EXPECT_EQ(trailing.searchWords(), plain.searchWords());
    EXPECT_NE(ReceiptFilter(Scope::book(kBook), {}, {}), ReceiptFilter(Scope::book(kCardA), {}, {}));
    EXPECT_NE(ReceiptFilter(Scope::book(kBook), {}, {}), ReceiptFilter(Scope::category(kBook), {}, {}));
    EXPECT_NE(Token::month(2026, 3), Token::month(2026, 4));
    // Here and in the next two lines the payload numbers or ids are the same on both sides, so
    // only the kind can keep the tokens apart.
    EXPECT_NE(Token::month(2026, 3), Token::quarter(2026, 3));
    EXPECT_NE(Token::year(30), Token::lastDays(30));
    EXPECT_NE(Token::category(kBook), Token::book(kBook));
    // Digits are compared as an ordered list, so the same two entries swapped give a different
    // token.
    EXPECT_NE(Token::cardDigits({QStringLiteral("1"), QStringLiteral("2")}),
              Token::cardDigits({QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_NE(Token::anyOf({}), Token::anyOf({Token::toPay()}));
}

TEST(ReceiptFilter, equalValuesHashAlike)
{
    // The trailing zero is a difference in spelling, not in value. As the two tokens compare
    // equal, their hashes have to agree for the same seed, or a set could hold both.
    const Token a = Token::minimumTotal(amount("12.50"));
    const Token b = Token::minimumTotal(amount("12.5"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a, 3), qHash(b, 3));

    // Canonically equivalent texts are the same text.
    const ReceiptFilter composed(Scope::all(), QStringLiteral("caf\u00e9"),
                                 {Token::merchant(QStringLiteral("\u00e9"))});
    // The composed text has one code point for the accented letter, the decomposed one has a plain
    // e followed by a combining accent. Hashing the raw code units would separate them although
    // equality joins them.
    const ReceiptFilter decomposed(Scope::all(), QStringLiteral("cafe\u0301"),
                                   {Token::merchant(QStringLiteral("e\u0301"))});
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed, 0), qHash(decomposed, 0));

    // Every token case, and nested groups, hash consistently in a set.
    QSet<Token> set;
    for (const Token& token : oneOfEach())
        set.insert(token);
    for (const Token& token : oneOfEach())
        set.insert(token);
    // The second round builds fresh but equal tokens, so the set must stay at the size of one
    // round. A kind whose hash or equality ignored equal payloads would show up as an extra entry.
    EXPECT_EQ(set.size(), oneOfEach().size());
    QSet<ReceiptFilter> filters{ReceiptFilter(Scope::all(), {}, oneOfEach()),
                                ReceiptFilter(Scope::all(), {}, oneOfEach()),
                                ReceiptFilter(Scope::all(), {}, {Token::anyOf(oneOfEach())})};
    // The first two filters are equal and collapse into one. The third holds the same tokens
    // inside a single group, which is a different filter, so two remain.
    EXPECT_EQ(filters.size(), 2);
    QSet<Scope> scopes{Scope::tag(kBook), Scope::tag(kBook), Scope::tag(kCardA), Scope::all()};
    // The repeated tag scope counts once; the tag with another id and the scope for everything
    // make three.
    EXPECT_EQ(scopes.size(), 3);
}

TEST(SplitWords, givesTheWordsBetweenWhiteSpace)
{
    struct Case {
        QString text;
        QStringList words;
    };
    // Leading, trailing and repeated white space yields no empty words, so "a  b" gives two words,
    // and text of nothing but white space gives an empty list, just as empty text does.
    const std::vector<Case> table = {
        {QStringLiteral("  lunch\tparis\n"), {QStringLiteral("lunch"), QStringLiteral("paris")}},
        {QString(), {}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("\r\n\t\v\f"), {}},
        {QStringLiteral("one"), {QStringLiteral("one")}},
        {QStringLiteral("a  b"), {QStringLiteral("a"), QStringLiteral("b")}},
        // No-break, ideographic and thin spaces, line and paragraph separators, NEL.
        {QStringLiteral("a\u00a0b\u3000c\u2009d\u2028e\u2029f\u0085g"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
          QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g")}},
        // A zero-width space is no White_Space: it stays inside the word.
        {QStringLiteral("a\u200bb c"), {QStringLiteral("a\u200bb"), QStringLiteral("c")}},
        // Characters beyond the BMP stay whole.
        {QStringLiteral("\U0001D11E\U0001F600 x"),
         {QStringLiteral("\U0001D11E\U0001F600"), QStringLiteral("x")}},
        {QStringLiteral("12,50 \u20ac"), {QStringLiteral("12,50"), QStringLiteral("\u20ac")}},
    };
    for (const Case& c : table) {
        EXPECT_EQ(splitWords(c.text), c.words) << c.text.toStdString();
        // The same expectation is put to the filter, so searchWords() must split exactly as the
        // free function does.
        EXPECT_EQ(ReceiptFilter(Scope::all(), c.text, {}).searchWords(), c.words) << c.text.toStdString();
    }
}

TEST(ReceiptFilter, cardMentionsAreFoundAtAnyDepthButDigitsDoNotCount)
{
    struct Case {
        const char* name;
        QList<Token> tokens;
        bool mentions;
    };
    // A condition counts by its field, not by whether it names a card: the rule without a
    // reference is reported, the rule on the book field is not. Digit tokens hold no card id, so
    // they are not reported even when their list is empty.
    const std::vector<Case> table = {
        {"nothing", {}, false},
        {"card", {Token::card(kCardA)}, true},
        {"card digits only", {Token::cardDigits({QStringLiteral("1234")}), Token::cardDigits({})}, false},
        {"card rule with reference", {Token::condition(cardRule(kCardA))}, true},
        {"card rule without reference", {Token::condition(cardRule(std::nullopt))}, true},
        {"rule on another field", {Token::condition(SmartCondition(Field::book, Op::is))}, false},
        {"deep in groups",
         {Token::year(1), Token::anyOf({Token::anyOf({Token::toPay(), Token::card(kCardB)})})},
         true},
        {"groups without cards", {Token::anyOf({Token::anyOf({Token::cardDigits({})})})}, false},
    };
    for (const Case& c : table) {
        EXPECT_EQ(ReceiptFilter(Scope::all(), {}, c.tokens).mentionsCards(), c.mentions) << c.name;
    }
}

TEST(ReceiptFilter, resolvingCardsReplacesCardReferencesWithTheirDigits)
{
    // Starts with digits that do not match what the lookup gives for this card, to show that
    // resolving replaces old digits and does not keep or extend them.
    SmartCondition staleDigits = cardRule(kCardB);
    staleDigits.digits = QStringList{QStringLiteral("0000")};
    // Carries a real card's id on a tag rule. If resolving went by the id and not the field, this
    // rule would gain digits and the list of calls would hold kCardA twice.
    SmartCondition otherField(Field::tag, Op::is);
    otherField.reference = kCardA;
    // The tokens mix references at the top level and two groups deep with tokens that must pass
    // through as they are. Their order matters, as the expected list and the recorded calls both
    // follow it.
    const ReceiptFilter filter(Scope::book(kBook), QStringLiteral("coffee"),
                               {Token::card(kUnknownCard), Token::year(2025), Token::condition(staleDigits),
                                Token::anyOf({Token::year(2025), Token::anyOf({Token::card(kCardA)})}),
                                Token::condition(otherField), Token::condition(cardRule(std::nullopt)),
                                Token::cardDigits({QStringLiteral("4321")})});

    RecordingLookup lookup;
    ReceiptFilter resolved = filter.resolvingCards(lookup.lookup());

    SmartCondition refreshed = cardRule(kCardB);
    refreshed.digits = QStringList{QStringLiteral("9999")};
    const QList<Token> expected{
        Token::cardDigits({}), // no card has that id
        Token::year(2025),
        Token::condition(refreshed),
        Token::anyOf({Token::year(2025),
                      Token::anyOf({Token::cardDigits({QStringLiteral("1234"), QStringLiteral("5678")})})}),
        Token::condition(otherField),             // not a card rule: untouched
        Token::condition(cardRule(std::nullopt)), // no reference: no digits
        Token::cardDigits({QStringLiteral("4321")}),
    };
    EXPECT_EQ(resolved.tokens, expected);
    // Checked separately to make the distinction plain: a rule without a reference has no digit
    // list at all, whereas a card that was not found has an empty one.
    EXPECT_FALSE(resolved.tokens[5].payload<SmartCondition>().digits.has_value());
    // Resolving carries the version over and does not stamp the filter anew.
    EXPECT_EQ(resolved.version, filter.version);
    EXPECT_EQ(resolved.scope, filter.scope);
    EXPECT_EQ(resolved.text, filter.text);
    // Once per reference, depth first; never for a rule without one.
    EXPECT_EQ(lookup.calls, (QList<QUuid>{kUnknownCard, kCardB, kCardA}));
    // The filter itself keeps its references.
    EXPECT_EQ(filter.tokens.front(), Token::card(kUnknownCard));
}

TEST(ReceiptFilter, aCardRuleWithoutReferenceLosesEarlierDigits)
{
    // Digits follow from the reference, so when the reference is absent, digits left from before
    // are cleared rather than kept. The lookup is not asked, since there is no id to ask about.
    SmartCondition rule = cardRule(std::nullopt);
    rule.digits = QStringList{QStringLiteral("1111")};
    const ReceiptFilter filter(Scope::all(), {}, {Token::condition(rule)});
    EXPECT_TRUE(filter.mentionsCards());
    RecordingLookup lookup;
    const ReceiptFilter resolved = filter.resolvingCards(lookup.lookup());
    EXPECT_EQ(resolved.tokens, QList<Token>{Token::condition(cardRule(std::nullopt))});
    EXPECT_TRUE(lookup.calls.isEmpty());
    // Still a card rule, so still reported.
    EXPECT_TRUE(resolved.mentionsCards());
}

TEST(ReceiptFilter, filtersWithoutCardReferencesResolveToThemselves)
{
    const ReceiptFilter digitsOnly(Scope::all(), {},
                                   {Token::cardDigits({QStringLiteral("1234")}), Token::toPay()});
    RecordingLookup lookup;
    EXPECT_FALSE(digitsOnly.mentionsCards());
    EXPECT_EQ(digitsOnly.resolvingCards(lookup.lookup()), digitsOnly);
    // The lambda is called at once and drops the tokens that mention a card, which is the card
    // token alone: the sample condition is on the merchant, and digit tokens do not count. One
    // lookup serves both filters, so the final check on its calls covers the two of them.
    const ReceiptFilter everyOther(Scope::folder(kBook), QStringLiteral("x"), [] {
        QList<Token> tokens = oneOfEach();
        tokens.removeIf([](const Token& t) { return t.mentionsCard(); });
        return tokens;
    }());
    EXPECT_EQ(everyOther.resolvingCards(lookup.lookup()), everyOther);
    EXPECT_TRUE(lookup.calls.isEmpty());
}

TEST(ReceiptFilter, dateTokensAreTheFivePeriodCases)
{
    for (const Token& token : oneOfEach()) {
        const Token::Kind kind = token.kind();
        // The expectation lists the kinds by hand, so a new date kind fails here until it is
        // added. A group is not a date token, although the sample group contains a year.
        const bool expected = kind == Token::Kind::year || kind == Token::Kind::month ||
                              kind == Token::Kind::quarter || kind == Token::Kind::lastDays ||
                              kind == Token::Kind::yesterday;
        EXPECT_EQ(token.isDate(), expected) << rawValue(kind).toStdString();
    }
}

// Relative periods are read in the calendar's own time zone.
class RelativePeriods : public ::testing::TestWithParam<const char*> {
protected:
    Calendar calendar() const { return Calendar(QTimeZone(GetParam())); }
    // The date is built in the zone under test, so the day, month and year are the local ones, and
    // the result is unwrapped without a check.
    Date day(int year, int month, int day) const { return calendar().date(year, month, day).value(); }
    // Late in the evening, where other zones already have the next day.
    Date evening(int year, int month, int dayOfMonth) const
    {
        // Adds 84600 seconds, which is 23:30 on these days. For Los Angeles that is already the
        // next day in UTC, so a count made in UTC would slip into the next month at a month's end.
        return day(year, month, dayOfMonth).addingSeconds(23 * 3600 + 30 * 60);
    }
};

TEST_P(RelativePeriods, monthsCountFromTheDatesMonthAcrossYears)
{
    struct Case {
        int year, month, day;
        qint64 offset;
        qint64 expectedYear, expectedMonth;
    };
    // Counting in whole months, May 2026 is 2026 * 12 + 4 = 24316; less 17 is 24299, which is 2024
    // * 12 + 11, so December 2024. The day of the month plays no part: 31 January plus one month
    // is February, not a date spilled into March. The last row goes back 24301 months from January
    // 2026 and lands in December of year 0.
    const Case table[] = {
        {2026, 1, 15, -1, 2025, 12}, {2026, 3, 31, 0, 2026, 3},   {2026, 3, 31, -1, 2026, 2},
        {2026, 1, 31, 1, 2026, 2},   {2026, 12, 1, 1, 2027, 1},   {2026, 5, 10, -17, 2024, 12},
        {2026, 5, 10, 24, 2028, 5},  {2024, 2, 29, -12, 2023, 2}, {2026, 1, 1, -12 * 2025 - 1, 0, 12},
    };
    for (const Case& c : table) {
        for (const Date date : {day(c.year, c.month, c.day), evening(c.year, c.month, c.day)}) {
            const Token token = Token::relativeMonth(c.offset, date, calendar());
            // The kind is asserted first because the payload is then read as a month.
            ASSERT_EQ(token.kind(), Token::Kind::month);
            EXPECT_EQ(token.payload<Token::Month>(), (Token::Month{c.expectedYear, c.expectedMonth}))
                << c.year << "-" << c.month << "-" << c.day << " " << c.offset;
        }
    }
}

TEST_P(RelativePeriods, quartersCountFromTheDatesQuarterAcrossYears)
{
    struct Case {
        int year, month, day;
        qint64 offset;
        qint64 expectedYear, expectedQuarter;
    };
    // Counting in quarters, August 2026 is 2026 * 4 + 2 = 8106; less 7 is 8099, which is 2024 * 4
    // + 3, so the fourth quarter of 2024. For the last row the count is 4 - 6 = -2, which has to
    // round down to year -1 with remainder 2, the third quarter. Division that rounds toward zero
    // would give year 0 and a negative remainder.
    const Case table[] = {
        {2026, 2, 10, -1, 2025, 4},
        {2026, 12, 30, 1, 2027, 1},
        {2026, 3, 31, 0, 2026, 1},
        {2026, 4, 1, 0, 2026, 2},
        {2026, 6, 30, 0, 2026, 2},
        {2026, 7, 1, 0, 2026, 3},
        {2026, 10, 1, 0, 2026, 4},
        {2026, 8, 15, -7, 2024, 4},
        {2026, 8, 15, 9, 2028, 4},
        // Counts below year 0 still give quarters from 1 to 4.
        {1, 1, 1, -1, 0, 4},
        {1, 1, 1, -6, -1, 3},
    };
    for (const Case& c : table) {
        for (const Date date : {day(c.year, c.month, c.day), evening(c.year, c.month, c.day)}) {
            const Token token = Token::relativeQuarter(c.offset, date, calendar());
            ASSERT_EQ(token.kind(), Token::Kind::quarter);
            EXPECT_EQ(token.payload<Token::Quarter>(), (Token::Quarter{c.expectedYear, c.expectedQuarter}))
                << c.year << "-" << c.month << "-" << c.day << " " << c.offset;
        }
    }
}

// Runs both parameterised tests in a zone ahead of UTC, one behind it and UTC itself, so a
// mistaken shift in either direction shows up.
INSTANTIATE_TEST_SUITE_P(TimeZones, RelativePeriods,
                         ::testing::Values("Pacific/Auckland", "America/Los_Angeles", "UTC"),
                         qb::testsupport::paramNames([](const char* zone) { return zone; }));

TEST(RelativePeriodsAcrossZones, oneInstantIsInTheMonthAndQuarterOfEachZone)
{
    // 31 March 2026 20:00 UTC is still March in Los Angeles and already
    // April, in the second quarter, in Auckland.
    const Calendar utc(QTimeZone::utc());
    // At this instant it is 13:00 on 31 March in Los Angeles and 09:00 on 1 April in Auckland.
    const Date instant = utc.date(2026, 3, 31).value().addingSeconds(20 * 3600);
    const Calendar losAngeles(QTimeZone("America/Los_Angeles"));
    const Calendar auckland(QTimeZone("Pacific/Auckland"));
    EXPECT_EQ(Token::relativeMonth(0, instant, losAngeles), Token::month(2026, 3));
    EXPECT_EQ(Token::relativeMonth(0, instant, auckland), Token::month(2026, 4));
    EXPECT_EQ(Token::relativeQuarter(0, instant, losAngeles), Token::quarter(2026, 1));
    EXPECT_EQ(Token::relativeQuarter(0, instant, auckland), Token::quarter(2026, 2));
    // The offset is applied to the local month: April in Auckland less one is March, although the
    // instant is still in March by UTC.
    EXPECT_EQ(Token::relativeMonth(-1, instant, auckland), Token::month(2026, 3));
}

TEST(RelativePeriodsAcrossZones, extremeOffsetsAndDatesGiveAPeriodWithoutFailing)
{
    const Calendar calendar(QTimeZone("Europe/Berlin"));
    const Date date = calendar.date(2026, 6, 15).value();
    // Added to a month or quarter count, this offset is beyond what qint64 can hold. The year that
    // results is left open; the checks ask only that the month or quarter stays in its valid
    // range.
    const qint64 huge = std::numeric_limits<qint64>::max();
    const Token month = Token::relativeMonth(huge, date, calendar);
    EXPECT_GE(month.payload<Token::Month>().month, 1);
    EXPECT_LE(month.payload<Token::Month>().month, 12);
    const Token back = Token::relativeMonth(std::numeric_limits<qint64>::min(), date, calendar);
    EXPECT_GE(back.payload<Token::Month>().month, 1);
    EXPECT_LE(back.payload<Token::Month>().month, 12);
    const Token quarter = Token::relativeQuarter(std::numeric_limits<qint64>::min(), date, calendar);
    EXPECT_GE(quarter.payload<Token::Quarter>().quarter, 1);
    EXPECT_LE(quarter.payload<Token::Quarter>().quarter, 4);
    // A date beyond the calendar's range reads as its nearest end.
    EXPECT_EQ(Token::relativeMonth(0, Date(std::numeric_limits<double>::quiet_NaN()), calendar),
              Token::relativeMonth(0, Date::distantPast(), calendar));
    // A finite value far too large must give the same month as the latest date, just as the line
    // above pairs not-a-number with the earliest one.
    EXPECT_EQ(Token::relativeMonth(0, Date(1e300), calendar),
              Token::relativeMonth(0, Date::distantFuture(), calendar));
}

} // namespace
} // namespace qb::core
