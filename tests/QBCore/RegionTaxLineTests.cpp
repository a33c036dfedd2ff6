/*
 * Pins down the text forms of two enums, regions and tax lines, and the small facts hung on them:
 * decimal comma, default currency, Schedule C line and the personal flag. Raw values are checked
 * in both directions, through rawValue() and fromRaw() and again through JSON, where a value is a
 * bare quoted string. The tax line tests share one table in declaration order, which serves as the
 * expected list of cases as well as the source of expected values. Tests that depend on the locale
 * install one for their own scope, so they do not rely on the machine's settings.
 */
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Model/TaxLine.h"

#include "Platform/Foundation/JsonCoding.h"
#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

#include "ScopedLocale.h"

#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::allCases;
using foundation::fromRaw;
using foundation::JsonError;
using foundation::Locale;
using foundation::rawValue;
namespace json = foundation::json;

using qb::testsupport::ScopedLocale;

std::string str(const std::optional<QString>& text)
{
    return text ? text->toStdString() : std::string("<none>");
}

TEST(RegionProfile, casesAndRawValues)
{
    const auto cases = allCases<RegionProfile>();
    // The whole list is compared, so adding, removing or reordering a region fails here even if
    // the other tests still pass.
    EXPECT_EQ(std::vector<RegionProfile>(cases.begin(), cases.end()),
              (std::vector<RegionProfile>{RegionProfile::unitedStates, RegionProfile::greece,
                                          RegionProfile::spain, RegionProfile::generic}));
    std::vector<std::string> raws;
    for (RegionProfile region : cases)
        raws.push_back(rawValue(region).toStdString());
    EXPECT_EQ(raws, (std::vector<std::string>{"US", "GR", "ES", "generic"}));
}

// Two ways lead from text to a region, and they differ on purpose: "us" is no raw value, so
// fromRaw() answers nothing, while fromRegionCode() accepts it as unitedStates.
TEST(RegionProfile, fromRawIsExactButFromRegionCodeIgnoresLetterCase)
{
    EXPECT_EQ(fromRaw<RegionProfile>(QStringLiteral("us")), std::nullopt);
    EXPECT_EQ(fromRaw<RegionProfile>(QStringLiteral("UK")), std::nullopt);
    EXPECT_EQ(fromRaw<RegionProfile>(QStringLiteral("GR")), RegionProfile::greece);
    EXPECT_EQ(fromRaw<RegionProfile>(QStringLiteral("generic")), RegionProfile::generic);
    EXPECT_EQ(fromRegionCode(QStringLiteral("us")), RegionProfile::unitedStates);
}

TEST(RegionProfile, fromRegionCode)
{
    struct Case {
        std::optional<QString> code;
        RegionProfile expected;
    };
    // An absent code and a present but empty one part ways: std::nullopt gives unitedStates, an
    // optional holding QString() gives generic. Only letter case is forgiven; " US" with its space
    // and the longer "USA" both fall to generic, and so does any other code without a region of
    // its own here.
    const Case table[] = {
        {std::nullopt, RegionProfile::unitedStates},
        {QStringLiteral("US"), RegionProfile::unitedStates},
        {QStringLiteral("us"), RegionProfile::unitedStates},
        {QStringLiteral("GR"), RegionProfile::greece},
        {QStringLiteral("gr"), RegionProfile::greece},
        {QStringLiteral("Es"), RegionProfile::spain},
        {QString(), RegionProfile::generic},
        {QStringLiteral("DE"), RegionProfile::generic},
        {QStringLiteral("USA"), RegionProfile::generic},
        {QStringLiteral(" US"), RegionProfile::generic},
        {QStringLiteral("EL"), RegionProfile::generic},
        {QStringLiteral("generic"), RegionProfile::generic},
    };
    for (const Case& c : table)
        EXPECT_EQ(fromRegionCode(c.code), c.expected) << str(c.code);
}

TEST(RegionProfile, usesDecimalCommaOnlyInGreeceAndSpain)
{
    // Compiles only while usesDecimalComma() can be evaluated at compile time, so dropping its
    // constexpr breaks the build and not just a test.
    static_assert(usesDecimalComma(RegionProfile::greece));
    EXPECT_FALSE(usesDecimalComma(RegionProfile::unitedStates));
    EXPECT_TRUE(usesDecimalComma(RegionProfile::greece));
    EXPECT_TRUE(usesDecimalComma(RegionProfile::spain));
    EXPECT_FALSE(usesDecimalComma(RegionProfile::generic));
}

