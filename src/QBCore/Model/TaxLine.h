#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace qb::core {

// The tax-form line a spending category belongs to: the expense lines of the
// United States Schedule C and one personal line for medical expenses. The tax
// summary and the exports group spending by it. Stored as the raw value in a
// category's optional `taxLineRaw`; absent, or a value that names no case, means
// the category has no tax line.
//
// A plain value; any thread. rawValue(), fromRaw<TaxLine>() (exact match),
// allCases<TaxLine>() (the declaration order below) and the JSON coding come
// from RawEnum.h. The raw values are stored: never change or reuse one.
//
// scheduleCLine(line) and isPersonal(line) are free functions beside the
// enumeration, found through the argument.
enum class TaxLine {
    scheduleCAdvertising,
    scheduleCCarAndTruck,
    scheduleCCommissionsAndFees,
    scheduleCContractLabor,
    scheduleCDepletion,
    scheduleCDepreciation,
    scheduleCEmployeeBenefits,
    scheduleCInsurance,
    scheduleCMortgageInterest,
    scheduleCOtherInterest,
    scheduleCLegalAndProfessional,
    scheduleCOffice,
    scheduleCPensionAndProfitSharing,
    scheduleCRentVehiclesEquipment,
    scheduleCRentOtherProperty,
    scheduleCRepairsAndMaintenance,
    scheduleCSupplies,
    scheduleCTaxesAndLicenses,
    scheduleCTravel,
    scheduleCMeals,
    scheduleCUtilities,
    scheduleCWages,
    scheduleCOther,
    scheduleCBusinessUseOfHome,
    medical
};

constexpr auto rawCases(TaxLine)
{
    return std::array{
        foundation::RawCase{TaxLine::scheduleCAdvertising, u"scheduleC.advertising"},
        foundation::RawCase{TaxLine::scheduleCCarAndTruck, u"scheduleC.carAndTruck"},
        foundation::RawCase{TaxLine::scheduleCCommissionsAndFees, u"scheduleC.commissionsAndFees"},
        foundation::RawCase{TaxLine::scheduleCContractLabor, u"scheduleC.contractLabor"},
        foundation::RawCase{TaxLine::scheduleCDepletion, u"scheduleC.depletion"},
        foundation::RawCase{TaxLine::scheduleCDepreciation, u"scheduleC.depreciation"},
        foundation::RawCase{TaxLine::scheduleCEmployeeBenefits, u"scheduleC.employeeBenefits"},
        foundation::RawCase{TaxLine::scheduleCInsurance, u"scheduleC.insurance"},
        foundation::RawCase{TaxLine::scheduleCMortgageInterest, u"scheduleC.mortgageInterest"},
        foundation::RawCase{TaxLine::scheduleCOtherInterest, u"scheduleC.otherInterest"},
        foundation::RawCase{TaxLine::scheduleCLegalAndProfessional, u"scheduleC.legalAndProfessional"},
        foundation::RawCase{TaxLine::scheduleCOffice, u"scheduleC.office"},
        foundation::RawCase{TaxLine::scheduleCPensionAndProfitSharing, u"scheduleC.pensionAndProfitSharing"},
        foundation::RawCase{TaxLine::scheduleCRentVehiclesEquipment, u"scheduleC.rentVehiclesEquipment"},
        foundation::RawCase{TaxLine::scheduleCRentOtherProperty, u"scheduleC.rentOtherProperty"},
        foundation::RawCase{TaxLine::scheduleCRepairsAndMaintenance, u"scheduleC.repairsAndMaintenance"},
        foundation::RawCase{TaxLine::scheduleCSupplies, u"scheduleC.supplies"},
        foundation::RawCase{TaxLine::scheduleCTaxesAndLicenses, u"scheduleC.taxesAndLicenses"},
        foundation::RawCase{TaxLine::scheduleCTravel, u"scheduleC.travel"},
        foundation::RawCase{TaxLine::scheduleCMeals, u"scheduleC.meals"},
        foundation::RawCase{TaxLine::scheduleCUtilities, u"scheduleC.utilities"},
        foundation::RawCase{TaxLine::scheduleCWages, u"scheduleC.wages"},
        foundation::RawCase{TaxLine::scheduleCOther, u"scheduleC.other"},
        foundation::RawCase{TaxLine::scheduleCBusinessUseOfHome, u"scheduleC.businessUseOfHome"},
        foundation::RawCase{TaxLine::medical, u"personal.medical"}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(TaxLine value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

// The Schedule C line as printed on the form ("8", "16a", "27b", "30"): text,
// not a number. Nothing for `medical`, which is no Schedule C line.
std::optional<QString> scheduleCLine(TaxLine line);

// True when the line is a personal one, that is its raw value begins with
// "personal." (only `medical`).
bool isPersonal(TaxLine line);

} // namespace qb::core
