#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <array>

namespace qb::exporting {

// The 33 fixed columns of the receipt CSV, in file order. The raw value is
// the column's header title, which the CSV import recognises the layout by:
// never change one. rawValue(), fromRaw<CSVColumn>() (the exact title) and
// allCases<CSVColumn>() come from RawEnum.h.
enum class CSVColumn {
    id,
    date,
    merchant,
    merchantTaxID,
    documentNumber,
    category,
    book,
    total,
    currency,
    taxRate,
    taxAmount,
    tip,
    paymentMethod,
    cardLastFour,
    business,
    reimbursement,
    reimbursedOn,
    warrantyUntil,
    reference,
    tags,
    notes,
    needsReview,
    addedOn,
    billPeriod,
    card,
    returnState,
    returnBy,
    returnedOn,
    refundedOn,
    documentType,
    folders,
    payBy,
    paidOn
};

constexpr auto rawCases(CSVColumn)
{
    using foundation::RawCase;
    return std::array{RawCase{CSVColumn::id, u"ID"},
                      RawCase{CSVColumn::date, u"Date"},
                      RawCase{CSVColumn::merchant, u"Merchant"},
                      RawCase{CSVColumn::merchantTaxID, u"Merchant Tax ID"},
                      RawCase{CSVColumn::documentNumber, u"Document Number"},
                      RawCase{CSVColumn::category, u"Category"},
                      RawCase{CSVColumn::book, u"Book"},
                      RawCase{CSVColumn::total, u"Total"},
                      RawCase{CSVColumn::currency, u"Currency"},
                      RawCase{CSVColumn::taxRate, u"Tax Rate"},
                      RawCase{CSVColumn::taxAmount, u"Tax Amount"},
                      RawCase{CSVColumn::tip, u"Tip"},
                      RawCase{CSVColumn::paymentMethod, u"Payment Method"},
                      RawCase{CSVColumn::cardLastFour, u"Card Last 4"},
                      RawCase{CSVColumn::business, u"Business"},
                      RawCase{CSVColumn::reimbursement, u"Reimbursement"},
                      RawCase{CSVColumn::reimbursedOn, u"Reimbursed On"},
                      RawCase{CSVColumn::warrantyUntil, u"Warranty Until"},
                      RawCase{CSVColumn::reference, u"Reference"},
                      RawCase{CSVColumn::tags, u"Tags"},
                      RawCase{CSVColumn::notes, u"Notes"},
                      RawCase{CSVColumn::needsReview, u"Needs Review"},
                      RawCase{CSVColumn::addedOn, u"Added On"},
                      RawCase{CSVColumn::billPeriod, u"Bill Period"},
                      RawCase{CSVColumn::card, u"Card"},
                      RawCase{CSVColumn::returnState, u"Return"},
                      RawCase{CSVColumn::returnBy, u"Return By"},
                      RawCase{CSVColumn::returnedOn, u"Returned On"},
                      RawCase{CSVColumn::refundedOn, u"Refunded On"},
                      RawCase{CSVColumn::documentType, u"Type"},
                      RawCase{CSVColumn::folders, u"Folders"},
                      RawCase{CSVColumn::payBy, u"Pay By"},
                      RawCase{CSVColumn::paidOn, u"Paid On"}};
}

// The columns whose texts carry a formula guard, which the import removes
// again: the free texts and names, and the bill period (a text a person or
// an import may have written).
constexpr bool isText(CSVColumn column)
{
    switch (column) {
    case CSVColumn::merchant:
    case CSVColumn::merchantTaxID:
    case CSVColumn::documentNumber:
    case CSVColumn::category:
    case CSVColumn::book:
    case CSVColumn::currency:
    case CSVColumn::cardLastFour:
    case CSVColumn::reference:
    case CSVColumn::tags:
    case CSVColumn::notes:
    case CSVColumn::billPeriod:
    case CSVColumn::card:
    case CSVColumn::documentType:
    case CSVColumn::folders:
        return true;
    default:
        return false;
    }
}

} // namespace qb::exporting
