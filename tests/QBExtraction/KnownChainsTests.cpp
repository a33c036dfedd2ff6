/*
 * Checks how store chains are recognised by name, from the table itself up to searches in running
 * text. The first test pins the table's contents and order; three parameterized suites then feed
 * UTF-8 inputs to normalized, canonicalName and firstMention and compare the answers as plain
 * strings. The last test works on FoldedText directly, whose matches are found in a folded form
 * but reported as ranges in the original. Each case struct has its own PrintTo, so a failing case
 * shows readable input.
 */
#include "QBExtraction/Reading/KnownChains.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "ReadableText.h"

#include <QSet>

#include <optional>

using qb::extraction::FoldedText;
using qb::extraction::KnownChain;
namespace KnownChains = qb::extraction::KnownChains;

namespace {

using qb::testsupport::readable;

std::string text(const std::optional<QString>& value)
{
    return value ? value->toStdString() : std::string("(none)");
}

TEST(KnownChainsTable, holdsEveryChainInItsFixedOrder)
{
    const QList<KnownChain>& chains = KnownChains::all();
    // Stops here on a wrong count, because first(), last() and at(1) below need a list that is
    // long enough. The count of distinct names further down has to change with it.
    ASSERT_EQ(chains.size(), 138);

    EXPECT_EQ(chains.first().name, QStringLiteral("Walmart"));
    EXPECT_EQ(chains.first().aliases,
              (QStringList{QStringLiteral("Wal-Mart"), QStringLiteral("Walmart Supercenter")}));
    EXPECT_EQ(chains.at(1).name, QStringLiteral("Target"));
    EXPECT_TRUE(chains.at(1).aliases.isEmpty());
    EXPECT_EQ(chains.last().name, QStringLiteral("DIRECTV"));
    EXPECT_EQ(chains.last().aliases, QStringList{QStringLiteral("DirecTV")});

    // Gives a pointer into the list, or nullptr for a missing name, which is why each use below
    // asserts before it reads the aliases.
    const auto find = [&](const QString& name) -> const KnownChain* {
        for (const KnownChain& chain : chains) {
            if (chain.name == name)
                return &chain;
        }
        return nullptr;
    };
    const KnownChain* maxx = find(QStringLiteral("T.J. Maxx"));
    ASSERT_NE(maxx, nullptr);
    EXPECT_EQ(maxx->aliases, (QStringList{QStringLiteral("TJ Maxx"), QStringLiteral("TJMaxx")}));
    const KnownChain* reilly = find(QStringLiteral("O'Reilly Auto Parts"));
    ASSERT_NE(reilly, nullptr);
    EXPECT_EQ(reilly->aliases, (QStringList{QStringLiteral("O'Reilly"), QStringLiteral("OReilly")}));
    const KnownChain* world = find(QStringLiteral("World Market"));
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->aliases,
              (QStringList{QStringLiteral("Cost Plus World Market"), QStringLiteral("Cost Plus")}));

    // Nordstrom Rack comes before Nordstrom, the longer name first.
    qsizetype rack = -1;
    // With -1 as the start for both, the check below also fails when neither name is found, since
    // -1 is not -1 + 1 = 0.
    qsizetype nordstrom = -1;
    QSet<QString> names;
    for (qsizetype i = 0; i < chains.size(); ++i) {
        names.insert(chains.at(i).name);
        if (chains.at(i).name == QStringLiteral("Nordstrom Rack"))
            rack = i;
        if (chains.at(i).name == QStringLiteral("Nordstrom"))
            nordstrom = i;
    }
    EXPECT_EQ(names.size(), 138);
    EXPECT_EQ(nordstrom, rack + 1);
}

struct NormalizedCase {
    const char* input;
    const char* expected;
};

void PrintTo(const NormalizedCase& c, std::ostream* out)
{
    *out << readable(c.input);
}

class KnownChainsNormalized : public testing::TestWithParam<NormalizedCase> {};

