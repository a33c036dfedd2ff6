#pragma once

#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/ExtractionState.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Model/ReviewState.h"

#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/Predicate.h"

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

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_RECEIPT_FIELDS(attribute, toOne, toMany)                                                          \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(merchantName, setMerchantName, std::optional<QString>, absent)                                 \
    attribute(merchantTaxID, setMerchantTaxID, std::optional<QString>, absent)                               \
    attribute(documentNumber, setDocumentNumber, std::optional<QString>, absent)                             \
    attribute(purchaseDate, setPurchaseDate, std::optional<foundation::Date>, absent)                        \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    attribute(notes, setNotes, std::optional<QString>, absent)                                               \
    attribute(total, setTotal, foundation::Decimal, foundation::Decimal(0))                                  \
    attribute(currencyCode, setCurrencyCode, QString, QStringLiteral("USD"))                                 \
    /* In percent: 24 means 24 %. */                                                                         \
    attribute(taxRate, setTaxRate, std::optional<foundation::Decimal>, absent)                               \
    /* When present this is the tax, whatever the rate. */                                                   \
    attribute(taxAmountEntered, setTaxAmountEntered, std::optional<foundation::Decimal>, absent)             \
    /* Contained in the total. */                                                                            \
    attribute(tipAmount, setTipAmount, std::optional<foundation::Decimal>, absent)                           \
    attribute(paymentMethodRaw, setPaymentMethodRaw, QString, QStringLiteral("unknown"))                     \
    attribute(cardLastFour, setCardLastFour, std::optional<QString>, absent)                                 \
    attribute(isBusiness, setIsBusiness, bool, false)                                                        \
    attribute(reimbursementRaw, setReimbursementRaw, QString, QStringLiteral("none"))                        \
    attribute(reimbursedAt, setReimbursedAt, std::optional<foundation::Date>, absent)                        \
    attribute(warrantyUntil, setWarrantyUntil, std::optional<foundation::Date>, absent)                      \
    attribute(externalReference, setExternalReference, std::optional<QString>, absent)                       \
    attribute(qrPayload, setQrPayload, std::optional<QString>, absent)                                       \
    attribute(recognizedText, setRecognizedText, std::optional<QString>, absent, lazy)                       \
    attribute(reviewStateRaw, setReviewStateRaw, qint64, qint64{0})                                          \
    /* The key ("2024-03") of the recurring-bill period this receipt pays. */                                \
    attribute(billPeriod, setBillPeriod, std::optional<QString>, absent)                                     \
    attribute(importedAt, setImportedAt, std::optional<foundation::Date>, absent)                            \
    attribute(extractionStateRaw, setExtractionStateRaw, QString, QStringLiteral("none"))                    \
    /* The reading result's JSON; read and write it through extracted(). */                                  \
    attribute(extractionData, setExtractionData, std::optional<QByteArray>, absent, lazy)                    \
    attribute(deletedAt, setDeletedAt, std::optional<foundation::Date>, absent)                              \
    attribute(contentHash, setContentHash, std::optional<QString>, absent)                                   \
    attribute(legacyID, setLegacyID, std::optional<QString>, absent)                                         \
    toOne(book, setBook, Book, receipts, inverseSide)                                                        \
    toOne(category, setCategory, ReceiptCategory, receipts, inverseSide)                                     \
    toOne(merchant, setMerchant, Merchant, receipts, inverseSide)                                            \
    toMany(tags, setTags, ReceiptTag, receipts, nullify)                                                     \
    toMany(attachments, setAttachments, ReceiptAttachment, receipt, cascade)                                 \
    attribute(returnStateRaw, setReturnStateRaw, QString, QStringLiteral("none"))                            \
    attribute(returnBy, setReturnBy, std::optional<foundation::Date>, absent)                                \
    attribute(returnedAt, setReturnedAt, std::optional<foundation::Date>, absent)                            \
    attribute(refundedAt, setRefundedAt, std::optional<foundation::Date>, absent)                            \
    toOne(refundOf, setRefundOf, Receipt, refunds, inverseSide)                                              \
    toMany(refunds, setRefunds, Receipt, refundOf, nullify)                                                  \
    toOne(documentType, setDocumentType, DocumentType, receipts, inverseSide)                                \
    toMany(customValues, setCustomValues, CustomFieldValue, receipt, cascade)                                \
    toMany(folders, setFolders, Folder, receipts, nullify)                                                   \
    attribute(payBy, setPayBy, std::optional<foundation::Date>, absent)                                      \
    attribute(paidAt, setPaidAt, std::optional<foundation::Date>, absent)
// clang-format on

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
    QB_MODEL_FIELDS(Receipt, QB_RECEIPT_FIELDS)

    // A new receipt, not in any context: defaults first, then `total` and
    // `currencyCode`.
    static std::shared_ptr<Receipt> make(const foundation::Decimal& total, const QString& currencyCode);

    // The store predicate true exactly for the object whose `id` equals `id`
    // (see Queries/IdentifiedByUUID.h).
    static objectstore::Predicate idPredicate(const QUuid& id);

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
    // Automatic reading is still under way (pending or reading): the list
    // and the grid show it as being read.
    bool isBeingRead() const;
    ReturnState returnState() const;
    void setReturnState(ReturnState state);

    // The tax the receipt contains, recomputed on every read and not rounded:
    // `taxAmountEntered` when present (reading nothing else); otherwise 0
    // without a `taxRate`; otherwise TaxMath::includedTax of `total`, the tip
    // (0 when absent) and the rate, which is 0 for a rate of 0 or below.
    foundation::Decimal taxAmount() const;
    // The same rule over stored values, for receipts that are not loaded.
    static foundation::Decimal taxAmountOf(const std::optional<foundation::Decimal>& entered,
                                           const std::optional<foundation::Decimal>& rate,
                                           const foundation::Decimal& total,
                                           const std::optional<foundation::Decimal>& tip);
    // True when `attachments` holds at least one file.
    bool hasAttachments() const;
    // `purchaseDate` when present, else `createdAt` (read only then).
    foundation::Date effectiveDate() const;

    // Brings `isBusiness` in line with the category's tax line: business for
    // a business line, personal for a "personal." line. A receipt without a
    // category, or with a category without a known tax line, keeps its flag.
    void syncBusinessFlagWithCategory();

    // The reading result kept in `extractionData`: nothing when the data is
    // absent, does not decode or is of a newer format version. Writing nothing,
    // or a result that cannot be encoded, makes `extractionData` absent, so no
    // earlier result survives; this also replaces a newer-version result that
    // read as nothing. One read or write of `extractionData`.
    std::optional<ExtractedReceipt> extracted() const;
    void setExtracted(const std::optional<ExtractedReceipt>& value);
};

} // namespace qb::core