TEST(RegionProfile, defaultCurrencyOfNamedRegionsIgnoresTheLocale)
{
    // Under de_CH the generic region would give CHF, as the next test shows. Getting USD and EUR
    // here therefore proves that the named regions never ask the locale.
    const ScopedLocale swiss(QStringLiteral("de_CH"));
    EXPECT_EQ(defaultCurrencyCode(RegionProfile::unitedStates).toStdString(), "USD");
    EXPECT_EQ(defaultCurrencyCode(RegionProfile::greece).toStdString(), "EUR");
    EXPECT_EQ(defaultCurrencyCode(RegionProfile::spain).toStdString(), "EUR");
}

TEST(RegionProfile, genericDefaultCurrencyFollowsTheLocale)
{
    struct Case {
        QString locale;
        std::string expected;
    };
    // The first two rows take the currency of the locale's region; the last two have none to offer
    // and must fall back to USD.
    const Case table[] = {
        {QStringLiteral("de_CH"), "CHF"},
        {QStringLiteral("ja_JP"), "JPY"},
        {QStringLiteral("de"), "USD"}, // no region, so no currency
        {QStringLiteral("C"), "USD"},
    };
    for (const Case& c : table) {
        // Made inside the loop, so that each row runs under its own locale and none is left
        // installed for the next row.
        const ScopedLocale locale(c.locale);
        EXPECT_EQ(defaultCurrencyCode(RegionProfile::generic).toStdString(), c.expected)
            << c.locale.toStdString();
    }
}

TEST(RegionProfile, jsonIsTheRawValue)
{
    const auto encoded = json::encode(RegionProfile::greece);
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(encoded->toStdString(), "\"GR\"");

    const auto decoded = json::decode<RegionProfile>("\"ES\"");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, RegionProfile::spain);

    // Decoding is as strict as fromRaw(): a wrong letter case is reported as corrupted data and is
    // not mapped to unitedStates, although fromRegionCode() would do so.
    const auto lowerCase = json::decode<RegionProfile>("\"us\"");
    ASSERT_FALSE(lowerCase.ok());
    EXPECT_EQ(lowerCase.error().kind(), JsonError::Kind::dataCorrupted);
}

// What is expected of one tax line. The row's position in the table matters too, since it is
// compared with the position in allCases().
struct TaxLineRow {
    TaxLine line;
    const char* raw;
    const char* scheduleC; // nullptr: no Schedule C line
    bool personal;
};

// Every case in declaration order.
const TaxLineRow taxLineTable[] = {
    {TaxLine::scheduleCAdvertising, "scheduleC.advertising", "8", false},
    {TaxLine::scheduleCCarAndTruck, "scheduleC.carAndTruck", "9", false},
    {TaxLine::scheduleCCommissionsAndFees, "scheduleC.commissionsAndFees", "10", false},
    {TaxLine::scheduleCContractLabor, "scheduleC.contractLabor", "11", false},
    {TaxLine::scheduleCDepletion, "scheduleC.depletion", "12", false},
    {TaxLine::scheduleCDepreciation, "scheduleC.depreciation", "13", false},
    {TaxLine::scheduleCEmployeeBenefits, "scheduleC.employeeBenefits", "14", false},
    {TaxLine::scheduleCInsurance, "scheduleC.insurance", "15", false},
    {TaxLine::scheduleCMortgageInterest, "scheduleC.mortgageInterest", "16a", false},
    {TaxLine::scheduleCOtherInterest, "scheduleC.otherInterest", "16b", false},
    {TaxLine::scheduleCLegalAndProfessional, "scheduleC.legalAndProfessional", "17", false},
    {TaxLine::scheduleCOffice, "scheduleC.office", "18", false},
    {TaxLine::scheduleCPensionAndProfitSharing, "scheduleC.pensionAndProfitSharing", "19", false},
    {TaxLine::scheduleCRentVehiclesEquipment, "scheduleC.rentVehiclesEquipment", "20a", false},
    {TaxLine::scheduleCRentOtherProperty, "scheduleC.rentOtherProperty", "20b", false},
    {TaxLine::scheduleCRepairsAndMaintenance, "scheduleC.repairsAndMaintenance", "21", false},
    {TaxLine::scheduleCSupplies, "scheduleC.supplies", "22", false},
    {TaxLine::scheduleCTaxesAndLicenses, "scheduleC.taxesAndLicenses", "23", false},
    {TaxLine::scheduleCTravel, "scheduleC.travel", "24a", false},
    {TaxLine::scheduleCMeals, "scheduleC.meals", "24b", false},
    {TaxLine::scheduleCUtilities, "scheduleC.utilities", "25", false},
    {TaxLine::scheduleCWages, "scheduleC.wages", "26", false},
    {TaxLine::scheduleCOther, "scheduleC.other", "27b", false},
    {TaxLine::scheduleCBusinessUseOfHome, "scheduleC.businessUseOfHome", "30", false},
    {TaxLine::medical, "personal.medical", nullptr, true},
};

