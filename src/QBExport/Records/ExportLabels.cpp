/*
 * Turns enum values and a record's payment details into the translated words that exports print.
 * returnState, paymentMethod and taxLine are plain switches from an enumerator to its text, with
 * an empty string where there is nothing to print. exclusionNotes pairs figures already worked out
 * in a tax summary with fixed sentences. paidWith falls back on paymentMethod for everything but
 * cards. Nothing is stored, so no call depends on an earlier one.
 */
#include "ExportLabels.h"

#include "ExportReceipt.h"

namespace qb::exporting {

using core::PaymentMethod;
using core::ReturnState;
using core::TaxLine;

QString ExportLabels::returnState(ReturnState state)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when ReturnState grows. The return after the switch catches a value outside the enumerators
    // and answers it like none.
    switch (state) {
    case ReturnState::none:
        return {};
    case ReturnState::deciding:
        return tr("Deciding");
    case ReturnState::toReturn:
        return tr("To Return");
    case ReturnState::returned:
        return tr("Awaiting Refund");
    case ReturnState::refunded:
        return tr("Refunded");
    }
    return {};
}

QString ExportLabels::paymentMethod(PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cash:
        return tr("Cash");
    case PaymentMethod::card:
        return tr("Card");
    case PaymentMethod::bankTransfer:
        return tr("Bank Transfer");
    case PaymentMethod::other:
        return tr("Other");
    // Unlike other, which has a word of its own, unknown prints as nothing.
    case PaymentMethod::unknown:
        return {};
    }
    return {};
}

QString ExportLabels::taxLine(TaxLine line)
{
    switch (line) {
    case TaxLine::scheduleCAdvertising:
        return tr("Advertising");
    case TaxLine::scheduleCCarAndTruck:
        return tr("Car and truck expenses");
    case TaxLine::scheduleCCommissionsAndFees:
        return tr("Commissions and fees");
    case TaxLine::scheduleCContractLabor:
        return tr("Contract labor");
    case TaxLine::scheduleCDepletion:
        return tr("Depletion");
    case TaxLine::scheduleCDepreciation:
        return tr("Depreciation");
    case TaxLine::scheduleCEmployeeBenefits:
        return tr("Employee benefit programs");
    case TaxLine::scheduleCInsurance:
        return tr("Insurance (other than health)");
    case TaxLine::scheduleCMortgageInterest:
        return tr("Mortgage interest");
    case TaxLine::scheduleCOtherInterest:
        return tr("Other interest");
    case TaxLine::scheduleCLegalAndProfessional:
        return tr("Legal and professional services");
    case TaxLine::scheduleCOffice:
        return tr("Office expense");
    case TaxLine::scheduleCPensionAndProfitSharing:
        return tr("Pension and profit-sharing plans");
    case TaxLine::scheduleCRentVehiclesEquipment:
        return tr("Rent or lease: vehicles, machinery, equipment");
    case TaxLine::scheduleCRentOtherProperty:
        return tr("Rent or lease: other business property");
    case TaxLine::scheduleCRepairsAndMaintenance:
        return tr("Repairs and maintenance");
    case TaxLine::scheduleCSupplies:
        return tr("Supplies");
    case TaxLine::scheduleCTaxesAndLicenses:
        return tr("Taxes and licenses");
    case TaxLine::scheduleCTravel:
        return tr("Travel");
    case TaxLine::scheduleCMeals:
        return tr("Deductible meals");
    case TaxLine::scheduleCUtilities:
        return tr("Utilities");
    case TaxLine::scheduleCWages:
        return tr("Wages");
    case TaxLine::scheduleCOther:
        return tr("Other expenses");
    case TaxLine::scheduleCBusinessUseOfHome:
        return tr("Business use of home");
    // The one tax line here that does not belong to Schedule C, hence the word in brackets.
    case TaxLine::medical:
        return tr("Medical (personal)");
    }
    return {};
}

QList<std::pair<core::InsightsReport::Excluded, QString>>
ExportLabels::exclusionNotes(const core::InsightsReport::TaxSummary& summary)
{
    // A group is listed even when it holds nothing, so a caller that wants to hide empty ones has
    // to test the first member of each pair.
    return {
        {summary.businessWithoutLine,
         tr("Business receipts in categories without a tax line (not included above)")},
        {summary.personalInBusinessLine, tr("Personal receipts in Schedule C categories (not included above; "
                                            "turn on Business expense if they "
                                            "were for your business)")},
        {summary.businessInPersonalLine,
         tr("Business receipts in a personal category such as medical (not included above)")},
    };
}

QString ExportLabels::paidWith(const ExportReceipt& receipt)
{
    // For any other method the card name and digits are ignored, even when the record carries
    // them.
    if (receipt.paymentMethod != PaymentMethod::card)
        return paymentMethod(receipt.paymentMethod);
    // Only an absent name is replaced. The name "Travel" with the digits "1234" gives "Travel
    // •1234", no name gives "Card •1234", and without digits the name stands alone.
    QString text = receipt.cardName.value_or(tr("Card"));
    if (receipt.cardLastFour)
        text += QStringLiteral(" \u2022") + *receipt.cardLastFour;
    return text;
}

} // namespace qb::exporting
