/*
 * Derives what the editor says about automatic reading from a receipt's review state, its
 * extraction state and the decoded result. banner() settles the extraction state first and, for a
 * finished reading in review, asks hasAmounts() and then isUncertain() field by field; the editor
 * can ask isUncertain() for a single field by the same rules. Nothing is stored here, so each
 * answer follows the receipt as it is at the call.
 */
#include "ReadingStatus.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/RawEnum.h"

namespace qb::ui::ReadingStatus {

using core::ExtractedReceipt;
using core::ExtractionState;
using core::ReviewState;
using Field = ExtractedReceipt::Field;

namespace {

// The editor key of the control showing a read field, for the fields whose
// control the person may hide.
std::optional<QString> controlKey(Field field)
{
    switch (field) {
    case Field::tax:
        return QStringLiteral("tax");
    case Field::tip:
        return QStringLiteral("tip");
    case Field::paymentMethod:
    case Field::cardLastFour:
        return QStringLiteral("paidWith");
    case Field::documentNumber:
        return QStringLiteral("receiptNumber");
    default:
        return std::nullopt;
    }
}

bool isBlankMerchant(const std::optional<QString>& name)
{
    if (!name)
        return true;
    // Only spaces and tabs count as blank here; a line break is content.
    for (QChar character : *name) {
        if (character != u' ' && character != u'\t')
            return false;
    }
    return true;
}

} // namespace

bool isUncertain(const core::Receipt& receipt, Field field, const QStringList& hiddenKeys)
{
    // Tested before extracted() is called, so a receipt that cannot be uncertain does not have its
    // reading result fetched.
    if (receipt.reviewState() != ReviewState::needsReview ||
        receipt.extractionState() != ExtractionState::done)
        return false;
    return isUncertain(receipt, receipt.extracted(), field, hiddenKeys);
}

bool isUncertain(const core::Receipt& receipt, const std::optional<ExtractedReceipt>& extracted, Field field,
                 const QStringList& hiddenKeys)
{
    if (receipt.reviewState() != ReviewState::needsReview ||
        receipt.extractionState() != ExtractionState::done || !extracted)
        return false;
    if (const auto key = controlKey(field); key && hiddenKeys.contains(*key))
        return false;
    // A read value is judged by its confidence alone, whatever the receipt now holds. The checks
    // below serve fields for which nothing was read.
    if (const auto value = extracted->valueForField(field))
        return value->confidence < ExtractedReceipt::lowConfidenceThreshold;
    switch (field) {
    case Field::merchant:
        return isBlankMerchant(receipt.merchantName());
    case Field::date:
        return !receipt.purchaseDate();
    case Field::total:
        return receipt.total().isZero();
    default:
        return false;
    }
}

bool hasAmounts(const core::Receipt& receipt, const std::optional<ExtractedReceipt>& extracted)
{
    if (!receipt.total().isZero())
        return true;
    if (!extracted)
        return false;
    const auto value = extracted->valueForField(Field::total);
    if (!value)
        return false;
    // POSIX reading: a point as separator, no grouping; anything else is 0.
    const auto read = foundation::Decimal::fromString(QStringView(value->text));
    // With a stored total of 0, a read text of "12.50" counts as an amount, while "0.00" or text
    // that does not parse does not.
    return read && !read->isNaN() && !read->isZero();
}

Banner banner(const core::Receipt& receipt, bool hasCapture, const QStringList& hiddenKeys)
{
    const bool needsReview = receipt.reviewState() == ReviewState::needsReview;
    switch (receipt.extractionState()) {
    case ExtractionState::none:
        // Without a capture there is nothing that could do the reading, so the offer to read is
        // left out.
        return needsReview && receipt.hasAttachments() && hasCapture ? Banner::notReadYet : Banner::none;
    case ExtractionState::pending:
    case ExtractionState::reading:
        return Banner::reading;
    case ExtractionState::failed:
        return Banner::failed;
    case ExtractionState::done:
        break;
    }
    if (!needsReview)
        return Banner::none;
    const auto extracted = receipt.extracted();
    // Asked before the fields: a zero total with no total read would also be uncertain, and this
    // message is the more specific one.
    if (!hasAmounts(receipt, extracted))
        return Banner::noAmounts;
    for (Field field : foundation::allCases<Field>()) {
        if (isUncertain(receipt, extracted, field, hiddenKeys))
            return Banner::checkHighlighted;
    }
    return Banner::readAutomatically;
}

std::optional<QUrl> qrLink(const std::optional<QString>& payload)
{
    if (!payload)
        return std::nullopt;
    // Strict parsing refuses a payload with characters not allowed in a URL instead of repairing
    // it into a link.
    const QUrl url(*payload, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

bool hasStatus(const core::Receipt& receipt)
{
    return receipt.reviewState() == ReviewState::needsReview ||
           receipt.extractionState() != ExtractionState::none;
}

} // namespace qb::ui::ReadingStatus