TEST(TaxLine, allCasesAreTheTwentyFiveLinesInOrder)
{
    const auto cases = allCases<TaxLine>();
    // Both sizes are asserted before the loop because it indexes the table with positions taken
    // from the cases; with a shorter table it would read past the end.
    ASSERT_EQ(cases.size(), 25u);
    ASSERT_EQ(std::size(taxLineTable), 25u);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i], taxLineTable[i].line) << "position " << i;
    EXPECT_EQ(cases.front(), TaxLine::scheduleCAdvertising);
    // The 24 Schedule C lines fill positions 0 to 23, which leaves position 24, the last, to the
    // one personal line.
    EXPECT_EQ(cases[23], TaxLine::scheduleCBusinessUseOfHome);
    EXPECT_EQ(cases.back(), TaxLine::medical);
}

TEST(TaxLine, rawValueLineAndPersonalOfEveryCase)
{
    for (const TaxLineRow& row : taxLineTable) {
        // Names the row in the message of any check that fails below, since the loop runs the same
        // checks for all 25 rows.
        SCOPED_TRACE(row.raw);
        const QString raw = QString::fromLatin1(row.raw);
        EXPECT_EQ(rawValue(row.line).toStdString(), row.raw);
        EXPECT_EQ(fromRaw<TaxLine>(raw), row.line);
        EXPECT_EQ(str(scheduleCLine(row.line)),
                  row.scheduleC ? std::string(row.scheduleC) : std::string("<none>"));
        EXPECT_EQ(isPersonal(row.line), row.personal);
    }
}

TEST(TaxLine, otherExpensesIsLine27bAndMedicalIsPersonalWithoutLine)
{
    EXPECT_EQ(str(scheduleCLine(TaxLine::scheduleCOther)), "27b");
    EXPECT_EQ(fromRaw<TaxLine>(QStringLiteral("personal.medical")), TaxLine::medical);
    EXPECT_EQ(scheduleCLine(TaxLine::medical), std::nullopt);
    EXPECT_TRUE(isPersonal(TaxLine::medical));
}

TEST(TaxLine, fromRawRejectsNearMisses)
{
    // Each text is one slip away from something valid: a changed letter case, a trailing space, a
    // missing prefix, or the line number "27b" where the name belongs. Accepting one of them would
    // give a tax line two spellings.
    const char* const nearMisses[] = {"scheduleC.Meals",  "ScheduleC.meals", "scheduleC.meals ", "meals",
                                      "personal.Medical", "medical",         "scheduleC.27b",    ""};
    for (const char* raw : nearMisses)
        EXPECT_EQ(fromRaw<TaxLine>(QString::fromLatin1(raw)), std::nullopt) << raw;
}

TEST(TaxLine, jsonIsTheRawValue)
{
    const auto encoded = json::encode(TaxLine::scheduleCMeals);
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(encoded->toStdString(), "\"scheduleC.meals\"");

    const auto decoded = json::decode<TaxLine>("\"personal.medical\"");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, TaxLine::medical);

    // The same near miss that fromRaw() refuses must surface as an error when decoding, not as
    // some default line.
    const auto unknown = json::decode<TaxLine>("\"scheduleC.Meals\"");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().kind(), JsonError::Kind::dataCorrupted);
}

TEST(TaxLine, hashFeedsTheRawValue)
{
    // The same seed, 3, goes to both sides. The left call picks the overload for TaxLine, the
    // qualified one Qt's own for QString, so equality shows that a line hashes exactly as its raw
    // text does.
    for (const TaxLineRow& row : taxLineTable)
        EXPECT_EQ(qHash(row.line, 3), ::qHash(QString::fromLatin1(row.raw), 3)) << row.raw;
}

} // namespace
} // namespace qb::core
