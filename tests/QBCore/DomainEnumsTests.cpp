/*
 * Pins down what seven domain enumerations promise: the exact raw values, the order in which their
 * cases are listed, strict construction from a raw value, hashing, and the JSON form. Tables of
 * literals fix the spellings and numbers, because a round trip alone would still pass after a case
 * had been renamed. A typed suite then runs the same round trips and hash check for each
 * enumeration in one type list. The tests share no state and can run in any order.
 */
#include "QBCore/Model/CustomFieldKind.h"
#include "QBCore/Model/ExtractionState.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Model/TargetRule.h"

#include "Platform/Foundation/JsonCoding.h"

#include <QSet>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::allCases;
using foundation::fromRaw;
using foundation::JsonError;
using foundation::rawValue;
namespace json = foundation::json;

// Works for enumerations with text raw values; ReviewState has integers, so its raw values are
// checked in a test of their own.
template <foundation::RawTextEnum E>
std::vector<std::string> rawValuesOfAllCases()
{
    // GoogleTest prints std::string readably when a comparison fails, hence the conversion from
    // QString.
    std::vector<std::string> raws;
    for (E value : allCases<E>())
        raws.push_back(rawValue(value).toStdString());
    return raws;
}

using Strings = std::vector<std::string>;

TEST(DomainEnums, allCasesListTheRawValuesInDeclarationOrder)
{
    // Comparing the whole list catches an added, removed, renamed or moved case. The parentheses
    // around the braced list keep the macro from splitting it at its commas.
    EXPECT_EQ(rawValuesOfAllCases<PaymentMethod>(),
              (Strings{"cash", "card", "bankTransfer", "other", "unknown"}));
    EXPECT_EQ(rawValuesOfAllCases<ReturnState>(),
              (Strings{"none", "deciding", "toReturn", "returned", "refunded"}));
    EXPECT_EQ(rawValuesOfAllCases<CustomFieldKind>(),
              (Strings{"text", "number", "money", "date", "checkbox", "choice"}));
    EXPECT_EQ(rawValuesOfAllCases<Reimbursement>(), (Strings{"none", "pending", "reimbursed"}));
    EXPECT_EQ(rawValuesOfAllCases<TargetRule>(), (Strings{"all", "electronicPaymentsOnly"}));
    EXPECT_EQ(rawValuesOfAllCases<ExtractionState>(),
              (Strings{"none", "pending", "reading", "done", "failed"}));
}

TEST(DomainEnums, returnStateCasesComeInDeclarationOrder)
{
    // The text comparison above does not name the enumerators; this one ties each position to its
    // enumerator.
    const auto cases = allCases<ReturnState>();
    const std::vector<ReturnState> expected{ReturnState::none, ReturnState::deciding, ReturnState::toReturn,
                                            ReturnState::returned, ReturnState::refunded};
    EXPECT_EQ(std::vector<ReturnState>(cases.begin(), cases.end()), expected);
}

TEST(DomainEnums, reviewStateHasIntegerRawValues)
{
    // These numbers are also the JSON form, so swapping them would change the meaning of encoded
    // data.
    EXPECT_EQ(rawValue(ReviewState::confirmed), 0);
    EXPECT_EQ(rawValue(ReviewState::needsReview), 1);
    const auto cases = allCases<ReviewState>();
    EXPECT_EQ(std::vector<ReviewState>(cases.begin(), cases.end()),
              (std::vector<ReviewState>{ReviewState::confirmed, ReviewState::needsReview}));

    struct Case {
        long long raw;
        std::optional<ReviewState> expected;
    };
    // 2 and -1 lie just outside the valid range on either side and must give no value instead of
    // the nearest case.
    const Case table[] = {
        {0, ReviewState::confirmed}, {1, ReviewState::needsReview}, {2, std::nullopt}, {-1, std::nullopt}};
    for (const Case& c : table)
        EXPECT_EQ(fromRaw<ReviewState>(c.raw), c.expected) << c.raw;
}

