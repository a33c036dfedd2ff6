/*
 * Makes receipts out of existing ones: an independent duplicate, or one receipt that absorbs
 * several others. Both go through the same attachment copier, which gives each copy its own blob,
 * so deleting a copy leaves the source's file in place. Combining first captures the kept
 * receipt's old texts in a record, adds each copied attachment to it, and only then changes the
 * texts and retires the other receipts. Undoing needs that record and nothing else. Changes stay
 * in the caller's context, unsaved.
 */
#include "DuplicateCombine.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/RecentlyDeleted.h"

#include "Platform/Foundation/Text.h"

#include <QSet>

#include <algorithm>

namespace qb::core::LibraryActions {

using objectstore::ModelContext;

namespace {

QString appendedLine(const QString& text, const QString& line)
{
    // An empty text gives the line alone, so the result never starts with a line break that joins
    // nothing.
    return text.isEmpty() ? line : text + u'\n' + line;
}

std::optional<QString> presentUnlessEmpty(const QString& text)
{
    // An empty text is stored as absent, so a receipt without notes looks the same whether or not
    // it was combined.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::shared_ptr<Receipt> duplicateReceipt(const Receipt& source, ModelContext& context, foundation::Date now)
{
    auto copy = Receipt::make(source.total(), source.currencyCode());
    copy->setMerchantName(source.merchantName());
    copy->setMerchantTaxID(source.merchantTaxID());
    copy->setDocumentNumber(source.documentNumber());
    copy->setPurchaseDate(source.purchaseDate());
    copy->setNotes(source.notes());
    copy->setTaxRate(source.taxRate());
    copy->setTaxAmountEntered(source.taxAmountEntered());
    copy->setTipAmount(source.tipAmount());
    // States and the payment method are copied in raw form, without passing through an
    // enumeration, so a stored value this code does not recognise is carried over unchanged. The
    // review state comes along too: the duplicate of a confirmed receipt is confirmed.
    copy->setPaymentMethodRaw(source.paymentMethodRaw());
    copy->setCardLastFour(source.cardLastFour());
    copy->setIsBusiness(source.isBusiness());
    copy->setReimbursementRaw(source.reimbursementRaw());
    copy->setReimbursedAt(source.reimbursedAt());
    copy->setWarrantyUntil(source.warrantyUntil());
    copy->setExternalReference(source.externalReference());
    copy->setQrPayload(source.qrPayload());
    copy->setRecognizedText(source.recognizedText());
    copy->setReviewStateRaw(source.reviewStateRaw());
    copy->setExtractionStateRaw(source.extractionStateRaw());
    copy->setExtractionData(source.extractionData());
    copy->setReturnStateRaw(source.returnStateRaw());
    copy->setReturnBy(source.returnBy());
    copy->setReturnedAt(source.returnedAt());
    copy->setRefundedAt(source.refundedAt());
    copy->setPayBy(source.payBy());
    copy->setPaidAt(source.paidAt());
    copy->setCreatedAt(now);
    context.insert(copy);

    // These links point to the same objects the source uses; only custom values and attachments
    // are copied as objects of their own.
    copy->setBook(source.book());
    copy->setCategory(source.category());
    copy->setMerchant(source.merchant());
    copy->setDocumentType(source.documentType());
    copy->setRefundOf(source.refundOf());
    copy->setTags(source.tags());

    QList<std::shared_ptr<Folder>> plainFolders;
    const QList<std::shared_ptr<Folder>> folders = source.folders();
    for (const auto& folder : folders) {
        // Filter data marks a smart folder. Its content comes from the filter, so membership is
        // not written by hand; addReceipts in Folders keeps the same rule.
        if (!folder->filterData())
            plainFolders.push_back(folder);
    }
    copy->setFolders(plainFolders);

    const QList<std::shared_ptr<CustomFieldValue>> values = source.customValues();
    for (const auto& value : values) {
        // A custom value belongs to one receipt, so linking the source's value to the duplicate
        // would take it away from the source. The field it fills in is shared.
        auto valueCopy = CustomFieldValue::make();
        valueCopy->setText(value->text());
        valueCopy->setNumber(value->number());
        valueCopy->setDate(value->date());
        valueCopy->setFlag(value->flag());
        valueCopy->setCurrencyCode(value->currencyCode());
        valueCopy->setModifiedAt(now);
        context.insert(valueCopy);
        valueCopy->setField(value->field());
        valueCopy->setReceipt(copy);
    }

    QList<std::shared_ptr<ReceiptAttachment>> attachments = source.attachments();
    std::stable_sort(attachments.begin(), attachments.end(),
                     [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
    // Sort orders are passed on as they are, gaps included: attachments at 0 and 3 become copies
    // at 0 and 3.
    for (const auto& attachment : std::as_const(attachments))
        copyAttachment(*attachment, copy, attachment->sortOrder(), context, now);
    return copy;
}

std::shared_ptr<CombinedReceipts> combineReceipts(const QList<std::shared_ptr<Receipt>>& receipts,
                                                  ModelContext& context, foundation::Date now)
{
    // A receipt named twice would otherwise receive copies of its own files
    // and, named among the others, send the kept receipt to Recently Deleted.
    QList<std::shared_ptr<Receipt>> distinct;
    // Identity is the id, not the pointer. Receipts A, B, A, C become A, B, C, with A kept; A, A
    // leaves one and the call ends below with nothing changed.
    QSet<QUuid> seen;
    for (const auto& receipt : receipts) {
        Q_ASSERT(receipt);
        if (!seen.contains(receipt->id())) {
            seen.insert(receipt->id());
            distinct.push_back(receipt);
        }
    }
    if (distinct.size() < 2)
        return nullptr;

    const std::shared_ptr<Receipt> kept = distinct.front();
    const QList<std::shared_ptr<Receipt>> others = distinct.mid(1);
    // The record takes the notes and recognized text here, before anything changes them; built any
    // later, it would hand the combined texts to the undo.
    auto record = std::make_shared<CombinedReceipts>(kept, others, kept->notes(), kept->recognizedText());

    qint64 nextSortOrder = 0;
    const QList<std::shared_ptr<ReceiptAttachment>> keptAttachments = kept->attachments();
    if (!keptAttachments.isEmpty()) {
        const auto last =
            std::max_element(keptAttachments.begin(), keptAttachments.end(),
                             [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
        // Uses the largest order rather than the number of attachments, since orders may have
        // gaps: with 0, 1 and 4 the copies start at 5, where counting would give 3 and later
        // collide with 4.
        nextSortOrder = (*last)->sortOrder() + 1;
    }

    // The kept notes are trimmed even when no other receipt adds any, and notes of white space
    // alone end up absent. The record still holds the untrimmed original.
    QString notes = foundation::text::trimmedWhiteSpace(kept->notes().value_or(QString()));
    QString recognizedText = kept->recognizedText().value_or(QString());
    for (const auto& other : others) {
        QList<std::shared_ptr<ReceiptAttachment>> attachments = other->attachments();
        std::stable_sort(attachments.begin(), attachments.end(), [](const auto& a, const auto& b) {
            if (a->sortOrder() != b->sortOrder())
                return a->sortOrder() < b->sortOrder();
            return a->createdAt() < b->createdAt();
        });
        // The counter runs on across receipts: starting at 5, a receipt with two files takes 5 and
        // 6, and the next receipt begins at 7.
        for (const auto& attachment : std::as_const(attachments))
            record->addCopy(copyAttachment(*attachment, kept, nextSortOrder++, context, now));

        const QString otherNotes = foundation::text::trimmedWhiteSpace(other->notes().value_or(QString()));
        // This is a plain substring test against everything gathered so far: after "Team lunch in
        // May", the note "lunch" adds nothing, while "Lunch" with a capital is appended.
        if (!otherNotes.isEmpty() && !notes.contains(otherNotes))
            notes = appendedLine(notes, otherNotes);
        const QString otherText = other->recognizedText().value_or(QString());
        // Unlike notes, recognized text is appended even when it repeats, so two scans of the same
        // paper leave their text twice.
        if (!otherText.isEmpty())
            recognizedText = appendedLine(recognizedText, otherText);
    }
    kept->setNotes(presentUnlessEmpty(notes));
    kept->setRecognizedText(presentUnlessEmpty(recognizedText));

    RecentlyDeleted::moveToRecentlyDeleted(others, now);
    return record;
}

void undoCombine(const CombinedReceipts& record, ModelContext& context)
{
    // The record lists only attachments made by the combination, so the kept receipt's own files,
    // and any added since, are not deleted here.
    for (const auto& copy : record.copies())
        context.deleteObject(copy);
    // The stored values go back exactly as they were, so notes that were absent become absent
    // again rather than empty.
    record.kept()->setNotes(record.notes());
    record.kept()->setRecognizedText(record.recognizedText());
    RecentlyDeleted::restore(record.others());
}

std::shared_ptr<ReceiptAttachment> copyAttachment(const ReceiptAttachment& source,
                                                  const std::shared_ptr<Receipt>& receipt, qint64 sortOrder,
                                                  ModelContext& context, foundation::Date now)
{
    auto copy = ReceiptAttachment::make(source.contentType(), source.originalFilename());
    copy->setPageCount(source.pageCount());
    // The checksum is carried over, not computed again, because the blob below receives the same
    // bytes.
    copy->setSha256(source.sha256());
    copy->setSortOrder(sortOrder);
    copy->setRotationQuarterTurns(source.rotationQuarterTurns());
    copy->setCropX(source.cropX());
    copy->setCropY(source.cropY());
    copy->setCropWidth(source.cropWidth());
    copy->setCropHeight(source.cropHeight());
    copy->setCreatedAt(now);
    copy->setThumbnail(source.thumbnail());
    context.insert(copy);

    if (const auto blob = source.blob()) {
        // A blob object can exist without bytes; the copy then gets no blob at all instead of an
        // empty one.
        if (auto data = blob->data()) {
            auto blobCopy = AttachmentBlob::make(std::move(data));
            context.insert(blobCopy);
            copy->setBlob(blobCopy);
        }
    }
    copy->setReceipt(receipt);
    return copy;
}

} // namespace qb::core::LibraryActions
