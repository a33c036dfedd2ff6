/*
 * Checks text folding, Unicode character predicates, trimming, upper-casing, locale-aware
 * comparison, containment search and grapheme counting. Fixed tables give readable expectations,
 * while the oracle tests compare many generated inputs with a second computation: referenceFold
 * for text::fold, and the UTF-16 overload for the UTF-8 containment search. Folding and
 * upper-casing must give the same result whatever the current locale is, whereas the comparison
 * without a locale argument must follow it. Tests that set the current locale use LocaleOverride,
 * so that the setting does not reach the next test.
 */
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Text.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "ReadableText.h"

#include <QList>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace text = qb::foundation::text;
using qb::foundation::Locale;
using text::FoldOption;
using text::FoldOptions;

namespace {

using qb::testsupport::readable;

constexpr FoldOptions allFolding =
    FoldOption::caseInsensitive | FoldOption::diacriticInsensitive | FoldOption::widthInsensitive;

// Goes through UTF-8 in both directions, so the tables can hold plain literals and a failure
// prints readable text.
std::string folded(const char* utf8, FoldOptions options)
{
    return text::fold(QString::fromUtf8(utf8), options).toStdString();
}

// Restores the system locale after tests that set one.
class LocaleOverride : public testing::Test {
protected:
    void TearDown() override { Locale::setCurrent(QString()); }
};

// --- fold --------------------------------------------------------------------

struct FoldCase {
    const char* input;
    FoldOptions options;
    const char* expected;
};

void PrintTo(const FoldCase& c, std::ostream* out)
{
    *out << readable(c.input) << " options " << c.options.toInt() << " gives " << readable(c.expected);
}

class Fold : public testing::TestWithParam<FoldCase> {};

TEST_P(Fold, givesTheFoldedForm)
{
    const FoldCase& c = GetParam();
    EXPECT_EQ(folded(c.input, c.options), c.expected) << c.input << " options " << c.options.toInt();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fold,
    testing::Values(
        // Empty and plain ASCII.
        FoldCase{"", allFolding, ""}, FoldCase{"Receipt No. 42", allFolding, "receipt no. 42"},
        FoldCase{"Receipt No. 42", {}, "Receipt No. 42"},
        FoldCase{"^`~ 'quoted'", allFolding, "^`~ 'quoted'"}, // ASCII accents are not marks
        // Each option alone and together.
        FoldCase{"Café", FoldOption::caseInsensitive, "café"},
        FoldCase{"Café", FoldOption::diacriticInsensitive, "Cafe"}, FoldCase{"Café", allFolding, "cafe"},
        FoldCase{"ÅNGSTRÖM Ærø", allFolding, "angstrom ærø"},
        FoldCase{"Tiếng Việt", allFolding, "tieng viet"}, FoldCase{"Ελληνικά ΆΈ", allFolding, "ελληνικα αε"},
        FoldCase{"Ł ø đ", allFolding, "ł ø đ"},
        // Full case folding, without a locale.
        FoldCase{"Straße", FoldOption::caseInsensitive, "strasse"},
        FoldCase{"ẞ", FoldOption::caseInsensitive, "ss"},
        FoldCase{"İ", FoldOption::caseInsensitive, "i\u0307"}, FoldCase{"İ", allFolding, "i"},
        FoldCase{"ﬁ", FoldOption::caseInsensitive, "fi"}, FoldCase{"ΣΊΣΥΦΟΣ", allFolding, "σισυφοσ"},
        FoldCase{"\U00010400", FoldOption::caseInsensitive, "\U00010428"}, // Deseret, outside the BMP
        // Width: full-width and half-width forms only, not a full NFKC.
        FoldCase{"ＡＢＣ", allFolding, "abc"}, FoldCase{"ＡＢＣ", FoldOption::widthInsensitive, "ABC"},
        FoldCase{"ＡＢＣ", FoldOption::caseInsensitive, "ａｂｃ"}, FoldCase{"１２３", allFolding, "123"},
        FoldCase{"ｶﾀｶﾅ", FoldOption::widthInsensitive, "カタカナ"},
        FoldCase{"ｶﾞ", FoldOption::widthInsensitive, "ガ"}, // the voiced mark composes
        FoldCase{"ｶﾞ", allFolding, "カ"},                   // ... and is a mark
        FoldCase{"ﾝ", FoldOption::widthInsensitive, "ン"},
        FoldCase{"\uFFC2", FoldOption::widthInsensitive, "\u314F"},
        FoldCase{"a\u3000b", FoldOption::widthInsensitive, "a b"},
        FoldCase{"ﬁ ² ① ㎏", FoldOption::widthInsensitive, "ﬁ ² ① ㎏"}, FoldCase{"ＡＢＣ", {}, "ＡＢＣ"},
        // Marks: leading, stacked, and composed back when kept.
        FoldCase{"\u0301a", allFolding, "a"}, FoldCase{"e\u0301", {}, "é"},
        FoldCase{"q\u0323\u0307", FoldOption::caseInsensitive, "q\u0323\u0307"},
        FoldCase{"d\u0307\u0323", FoldOption::caseInsensitive, "ḍ\u0307"},
        // Hangul syllables decompose into letters, not marks, and come back.
        FoldCase{"한국어", allFolding, "한국어"}, FoldCase{"\u1112\u1161\u11AB", {}, "한"}),
    qb::testsupport::paramNames([](const FoldCase& c) {
        // Both input and expected text go into the name, since inputs such as "Café" occur in
        // several rows with different options.
        return qb::testsupport::nameOf(c.input, c.expected);
    }));

// Two spellings of the same text that Unicode defines as canonically equivalent, such as one
// composed letter against a letter followed by its mark.
struct EquivalentCase {
    const char* first;
    const char* second;
};

void PrintTo(const EquivalentCase& c, std::ostream* out)
{
    *out << readable(c.first) << " and " << readable(c.second);
}

class FoldEquivalence : public testing::TestWithParam<EquivalentCase> {};

TEST_P(FoldEquivalence, canonicallyEquivalentTextsFoldEqually)
{
    const EquivalentCase& c = GetParam();
    // The values 0 to 7 run through each combination of three options held in the low three bits,
    // including no options at all.
    for (int set = 0; set < 8; ++set) {
        const auto options = FoldOptions::fromInt(set);
        EXPECT_EQ(folded(c.first, options), folded(c.second, options)) << c.first << " options " << set;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FoldEquivalence,
    testing::Values(EquivalentCase{"Café", "Cafe\u0301"}, EquivalentCase{"ḍ\u0307", "d\u0307\u0323"},
                    EquivalentCase{"ḋ\u0323", "d\u0323\u0307"}, EquivalentCase{"ᾳ", "α\u0345"},
                    EquivalentCase{"\u0386\u0345", "\u0391\u0301\u0345"}, EquivalentCase{"\u212B", "Å"},
                    EquivalentCase{"Å", "A\u030A"}, EquivalentCase{"한", "\u1112\u1161\u11AB"},
                    EquivalentCase{"ガ", "カ\u3099"}),
    qb::testsupport::paramNames([](const EquivalentCase& c) {
        return qb::testsupport::nameOf(c.first, c.second);
    }));

TEST_F(LocaleOverride, foldIsTheSameInEveryLocale)
{
    const std::string before = folded("ISTANBUL İ ı", allFolding);
    // Turkish, Azerbaijani and Lithuanian have case rules of their own; a Turkish lower-casing,
    // for instance, would turn "I" into "ı". German serves as an ordinary locale beside them.
    for (const char* identifier : {"tr_TR", "az_AZ", "lt_LT", "de_DE"}) {
        Locale::setCurrent(QString::fromLatin1(identifier));
        EXPECT_EQ(folded("ISTANBUL İ ı", allFolding), before) << identifier;
    }
    // Agreement between locales is not enough, so the result is also compared with a fixed text.
    // The dotless "ı" is a letter without a mark and stays, while "İ" loses its dot.
    EXPECT_EQ(before, "istanbul i ı");
}

// An independent reading of the folding rules, stage by stage over whole
// strings, to check the character tables and the folding run by run against.
QString referenceFold(const QString& input, FoldOptions options)
{
    // The normalizer calls below share this status, and it is checked once at the end.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString s(reinterpret_cast<const char16_t*>(input.utf16()), int32_t(input.size()));
    // Width comes first, because the mapping can produce letters and marks that the later stages
    // must see: "ﾞ" becomes the combining mark U+3099, which can then compose or be removed.
    if (options.testFlag(FoldOption::widthInsensitive)) {
        icu::UnicodeString mapped;
        // Advances by whole code points: two units for U+10400, and one for a BMP character or an
        // unpaired surrogate.
        for (int32_t i = 0; i < s.length(); i += U16_LENGTH(s.char32At(i))) {
            const UChar32 c = s.char32At(i);
            const int32_t type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
            icu::UnicodeString mapping;
            // Only the wide and narrow decomposition types are mapped, and everything else is
            // copied. That is why "ﬁ" and "²", which have other compatibility types, survive this
            // option.
            if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd->getRawDecomposition(c, mapping)) {
                mapped.append(mapping);
            } else {
                mapped.append(c);
            }
        }
        s = mapped;
    }
    // Decomposing puts the marks into canonical order before case folding. This matters for
    // U+0345, which folds to the letter "ι": a mark standing after it would otherwise end up on
    // the wrong base.
    s = nfd->normalize(s, status);
    if (options.testFlag(FoldOption::caseInsensitive)) {
        // Folding can yield composed characters or a new sequence of marks, so the text is
        // decomposed again before marks are removed.
        s = nfd->normalize(s.foldCase(), status);
    }
    if (options.testFlag(FoldOption::diacriticInsensitive)) {
        icu::UnicodeString kept;
        for (int32_t i = 0; i < s.length(); i += U16_LENGTH(s.char32At(i))) {
            // Works only on decomposed text, because "é" as one code point is a letter and would
            // keep its accent. Spacing marks such as U+09BE belong to another category and stay.
            if (u_charType(s.char32At(i)) != U_NON_SPACING_MARK) {
                kept.append(s.char32At(i));
            }
        }
        s = kept;
    }
    // Composes whatever is left, so that a kept accent and a Hangul syllable come back as single
    // characters.
    s = nfc->normalize(s, status);
    EXPECT_TRUE(U_SUCCESS(status));
    // The length is passed because the ICU buffer need not end in a null character.
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

TEST(FoldOracle, randomTextsFoldAsTheWholeStringRulesSay)
{
    // Characters that interact with their neighbours, mixed with ones that
    // do not: marks of several classes, width forms with voiced marks,
    // conjoining jamo, iota subscripts, expanding case foldings, surrogates.
    const std::vector<char32_t> palette = {
        U'a',          U'E',          U'i',          U'I',          U's',          U'Z',      U' ',
        U'1',          U'.',          U'é',          U'Å',          U'ß',          U'ẞ',      U'İ',
        U'ı',          U'ﬁ',          U'ŉ',          U'ΐ',          U'ᾳ',          U'ᾼ',      U'Α',
        U'ι',          U'\u0345',     U'\u0301',     U'\u0300',     U'\u0308',     U'\u0323', U'\u0327',
        U'\u0307',     U'\u031B',     U'\u093C',     U'\u0941',     U'क',          U'\u0F71', U'\u0F72',
        U'\u0F80',     U'Ａ',         U'ａ',         U'ｶ',          U'ﾞ',          U'ﾟ',      U'ﾊ',
        U'\u3099',     U'\u309A',     U'か',         U'は',         U'\u3000',     U'ￂ',      U'\u1100',
        U'\u1161',     U'\u11A8',     U'가',         U'각',         U'\u212B',     U'\u2126', U'\U00010400',
        U'\U00010428', U'\U0001D400', U'\U0001D165', U'\U0001D16D', U'\U000E0001', U'\u200E', U'ǅ',
        U'ǈ',          U'\u0313',     U'ά',          U'ῷ',          U'\u05B0',     U'\u05D0', U'\u0CBF',
        U'\u0CD5',     U'\u0CC6',     U'\u09C7',     U'\u09BE'};
    // The fixed seed makes a failure repeatable. The standard leaves the algorithm of
    // uniform_int_distribution open, so another standard library may draw other texts from the
    // same seed.
    std::mt19937 random(20240917);
    std::uniform_int_distribution<std::size_t> pick(0, palette.size() - 1);
    // Zero is included, so empty inputs are drawn as well.
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 4000; ++round) {
        QString input;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            const char32_t c = palette[pick(random)];
            // A character outside the BMP is appended as two units, so the input can be longer
            // than n.
            input.append(QChar::fromUcs4(c));
        }
        // Taking the round modulo 8 gives each option set 500 of the 4000 rounds.
        const auto options = FoldOptions::fromInt(round % 8);
        ASSERT_EQ(text::fold(input, options).toStdString(), referenceFold(input, options).toStdString())
            << "input " << input.toStdString() << " options " << options.toInt();
    }
}

