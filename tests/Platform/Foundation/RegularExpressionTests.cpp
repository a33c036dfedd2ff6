/*
 * Checks the regular expression wrapper: whole and partial matching, search from a position,
 * captured groups, listing all matches, error texts, moves and use from several threads. Matches
 * are compared through render, which turns ranges and groups into a short string, so one literal
 * in a table states position, length and groups together. Further tests pin down the limit on
 * backtracking, where a search that runs too long counts as finding nothing and yet ordinary
 * patterns must still get through long texts.
 */
#include "Platform/Foundation/RegularExpression.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "ReadableText.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using qb::foundation::RegularExpression;
using Option = RegularExpression::Option;

namespace {

using qb::testsupport::readable;

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// "start+length" for each match, groups in brackets: "3+2[3+2,-1+0]".
std::string render(const RegularExpression::Match& match)
{
    // Positions and lengths are in UTF-16 code units, as the emoji rows of the table show.
    std::string out = std::to_string(match.range.start) + "+" + std::to_string(match.range.length);
    if (!match.groups.isEmpty()) {
        out += "[";
        // The list holds the capture groups without the whole match. A group that took no part
        // appears as -1+0, which keeps the later groups at their own index.
        for (qsizetype i = 0; i < match.groups.size(); ++i) {
            out += (i > 0 ? "," : "") + std::to_string(match.groups[i].start) + "+" +
                   std::to_string(match.groups[i].length);
        }
        out += "]";
    }
    return out;
}

std::string render(const QList<RegularExpression::Match>& matches)
{
    std::string out;
    // Matches are separated by one space, and an empty list gives "", which is what the tables use
    // for no match.
    for (const auto& match : matches) {
        out += (out.empty() ? "" : " ") + render(match);
    }
    return out;
}

struct WholeCase {
    const char* pattern;
    RegularExpression::Options options;
    const char* text;
    bool whole;
    // An empty match is "0+0" here, so it stays distinct from no match at all.
    const char* first; // rendered first match, "" for none
};

void PrintTo(const WholeCase& c, std::ostream* out)
{
    *out << readable(c.pattern) << " options " << c.options.toInt() << " on " << readable(c.text);
}

class RegularExpressionMatching : public testing::TestWithParam<WholeCase> {};

TEST_P(RegularExpressionMatching, matchesWholeOrPart)
{
    const WholeCase& c = GetParam();
    const RegularExpression regex(utf8(c.pattern), c.options);
    // Stops the test on a pattern that does not compile, since every later expectation would fail
    // for that one reason.
    ASSERT_TRUE(regex.isValid()) << regex.errorString().toStdString();
    const QString text = utf8(c.text);
    EXPECT_EQ(regex.matchesWhole(text), c.whole) << c.pattern << " on " << c.text;
    const auto first = regex.firstMatch(text);
    EXPECT_EQ(first ? render(*first) : std::string(), c.first) << c.pattern << " on " << c.text;
}

// The row "a|ab" on "ab" shows that the two calls differ: firstMatch takes the first alternative
// and gives 0+1, while matchesWhole must go on to the second one to cover the text. In the date
// row the match starts at 3 and runs for 7 units, the year is 3+4, the month 8+2, and the optional
// day took no part.
INSTANTIATE_TEST_SUITE_P(
    Table, RegularExpressionMatching,
    testing::Values(WholeCase{"\\d+", {}, "123", true, "0+3"}, WholeCase{"\\d+", {}, "123a", false, "0+3"},
                    WholeCase{"\\d+", {}, "ab 12 cd", false, "3+2"}, WholeCase{"\\d+", {}, "none", false, ""},
                    WholeCase{"a|ab", {}, "ab", true, "0+1"}, WholeCase{"", {}, "", true, "0+0"},
                    WholeCase{"total", {}, "TOTAL", false, ""},
                    WholeCase{"total", Option::caseInsensitive, "TOTAL", true, "0+5"},
                    WholeCase{"straße", Option::caseInsensitive, "STRASSE", true, "0+7"},
                    WholeCase{"^b$", {}, "a\nb\nc", false, ""},
                    WholeCase{"^b$", Option::anchorsMatchLines, "a\nb\nc", false, "2+1"},
                    WholeCase{"a.b", {}, "a\nb", false, ""},
                    WholeCase{"a.b", Option::dotMatchesLineSeparators, "a\nb", true, "0+3"},
                    WholeCase{"a b # letters", {}, "ab", false, ""},
                    WholeCase{"a b # letters", Option::allowCommentsAndWhitespace, "ab", true, "0+2"},
                    // Positions count UTF-16 code units: each emoji is two.
                    WholeCase{"b+", {}, "😀a😀bb", false, "5+2"}, WholeCase{".", {}, "😀", true, "0+2"},
                    WholeCase{"(\\p{So})x", {}, "a😀x", false, "1+3[1+2]"},
                    WholeCase{
                        "(\\d{4})-(\\d{2})(?:-(\\d{2}))?", {}, "on 2024-05 ok", false, "3+7[3+4,8+2,-1+0]"}),
    qb::testsupport::paramNames([](const WholeCase& c) {
        // Pattern and text both go into the name, because \d+ alone heads four rows. The options
        // are not part of it, so the two "total" rows pass the same pair.
        return qb::testsupport::nameOf(c.pattern, c.text);
    }));

TEST(RegularExpression, findsFromAGivenPosition)
{
    const RegularExpression regex(QStringLiteral("\\d+"));
    // The digits sit at 1, at 3 to 4 and at 6 to 8, so a search from 2 finds 3+2, and one from 4
    // starts inside "22" and finds 4+1.
    const QString text = QStringLiteral("a1b22c333");
    const auto fromStart = regex.firstMatch(text, 0);
    ASSERT_TRUE(fromStart);
    EXPECT_EQ(render(*fromStart), "1+1");
    const auto fromTwo = regex.firstMatch(text, 2);
    ASSERT_TRUE(fromTwo);
    EXPECT_EQ(render(*fromTwo), "3+2");
    const auto fromFour = regex.firstMatch(text, 4);
    ASSERT_TRUE(fromFour);
    EXPECT_EQ(render(*fromFour), "4+1"); // the tail of "22"
    // A start at the end, past the end or below zero is answered with no match and not with an
    // error.
    EXPECT_FALSE(regex.firstMatch(text, text.size()));
    EXPECT_FALSE(regex.firstMatch(text, text.size() + 1));
    EXPECT_FALSE(regex.firstMatch(text, -1));
}

TEST(RegularExpression, capturedGivesTheTextOfEachGroup)
{
    const RegularExpression regex(QStringLiteral("(\\w+)@(\\w+)(\\.org)?"));
    const QString text = utf8("mail: jörg@example now");
    const auto match = regex.firstMatch(text);
    // The match is dereferenced from here on, so a missing one has to end the test.
    ASSERT_TRUE(match);
    EXPECT_EQ(match->captured(text, 0), utf8("jörg@example"));
    EXPECT_EQ(match->captured(text, 1), utf8("jörg"));
    EXPECT_EQ(match->captured(text, 2), QStringLiteral("example"));
    // QString treats null and empty as equal, so these checks accept either.
    EXPECT_EQ(match->captured(text, 3), QString()); // took no part
    EXPECT_EQ(match->captured(text, 4), QString()); // no such group
    EXPECT_EQ(match->captured(text, -1), QString());
    // A match stores ranges and not text, so captured needs the text that was searched; a range
    // that does not fit the given text yields an empty string.
    EXPECT_EQ(match->captured(QStringView(), 1), QString()); // not the text that was searched
}

struct AllCase {
    const char* pattern;
    const char* text;
    const char* matches;
};

void PrintTo(const AllCase& c, std::ostream* out)
{
    *out << readable(c.pattern) << " on " << readable(c.text);
}

class RegularExpressionAllMatches : public testing::TestWithParam<AllCase> {};

TEST_P(RegularExpressionAllMatches, findsEveryMatchInOrder)
{
    const AllCase& c = GetParam();
    const RegularExpression regex(utf8(c.pattern));
    ASSERT_TRUE(regex.isValid()) << regex.errorString().toStdString();
    EXPECT_EQ(render(regex.allMatches(utf8(c.text))), c.matches) << c.pattern << " on " << c.text;
}

// Matches do not overlap: "aa" in "aaaaa" gives 0+2 and 2+2, and the fifth letter is left over.
// After an empty match the search has to move on by itself, so "x*" on "ab" matches at 0, 1 and at
// the end, 2.
INSTANTIATE_TEST_SUITE_P(
    Table, RegularExpressionAllMatches,
    testing::Values(AllCase{"\\d+", "a1b22c333", "1+1 3+2 6+3"}, AllCase{"\\d+", "none", ""},
                    AllCase{"aa", "aaaaa", "0+2 2+2"}, AllCase{"x*", "ab", "0+0 1+0 2+0"},
                    AllCase{"(\\d)(x)?", "1x2", "0+2[0+1,1+1] 2+1[2+1,-1+0]"},
                    AllCase{"\\p{So}", "😀a😀", "0+2 3+2"}),
    qb::testsupport::paramNames([](const AllCase& c) { return qb::testsupport::nameOf(c.pattern, c.text); }));

struct InvalidCase {
    const char* pattern;
    const char* error;
};

void PrintTo(const InvalidCase& c, std::ostream* out)
{
    *out << readable(c.pattern);
}

class RegularExpressionInvalid : public testing::TestWithParam<InvalidCase> {};

// An invalid pattern still gives a usable object: it keeps the pattern and the error text, and
// each search answers with no match.
TEST_P(RegularExpressionInvalid, saysWhyAndMatchesNothing)
{
    const InvalidCase& c = GetParam();
    const RegularExpression regex(utf8(c.pattern));
    EXPECT_FALSE(regex.isValid());
    EXPECT_EQ(regex.errorString().toStdString(), c.error);
    EXPECT_EQ(regex.pattern(), utf8(c.pattern));
    EXPECT_FALSE(regex.matchesWhole(utf8(c.pattern)));
    EXPECT_FALSE(regex.firstMatch(utf8(c.pattern)));
    EXPECT_TRUE(regex.allMatches(utf8(c.pattern)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, RegularExpressionInvalid,
                         testing::Values(InvalidCase{"(abc", "U_REGEX_MISMATCHED_PAREN at offset 4"},
                                         InvalidCase{"ab)", "U_REGEX_MISMATCHED_PAREN at offset 3"},
                                         InvalidCase{"[z-a]", "U_REGEX_INVALID_RANGE at offset 4"},
                                         InvalidCase{"a{2,1}", "U_REGEX_MAX_LT_MIN at offset 6"},
                                         InvalidCase{"*", "U_REGEX_RULE_SYNTAX at offset 1"},
                                         InvalidCase{"a\n(b",
                                                     "U_REGEX_MISMATCHED_PAREN at offset 2 of line 2"}),
                         qb::testsupport::paramNames([](const InvalidCase& c) { return c.pattern; }));

TEST(RegularExpression, catastrophicBacktrackingCountsAsNoMatch)
{
    // The nested repeats can divide the run of a's in exponentially many ways, and the final "!"
    // makes $ fail for each of them.
    const RegularExpression regex(QStringLiteral("(a+)+$"));
    const QString text = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(regex.firstMatch(text));
    EXPECT_FALSE(regex.matchesWhole(text));
    EXPECT_TRUE(regex.allMatches(text).isEmpty());
    // Unbounded, this input takes hours; bounded, well under a second each.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The same pattern still matches where it can.
    EXPECT_TRUE(regex.matchesWhole(QStringLiteral("aaaa")));
}

TEST(RegularExpression, allMatchesKeepsTheMatchesFoundBeforeTheLimit)
{
    // The x at 0 matches through the first alternative, which leaves the group unused. The attempt
    // at 1 then runs into the limit, and the scan ends there: the last x, at 38, is not reported.
    const RegularExpression regex(QStringLiteral("x|(a+)+$"));
    const QString text = QStringLiteral("x") + QString(36, QChar(u'a')) + QStringLiteral("!x");
    EXPECT_EQ(render(regex.allMatches(text)), "0+1[-1+0]");
}

TEST(RegularExpression, ordinaryPatternsScanLongTextsWithinTheLimit)
{
    const RegularExpression regex(QStringLiteral("[A-Z][a-z]+ \\d+"));
    QString text;
    // Builds more than half a million characters with one match per round. "line" starts in lower
    // case and does not match, and the last number is 19999 * 7 = 139993.
    for (int k = 0; k < 20000; ++k) {
        text += QStringLiteral("line %1 of Receipt %2; ").arg(k).arg(k * 7);
    }
    const QList<RegularExpression::Match> matches = regex.allMatches(text);
    // last() needs a non-empty list, so a wrong count must stop the test here.
    ASSERT_EQ(matches.size(), 20000);
    EXPECT_EQ(matches.last().captured(text, 0), QStringLiteral("Receipt 139993"));
}

TEST(RegularExpression, movesKeepTheCompiledPattern)
{
    RegularExpression original(QStringLiteral("b+"));
    RegularExpression moved(std::move(original));
    EXPECT_TRUE(moved.isValid());
    EXPECT_EQ(moved.pattern(), QStringLiteral("b+"));
    EXPECT_TRUE(moved.matchesWhole(QStringLiteral("bbb")));

    // The target starts out invalid, so the assignment has to replace its error state as well as
    // its pattern.
    RegularExpression assigned(QStringLiteral("("));
    EXPECT_FALSE(assigned.isValid());
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.isValid());
    EXPECT_TRUE(assigned.errorString().isEmpty());
    EXPECT_EQ(render(assigned.allMatches(QStringLiteral("abba"))), "1+2");
}

TEST(RegularExpression, oneObjectServesManyThreads)
{
    const RegularExpression regex(QStringLiteral("(\\d+)-(\\d+)"));
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while earlier threads are running.
        threads.emplace_back([&, t] {
            // Each thread searches its own numbers, "x 3-33 y" for t = 3, so match state leaking
            // from another thread would show up as wrong digits.
            const QString text = QStringLiteral("x %1-%2 y").arg(t).arg(t * 11);
            for (int k = 0; k < 500; ++k) {
                const auto match = regex.firstMatch(text);
                // The check for no match comes first and guards the dereferences after it.
                if (!match || match->captured(text, 1) != QString::number(t) ||
                    match->captured(text, 2) != QString::number(t * 11)) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
