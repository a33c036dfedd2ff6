/*
 * Builds receipts and derives typed or computed answers from their stored fields. The enumeration
 * accessors translate raw values on each call and hold nothing themselves, so a raw field and its
 * typed view cannot drift apart. Tax, effective date and reading progress are likewise worked out
 * on demand. The business flag is different: it is stored, and follows the category's tax line
 * only when the sync method runs.
 */
#include "Receipt.h"

#include "Platform/Foundation/RawEnum.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/TaxMath.h"

namespace qb::core {

using foundation::Date;
using foundation::Decimal;

QB_MODEL_FIELD_DEFINITIONS(Receipt, QB_RECEIPT_FIELDS)

std::shared_ptr<Receipt> Receipt::make(const foundation::Decimal& total, const QString& currencyCode)
{
    std::shared_ptr<Receipt> object(new Receipt());
    object->setTotal(total);
    object->setCurrencyCode(currencyCode);
    return object;
}

PaymentMethod Receipt::paymentMethod() const
{
    return foundation::fromRaw<PaymentMethod>(paymentMethodRaw()).value_or(PaymentMethod::unknown);
}

void Receipt::setPaymentMethod(PaymentMethod method)
{
    setPaymentMethodRaw(foundation::rawValue(method));
}

Reimbursement Receipt::reimbursement() const
{
    return foundation::fromRaw<Reimbursement>(reimbursementRaw()).value_or(Reimbursement::none);
}

void Receipt::setReimbursement(Reimbursement reimbursement)
{
    setReimbursementRaw(foundation::rawValue(reimbursement));
}

ReviewState Receipt::reviewState() const
{
    // Compares with the one value that matters instead of converting, so an unexpected number such
    // as 7 reads as confirmed.
    return reviewStateRaw() == foundation::rawValue(ReviewState::needsReview) ? ReviewState::needsReview
                                                                              : ReviewState::confirmed;
}

void Receipt::setReviewState(ReviewState state)
{
    setReviewStateRaw(foundation::rawValue(state));
}

ExtractionState Receipt::extractionState() const
{
    return foundation::fromRaw<ExtractionState>(extractionStateRaw()).value_or(ExtractionState::none);
}

bool Receipt::isBeingRead() const
{
    // Reads the raw field once and tests the copy; a text that names no state has become none by
    // then, so it counts as not being read.
    const ExtractionState state = extractionState();
    return state == ExtractionState::pending || state == ExtractionState::reading;
}

void Receipt::setExtractionState(ExtractionState state)
{
    setExtractionStateRaw(foundation::rawValue(state));
}

ReturnState Receipt::returnState() const
{
    return foundation::fromRaw<ReturnState>(returnStateRaw()).value_or(ReturnState::none);
}

void Receipt::setReturnState(ReturnState state)
{
    setReturnStateRaw(foundation::rawValue(state));
}

Decimal Receipt::taxAmount() const
{
    // An entered amount wins even over a rate: with 5 entered and a rate of 24, the tax is 5. An
    // entered 0 also counts as present.
    if (const std::optional<Decimal> entered = taxAmountEntered())
        return *entered;
    const std::optional<Decimal> rate = taxRate();
    if (!rate)
        return Decimal();
    // The fields are read even for a rate of 0 or below, so observers of the
    // tax follow the total and tip as well.
    return taxAmountOf(std::nullopt, rate, total(), tipAmount());
}

Decimal Receipt::taxAmountOf(const std::optional<Decimal>& entered, const std::optional<Decimal>& rate,
                             const Decimal& total, const std::optional<Decimal>& tip)
{
    if (entered)
        return *entered;
    if (!rate)
        return Decimal();
    // An absent tip becomes 0 here, so unloaded receipts give the same result as loaded ones,
    // which pass through this same line.
    return TaxMath::includedTax(total, tip.value_or(Decimal()), *rate);
}

bool Receipt::hasAttachments() const
{
    return !attachments().isEmpty();
}

Date Receipt::effectiveDate() const
{
    if (const std::optional<Date> purchased = purchaseDate())
        return *purchased;
    return createdAt();
}

void Receipt::syncBusinessFlagWithCategory()
{
    // Uses the category held at the moment of the call, so assign a new category before calling
    // this.
    const auto owner = category();
    if (!owner)
        return;
    // An unknown stored tax line arrives here as nothing, so the flag is left alone rather than
    // reset to personal.
    if (const std::optional<TaxLine> line = owner->taxLine())
        setIsBusiness(!isPersonal(*line));
}

std::optional<ExtractedReceipt> Receipt::extracted() const
{
    // Decodes on every call and returns a separate value: changes to it reach the record only
    // through setExtracted().
    return ExtractedReceipt::fromStoredData(extractionData());
}

void Receipt::setExtracted(const std::optional<ExtractedReceipt>& value)
{
    setExtractionData(ExtractedReceipt::toStoredData(value));
}

} // namespace qb::core