TEST(FoldOracle, everyBmpCharacterFoldsAsTheWholeStringRulesSay)
{
    // Alone and between neighbours that do and do not interact with it.
    for (int set : {1, 2, 4, 7}) {
        const auto options = FoldOptions::fromInt(set);
        // The counter is a char32_t because a 16-bit one would wrap at 0xFFFF and the loop would
        // not end. ASCII is left to a test of its own.
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            // Surrogate code points are not characters by themselves; unpaired ones have their own
            // test.
            if (c >= 0xD800 && c < 0xE000) {
                continue;
            }
            const QString character = QStringView(QChar::fromUcs4(c)).toString();
            // The character stands after a letter and before an acute accent, then between "b" and
            // a voiced sound mark, and last at the end of the text. Each place gives it another
            // chance to compose or reorder.
            const QString input = QStringLiteral("A") + character + QStringLiteral("\u0301b") + character +
                                  QStringLiteral("\u3099") + character;
            // ASSERT stops at the first difference; a fault in a common rule could otherwise print
            // thousands of failures.
            ASSERT_EQ(text::fold(input, options), referenceFold(input, options))
                << "U+" << std::hex << uint32_t(c) << " options " << set;
        }
    }
}

TEST(Fold, asciiIsOnlyLowerCasedWhateverItsPosition)
{
    // Every ASCII character, starting at each offset of a word of four units,
    // and followed by a non-ASCII tail.
    QString all;
    // Starts at zero, so the null character is part of the text and has to pass through like any
    // other.
    for (char16_t c = 0; c < 0x80; ++c) {
        all.append(QChar(c));
    }
    for (int offset = 0; offset < 4; ++offset) {
        for (const QString& tail : {QString(), QString::fromUtf8("É")}) {
            // Rotates the text: offset 1 starts at U+0001 and puts U+0000 at the end. Each
            // character thus moves through the positions of a word while the whole set stays
            // present.
            const QString input = all.mid(offset) + all.left(offset) + tail;
            QString lowered = input;
            for (QChar& c : lowered) {
                // The expected text is worked out by hand and not with a library call: "A", 0x41,
                // becomes 0x61, and units outside A to Z stay as they are.
                if (c >= u'A' && c <= u'Z') {
                    c = QChar(c.unicode() + 0x20);
                }
            }
            const QString expectedTail = tail.isEmpty() ? QString() : QString::fromUtf8("é");
            // The loop above leaves "É" alone, so the tail is cut off and its folded form is put
            // in its place. For an empty tail nothing is cut.
            EXPECT_EQ(text::fold(input, FoldOption::caseInsensitive),
                      lowered.chopped(tail.size()) + expectedTail);
            EXPECT_EQ(text::fold(input, FoldOption::widthInsensitive), input) << offset;
        }
    }
}