TEST(DomainEnums, paymentMethodFromRawMatchesExactlyOnly)
{
    struct Case {
        QString raw;
        std::optional<PaymentMethod> expected;
    };
    // The rejected rows each differ from a valid raw value in one way: letter case, a space before
    // or after, or another spelling of the compound name. The last row is a null string.
    const Case table[] = {
        {QStringLiteral("card"), PaymentMethod::card},
        {QStringLiteral("bankTransfer"), PaymentMethod::bankTransfer},
        {QStringLiteral("unknown"), PaymentMethod::unknown},
        {QStringLiteral("Card"), std::nullopt},
        {QStringLiteral("CASH"), std::nullopt},
        {QStringLiteral(" card"), std::nullopt},
        {QStringLiteral("card "), std::nullopt},
        {QStringLiteral("bank_transfer"), std::nullopt},
        {QStringLiteral("banktransfer"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : table)
        EXPECT_EQ(fromRaw<PaymentMethod>(c.raw), c.expected) << c.raw.toStdString();
}

TEST(DomainEnums, fromRawNeverFallsBackToADefault)
{
    // The record accessors fall back to `none`, `text` or `all`; construction
    // from a raw value does not.
    EXPECT_EQ(fromRaw<ReturnState>(QStringLiteral("None")), std::nullopt);
    EXPECT_EQ(fromRaw<CustomFieldKind>(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(fromRaw<Reimbursement>(QStringLiteral("paid")), std::nullopt);
    EXPECT_EQ(fromRaw<TargetRule>(QStringLiteral("electronic")), std::nullopt);
    // The trailing line break is not trimmed, so an otherwise valid "done" is refused.
    EXPECT_EQ(fromRaw<ExtractionState>(QStringLiteral("done\n")), std::nullopt);
}

// The properties every domain enumeration shares, checked for each.
template <typename E>
class EveryDomainEnum : public ::testing::Test {};

using DomainEnumTypes = ::testing::Types<PaymentMethod, ReturnState, CustomFieldKind, ReviewState,
                                         Reimbursement, TargetRule, ExtractionState>;
// An enumeration gets the shared checks below by being listed in DomainEnumTypes; one left out is
// simply not tested here.
TYPED_TEST_SUITE(EveryDomainEnum, DomainEnumTypes);

TYPED_TEST(EveryDomainEnum, rawValueRoundTripsThroughFromRaw)
{
    // fromRaw returns an optional, so a missing value fails the comparison just as a wrong one
    // does.
    for (TypeParam value : allCases<TypeParam>())
        EXPECT_EQ(fromRaw<TypeParam>(rawValue(value)), value);
}

TYPED_TEST(EveryDomainEnum, jsonRoundTripsEveryCase)
{
    for (TypeParam value : allCases<TypeParam>()) {
        const auto bytes = json::encode(value);
        // Stops before the result is dereferenced, since a failed encode has no bytes to decode.
        ASSERT_TRUE(bytes.ok());
        const auto decoded = json::decode<TypeParam>(*bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error().description().toStdString();
        EXPECT_EQ(*decoded, value);
    }
}

TYPED_TEST(EveryDomainEnum, hashFeedsTheRawValue)
{
    QSet<TypeParam> seen;
    for (TypeParam value : allCases<TypeParam>()) {
        // Both calls get the same seed, so a hash that dropped the seed would show up. The leading
        // :: selects the global overload for the raw type.
        EXPECT_EQ(qHash(value, 17), ::qHash(rawValue(value), 17));
        seen.insert(value);
    }
    // The set keeps one entry per distinct value, so equal sizes mean that no two cases compare
    // equal.
    EXPECT_EQ(static_cast<std::size_t>(seen.size()), allCases<TypeParam>().size());
}

TEST(DomainEnums, encodesAsTheRawValueAlone)
{
    struct Case {
        foundation::Result<QByteArray, JsonError> encoded;
        QByteArray expected;
    };
    // Text raw values appear with their JSON quotes, integer ones as bare numbers, and neither is
    // wrapped in an object.
    const Case table[] = {
        {json::encode(ExtractionState::failed), QByteArrayLiteral("\"failed\"")},
        {json::encode(PaymentMethod::bankTransfer), QByteArrayLiteral("\"bankTransfer\"")},
        {json::encode(TargetRule::electronicPaymentsOnly), QByteArrayLiteral("\"electronicPaymentsOnly\"")},
        {json::encode(ReviewState::needsReview), QByteArrayLiteral("1")},
        {json::encode(ReviewState::confirmed), QByteArrayLiteral("0")},
        {json::encode(std::vector<ReturnState>{ReturnState::toReturn, ReturnState::none}),
         QByteArrayLiteral("[\"toReturn\",\"none\"]")},
    };
    for (const Case& c : table) {
        ASSERT_TRUE(c.encoded.ok());
        EXPECT_EQ(c.encoded->toStdString(), c.expected.toStdString());
    }
}

TEST(DomainEnums, decodingFailsWithTheKindOfTheFault)
{
    struct Case {
        const char* name;
        std::optional<JsonError> error;
        JsonError::Kind expected;
    };
    // Each decode returns a different result type; reducing them to an optional error lets them
    // share one table. No error means the decode succeeded, which the loop reports as a failure.
    const auto errorOf = [](const auto& result) -> std::optional<JsonError> {
        if (result.ok())
            return std::nullopt;
        return result.error();
    };
    // The right JSON type with a value that names no case is dataCorrupted; the wrong JSON type is
    // typeMismatch. The string "1" is therefore a mismatch for ReviewState, although the number 1
    // is valid.
    const Case table[] = {
        {"capitalised raw value", errorOf(json::decode<ExtractionState>("\"Failed\"")),
         JsonError::Kind::dataCorrupted},
        {"empty raw value", errorOf(json::decode<PaymentMethod>("\"\"")), JsonError::Kind::dataCorrupted},
        {"review integer 2", errorOf(json::decode<ReviewState>("2")), JsonError::Kind::dataCorrupted},
        {"review digit as string", errorOf(json::decode<ReviewState>("\"1\"")),
         JsonError::Kind::typeMismatch},
        {"number for a string enum", errorOf(json::decode<ExtractionState>("1")),
         JsonError::Kind::typeMismatch},
        {"object for a string enum", errorOf(json::decode<ReturnState>("{\"none\":{}}")),
         JsonError::Kind::typeMismatch},
    };
    for (const Case& c : table) {
        ASSERT_TRUE(c.error.has_value()) << c.name;
        EXPECT_EQ(c.error->kind(), c.expected) << c.name << ": " << c.error->description().toStdString();
    }
}

TEST(DomainEnums, unknownRawValueFailsTheEnclosingDecodeAtItsPath)
{
    // "done" decodes and "finished" does not, so the error must point at the second element, index
    // 1 counted from zero.
    const auto decoded = json::decode<std::vector<ExtractionState>>("[\"done\",\"finished\"]");
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().kind(), JsonError::Kind::dataCorrupted);
    EXPECT_EQ(decoded.error().codingPath().toStdString(), "Index 1");
}

} // namespace
} // namespace qb::core
