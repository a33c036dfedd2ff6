/*
 * Copies a receipt and its relations into a flat record, and derives the tax and payment text from
 * that record alone. The factory does all the reading of model objects, following links to names
 * and sorting each list so that equal data exports the same way. Custom values are turned into
 * text there too, because that needs the field's kind and a calendar. Afterwards taxAmount and
 * paidWith work on the copied members, with no store behind them.
 */
#include "ExportReceipt.h"

#include "ExportLabels.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Text.h"

#include <algorithm>

namespace qb::exporting {

using foundation::Decimal;

ExportReceipt ExportReceipt::of(const core::Receipt& receipt, const QHash<QString, QString>& cardNames,
                                const foundation::Calendar& calendar)
{
    ExportReceipt record;
    record.id = receipt.id();
    record.purchaseDate = receipt.purchaseDate();
    record.createdAt = receipt.createdAt();
    record.merchantName = receipt.merchantName();
    record.merchantTaxID = receipt.merchantTaxID();
    record.documentNumber = receipt.documentNumber();
    // A missing relation leaves the optional unset, so writers can tell it from a category whose
    // name is empty.
    if (const auto category = receipt.category())
        record.categoryName = category->name();
    if (const auto book = receipt.book())
        record.bookName = book->name();
    record.total = receipt.total();
    record.currencyCode = receipt.currencyCode();
    record.taxRate = receipt.taxRate();
    record.taxAmountEntered = receipt.taxAmountEntered();
    record.tipAmount = receipt.tipAmount();
    record.paymentMethod = receipt.paymentMethod();
    record.cardLastFour = receipt.cardLastFour();
    // Reads the digits from the record, so cardLastFour has to be assigned first.
    record.cardName = core::PaymentCards::cardName(record.cardLastFour, cardNames);
    record.isBusiness = receipt.isBusiness();
    record.reimbursement = receipt.reimbursement();
    record.reimbursedAt = receipt.reimbursedAt();
    record.warrantyUntil = receipt.warrantyUntil();
    record.externalReference = receipt.externalReference();
    for (const auto& tag : receipt.tags())
        record.tags.append(tag->name());
    // Code-point order, not the person's: the same in every locale.
    std::sort(record.tags.begin(), record.tags.end(), [](const QString& a, const QString& b) {
        // QString's own comparison goes by UTF-16 units, which puts a character above U+FFFF,
        // stored as a surrogate pair starting at 0xD800 or higher, before one at U+FF21. Comparing
        // UCS-4 values puts it after.
        const QList<uint> left = a.toUcs4();
        const QList<uint> right = b.toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
    record.notes = receipt.notes();
    record.needsReview = receipt.reviewState() == core::ReviewState::needsReview;
    record.billPeriod = receipt.billPeriod();
    record.returnState = receipt.returnState();
    record.returnBy = receipt.returnBy();
    record.returnedAt = receipt.returnedAt();
    record.refundedAt = receipt.refundedAt();
    record.payBy = receipt.payBy();
    record.paidAt = receipt.paidAt();

    auto attachments = receipt.attachments();
    // Attachments with the same sortOrder stay in the order the receipt gave them.
    std::stable_sort(attachments.begin(), attachments.end(),
                     [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
    for (const auto& attachment : attachments)
        record.attachments.append(
            AttachmentInfo{attachment->id(), attachment->originalFilename(), attachment->contentType()});

    // The later modified value of a field wins.
    auto values = receipt.customValues();
    // Ascending order does the work here: insert() replaces an existing entry, so the value
    // modified last is the one that stays.
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a->modifiedAt() < b->modifiedAt(); });
    for (const auto& value : values) {
        const auto field = value->field();
        // A value whose field is gone has neither an id nor a name to be filed under.
        if (!field)
            continue;
        const std::optional<QString> text = core::CustomFields::plainText(value, field->kind(), calendar);
        // Skipped without touching the maps, so an earlier value of the same field that did have a
        // text remains.
        if (!text)
            continue;
        record.customValues.insert(field->id(), *text);
        // Two fields with the same name share one entry here, and the later modified value takes
        // it. customValues keeps both, as their ids differ.
        record.customByName.insert(field->name(), *text);
    }

    if (const auto type = receipt.documentType())
        record.documentTypeName = type->name();
    for (const auto& folder : receipt.folders())
        record.folderNames.append(folder->name());
    std::stable_sort(record.folderNames.begin(), record.folderNames.end(),
                     [](const QString& a, const QString& b) {
                         // Follows the person's locale, unlike the tags above, so the order of
                         // folders can differ between desktops.
                         return foundation::text::localizedStandardCompare(a, b) < 0;
                     });
    return record;
}

Decimal ExportReceipt::taxAmount() const
{
    Decimal tax;
    // Tests for presence and not for a value above zero, so an entered 0 is kept and the rate is
    // not consulted.
    if (taxAmountEntered) {
        tax = *taxAmountEntered;
    } else {
        const Decimal rate = taxRate.value_or(Decimal(0));
        // The total already includes the tax, hence the division by 100 + rate. A total of 131
        // with a tip of 10 at 21 percent gives 121 x 21 / 121 = 21. An absent or negative rate
        // leaves the tax at 0 and keeps the divisor above 100.
        if (rate > Decimal(0))
            tax = (total - tipAmount.value_or(Decimal(0))) * rate / (Decimal(100) + rate);
    }
    // Rounded once, at the end: 10 dollars at 8.25 percent contain 0.7621..., which becomes 0.76.
    // An entered amount is rounded as well.
    return core::Money::rounded(tax, currencyCode);
}

QString ExportReceipt::paidWith() const
{
    return ExportLabels::paidWith(*this);
}

} // namespace qb::exporting