// Case survives, as do letters outside ASCII. Each run of other characters becomes one space and
// the ends are trimmed: in "O'Reilly -- Auto" the apostrophe and the " -- " each leave a single
// space.
TEST_P(KnownChainsNormalized, collapsesEverythingButLettersDigitsAndAmpersands)
{
    const NormalizedCase& c = GetParam();
    EXPECT_EQ(KnownChains::normalized(QString::fromUtf8(c.input)).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, KnownChainsNormalized,
                         testing::Values(NormalizedCase{"Wal*Mart", "Wal Mart"},
                                         NormalizedCase{"  AT&T  ", "AT&T"},
                                         NormalizedCase{"O'Reilly -- Auto\tParts!", "O Reilly Auto Parts"},
                                         NormalizedCase{"Café Valéro #12", "Café Valéro 12"},
                                         NormalizedCase{"?!.,", ""}, NormalizedCase{"", ""},
                                         NormalizedCase{"ΑΒ Βασιλόπουλος", "ΑΒ Βασιλόπουλος"},
                                         NormalizedCase{"7-Eleven", "7 Eleven"}),
                         qb::testsupport::paramNames([](const NormalizedCase& c) { return c.input; }));

struct LookupCase {
    const char* input;
    const char* expected; // "(none)" for no chain
};

void PrintTo(const LookupCase& c, std::ostream* out)
{
    *out << readable(c.input);
}

class KnownChainsCanonicalName : public testing::TestWithParam<LookupCase> {};

// The text must match a name or alias in full once case and punctuation are evened out: "WALMART
// SUPERCENTER" is an alias of Walmart, but with "#1234" behind it nothing matches. "*** ---" has
// no letters or digits left and must give no chain.
TEST_P(KnownChainsCanonicalName, namesTheChainThatTheWholeTextNames)
{
    const LookupCase& c = GetParam();
    EXPECT_EQ(text(KnownChains::canonicalName(QString::fromUtf8(c.input))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownChainsCanonicalName,
    testing::Values(LookupCase{"The Home Depot", "The Home Depot"},
                    LookupCase{"home depot", "The Home Depot"}, LookupCase{"HOME-DEPOT", "The Home Depot"},
                    LookupCase{"Home Depot Inc", "(none)"}, LookupCase{"WALMART SUPERCENTER #1234", "(none)"},
                    LookupCase{"WALMART SUPERCENTER", "Walmart"}, LookupCase{"Wal*Mart", "Walmart"},
                    LookupCase{"wal-mart", "Walmart"}, LookupCase{"at&t", "AT&T"},
                    LookupCase{"  Peet's  ", "Peet's Coffee"}, LookupCase{"ampm", "ARCO"},
                    LookupCase{"7 ELEVEN", "7-Eleven"}, LookupCase{"*** ---", "(none)"},
                    LookupCase{"", "(none)"}),
    qb::testsupport::paramNames([](const LookupCase& c) { return c.input; }));

struct MentionCase {
    const char* input;
    // When true, a mention counts only if it is written with a capital: "We target savings" gives
    // no chain, while "target deals at Target" passes over the first word and takes the last.
    bool requireCapital;
    const char* expected;
};

void PrintTo(const MentionCase& c, std::ostream* out)
{
    *out << readable(c.input) << (c.requireCapital ? " capital" : "");
}

class KnownChainsFirstMention : public testing::TestWithParam<MentionCase> {};

// Position in the text decides, not the table's order: "TARGET and Walmart" gives Target although
// Walmart comes first in the table. Of two names that start at the same place, as in "Nordstrom
// Rack", the longer one is expected.
TEST_P(KnownChainsFirstMention, findsTheEarliestWholeWordMention)
{
    const MentionCase& c = GetParam();
    EXPECT_EQ(text(KnownChains::firstMention(QString::fromUtf8(c.input), c.requireCapital)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownChainsFirstMention,
    testing::Values(
        MentionCase{"Thank you for shopping at TARGET and Walmart", false, "Target"},
        MentionCase{"Nordstrom Rack", false, "Nordstrom Rack"},
        MentionCase{"Nordstrom Rack", true, "Nordstrom Rack"},
        MentionCase{"targeted offers", false, "(none)"}, MentionCase{"We target savings", true, "(none)"},
        MentionCase{"We target savings", false, "Target"},
        // A refused occurrence does not end the search for that name.
        MentionCase{"targeted deals at TARGET", false, "Target"},
        MentionCase{"target deals at Target", true, "Target"}, MentionCase{"Café Valéro", false, "Valero"},
        MentionCase{"Cafe\u0301 VALE\u0301RO", false, "(none)"}, // a lone mark splits the word
        MentionCase{"Straße 5, Target", false, "Target"},        // folding lengthens the text before
        MentionCase{"MIKEA store", false, "(none)"}, MentionCase{"Order at target.com", false, "Target"},
        MentionCase{"Paid at SAMS CLUB #6612", false, "Sam's Club"},
        MentionCase{"Bought at Dollar Tree, not Dollar General", false, "Dollar Tree"},
        MentionCase{"!!! ...", false, "(none)"}, MentionCase{"", false, "(none)"}),
    qb::testsupport::paramNames([](const MentionCase& c) {
        // Test names must be unique within a suite, and some inputs appear with both settings, so
        // the flag goes into the name.
        return qb::testsupport::nameOf(c.requireCapital ? "capital" : "any", c.input);
    }));

TEST(FoldedText, mapsMatchesBackToWholeOriginalCharacters)
{
    // "ß" folds to two letters: positions after it shift in the folded form.
    const QString street = QString::fromUtf8("Straße Target");
    const FoldedText folded(street);
    // Ranges are start and exclusive end in the original string. In the folded "strasse target"
    // the match starts at 8; taking off the extra "s" gives 7.
    EXPECT_EQ(folded.find(FoldedText::fold(u"target")), (FoldedText::Range{7, 13}));
    EXPECT_EQ(folded.find(FoldedText::fold(u"STRASSE")), (FoldedText::Range{0, 6}));
    // Half of a folded character is no match.
    EXPECT_EQ(folded.find(FoldedText::fold(u"stras")), std::nullopt);
    // The start offset counts in the original too: 8 lies behind the "T" at 7. Read as a folded
    // position, 8 would be the start of "target" and give a match.
    EXPECT_EQ(folded.find(FoldedText::fold(u"target"), 8), std::nullopt);
    EXPECT_EQ(folded.find(QString()), std::nullopt);

    // A decomposed accent folds away; the match still covers it.
    const QString decomposed = QString::fromUtf8("Vale\u0301ro!");
    EXPECT_EQ(FoldedText(decomposed).find(FoldedText::fold(u"VALERO")), (FoldedText::Range{0, 7}));

    // Characters outside the basic plane count as one character.
    const QString emoji = QString::fromUtf8("\U0001F600 Ébano");
    // The emoji takes two UTF-16 units and the space one, so "Ébano" starts at 3 and its five
    // letters end at 8.
    EXPECT_EQ(FoldedText(emoji).find(FoldedText::fold(u"ebano")), (FoldedText::Range{3, 8}));
}

} // namespace
