/*
 * Pins how a text is recognised as a Greek AFM, a US EIN or an EU VAT number, from the single
 * checks up to the combined decision. The tables for isValidGreekAFM, matchesUSEIN, matchesEUVAT
 * and digitsOnly fix what each accepts in its raw argument. The validate table then adds the
 * region, trimming, letter case and the order in which the checks win over one another. Results
 * are compared as a case plus a kind, so a number that fails its check digit stays distinct from a
 * text of no known shape.
 */
#include "QBCore/Model/TaxIDValidator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qb::core::TaxIDValidator {

// Readable failures: "valid(greekAFM)", "unrecognized".
void PrintTo(const Result& result, std::ostream* out)
{
    // googletest finds a printer through the namespace of the argument's type, so an overload
    // moved into the unnamed namespace below would not be found that way. A valid or invalid
    // result without a kind prints "?" rather than reading an empty optional.
    switch (result.resultCase()) {
    case Result::Case::valid:
        *out << "valid";
        break;
    case Result::Case::invalid:
        *out << "invalid";
        break;
    case Result::Case::unrecognized:
        *out << "unrecognized";
        // An unrecognized result carries no kind, so it leaves before the parentheses are written.
        return;
    }
    *out << '(' << (result.kind() ? foundation::rawValue(*result.kind()).toStdString() : std::string("?"))
         << ')';
}

