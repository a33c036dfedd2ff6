// Random-input tests for the parsers: whatever the bytes, each either gives a
// value that survives a round trip or a clean refusal, and never crashes.
// Inputs the libFuzzer harnesses (fuzz/) once found are kept in the tables of
// the unit tests.

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

using namespace qb::foundation;

namespace {

// Picks a length from 0 to maxLength inclusive, so the text may be empty. The alphabet must hold
// at least one character, or size() - 1 wraps around. A character listed twice in it comes up
// twice as often.
std::string randomText(std::mt19937& rng, const std::string& alphabet, int maxLength)
{
    const int length = std::uniform_int_distribution<int>(0, maxLength)(rng);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (int i = 0; i < length; ++i)
        text.push_back(alphabet[pick(rng)]);
    return text;
}

TEST(Fuzz, decimalTextIsReadOrRefusedByItsGrammar)
{
    // Takes "1.", ".5" and "+1e-2" but not "." or "1e". Acceptance hangs on the grammar alone, so
    // a text like "1e99999" must still give a value; a NaN is then left out of the round trip.
    const std::regex grammar(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)");
    // The seed is fixed, so a failing text comes up again when the same build is run again.
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        const std::string text = randomText(rng, "0123456789..--++eE 9x", 24);
        const std::optional<Decimal> value = Decimal::fromString(std::string_view(text));
        ASSERT_EQ(value.has_value(), std::regex_match(text, grammar)) << "'" << text << "'";
        if (value && !value->isNaN()) {
            const std::optional<Decimal> again = Decimal::fromString(std::string_view(value->toStdString()));
            ASSERT_TRUE(again.has_value()) << text;
            ASSERT_EQ(*again, *value) << text;
            ASSERT_EQ(again->hash(), value->hash()) << text;
        }
    }
}

// 10 to the 38th, the first value with 39 digits. It is multiplied up because C++ has no 128-bit
// literals, and it fits because the type reaches about 3.4 times this value.
const unsigned __int128 kMantissaLimit = [] {
    unsigned __int128 limit = 1;
    for (int i = 0; i < 38; ++i)
        limit *= 10;
    return limit;
}();

TEST(Fuzz, decimalArithmeticNeverBreaksItsInvariants)
{
    std::mt19937 rng(11);
    // Exponents up to 140 push products towards e280, and up to 40 digits are two more than a
    // mantissa holds, so both the rounding and the range limits are reached.
    std::uniform_int_distribution<int> exponent(-140, 140);
    std::uniform_int_distribution<int> length(1, 40);
    // The drawn length is only a maximum for randomText, so the digits can come out empty and
    // become "0". The text then matches the decimal grammar, which is what allows the result to be
    // dereferenced unchecked.
    auto next = [&] {
        std::string digits = randomText(rng, "0123456789", length(rng));
        if (digits.empty())
            digits = "0";
        return *Decimal::fromString(
            std::string_view((rng() % 2 ? "-" : "") + digits + "e" + std::to_string(exponent(rng))));
    };
    for (int i = 0; i < 50000; ++i) {
        const Decimal a = next();
        const Decimal b = next();
        // The rounding argument runs from -5 to 34, and b may be zero in the division.
        for (const Decimal& r : {a + b, a - b, a * b, a / b, a.rounded(static_cast<int>(rng() % 40) - 5)}) {
            if (r.isNaN())
                continue;
            // Canonical: at most 38 digits, no trailing zeros, in range.
            ASSERT_TRUE(r.mantissa() < kMantissaLimit) << r.toStdString();
            // Zero is exempt because 0 % 10 is 0 as well. Otherwise 1200 has to be held as 12 with
            // exponent 2, so that equal values have one form.
            ASSERT_TRUE(r.mantissa() == 0 || r.mantissa() % 10 != 0) << r.toStdString();
            ASSERT_GE(r.exponent(), Decimal::minExponent) << r.toStdString();
            ASSERT_EQ(*Decimal::fromString(std::string_view(r.toStdString())), r);
        }
        // Subtraction is addition of the negation; comparison agrees with it.
        if (!(a - b).isNaN()) {
            ASSERT_EQ(a - b, a + (-b));
            const Decimal difference = a - b;
            // With a = 2 and b = 5 the difference is -3, below zero, so a < b must hold too.
            ASSERT_EQ(a < b, difference < Decimal() && !difference.isZero())
                << a.toStdString() << " " << b.toStdString();
        }
    }
}

TEST(Fuzz, jsonTextIsReadOrRefusedAndReadsBackTheSame)
{
    std::mt19937 rng(13);
    // Starting from valid texts keeps most mutants close to valid, so they get further into the
    // parser than pure noise. The last seed has the same character twice, as raw UTF-8 and as an
    // escaped surrogate pair.
    const std::vector<std::string> seeds = {
        R"({"version":1,"fields":["total",{"text":"12.50","confidence":0.5,"source":"ocr"}],"notes":[]})",
        R"([1,-2.5e3,"a\u00e9\/",true,null,{"k":[{}]}])",
        "\"\xf0\x9f\x98\x80\\ud83d\\ude00\"",
    };
    const std::string alphabet = "{}[],:\"\\/ 0123456789.-+eEtrufalsn\x80\xc3\xa9\xff\x01u";
    for (int i = 0; i < 100000; ++i) {
        std::string text = seeds[rng() % seeds.size()];
        // Mutate: flip, insert or delete a few bytes.
        const int edits = 1 + static_cast<int>(rng() % 4);
        // The check for empty text guards the modulo by text.size() below, since erasing shortens
        // the text.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0:
                text[at] = alphabet[rng() % alphabet.size()];
                break;
            case 1:
                text.insert(at, 1, alphabet[rng() % alphabet.size()]);
                break;
            default:
                text.erase(at, 1);
            }
        }
        // Every tenth input is pure noise of 0 to 30 bytes instead of a mutant.
        if (i % 10 == 0)
            text = randomText(rng, alphabet, 30);
        const QByteArray bytes = QByteArray::fromStdString(text);
        const auto parsed = json::parse(bytes);
        if (!parsed) {
            ASSERT_EQ(parsed.error().kind(), JsonError::Kind::dataCorrupted);
            continue;
        }
        const QByteArray written = json::write(*parsed);
        const auto reparsed = json::parse(written);
        ASSERT_TRUE(reparsed.ok()) << text << " wrote " << written.toStdString();
        ASSERT_EQ(*reparsed, *parsed) << text;
        // The written bytes may differ from the input, for example in spacing, but writing them
        // again must change nothing.
        ASSERT_EQ(json::write(*reparsed), written);
    }
}

} // namespace
