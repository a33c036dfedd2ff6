/*
 * Builds the localized title of a tax line in two steps. title() picks the English source text,
 * and titleText() translates it and, if scheduleCLine() gives the line a label, sets both into a
 * second translated pattern. The translation context ties the steps together and must be the same
 * in each.
 */
#include "TaxLineTitles.h"

#include <QCoreApplication>

#include <utility>

namespace qb::ui {

namespace {

// Must equal the literal in every QT_TRANSLATE_NOOP below. The extraction tool reads those
// literals from the source, while the running program looks up with this constant; if they differ,
// the titles stay English.
constexpr const char* context = "qb::ui::TaxLineTitles";

// Returns untranslated text: QT_TRANSLATE_NOOP only marks a literal for extraction. The pointers
// are to string literals, so they stay valid for the whole run.
const char* title(core::TaxLine line)
{
    using core::TaxLine;
    switch (line) {
    case TaxLine::scheduleCAdvertising:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Advertising");
    case TaxLine::scheduleCCarAndTruck:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Car and truck expenses");
    case TaxLine::scheduleCCommissionsAndFees:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Commissions and fees");
    case TaxLine::scheduleCContractLabor:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Contract labor");
    case TaxLine::scheduleCDepletion:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Depletion");
    case TaxLine::scheduleCDepreciation:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Depreciation");
    case TaxLine::scheduleCEmployeeBenefits:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Employee benefit programs");
    case TaxLine::scheduleCInsurance:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Insurance (other than health)");
    case TaxLine::scheduleCMortgageInterest:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Mortgage interest");
    case TaxLine::scheduleCOtherInterest:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Other interest");
    case TaxLine::scheduleCLegalAndProfessional:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Legal and professional services");
    case TaxLine::scheduleCOffice:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Office expense");
    case TaxLine::scheduleCPensionAndProfitSharing:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Pension and profit-sharing plans");
    case TaxLine::scheduleCRentVehiclesEquipment:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Rent or lease: vehicles, machinery, equipment");
    case TaxLine::scheduleCRentOtherProperty:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Rent or lease: other business property");
    case TaxLine::scheduleCRepairsAndMaintenance:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Repairs and maintenance");
    case TaxLine::scheduleCSupplies:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Supplies");
    case TaxLine::scheduleCTaxesAndLicenses:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Taxes and licenses");
    case TaxLine::scheduleCTravel:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Travel");
    case TaxLine::scheduleCMeals:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Deductible meals");
    case TaxLine::scheduleCUtilities:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Utilities");
    case TaxLine::scheduleCWages:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Wages");
    case TaxLine::scheduleCOther:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Other expenses");
    case TaxLine::scheduleCBusinessUseOfHome:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Business use of home");
    case TaxLine::medical:
        return QT_TRANSLATE_NOOP("qb::ui::TaxLineTitles", "Medical (personal)");
    }
    // Reached for a value that no case names; translate() then still gets a valid pointer instead
    // of null.
    return "";
}

} // namespace

QString titleText(core::TaxLine line)
{
    const QString localized = QCoreApplication::translate(context, title(line));
    const std::optional<QString> label = scheduleCLine(line);
    // No label means the line isn't on Schedule C, so the title stands alone.
    if (!label)
        return localized;
    // The pattern is translated too, so a language may reorder label and title. Passing both to
    // one arg() call fills them in a single pass, so a "%2" inside the label would not be
    // replaced. With "16a" and "Mortgage interest" it gives "Schedule C 16a: Mortgage interest".
    return QCoreApplication::translate(context, "Schedule C %1: %2").arg(*label, localized);
}

} // namespace qb::ui
