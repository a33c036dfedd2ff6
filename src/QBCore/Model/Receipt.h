#pragma once

#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/ExtractionState.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Model/ReviewState.h"

#include "Platform/ObjectStore/PersistentModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class Book;
class CustomFieldValue;
class DocumentType;
class Folder;
class Merchant;
class ReceiptAttachment;
class ReceiptCategory;
class ReceiptTag;

// One receipt of the library: what was paid (`total` in `currencyCode`, tax
// and tip included), when, to whom and how, its files, and where it is filed.
// `deletedAt` set means it is in Recently Deleted; only deleting it from the
// store removes the row, together with its attachments (and their blobs) and
// its custom values. Its refunds stay, with `refundOf` cleared. Nothing
// prevents `refundOf` from pointing at the receipt itself or refund chains
// from forming cycles: anything that walks refunds must guard against loops.
//
// The `...Raw` fields hold enumeration raw values; each has a typed accessor
// that reads a value naming no case as the fallback given below and leaves it
// stored until written.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class Receipt : public objectstore::PersistentModel {
public:
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        merchantName,
        merchantTaxID,
        documentNumber,
        purchaseDate,
        createdAt,
        notes,
        total,
        currencyCode,
        taxRate,
        taxAmountEntered,
        tipAmount,
        paymentMethodRaw,
        cardLastFour,
        isBusiness,
        reimbursementRaw,
        reimbursedAt,
        warrantyUntil,
        externalReference,
        qrPayload,
        recognizedText,
        reviewStateRaw,
        billPeriod,
        importedAt,
        extractionStateRaw,
        extractionData,
        deletedAt,
        contentHash,
        legacyID,
        book,
        category,
        merchant,
        tags,
        attachments,
        returnStateRaw,
        returnBy,
        returnedAt,
        refundedAt,
        refundOf,
        refunds,
        documentType,
        customValues,
        folders,
        payBy,
        paidAt,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new receipt, not in any context: defaults first, then `total` and
    // `currencyCode`.
    static std::shared_ptr<Receipt> make(const foundation::Decimal& total, const QString& currencyCode);

    QUuid id() const;
    void setId(const QUuid& value);
    std::optional<QString> merchantName() const;
    void setMerchantName(const std::optional<QString>& value);
    std::optional<QString> merchantTaxID() const;
    void setMerchantTaxID(const std::optional<QString>& value);
    std::optional<QString> documentNumber() const;
    void setDocumentNumber(const std::optional<QString>& value);
    std::optional<foundation::Date> purchaseDate() const;
    void setPurchaseDate(const std::optional<foundation::Date>& value);
    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);
    std::optional<QString> notes() const;
    void setNotes(const std::optional<QString>& value);
    foundation::Decimal total() const;
    void setTotal(const foundation::Decimal& value);
    QString currencyCode() const;
    void setCurrencyCode(const QString& value);
    // In percent: 24 means 24 %.
    std::optional<foundation::Decimal> taxRate() const;
    void setTaxRate(const std::optional<foundation::Decimal>& value);
    // When present this is the tax, whatever the rate.
    std::optional<foundation::Decimal> taxAmountEntered() const;
    void setTaxAmountEntered(const std::optional<foundation::Decimal>& value);
    // Contained in the total.
    std::optional<foundation::Decimal> tipAmount() const;
    void setTipAmount(const std::optional<foundation::Decimal>& value);
    QString paymentMethodRaw() const;
    void setPaymentMethodRaw(const QString& value);
    std::optional<QString> cardLastFour() const;
    void setCardLastFour(const std::optional<QString>& value);
    bool isBusiness() const;
    void setIsBusiness(bool value);
    QString reimbursementRaw() const;
    void setReimbursementRaw(const QString& value);
    std::optional<foundation::Date> reimbursedAt() const;
    void setReimbursedAt(const std::optional<foundation::Date>& value);
    std::optional<foundation::Date> warrantyUntil() const;
    void setWarrantyUntil(const std::optional<foundation::Date>& value);
    std::optional<QString> externalReference() const;
    void setExternalReference(const std::optional<QString>& value);
    std::optional<QString> qrPayload() const;
    void setQrPayload(const std::optional<QString>& value);
    std::optional<QString> recognizedText() const;
    void setRecognizedText(const std::optional<QString>& value);
    qint64 reviewStateRaw() const;
    void setReviewStateRaw(qint64 value);
    // The key ("2024-03") of the recurring-bill period this receipt pays.
    std::optional<QString> billPeriod() const;
    void setBillPeriod(const std::optional<QString>& value);
    std::optional<foundation::Date> importedAt() const;
    void setImportedAt(const std::optional<foundation::Date>& value);
    QString extractionStateRaw() const;
    void setExtractionStateRaw(const QString& value);
    // The reading result's JSON; read and write it through extracted().
    std::optional<QByteArray> extractionData() const;
    void setExtractionData(const std::optional<QByteArray>& value);
    std::optional<foundation::Date> deletedAt() const;
    void setDeletedAt(const std::optional<foundation::Date>& value);
    std::optional<QString> contentHash() const;
    void setContentHash(const std::optional<QString>& value);
    std::optional<QString> legacyID() const;
    void setLegacyID(const std::optional<QString>& value);
    std::shared_ptr<Book> book() const;
    void setBook(const std::shared_ptr<Book>& value);
    std::shared_ptr<ReceiptCategory> category() const;
    void setCategory(const std::shared_ptr<ReceiptCategory>& value);
    std::shared_ptr<Merchant> merchant() const;
    void setMerchant(const std::shared_ptr<Merchant>& value);
    QList<std::shared_ptr<ReceiptTag>> tags() const;
    void setTags(const QList<std::shared_ptr<ReceiptTag>>& value);
    QList<std::shared_ptr<ReceiptAttachment>> attachments() const;
    void setAttachments(const QList<std::shared_ptr<ReceiptAttachment>>& value);
    QString returnStateRaw() const;
    void setReturnStateRaw(const QString& value);
    std::optional<foundation::Date> returnBy() const;
    void setReturnBy(const std::optional<foundation::Date>& value);
    std::optional<foundation::Date> returnedAt() const;
    void setReturnedAt(const std::optional<foundation::Date>& value);
    std::optional<foundation::Date> refundedAt() const;
    void setRefundedAt(const std::optional<foundation::Date>& value);
    std::shared_ptr<Receipt> refundOf() const;
    void setRefundOf(const std::shared_ptr<Receipt>& value);
    QList<std::shared_ptr<Receipt>> refunds() const;
    void setRefunds(const QList<std::shared_ptr<Receipt>>& value);
    std::shared_ptr<DocumentType> documentType() const;
    void setDocumentType(const std::shared_ptr<DocumentType>& value);
    QList<std::shared_ptr<CustomFieldValue>> customValues() const;
    void setCustomValues(const QList<std::shared_ptr<CustomFieldValue>>& value);
    QList<std::shared_ptr<Folder>> folders() const;
    void setFolders(const QList<std::shared_ptr<Folder>>& value);
    std::optional<foundation::Date> payBy() const;
    void setPayBy(const std::optional<foundation::Date>& value);
    std::optional<foundation::Date> paidAt() const;
    void setPaidAt(const std::optional<foundation::Date>& value);

    // Typed accessors over the raw fields. Reading compares the stored text
    // exactly (letter case included); a text that names no case reads as the
    // fallback: `unknown` for the payment method, `none` for the others.
    // `reviewState` reads `needsReview` only for a stored 1. Writing stores
    // the case's raw value.
    PaymentMethod paymentMethod() const;
    void setPaymentMethod(PaymentMethod method);
    Reimbursement reimbursement() const;
    void setReimbursement(Reimbursement reimbursement);
    ReviewState reviewState() const;
    void setReviewState(ReviewState state);
    ExtractionState extractionState() const;
    void setExtractionState(ExtractionState state);
    ReturnState returnState() const;
    void setReturnState(ReturnState state);

    // The tax the receipt contains, recomputed on every read and not rounded:
    // `taxAmountEntered` when present (reading nothing else); otherwise 0
    // without a `taxRate`; otherwise TaxMath::includedTax of `total`, the tip
    // (0 when absent) and the rate, which is 0 for a rate of 0 or below.
    foundation::Decimal taxAmount() const;
    // True when `attachments` holds at least one file.
    bool hasAttachments() const;
    // `purchaseDate` when present, else `createdAt` (read only then).
    foundation::Date effectiveDate() const;

    // The reading result kept in `extractionData`: nothing when the data is
    // absent, does not decode or is of a newer format version. Writing nothing,
    // or a result that cannot be encoded, makes `extractionData` absent, so no
    // earlier result survives; this also replaces a newer-version result that
    // read as nothing. One read or write of `extractionData`.
    std::optional<ExtractedReceipt> extracted() const;
    void setExtracted(const std::optional<ExtractedReceipt>& value);

private:
    Receipt();                       // a new object: the base applies the defaults
    explicit Receipt(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
