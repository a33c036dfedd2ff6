// The rule-based reader's shared helpers: normalisation, the document's
// decimal separator, amount recognition and parsing, keyword matching and
// the cached pattern matcher.

#include "QBExtraction/Reading/ReceiptRules.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"

#include <QSet>

#include <thread>
#include <vector>

namespace qb::extraction {
namespace {

using core::RegionProfile;
using ReceiptRules::TextRange;

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList strings(std::initializer_list<const char*> rows)
{
    QStringList list;
    for (const char* row : rows) {
        list.append(q(row));
    }
    return list;
}

// Amounts as their plain decimal texts, so a whole list compares at once.
QStringList texts(const QList<foundation::Decimal>& values)
{
    QStringList list;
    for (const foundation::Decimal& value : values) {
        list.append(value.toString());
    }
    return list;
}

QString rangesText(const QList<TextRange>& ranges)
{
    QStringList parts;
    for (const TextRange& range : ranges) {
        parts.append(QStringLiteral("%1-%2").arg(range.start).arg(range.end));
    }
    return parts.join(u' ');
}

// ---------------------------------------------------------------------------
// Normalised rows

TEST(ReceiptRulesNormalized, removesDiacriticsFoldsWidthAndUpperCases)
{
    EXPECT_EQ(ReceiptRules::normalized(q("Café")), q("CAFE"));
    EXPECT_EQ(ReceiptRules::normalized(q("Cafe\xCC\x81")), q("CAFE")); // decomposed é
    EXPECT_EQ(ReceiptRules::normalized(q("Σύνολο Φ.Π.Α.")), q("ΣΥΝΟΛΟ Φ.Π.Α."));
    EXPECT_EQ(ReceiptRules::normalized(q("ＴＯＴＡＬ １２.５０")), q("TOTAL 12.50"));
    EXPECT_EQ(ReceiptRules::normalized(q("Espèces")), q("ESPECES"));
    EXPECT_EQ(ReceiptRules::normalized(q("")), q(""));
}

TEST(ReceiptRulesAmountRows, replacesPercentageExpressionsByOneSpace)
{
    const QStringList cleaned = ReceiptRules::amountRows(strings({
        "TOTAL (IVA 21% INCL.) 12,10",
        "TAX 10% ON 25.00 2.50",
        "ΦΠΑ 24% ΕΠΙ 10,00 2,40",
        "SERVICE 18% OF $40.00 7.20",
        "SUBTOTAL 10.00",
    }));
    EXPECT_EQ(cleaned, strings({
                           "TOTAL   12,10",
                           "TAX   2.50",
                           "ΦΠΑ   2,40",
                           "SERVICE   7.20",
                           "SUBTOTAL 10.00",
                       }));
}

// ---------------------------------------------------------------------------
// The document's decimal separator

TEST(ReceiptRulesAmountFormat, followsTheMoreFrequentSeparatorElseTheRegion)
{
    struct Case {
        std::initializer_list<const char*> rows;
        RegionProfile region;
        AmountFormat expected;
    };
    const Case cases[] = {
        {{"12,50", "12,50", "3.00"}, RegionProfile::unitedStates, AmountFormat::comma()},
        {{"1.50", "2.50", "3,00"}, RegionProfile::greece, AmountFormat::point()},
        // No two-decimal numbers: the region's habit.
        {{"TOTAL 10", "THANK YOU"}, RegionProfile::greece, AmountFormat::comma()},
        {{"TOTAL 10", "THANK YOU"}, RegionProfile::spain, AmountFormat::comma()},
        {{"TOTAL 10", "THANK YOU"}, RegionProfile::unitedStates, AmountFormat::point()},
        {{"TOTAL 10", "THANK YOU"}, RegionProfile::generic, AmountFormat::point()},
        // A tie counts like none.
        {{"1.50 2,50"}, RegionProfile::spain, AmountFormat::comma()},
        {{"1.50 2,50"}, RegionProfile::generic, AmountFormat::point()},
        // Three digits after the separator are a grouping, not decimals.
        {{"12,500 1.25"}, RegionProfile::spain, AmountFormat::point()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AmountFormat::detect(strings(c.rows), c.region), c.expected)
            << strings(c.rows).join(u'|').toStdString();
    }
    EXPECT_EQ(AmountFormat::detect({}, RegionProfile::spain), AmountFormat::comma());
}

// ---------------------------------------------------------------------------
// Amounts

TEST(ReceiptRulesAmounts, readsTwoDecimalAmountsInOrder)
{
    struct Case {
        const char* text;
        AmountFormat format;
        std::initializer_list<const char*> expected;
    };
    const Case cases[] = {
        {"TOTAL 12.50 3.00", AmountFormat::point(), {"12.5", "3"}},
        {"1,234.56", AmountFormat::point(), {"1234.56"}},
        {"1 234.56", AmountFormat::point(), {"1234.56"}},
        {"1,234,567.89", AmountFormat::point(), {"1234567.89"}},
        {"-3.00 refund", AmountFormat::point(), {"-3"}},
        {"$12.50", AmountFormat::point(), {"12.5"}},
        {"12.5 one decimal", AmountFormat::point(), {}},
        {"21.00% off", AmountFormat::point(), {}},
        {"21.00 % off", AmountFormat::point(), {}},
        {"05/12.34", AmountFormat::point(), {}},
        {"12.34/56", AmountFormat::point(), {}},
        {"1234.567", AmountFormat::point(), {}},
        {"12,50 with the point", AmountFormat::point(), {}},
        {"1.234,56", AmountFormat::comma(), {"1234.56"}},
        {"1 234,56 €", AmountFormat::comma(), {"1234.56"}},
        {"12,50 3,00", AmountFormat::comma(), {"12.5", "3"}},
        {"-0,99", AmountFormat::comma(), {"-0.99"}},
        {"3.00 with the comma", AmountFormat::comma(), {}},
        {"", AmountFormat::point(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(ReceiptRules::amounts(q(c.text), c.format)), strings(c.expected)) << c.text;
    }
}

TEST(ReceiptRulesParseAmount, keepsDigitsSignAndTheDecimalSeparator)
{
    using testsupport::dec;
    EXPECT_EQ(ReceiptRules::parseAmount(q("1.234,56"), AmountFormat::comma()), dec("1234.56"));
    EXPECT_EQ(ReceiptRules::parseAmount(q("1,234.56"), AmountFormat::point()), dec("1234.56"));
    EXPECT_EQ(ReceiptRules::parseAmount(q("1 234.56"), AmountFormat::point()), dec("1234.56"));
    EXPECT_EQ(ReceiptRules::parseAmount(q("-3.00"), AmountFormat::point()), dec("-3"));
    EXPECT_EQ(ReceiptRules::parseAmount(q("EUR 0,10"), AmountFormat::comma()), dec("0.1"));
    // Nothing left to read, or digits of another script: no amount.
    EXPECT_FALSE(ReceiptRules::parseAmount(q("abc"), AmountFormat::point()));
    EXPECT_FALSE(ReceiptRules::parseAmount(q(""), AmountFormat::point()));
    EXPECT_FALSE(ReceiptRules::parseAmount(q("١٢.٥٠"), AmountFormat::point()));
    EXPECT_FALSE(ReceiptRules::parseAmount(q("1.2.3"), AmountFormat::point()));
}

// ---------------------------------------------------------------------------
// Keyword matching

TEST(ReceiptRulesKeywordRanges, acceptsWholeWordsOutsideExcludedPhrases)
{
    struct Case {
        std::initializer_list<const char*> keywords;
        const char* line;
        std::initializer_list<const char*> excluded;
        const char* expected;
    };
    const std::initializer_list<const char*> total{"TOTAL"};
    const Case cases[] = {
        {{"SUBTOTAL"}, "SUBTOTAL 10.00", {}, "0-8"},
        // A letter after or before the occurrence: no whole word.
        {{"SUBTOTAL"}, "SUBTOTALS 10.00", {}, ""},
        {total, "SUBTOTAL 10.00", {}, ""},
        // Digits and punctuation are no letters; the ends of the line count as spaces.
        {total, "TOTAL12.00", {}, "0-5"},
        {total, "=TOTAL=", {}, "1-6"},
        {total, "TOTAL", {}, "0-5"},
        {{"ΣΥΝΟΛΟ"}, "ΣΥΝΟΛΟΝ 5,00", {}, ""},
        {{"TAX"}, "TAX ID 123456789", {"TAX ID"}, ""},
        {{"TAX"}, "TAX ID 123456789 TAX 1.00", {"TAX ID"}, "17-20"},
        // The first-listed of two overlapping keywords wins.
        {{"TOTAL", "GRAND TOTAL"}, "GRAND TOTAL 5.00", {}, "6-11"},
        {{"GRAND TOTAL", "TOTAL"}, "GRAND TOTAL 5.00", {}, "0-11"},
        // Every occurrence, sorted by start whatever the table order.
        {{"TIP", "TAX"}, "TAX 1.00 TIP 2.00 TAX 0.50", {}, "0-3 9-12 18-21"},
        // An empty keyword or phrase occurs nowhere.
        {{"", "TIP"}, "TIP 1.00", {""}, "0-3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            rangesText(ReceiptRules::keywordRanges(strings(c.keywords), q(c.line), strings(c.excluded))),
            q(c.expected))
            << c.line;
    }
}

TEST(ReceiptRulesKeywordRanges, excludedPhrasesAreFoundOnePastTheOther)
{
    // Excluded occurrences do not overlap one another: "TIP TIP" covers the
    // first and second words, then the third and fourth, so the fifth stands.
    EXPECT_EQ(rangesText(ReceiptRules::keywordRanges({q("TIP")}, q("TIP TIP TIP TIP TIP"), {q("TIP TIP")})),
              q("16-19"));
}

TEST(ReceiptRulesKeywordAmounts, takesTheFirstAmountAfterElseTheLastBefore)
{
    const QStringList total{q("TOTAL")};
    const auto amountsOf = [&](const QStringList& keywords, std::initializer_list<const char*> rows,
                               const QStringList& excluded = {}) {
        return texts(ReceiptRules::keywordAmounts(keywords, excluded, strings(rows), AmountFormat::point()));
    };
    EXPECT_EQ(amountsOf(total, {"TOTAL 10.00 20.00"}), strings({"10"}));
    EXPECT_EQ(amountsOf(total, {"10.00 TOTAL"}), strings({"10"}));
    EXPECT_EQ(amountsOf(total, {"5.00 7.00 TOTAL"}), strings({"7"}));
    EXPECT_EQ(amountsOf(total, {"TOTAL", "12.00"}), QStringList{});
    // Over all rows in order, one amount per accepted occurrence.
    EXPECT_EQ(amountsOf(total, {"TOTAL 1.00", "ITEM 3.00", "TOTAL 2.00 TOTAL 4.00"}),
              strings({"1", "2", "4"}));
    EXPECT_EQ(amountsOf({q("TAX"), q("TOTAL")}, {"5.00 TAX TOTAL"}), strings({"5", "5"}));
    EXPECT_EQ(amountsOf(total, {"TOTAL SAVINGS 3.00", "TOTAL 9.00"}, {q("TOTAL SAVINGS")}), strings({"9"}));
}

// ---------------------------------------------------------------------------
// The cached pattern matcher

TEST(ReceiptRulesRegexMatches, givesTheFirstGroupOrTheWholeMatch)
{
    EXPECT_EQ(ReceiptRules::regexMatches(q("#(\\d+)"), q("#12 and #345")), strings({"12", "345"}));
    EXPECT_EQ(ReceiptRules::regexMatches(q("\\d+"), q("a1 b22 c333")), strings({"1", "22", "333"}));
    EXPECT_EQ(ReceiptRules::regexMatches(q("(\\d)(\\w)"), q("1a 2b")), strings({"1", "2"}));
    EXPECT_EQ(ReceiptRules::regexMatches(q("x"), q("")), QStringList{});
    // A first group that took no part in a match gives that match no text.
    EXPECT_EQ(ReceiptRules::regexMatches(q("(a)?b"), q("ab b")), strings({"a"}));
    // ICU syntax: look-behind and Unicode properties.
    EXPECT_EQ(ReceiptRules::regexMatches(q("(?<=€)\\p{Nd}+"), q("€12 $3")), strings({"12"}));
}

TEST(ReceiptRulesRegexMatches, aPatternThatDoesNotCompileMatchesNothing)
{
    const QString broken = q("(unclosed [group");
    EXPECT_EQ(ReceiptRules::regexMatches(broken, q("unclosed [group")), QStringList{});
    // The failure is remembered: asked again, the same answer.
    EXPECT_EQ(ReceiptRules::cachedExpression(broken), nullptr);
    EXPECT_EQ(ReceiptRules::regexMatches(broken, q("anything")), QStringList{});
}

TEST(ReceiptRulesRegexMatches, compilesEachPatternOnceForAllThreads)
{
    // Given patterns no other test uses, asked for by several threads at once
    constexpr int threadCount = 8;
    constexpr int patternCount = 40;
    QStringList patterns;
    for (int i = 0; i < patternCount; ++i) {
        patterns.append(QStringLiteral("cache-%1-(\\d+)").arg(i));
    }
    std::vector<std::vector<const foundation::RegularExpression*>> seen(threadCount);
    std::vector<int> wrongAnswers(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (int i = 0; i < patternCount; ++i) {
                    // Each thread starts at a different pattern, so first
                    // compilations race with lookups.
                    const int index = (i + t * 5) % patternCount;
                    const QString text = QStringLiteral("cache-%1-%2 cache-%1-7").arg(index).arg(t);
                    if (ReceiptRules::regexMatches(patterns[index], text) !=
                        QStringList{QString::number(t), QStringLiteral("7")}) {
                        ++wrongAnswers[t];
                    }
                    if (round == 0) {
                        seen[t].push_back(ReceiptRules::cachedExpression(patterns[index]));
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    // Then every thread got the right matches and the same compiled expression
    // for each pattern
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_EQ(wrongAnswers[t], 0) << "thread " << t;
    }
    for (int i = 0; i < patternCount; ++i) {
        const foundation::RegularExpression* expected = ReceiptRules::cachedExpression(patterns[i]);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(expected->pattern(), patterns[i]);
        for (int t = 0; t < threadCount; ++t) {
            const int position = ((i - t * 5) % patternCount + patternCount) % patternCount;
            EXPECT_EQ(seen[t][position], expected) << "pattern " << i << " thread " << t;
        }
    }
}

} // namespace
} // namespace qb::extraction
