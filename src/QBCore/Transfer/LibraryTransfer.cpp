/*
 * Copies receipts into another library in two passes. The first makes each copy, fills in its
 * values, inserts it into the target context and then links it to vocabulary, custom values and
 * attachments; the second links refunds among the copies. One Lookup and one Report run through
 * the whole call, handed to the match functions, and a hash from source id to copy carries the
 * first pass's results to the second.
 */
#include "LibraryTransfer.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Vocabulary/DuplicateCombine.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace qb::core::LibraryTransfer {

namespace {

using objectstore::Expression;

// Takes over the plain values only. Total and currency are given when the copy is made, and the
// legacy identifier and all links are left to copyReceipts(), because they depend on what the
// target already holds. Values with a raw form are copied in that form, without a pass through
// their typed one.
void copyValues(const Receipt& source, Receipt& copy)
{
    copy.setMerchantName(source.merchantName());
    copy.setMerchantTaxID(source.merchantTaxID());
    copy.setDocumentNumber(source.documentNumber());
    copy.setPurchaseDate(source.purchaseDate());
    copy.setCreatedAt(source.createdAt());
    copy.setNotes(source.notes());
    copy.setTaxRate(source.taxRate());
    copy.setTaxAmountEntered(source.taxAmountEntered());
    copy.setTipAmount(source.tipAmount());
    copy.setPaymentMethodRaw(source.paymentMethodRaw());
    copy.setCardLastFour(source.cardLastFour());
    copy.setIsBusiness(source.isBusiness());
    copy.setReimbursementRaw(source.reimbursementRaw());
    copy.setReimbursedAt(source.reimbursedAt());
    copy.setWarrantyUntil(source.warrantyUntil());
    copy.setExternalReference(source.externalReference());
    copy.setQrPayload(source.qrPayload());
    copy.setRecognizedText(source.recognizedText());
    copy.setReviewStateRaw(source.reviewStateRaw());
    copy.setBillPeriod(source.billPeriod());
    copy.setImportedAt(source.importedAt());
    // The source library's reader may be working on this receipt, but none of
    // the target's is: "reading" would never end there, "pending" is read
    // again when the target's reader next looks.
    if (source.extractionState() == ExtractionState::reading)
        copy.setExtractionState(ExtractionState::pending);
    else
        copy.setExtractionStateRaw(source.extractionStateRaw());
    copy.setExtractionData(source.extractionData());
    copy.setContentHash(source.contentHash());
}

// The return and payment dates are copied as they stand; the link to a refunded receipt is not
// among them, since it must point at a copy and waits for the second pass.
void copyReturnsAndPayment(const Receipt& source, Receipt& copy)
{
    copy.setReturnStateRaw(source.returnStateRaw());
    copy.setReturnBy(source.returnBy());
    copy.setReturnedAt(source.returnedAt());
    copy.setRefundedAt(source.refundedAt());
    copy.setPayBy(source.payBy());
    copy.setPaidAt(source.paidAt());
}

// Makes a new value object for each source value, stamped with `now` as its time of change rather
// than the source's.
void copyCustomValues(const Receipt& source, const std::shared_ptr<Receipt>& copy, Report& report,
                      Lookup& lookup, foundation::Date now)
{
    for (const std::shared_ptr<CustomFieldValue>& value : source.customValues()) {
        const std::shared_ptr<CustomField> sourceField = value->field();
        // A value without a field has nothing to be matched by in the target, so it is left out.
        if (!sourceField)
            continue;
        auto made = CustomFieldValue::make();
        made->setText(value->text());
        made->setNumber(value->number());
        made->setDate(value->date());
        made->setFlag(value->flag());
        made->setCurrencyCode(value->currencyCode());
        made->setModifiedAt(now);
        // The value enters the context before its field and receipt are set, the same order
        // copyReceipts() keeps for the receipt itself.
        lookup.context->insert(made);
        made->setField(matchField(*sourceField, value->text(), report, lookup));
        made->setReceipt(copy);
    }
}

// Copies the kept original of `source` to the name of `copy`, when there is
// one. A copy that cannot be made leaves the attachment without its original,
// as it would be had it never been marked up.
void copyKeptOriginal(const ReceiptAttachment& source, const ReceiptAttachment& copy,
                      const OriginalsFolders& folders)
{
    // Kept originals are named by attachment id, and the copy has its own id, so the file changes
    // its name on the way. The copied attachment must therefore exist before this runs.
    const QString from = QDir(folders.source).filePath(foundation::uuid::toString(source.id()));
    if (!QFileInfo(from).isFile())
        return;
    (void)QDir().mkpath(folders.target);
    (void)QFile::copy(from, QDir(folders.target).filePath(foundation::uuid::toString(copy.id())));
}

// Attachments are copied in the order of their sortOrder, and each copy is given the source's
// number unchanged, so gaps and equal numbers survive: 0, 2, 2 stays 0, 2, 2.
void copyAttachments(const Receipt& source, const std::shared_ptr<Receipt>& copy,
                     const std::optional<OriginalsFolders>& originals, objectstore::ModelContext& context,
                     foundation::Date now)
{
    QList<std::shared_ptr<ReceiptAttachment>> attachments = source.attachments();
    // The sort is stable so that attachments with equal numbers are copied in the order the source
    // lists them.
    std::stable_sort(
        attachments.begin(), attachments.end(),
        [](const std::shared_ptr<ReceiptAttachment>& a, const std::shared_ptr<ReceiptAttachment>& b) {
            return a->sortOrder() < b->sortOrder();
        });
    for (const std::shared_ptr<ReceiptAttachment>& attachment : attachments) {
        const std::shared_ptr<ReceiptAttachment> made =
            LibraryActions::copyAttachment(*attachment, copy, attachment->sortOrder(), context, now);
        if (originals)
            copyKeptOriginal(*attachment, *made, *originals);
    }
}

} // namespace