TEST(Fold, unpairedSurrogatesPassThrough)
{
    // Built from single units because UTF-8 cannot express a lone surrogate. The high one is
    // followed by "B" and the low one ends the text, so they do not form a pair.
    const QChar units[] = {QChar(u'A'), QChar(0xD800), QChar(u'B'), QChar(0xDC00)};
    const QString input(units, 4);
    const QString result = text::fold(input, allFolding);
    // The units are indexed below, so the size must be right first. It also shows that no
    // surrogate was dropped or widened into something longer.
    ASSERT_EQ(result.size(), 4);
    EXPECT_EQ(result[0], QChar(u'a'));
    EXPECT_EQ(result[1], QChar(0xD800));
    EXPECT_EQ(result[2], QChar(u'b'));
    EXPECT_EQ(result[3], QChar(0xDC00));
}

TEST(Fold, isSafeFromManyThreadsAtOnce)
{
    // The character tables are built on first use by whichever thread asks.
    const QString input = QString::fromUtf8("ＡＢＣ Ünïcödé ｶﾞ Σίσυφος 한국어 \U00010400");
    // Taken from the reference and not from text::fold, so that working out the expected value
    // does not itself build the tables.
    const QString expected = referenceFold(input, allFolding);
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The threads share the input and the expected text by reference but only read them; the
        // atomic counter is the one thing they write.
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                if (text::fold(input, allFolding) != expected) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

// --- character predicates ----------------------------------------------------

struct PropertyCase {
    char32_t character;
    bool whiteSpace;
    bool numeric;
    bool format;
};

void PrintTo(const PropertyCase& c, std::ostream* out)
{
    char code[16];
    // At least four hexadecimal digits are printed, and the longest value in the table,
    // "U+110000", fits the buffer with its terminator.
    std::snprintf(code, sizeof code, "U+%04X", unsigned(c.character));
    *out << code;
}

class CharacterProperties : public testing::TestWithParam<PropertyCase> {};

// The three predicates are checked together for each character, so a row also states which
// properties it must not have.
TEST_P(CharacterProperties, followUnicode)
{
    const PropertyCase& c = GetParam();
    EXPECT_EQ(text::isWhiteSpace(c.character), c.whiteSpace) << "U+" << std::hex << uint32_t(c.character);
    EXPECT_EQ(text::isNumeric(c.character), c.numeric) << "U+" << std::hex << uint32_t(c.character);
    EXPECT_EQ(text::isFormat(c.character), c.format) << "U+" << std::hex << uint32_t(c.character);
}

// The zero-width space U+200B and the Mongolian vowel separator U+180E count as format characters
// and not as white space, despite their names. The numeric property reaches beyond digits to "½",
// "Ⅻ" and "①". The last row lies one past the highest code point, 0x10FFFF, and must be answered
// with false three times.
INSTANTIATE_TEST_SUITE_P(
    Table, CharacterProperties,
    testing::Values(PropertyCase{U' ', true, false, false}, PropertyCase{U'\t', true, false, false},
                    PropertyCase{U'\n', true, false, false}, PropertyCase{U'\r', true, false, false},
                    PropertyCase{U'\u0085', true, false, false},     // next line
                    PropertyCase{U'\u00A0', true, false, false},     // no-break space
                    PropertyCase{U'\u2007', true, false, false},     // figure space
                    PropertyCase{U'\u2028', true, false, false},     // line separator
                    PropertyCase{U'\u3000', true, false, false},     // ideographic space
                    PropertyCase{U'\u200B', false, false, true},     // zero-width space
                    PropertyCase{U'\u180E', false, false, true},     // Mongolian vowel separator
                    PropertyCase{U'\u200E', false, false, true},     // left-to-right mark
                    PropertyCase{U'\u200F', false, false, true},     // right-to-left mark
                    PropertyCase{U'\u200D', false, false, true},     // zero-width joiner
                    PropertyCase{U'\u2066', false, false, true},     // left-to-right isolate
                    PropertyCase{U'\uFEFF', false, false, true},     // byte-order mark
                    PropertyCase{U'\u00AD', false, false, true},     // soft hyphen
                    PropertyCase{U'\U000E0001', false, false, true}, // language tag
                    PropertyCase{U'7', false, true, false}, PropertyCase{U'\u0663', false, true, false},
                    PropertyCase{U'\u0967', false, true, false}, // Devanagari one
                    PropertyCase{U'½', false, true, false}, PropertyCase{U'Ⅻ', false, true, false},
                    PropertyCase{U'①', false, true, false}, PropertyCase{U'²', false, true, false},
                    PropertyCase{U'\U0001D7D8', false, true, false}, // mathematical double-struck zero
                    PropertyCase{U'a', false, false, false}, PropertyCase{U'\u0301', false, false, false},
                    PropertyCase{U'€', false, false, false}, PropertyCase{U'\u0000', false, false, false},
                    PropertyCase{char32_t(0x110000), false, false, false}),
    qb::testsupport::paramNames([](const PropertyCase& c) {
        // Named by code point, since many of these characters are invisible. There is no plus sign
        // because GoogleTest names take only letters, digits and underscores.
        return QString::asprintf("U%04X", unsigned(c.character));
    }));

// --- trimming and upper case -------------------------------------------------

struct TrimCase {
    const char* input;
    const char* expected;
};

void PrintTo(const TrimCase& c, std::ostream* out)
{
    *out << readable(c.input);
}

class TrimWhiteSpace : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimWhiteSpace, removesWhiteSpaceAtTheEndsOnly)
{
    const TrimCase& c = GetParam();
    EXPECT_EQ(text::trimmedWhiteSpace(QString::fromUtf8(c.input)).toStdString(), c.expected) << c.input;
}

