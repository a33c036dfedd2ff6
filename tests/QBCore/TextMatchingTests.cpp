/*
 * Pins the two text helpers behind matching: foldForMatching, which turns a name into a comparison
 * key, and containsVisibleCharacter, which tells whether a text holds more than format characters.
 * Both run through tables whose cases become separate tests, followed by single tests for what a
 * table cannot hold, such as a changed locale or half a surrogate pair.
 */
#include "QBCore/Queries/TextMatching.h"

#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "ReadableText.h"

#include <QList>

#include <cstdio>

using qb::core::containsVisibleCharacter;
using qb::core::foldForMatching;
using qb::foundation::Locale;

namespace {

using qb::testsupport::readable;

std::string key(const char* utf8)
{
    return foldForMatching(QString::fromUtf8(utf8)).toStdString();
}

struct FoldCase {
    const char* input;
    const char* expected;
};

// Without this googletest would show the struct as raw bytes or pointers. It stands in the same
// namespace as FoldCase so that it is found.
void PrintTo(const FoldCase& c, std::ostream* out)
{
    *out << readable(c.input);
}

class FoldForMatching : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldForMatching, foldsThenTrims)
{
    const FoldCase& c = GetParam();
    EXPECT_EQ(key(c.input), c.expected) << '"' << c.input << '"';
}

// Folding drops case, accents and character width, and ß becomes ss; white space is then trimmed
// at the ends only, so the two inner spaces of "Corner  Shop" survive.
INSTANTIATE_TEST_SUITE_P(
    Table, FoldForMatching,
    testing::Values(FoldCase{"", ""}, FoldCase{" \t\n \r\n", ""}, FoldCase{"  Café\n", "cafe"},
                    FoldCase{"CAFE", "cafe"}, FoldCase{"ＡＢＣ", "abc"},
                    FoldCase{"Corner  Shop", "corner  shop"}, FoldCase{"Corner Shop", "corner shop"},
                    FoldCase{"Müller & Söhne GmbH", "muller & sohne gmbh"}, FoldCase{"STRASSE", "strasse"},
                    FoldCase{"Straße", "strasse"},
                    FoldCase{"\u3000Name\u00A0", "name"},       // ideographic and no-break space
                    FoldCase{"\u2028Shop\u2029\u0085", "shop"}, // line and paragraph separators, next line
                    FoldCase{"ｶﾌｪ", "カフェ"}, FoldCase{" \u0301 ", ""},
                    FoldCase{"\u200EShop", "\u200Eshop"}), // a format mark is not white space
    qb::testsupport::paramNames([](const FoldCase& c) { return c.input; }));

TEST(FoldForMatching, namesWithDifferentInnerSpacingDoNotMatch)
{
    EXPECT_NE(foldForMatching(QStringLiteral("Corner  Shop")),
              foldForMatching(QStringLiteral("Corner Shop")));
    EXPECT_EQ(foldForMatching(QString::fromUtf8(" CORNER SHÖP ")),
              foldForMatching(QStringLiteral("corner shop")));
}

// One side has precomposed letters, the other base letters followed by combining marks; they look
// alike but differ as code units.
TEST(FoldForMatching, canonicallyEquivalentNamesMatch)
{
    EXPECT_EQ(foldForMatching(QString::fromUtf8("Crème Brûlée")),
              foldForMatching(QString::fromUtf8("Cre\u0300me Bru\u0302le\u0301e")));
}

class FoldForMatchingLocale : public testing::Test {
protected:
    // The locale is set through a static call and would outlast the test; TearDown also runs after
    // a failed assertion.
    void TearDown() override { Locale::setCurrent(QString()); }
};

TEST_F(FoldForMatchingLocale, isTheSameInEveryLocale)
{
    const std::string before = key("Istanbul İZMİR Ärger");
    Locale::setCurrent(QStringLiteral("tr_TR"));
    EXPECT_EQ(key("Istanbul İZMİR Ärger"), before);
    Locale::setCurrent(QStringLiteral("de_DE"));
    EXPECT_EQ(key("Istanbul İZMİR Ärger"), before);
    // Fixes the key itself, since three equal but wrong keys would pass the comparisons above.
    EXPECT_EQ(before, "istanbul izmir arger");
}

struct VisibleCase {
    const char16_t* text;
    bool visible;
};

void PrintTo(const VisibleCase& c, std::ostream* out)
{
    *out << readable(QStringView(c.text));
}

class ContainsVisibleCharacter : public testing::TestWithParam<VisibleCase> {};

TEST_P(ContainsVisibleCharacter, looksPastFormatCharacters)
{
    const VisibleCase& c = GetParam();
    const QStringView text(c.text);
    EXPECT_EQ(containsVisibleCharacter(text), c.visible) << text.toString().toStdString();
}

// Only format characters are looked past: a space, a line feed and even the control character
// U+0007 count as visible.
INSTANTIATE_TEST_SUITE_P(
    Table, ContainsVisibleCharacter,
    testing::Values(VisibleCase{u"", false}, VisibleCase{u"\u200E", false}, VisibleCase{u"\u200E5", true},
                    VisibleCase{u" ", true}, VisibleCase{u"\n", true}, VisibleCase{u"\u0007", true},
                    VisibleCase{u"\u200E\u200F\u200B\u200C\u200D\u2066\u2069\uFEFF\u00AD", false},
                    VisibleCase{u"\u202A1\u202C", true},
                    // Outside the BMP: a format tag is one scalar, not two surrogates.
                    VisibleCase{u"\U000E0001\U000E0041", false}, VisibleCase{u"\U0001F600", true},
                    VisibleCase{u"\u200E\U0001D173", false}),
    qb::testsupport::paramNames([](const VisibleCase& c) { return c.text; }));

TEST(ContainsVisibleCharacter, countsAnUnpairedSurrogateAsVisible)
{
    // 0xDB40 is the first half of the pair for U+E0001, a format tag in the table above. Alone it
    // forms no scalar, so it must not pass for one. The view gets its length explicitly because
    // the array has no terminating zero.
    const QChar lone[] = {QChar(0x200E), QChar(0xDB40)};
    EXPECT_TRUE(containsVisibleCharacter(QStringView(lone, 2)));
}

} // namespace