namespace {

using foundation::fromRaw;
using foundation::rawValue;

// Reads up to the terminating zero, so the argument must be a u"" literal or otherwise
// zero-terminated. The tables use it for characters outside ASCII.
QString text(const char16_t* utf16)
{
    return QString::fromUtf16(utf16);
}

constexpr Result validAFM = Result::valid(Kind::greekAFM);
constexpr Result invalidAFM = Result::invalid(Kind::greekAFM);
constexpr Result validEIN = Result::valid(Kind::usEIN);
constexpr Result validVAT = Result::valid(Kind::euVAT);
constexpr Result unrecognized = Result::unrecognized();

TEST(TaxIDValidatorKind, rawValuesAreExact)
{
    EXPECT_EQ(rawValue(Kind::greekAFM).toStdString(), "greekAFM");
    EXPECT_EQ(rawValue(Kind::usEIN).toStdString(), "usEIN");
    EXPECT_EQ(rawValue(Kind::euVAT).toStdString(), "euVAT");
    EXPECT_EQ(fromRaw<Kind>(QStringLiteral("usEIN")), Kind::usEIN);
    EXPECT_EQ(fromRaw<Kind>(QStringLiteral("usein")), std::nullopt);
    EXPECT_EQ(fromRaw<Kind>(QStringLiteral("")), std::nullopt);
    // The hash must be that of the raw string under the same seed, here 5; the leading :: picks
    // Qt's own overload for the expected side.
    EXPECT_EQ(qHash(Kind::euVAT, 5), ::qHash(QStringLiteral("euVAT"), 5));
}

TEST(TaxIDValidatorResult, equalOnlyForTheSameCaseAndKind)
{
    // Checked while compiling, which also holds valid() and the comparison to being constexpr; the
    // constants above need the same of the factories.
    static_assert(Result::valid(Kind::usEIN) == Result::valid(Kind::usEIN));
    EXPECT_EQ(Result::valid(Kind::greekAFM), validAFM);
    EXPECT_NE(Result::valid(Kind::greekAFM), invalidAFM);
    EXPECT_NE(Result::valid(Kind::greekAFM), validEIN);
    EXPECT_NE(Result::invalid(Kind::usEIN), invalidAFM);
    EXPECT_EQ(Result::unrecognized(), unrecognized);
    EXPECT_NE(validVAT, unrecognized);
    EXPECT_EQ(unrecognized.kind(), std::nullopt);
    EXPECT_EQ(invalidAFM.kind(), Kind::greekAFM);
    EXPECT_EQ(invalidAFM.resultCase(), Result::Case::invalid);
}

TEST(TaxIDValidator, isValidGreekAFM)
{
    struct Case {
        QString text;
        bool expected;
    };
    // The first eight digits are weighted 256, 128, 64 and so on down to 2, and the sum modulo 11
    // gives the ninth, with 10 written as 0. For 09401420 the sum is 1152 + 256 + 16 + 32 + 8 =
    // 1464, which leaves 1, so 094014201 passes. 123456789 fails because its check digit would
    // have to be 3. Nine zeros satisfy the arithmetic (0 leaves 0) and still have to be refused,
    // so that needs a rule of its own.
    const Case table[] = {
        {QStringLiteral("123456783"), true}, // s = 1004, 1004 mod 11 = 3
        {QStringLiteral("123456789"), false},
        {QStringLiteral("000000050"), true}, // s = 10, remainder 10 gives 0
        {QStringLiteral("000000051"), false},
        {QStringLiteral("000000000"), false},
        {QStringLiteral("094014201"), true},
        {QStringLiteral("EL123456783"), false}, // eleven characters
        {QStringLiteral("1234 6783"), false},   // nine characters, one a space
        {QStringLiteral("12345678"), false},    // eight digits
        {QStringLiteral("1234567830"), false},  // ten digits
        {QStringLiteral(" 123456783"), false},  // no trimming
        {text(u"١٢٣٤٥٦٧٨٣"), false},            // Arabic-Indic digits are not ASCII digits
        {QString(), false},
    };
    for (const Case& c : table)
        EXPECT_EQ(isValidGreekAFM(c.text), c.expected) << c.text.toStdString();
}

TEST(TaxIDValidator, matchesUSEIN)
{
    struct Case {
        QString text;
        bool expected;
    };
    // The shape is two digits, at most one hyphen-minus, then seven digits, with the whole text
    // matched. The case ending in a line break matters because a regular expression closed with $
    // can match just before a final line feed. No check digit is involved: 123456789 passes here
    // and fails as an AFM.
    const Case table[] = {
        {QStringLiteral("12-3456789"), true},
        {QStringLiteral("123456789"), true},
        {QStringLiteral("1-23456789"), false},
        {QStringLiteral("12--3456789"), false},
        {QStringLiteral("12-345678"), false},
        {QStringLiteral("1234567890"), false},
        {QStringLiteral(" 123456789"), false},
        {QStringLiteral("123456789\n"), false},
        {QStringLiteral("12 3456789"), false},
        {QStringLiteral("EL123456789"), false},
        {text(u"12\u20133456789"), false}, // an en dash is no hyphen-minus
        {QString(), false},
    };
    for (const Case& c : table)
        EXPECT_EQ(matchesUSEIN(c.text), c.expected) << c.text.toStdString();
}

TEST(TaxIDValidator, matchesEUVAT)
{
    struct Case {
        QString text;
        bool expected;
    };
    // Two capitals come first, then two to thirteen characters counted after spaces are removed,
    // at least one of them a digit. Letters may follow the prefix, as the U in ATU12345678 does.
    // The prefix is tested on the text as given: stripping every space first would turn "D
    // E123456789" and " DE123456789" into accepted numbers.
    const Case table[] = {
        {QStringLiteral("DE123456789"), true},
        {QStringLiteral("ATU12345678"), true},
        {QStringLiteral("DE 123 456 789"), true},
        {QStringLiteral("GR12"), true},              // shortest: two after the prefix
        {QStringLiteral("GR1"), false},              // one after the prefix
        {QStringLiteral("NL1234567890123"), true},   // thirteen after the prefix
        {QStringLiteral("NL12345678901234"), false}, // fourteen
        {QStringLiteral("XX12"), true},              // the prefix names no country list
        {QStringLiteral("de123456789"), false},      // capitals only
        {QStringLiteral("D E123456789"), false},     // a space inside the prefix
        {QStringLiteral(" DE123456789"), false},
        {QStringLiteral("DEABCDEFGH"), false}, // no digit after the prefix
        {QStringLiteral("1E123456789"), false},
        {QStringLiteral("DE-123456789"), false},
        {QStringLiteral("DE123456789\n"), false},
        {QStringLiteral("DE\t123456789"), false}, // only U+0020 is removed
        {QString(), false},
    };
    for (const Case& c : table)
        EXPECT_EQ(matchesEUVAT(c.text), c.expected) << c.text.toStdString();
}

TEST(TaxIDValidator, digitsOnlyKeepsASCIIDigitsInOrder)
{
    struct Case {
        QString text;
        std::string expected;
    };
    // QChar::isDigit would also accept the Arabic-Indic and full-width digits, so the test for a
    // digit has to be the range 0 to 9. Letters and punctuation vanish without leaving a gap:
    // "EL-123 456.783" closes up to nine digits, which is what lets validate count them.
    const Case table[] = {
        {QStringLiteral("EL-123 456.783"), "123456783"},
        {QStringLiteral("ATU12345678"), "12345678"},
        {text(u"12\u0663\uFF14x5"), "125"}, // Arabic-Indic and full-width digits dropped
        {QStringLiteral("no digits"), ""},
        {QString(), ""},
    };
    // Compared as std::string, where a null and an empty QString are the same, so the table does
    // not settle which of the two comes back.
    for (const Case& c : table)
        EXPECT_EQ(digitsOnly(c.text).toStdString(), c.expected) << c.text.toStdString();
}

TEST(TaxIDValidator, validate)
{
    struct Case {
        QString text;
        RegionProfile region;
        Result expected;
    };
    // The order of the checks shows in texts that fit more than one. DE123456789 in Greece has
    // nine digits, so it is judged as an AFM and fails on its check digit (3, not 9); elsewhere it
    // reaches the VAT shape. Lower-case de123456789 is a valid VAT here although matchesEUVAT
    // alone refuses it, so the letters are raised before the shapes are tried. A trailing line
    // break spoils an EIN, whose shape covers the whole text, but not EL123456783, because there
    // only the extracted digits are checked.
    const Case table[] = {
        // A Greek prefix sends the text to the AFM check, whatever the region.
        {QStringLiteral("EL123456783"), RegionProfile::unitedStates, validAFM},
        {QStringLiteral("el 123 456 783"), RegionProfile::unitedStates, validAFM},
        {QStringLiteral("EL123456789"), RegionProfile::unitedStates, invalidAFM},
        {QStringLiteral("GR-123.456.783"), RegionProfile::generic, validAFM},
        // Nine bare digits: an EIN outside Greece, an AFM in Greece.
        {QStringLiteral("123456783"), RegionProfile::unitedStates, validEIN},
        {QStringLiteral("123456783"), RegionProfile::greece, validAFM},
        {QStringLiteral("12-3456789"), RegionProfile::spain, validEIN},
        {QStringLiteral("12-3456789"), RegionProfile::greece, invalidAFM},
        // In Greece nine digits among other characters are always an AFM.
        {QStringLiteral("DE123456789"), RegionProfile::greece, invalidAFM},
        {QStringLiteral("DE123456789"), RegionProfile::unitedStates, validVAT},
        {QStringLiteral("ATU12345678"), RegionProfile::unitedStates, validVAT},
        {QStringLiteral("de123456789"), RegionProfile::unitedStates, validVAT},
        {QStringLiteral("DE 123 456 789"), RegionProfile::spain, validVAT},
        {QStringLiteral("D E123456789"), RegionProfile::unitedStates, unrecognized},
        {QStringLiteral("DEABCDEFGH"), RegionProfile::unitedStates, unrecognized},
        // Not nine digits: the Greek path falls through to the shapes.
        {QStringLiteral("GR123"), RegionProfile::unitedStates, validVAT},
        {QStringLiteral("GR123"), RegionProfile::greece, validVAT},
        {QStringLiteral("EL12345678"), RegionProfile::unitedStates, validVAT},
        {QStringLiteral("1234567890"), RegionProfile::greece, unrecognized},
        // Trimming: space separators and tabs go, line breaks stay.
        {QStringLiteral(" \t12-3456789\t "), RegionProfile::unitedStates, validEIN},
        {text(u"\u00A0\u300012-3456789\u2009"), RegionProfile::unitedStates, validEIN},
        {QStringLiteral("12-3456789\n"), RegionProfile::unitedStates, unrecognized},
        {QStringLiteral("\nDE123456789"), RegionProfile::unitedStates, unrecognized},
        {QStringLiteral("EL123456783\n"), RegionProfile::unitedStates, validAFM},
        {QStringLiteral("123456783\r\n"), RegionProfile::greece, validAFM},
        // Nothing to recognise.
        {QString(), RegionProfile::unitedStates, unrecognized},
        {QString(), RegionProfile::greece, unrecognized},
        {QStringLiteral("   "), RegionProfile::generic, unrecognized},
        {QStringLiteral(" \t "), RegionProfile::greece, unrecognized},
        {QStringLiteral("hello"), RegionProfile::spain, unrecognized},
    };
    // The message adds the region because the same text appears under several regions with
    // different results.
    for (const Case& c : table) {
        EXPECT_EQ(validate(c.text, c.region), c.expected)
            << '"' << c.text.toStdString() << "\" in " << rawValue(c.region).toStdString();
    }
}

} // namespace
} // namespace qb::core::TaxIDValidator