// Text made up of white space alone becomes empty, and the inner spaces of "a  b" stay. The
// zero-width space is kept at both ends, in line with isWhiteSpace, which is false for it. The
// emoji row has a surrogate pair next to both trimmed ends.
INSTANTIATE_TEST_SUITE_P(Table, TrimWhiteSpace,
                         testing::Values(TrimCase{"", ""}, TrimCase{" \t\r\n", ""}, TrimCase{"abc", "abc"},
                                         TrimCase{"  a  b\n", "a  b"},
                                         TrimCase{"\u3000\u00A0x\u2029\u0085", "x"},
                                         TrimCase{"\u200Bx\u200B", "\u200Bx\u200B"},
                                         TrimCase{" \U0001F600 ", "\U0001F600"}),
                         qb::testsupport::paramNames([](const TrimCase& c) { return c.input; }));

struct UpperCase {
    const char* input;
    const char* expected;
};

void PrintTo(const UpperCase& c, std::ostream* out)
{
    *out << readable(c.input);
}

class UpperCased : public testing::TestWithParam<UpperCase> {};

TEST_P(UpperCased, usesFullMappingsWithoutALocale)
{
    const UpperCase& c = GetParam();
    EXPECT_EQ(text::upperCased(QString::fromUtf8(c.input)).toStdString(), c.expected) << c.input;
}

