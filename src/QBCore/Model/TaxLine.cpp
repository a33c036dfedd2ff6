/*
 * Answers two questions about a tax line by different routes: the printed line comes from a switch
 * over the cases, the personal status from the prefix of the stored raw value. A new case
 * therefore needs an entry in the switch, while isPersonal() follows from the raw value the header
 * gives it.
 */
#include "TaxLine.h"

namespace qb::core {

std::optional<QString> scheduleCLine(TaxLine line)
{
    // No default: a new case must say which line it is.
    switch (line) {
    case TaxLine::scheduleCAdvertising:
        return QStringLiteral("8");
    case TaxLine::scheduleCCarAndTruck:
        return QStringLiteral("9");
    case TaxLine::scheduleCCommissionsAndFees:
        return QStringLiteral("10");
    case TaxLine::scheduleCContractLabor:
        return QStringLiteral("11");
    case TaxLine::scheduleCDepletion:
        return QStringLiteral("12");
    case TaxLine::scheduleCDepreciation:
        return QStringLiteral("13");
    case TaxLine::scheduleCEmployeeBenefits:
        return QStringLiteral("14");
    case TaxLine::scheduleCInsurance:
        return QStringLiteral("15");
    case TaxLine::scheduleCMortgageInterest:
        return QStringLiteral("16a");
    case TaxLine::scheduleCOtherInterest:
        return QStringLiteral("16b");
    case TaxLine::scheduleCLegalAndProfessional:
        return QStringLiteral("17");
    case TaxLine::scheduleCOffice:
        return QStringLiteral("18");
    case TaxLine::scheduleCPensionAndProfitSharing:
        return QStringLiteral("19");
    case TaxLine::scheduleCRentVehiclesEquipment:
        return QStringLiteral("20a");
    case TaxLine::scheduleCRentOtherProperty:
        return QStringLiteral("20b");
    case TaxLine::scheduleCRepairsAndMaintenance:
        return QStringLiteral("21");
    case TaxLine::scheduleCSupplies:
        return QStringLiteral("22");
    case TaxLine::scheduleCTaxesAndLicenses:
        return QStringLiteral("23");
    case TaxLine::scheduleCTravel:
        return QStringLiteral("24a");
    case TaxLine::scheduleCMeals:
        return QStringLiteral("24b");
    case TaxLine::scheduleCUtilities:
        return QStringLiteral("25");
    case TaxLine::scheduleCWages:
        return QStringLiteral("26");
    case TaxLine::scheduleCOther:
        return QStringLiteral("27b");
    case TaxLine::scheduleCBusinessUseOfHome:
        return QStringLiteral("30");
    // Listed although it has no line, so that a compiler warning about unhandled cases can still
    // point out a case added later.
    case TaxLine::medical:
        return std::nullopt;
    }
    // Reached by a value that matches no label, such as an integer cast to TaxLine; it gets no
    // line.
    return std::nullopt;
}

bool isPersonal(TaxLine line)
{
    // The dot belongs to the test: "personal.medical" passes, "scheduleC.meals" does not.
    return foundation::rawValue(line).startsWith(u"personal.");
}

} // namespace qb::core