objectstore::StoreResult<Report> copyReceipts(const QList<std::shared_ptr<Receipt>>& receipts,
                                              objectstore::ModelContext& context,
                                              const std::shared_ptr<Book>& book,
                                              const std::optional<OriginalsFolders>& originals,
                                              foundation::Date now,
                                              const std::function<void(qsizetype copied)>& copied)
{
    // Loaded once and used for every receipt, rather than fetched again for each one.
    auto made = makeLookup(context);
    if (!made)
        return made.error();
    Lookup lookup = std::move(made).value();

    auto withLegacyIDs = context.fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>(
        Expression::notNil(Expression::root().member(QStringLiteral("legacyID")))));
    if (!withLegacyIDs)
        return withLegacyIDs.error();
    // Starts with the identifiers the target holds and grows as copies claim more. If two sources
    // both carry "A7" and the target does not, the first copy gets it and the second goes without.
    QSet<QString> legacyIDs;
    legacyIDs.reserve(withLegacyIDs->size());
    for (const std::shared_ptr<Receipt>& receipt : *withLegacyIDs) {
        if (const std::optional<QString> legacyID = receipt->legacyID())
            legacyIDs.insert(*legacyID);
    }

    Report report;
    // Keyed by the source receipt's id, not the copy's, because the second pass starts from source
    // receipts.
    QHash<QUuid, std::shared_ptr<Receipt>> copies;
    copies.reserve(receipts.size());

    for (const std::shared_ptr<Receipt>& source : receipts) {
        // A skipped receipt gets no entry in `copies`, which is how the refund pass knows to leave
        // it alone.
        if (source->deletedAt())
            continue;
        auto copy = Receipt::make(source->total(), source->currencyCode());
        copyValues(*source, *copy);
        if (const std::optional<QString> legacyID = source->legacyID()) {
            if (!legacyIDs.contains(*legacyID)) {
                legacyIDs.insert(*legacyID);
                copy->setLegacyID(legacyID);
            }
        }
        copyReturnsAndPayment(*source, *copy);
        context.insert(copy);

        if (const std::shared_ptr<ReceiptCategory> category = source->category())
            copy->setCategory(matchCategory(*category, report, lookup));
        // The given book wins over the source's. With neither, the copy stays without a book.
        if (book)
            copy->setBook(book);
        else if (const std::shared_ptr<Book> sourceBook = source->book())
            copy->setBook(matchBook(*sourceBook, report, lookup));
        if (const std::shared_ptr<Merchant> merchant = source->merchant())
            copy->setMerchant(matchMerchant(*merchant, lookup));

        const QList<std::shared_ptr<ReceiptTag>> sourceTags = source->tags();
        if (!sourceTags.isEmpty()) {
            QList<std::shared_ptr<ReceiptTag>> tags;
            tags.reserve(sourceTags.size());
            for (const std::shared_ptr<ReceiptTag>& tag : sourceTags)
                tags.append(matchTag(*tag, report, lookup));
            copy->setTags(tags);
        }
        if (const std::shared_ptr<DocumentType> type = source->documentType())
            copy->setDocumentType(matchDocumentType(*type, report, lookup));

        QList<std::shared_ptr<Folder>> folders;
        for (const std::shared_ptr<Folder>& folder : source->folders()) {
            // Folders that carry filter data are passed over: the receipt's place in them is not
            // copied and no such folder is matched or made in the target.
            if (!folder->filterData())
                folders.append(matchFolder(*folder, report, lookup));
        }
        if (!folders.isEmpty())
            copy->setFolders(folders);

        copyCustomValues(*source, copy, report, lookup, now);
        copyAttachments(*source, copy, originals, context, now);

        copies.insert(source->id(), copy);
        report.copied.append(copy->id());
        // Counts copies made, not receipts visited: of five receipts with one in Recently Deleted,
        // the calls run 1 to 4.
        if (copied)
            copied(report.copied.size());
    }

    // This needs a pass of its own because a refund may stand before the receipt it refunds. In
    // the list refund, purchase, the purchase has no copy yet when the refund is copied.
    for (const std::shared_ptr<Receipt>& source : receipts) {
        const std::shared_ptr<Receipt> refunded = source->refundOf();
        if (!refunded)
            continue;
        // value() gives a null pointer for an id that is not in the hash, so a refund or a
        // refunded receipt that was skipped or not passed in ends at the check below.
        const std::shared_ptr<Receipt> copy = copies.value(source->id());
        const std::shared_ptr<Receipt> refundedCopy = copies.value(refunded->id());
        if (copy && refundedCopy)
            copy->setRefundOf(refundedCopy);
    }
    return report;
}

} // namespace qb::core::LibraryTransfer