// The result can be longer than the input: "ß" gives two letters and U+0390 gives three code
// points, so the row of sharp s doubles in length. "ǆ" must become the upper-case "Ǆ" and not the
// title-case "ǅ".
INSTANTIATE_TEST_SUITE_P(Table, UpperCased,
                         testing::Values(UpperCase{"", ""}, UpperCase{"straße", "STRASSE"},
                                         UpperCase{"ﬁx", "FIX"}, UpperCase{"istanbul", "ISTANBUL"},
                                         UpperCase{"ǆ", "Ǆ"}, UpperCase{"\u0390", "\u0399\u0308\u0301"},
                                         UpperCase{"ßßßßßßßßßßßßßßßßßßßßßßßß",
                                                   "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS"},
                                         UpperCase{"\U00010428", "\U00010400"}),
                         qb::testsupport::paramNames([](const UpperCase& c) { return c.input; }));

TEST_F(LocaleOverride, upperCasingIgnoresTheCurrentLocale)
{
    // Turkish rules would turn "i" into "İ", so the plain "I" shows that the locale was not used.
    Locale::setCurrent(QStringLiteral("tr_TR"));
    EXPECT_EQ(text::upperCased(QStringLiteral("i")), QStringLiteral("I"));
}

// --- localized standard comparison -------------------------------------------

