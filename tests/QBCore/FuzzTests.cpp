// Random-input tests for the readers of loosely written text: each input
// gives a value or a clean refusal, never a crash, and what is accepted
// agrees with a plain restatement of the rule.

#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/TaxIDValidator.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

using qb::foundation::Decimal;
namespace Money = qb::core::Money;
namespace TaxIDValidator = qb::core::TaxIDValidator;

namespace {

// The length runs from 0 to maxLength inclusive, so empty text turns up too. Each char16_t becomes
// one QChar, which limits the alphabets to characters of a single UTF-16 unit, and an empty
// alphabet would divide by zero.
QString randomText(std::mt19937& rng, const std::u16string& alphabet, int maxLength)
{
    const int length = std::uniform_int_distribution<int>(0, maxLength)(rng);
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar(alphabet[rng() % alphabet.size()]));
    return text;
}

// The amount rule restated for ASCII input: drop commas and spaces, skip up
// to the first digit, point or minus, then a plain signed decimal.
std::optional<std::string> modelAmount(const std::string& text)
{
    std::string kept;
    for (char c : text) {
        if (c != ',' && c != ' ')
            kept.push_back(c);
    }
    // Text before the first number character is dropped, but nothing after it: "$1,234.50" leaves
    // "1234.50", while "(5)" leaves "5)" and is refused below.
    const std::size_t start = kept.find_first_of("0123456789.-");
    if (start == std::string::npos)
        return std::nullopt;
    const std::string candidate = kept.substr(start);
    // Accepts "12", "12." and ".5" but not "." or "-", since a digit is needed on at least one
    // side of the point. A second minus or point fails too.
    static const std::regex plain(R"(^-?([0-9]+\.?[0-9]*|\.[0-9]+)$)");
    if (!std::regex_match(candidate, plain))
        return std::nullopt;
    return candidate;
}

TEST(Fuzz, parseAmountAgreesWithTheRuleAndNeverGivesNaN)
{
    std::mt19937 rng(17);
    const std::u16string ascii = u"0123456789.,-+ $USDe()";
    const std::u16string unicode = u"0123456789.,-\u00a0\u20ac\u00bd\u0661\u2007\u200e\u3000$\nA";
    for (int i = 0; i < 100000; ++i) {
        // Even rounds use ASCII, where modelAmount gives the expected answer. Odd rounds use
        // characters the model does not cover, so they check just for NaN and a stable round trip.
        const bool asciiOnly = i % 2 == 0;
        const QString text = randomText(rng, asciiOnly ? ascii : unicode, 16);
        const std::optional<Decimal> amount = Money::parseAmount(text);
        if (amount) {
            ASSERT_FALSE(amount->isNaN());
            ASSERT_EQ(Money::parseAmount(amount->toString()), amount) << text.toStdString();
        }
        if (asciiOnly) {
            const std::optional<std::string> expected = modelAmount(text.toStdString());
            // Acceptance is compared first: a failed ASSERT leaves the test, so amount is sure to
            // hold a value where it is dereferenced below.
            ASSERT_EQ(amount.has_value(), expected.has_value()) << "'" << text.toStdString() << "'";
            if (expected) {
                ASSERT_EQ(*amount, *Decimal::fromString(std::string_view(*expected))) << text.toStdString();
            }
        }
    }
}

TEST(Fuzz, taxIdAnswersAreConsistentWithTheSingleTests)
{
    std::mt19937 rng(19);
    const std::u16string alphabet = u"0123456789-ELGRDEATU \t\n\u00a0\u0663elx";
    for (int i = 0; i < 100000; ++i) {
        const QString text = randomText(rng, alphabet, 16);
        for (qb::core::RegionProfile region : qb::foundation::allCases<qb::core::RegionProfile>()) {
            const TaxIDValidator::Result result = TaxIDValidator::validate(text, region);
            const QString digits = TaxIDValidator::digitsOnly(text);
            if (result.kind() == TaxIDValidator::Kind::greekAFM) {
                ASSERT_EQ(digits.size(), 9) << text.toStdString();
                ASSERT_EQ(result.resultCase() == TaxIDValidator::Result::Case::valid,
                          TaxIDValidator::isValidGreekAFM(digits))
                    << text.toStdString();
            }
            // For Greece nine digits are enough to be judged as an AFM, whatever else stands among
            // them.
            if (region == qb::core::RegionProfile::greece && digits.size() == 9) {
                ASSERT_EQ(result.kind(), TaxIDValidator::Kind::greekAFM) << text.toStdString();
            }
            // Invalid is an answer for the Greek number alone; text of another kind must not come
            // back with it.
            if (result.resultCase() == TaxIDValidator::Result::Case::invalid) {
                ASSERT_EQ(result.kind(), TaxIDValidator::Kind::greekAFM);
            }
        }
    }
}

TEST(Fuzz, storedReadingResultsDecodeWhollyOrNotAtAll)
{
    std::mt19937 rng(23);
    // A well-formed version 1 document, in which fields is a flat array of names, each followed by
    // its value.
    const std::string seed =
        R"({"version":1,"fields":["total",{"text":"12.50","confidence":0.5,"source":"ocr"},"merchant",)"
        R"({"text":"A","confidence":1,"source":"rules"}],"qrPayloads":["q"],"recognizedText":"t",)"
        R"("textSource":"pdfText","notes":["n"]})";
    const std::string alphabet = "{}[],:\"0123456789.-etrufalsnocrx";
    for (int i = 0; i < 50000; ++i) {
        std::string text = seed;
        // One to three edits, each replacing or erasing one byte. The seed is far longer than
        // three bytes, so text cannot become empty and the modulo keeps a nonzero divisor.
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % text.size();
            if (rng() % 2)
                text[at] = alphabet[rng() % alphabet.size()];
            else
                text.erase(at, 1);
        }
        const auto decoded = qb::core::ExtractedReceipt::fromStoredData(QByteArray::fromStdString(text));
        if (!decoded)
            continue;
        // An edit can turn the version into a higher digit, such as 2; that document must be
        // refused, not decoded.
        ASSERT_LE(decoded->version, 1);
        const auto stored = qb::core::ExtractedReceipt::toStoredData(*decoded);
        ASSERT_TRUE(stored.has_value()) << text;
        // What was accepted from damaged text must survive another write and read unchanged.
        ASSERT_EQ(qb::core::ExtractedReceipt::fromStoredData(stored), decoded) << text;
    }
}

} // namespace