struct CompareCase {
    const char* locale;
    const char* a;
    const char* b;
    // Compared exactly, so the function has to return -1, 0 or 1 and not just a value with the
    // right sign.
    int expected;
};

void PrintTo(const CompareCase& c, std::ostream* out)
{
    *out << c.locale << " " << readable(c.a) << " vs " << readable(c.b);
}

class LocalizedStandardCompare : public testing::TestWithParam<CompareCase> {};

TEST_P(LocalizedStandardCompare, ordersAsTheLocaleSorts)
{
    const CompareCase& c = GetParam();
    const QString locale = QString::fromLatin1(c.locale);
    const QString a = QString::fromUtf8(c.a);
    const QString b = QString::fromUtf8(c.b);
    EXPECT_EQ(text::localizedStandardCompare(a, b, locale), c.expected)
        << c.locale << ": " << c.a << " / " << c.b;
    // Swapping the arguments must flip the sign, and 0 stays 0. A comparison without this property
    // could not be used for sorting.
    EXPECT_EQ(text::localizedStandardCompare(b, a, locale), -c.expected)
        << c.locale << ": " << c.b << " / " << c.a;
}

// Runs of digits compare by value: 2 comes before 10, although "1" sorts before "2" as a
// character, and "009" equals "9". Case is ignored, but accents count, so "é" comes after "e". The
// same pair can change order with the locale: "ä" follows "z" in Swedish and stands beside "a" in
// German. An empty locale name still gives the numeric order.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalizedStandardCompare,
    testing::Values(CompareCase{"en_US", "File 2", "File 10", -1},
                    CompareCase{"en_US", "File 10", "file 10", 0}, CompareCase{"en_US", "a", "A", 0},
                    CompareCase{"en_US", "é", "e", 1}, CompareCase{"en_US", "Éclair", "eclair", 1},
                    CompareCase{"en_US", "abc", "abd", -1},
                    CompareCase{"en_US", "item 9.pdf", "item 009.pdf", 0},
                    CompareCase{"en_US", "v1.10", "v1.9", 1}, CompareCase{"en_US", "", "a", -1},
                    CompareCase{"sv_SE", "ä", "z", 1}, CompareCase{"de_DE", "ä", "z", -1},
                    CompareCase{"de_DE", "Äpfel", "Apfel", 1}, CompareCase{"sv", "Öl", "Zebra", 1},
                    CompareCase{"", "File 2", "File 10", -1}),
    qb::testsupport::paramNames([](const CompareCase& c) {
        // The locale is part of the name because the pair "ä" and "z" appears under two locales.
        return qb::testsupport::nameOf(c.locale, c.a, c.b);
    }));

TEST_F(LocaleOverride, comparisonFollowsTheCurrentLocale)
{
    const QString ae = QString::fromUtf8("ä");
    const QString z = QStringLiteral("z");
    // German, Swedish and German again: the switch back would fail if a collator made for an
    // earlier locale stayed in use.
    Locale::setCurrent(QStringLiteral("de_DE"));
    EXPECT_EQ(text::localizedStandardCompare(ae, z), -1);
    Locale::setCurrent(QStringLiteral("sv_SE"));
    EXPECT_EQ(text::localizedStandardCompare(ae, z), 1);
    Locale::setCurrent(QStringLiteral("de_DE"));
    EXPECT_EQ(text::localizedStandardCompare(ae, z), -1);
    EXPECT_EQ(text::localizedStandardCompare(QStringLiteral("File 2"), QStringLiteral("file 10")), -1);
}

TEST(LocalizedStandardCompareThreads, collatorsAreNotSharedBetweenThreads)
{
    const QString ae = QString::fromUtf8("ä");
    const QString z = QStringLiteral("z");
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Half of the threads sort by Swedish rules and half by German ones, and the same pair
            // must give 1 in one half and -1 in the other. A collator of the wrong locale
            // therefore shows up as a wrong sign.
            const QString locale = t % 2 == 0 ? QStringLiteral("sv_SE") : QStringLiteral("de_DE");
            const int expected = t % 2 == 0 ? 1 : -1;
            for (int k = 0; k < 500; ++k) {
                // The second comparison needs numeric order and ignored case at once, and its
                // answer is -1 in both locales.
                if (text::localizedStandardCompare(ae, z, locale) != expected ||
                    text::localizedStandardCompare(QStringLiteral("x 2"), QStringLiteral("X 10"), locale) !=
                        -1) {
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

namespace {

// Containment on stored UTF-8 answers as the folding of the whole text does.
struct Utf8Case {
    const char* haystack;
    const char* needle;
    bool contained;
};

class ContainsUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(ContainsUtf8, answersAsTheWholeTextFolding)
{
    const Utf8Case& c = GetParam();
    // The search takes a needle that is already folded, while the haystack is passed as it is
    // stored.
    const QString needle = qb::foundation::text::foldForContains(QString::fromUtf8(c.needle));
    const std::string_view haystack(c.haystack);
    // The UTF-8 overload and the UTF-16 one must give the same answer for the same text.
    EXPECT_EQ(qb::foundation::text::localizedStandardContainsFolded(haystack, needle), c.contained);
    EXPECT_EQ(qb::foundation::text::localizedStandardContainsFolded(qb::foundation::text::fromUtf8(haystack),
                                                                    needle),
              c.contained);
}

// A match may begin inside an expansion or run across it: "Straße 12" folds to "strasse 12", which
// contains "asse 1". Spaces count, so "cremefr" is not found in "Crème fraîche". An empty needle
// is contained in nothing here. After the incomplete byte \xC3 the search has to carry on and
// still find "text".
INSTANTIATE_TEST_SUITE_P(
    Table, ContainsUtf8,
    testing::Values(Utf8Case{"Café Lumière", "lumiere", true}, Utf8Case{"CAFÉ LUMIÈRE", "café", true},
                    Utf8Case{"Straße 12", "strasse", true}, Utf8Case{"Straße 12", "asse 1", true},
                    Utf8Case{"ＡＢＣ　９９９", "abc", true}, Utf8Case{"total ９９９", "999", true},
                    Utf8Case{"Cafe\xCC\x81 noir", "cafe noir", true},
                    Utf8Case{"Crème fraîche", "creme fraiche", true},
                    Utf8Case{"Crème fraîche", "cremefr", false}, Utf8Case{"", "a", false},
                    Utf8Case{"abc", "", false}, Utf8Case{"ΣΟΦΙΑ", "σοφια", true},
                    Utf8Case{"50% off", "%", true}, Utf8Case{"under_score", "_", true},
                    Utf8Case{"\xEF\xBB\xBFstart", "start", true}, Utf8Case{"broken \xC3 text", "text", true},
                    Utf8Case{"almost lumier", "lumiere", false}),
    qb::testsupport::paramNames([](const Utf8Case& c) {
        return qb::testsupport::nameOf(c.haystack, "has", c.needle);
    }));

TEST(ContainsUtf8Oracle, randomTextsAnswerAsTheWholeTextFolding)
{
    // Pieces that fold in every way the search must follow: case, accents as
    // one character or with a combining mark, expansions, width forms, marks
    // alone, other scripts, and context-dependent characters.
    const QStringList pieces = {QStringLiteral("a"),  QStringLiteral("B"),           QStringLiteral("e"),
                                QStringLiteral("E"),  QStringLiteral("s"),           QStringLiteral("1"),
                                QStringLiteral("9"),  QStringLiteral(" "),           QStringLiteral("é"),
                                QStringLiteral("È"),  QStringLiteral("e\u0301"),     QStringLiteral("\u0301"),
                                QStringLiteral("ß"),  QStringLiteral("ﬁ"),           QStringLiteral("Ａ"),
                                QStringLiteral("９"), QStringLiteral("ｅ"),          QStringLiteral("Σ"),
                                QStringLiteral("ς"),  QStringLiteral("İ"),           QStringLiteral("\u0345"),
                                QStringLiteral("日"), QStringLiteral("\U0001F600"),  QStringLiteral("\uFEFF"),
                                QStringLiteral("ｶﾞ"), QStringLiteral("\u1100\u1161")};
    // The needles are chosen so that one match can come from different pieces: "ss" from two
    // letters or from "ß", "sss" from "ß" next to "s", and "fi" only from the ligature, since no
    // piece is a plain "f".
    const QStringList needles = {QStringLiteral("a"),   QStringLiteral("e"),  QStringLiteral("ss"),
                                 QStringLiteral("se"),  QStringLiteral("fi"), QStringLiteral("a9"),
                                 QStringLiteral("91"),  QStringLiteral("ee"), QStringLiteral("b e"),
                                 QStringLiteral("sss"), QStringLiteral("1"),  QStringLiteral("ae")};
    // The generator's output is used directly with a modulo and without a distribution, so the
    // seed gives the same texts with every standard library.
    std::mt19937 rng(17);
    for (int round = 0; round < 20000; ++round) {
        QString haystack;
        // Long enough for the sixteen-byte steps of the ASCII search.
        for (int n = static_cast<int>(rng() % 40); n > 0; --n)
            haystack += pieces[static_cast<qsizetype>(rng() % pieces.size())];
        const QString needle =
            qb::foundation::text::foldForContains(needles[static_cast<qsizetype>(rng() % needles.size())]);
        // Owns the bytes that the string_view below points to, so it has to live until the
        // comparison is done.
        const QByteArray utf8 = haystack.toUtf8();
        // The UTF-16 overload serves as the reference here; the table above ties it to fixed
        // answers.
        const bool expected =
            qb::foundation::text::localizedStandardContainsFolded(QStringView(haystack), needle);
        ASSERT_EQ(qb::foundation::text::localizedStandardContainsFolded(
                      std::string_view(utf8.constData(), std::size_t(utf8.size())), needle),
                  expected)
            << qb::testsupport::readable(haystack) << " " << qb::testsupport::readable(needle);
    }
}

TEST(FromUtf8, keepsALeadingByteOrderMark)
{
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow, and
    // "A" and "B" are hex digits.
    const QString text = qb::foundation::text::fromUtf8("\xEF\xBB\xBF"
                                                        "AB");
    // The mark is one unit, which with "A" and "B" makes three; a decoder that strips it would
    // give two.
    EXPECT_EQ(text.size(), 3);
    EXPECT_EQ(text.at(0).unicode(), 0xFEFF);
    EXPECT_EQ(qb::foundation::text::fromUtf8("plain"), QStringLiteral("plain"));
}

} // namespace

TEST(GraphemeCount, countsUserPerceivedCharacters)
{
    struct Case {
        QString text;
        qsizetype expected;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("TOTAL 12.34"), 11},
        {QStringLiteral("e\u0301te\u0301"), 3},                     // combining accents join their letters
        {QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xB7"), 1}, // a flag of two regional indicators
        {QStringLiteral("\r\n"), 1},
        {QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), 1}, // a ZWJ sequence
    };
    for (const Case& c : cases)
        EXPECT_EQ(qb::foundation::text::graphemeCount(c.text), c.expected) << c.text.toStdString();
}
