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

const objectstore::EntityDescription& Receipt::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("Receipt"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            optionalAttribute(QStringLiteral("merchantName"), AttributeType::string),
            optionalAttribute(QStringLiteral("merchantTaxID"), AttributeType::string),
            optionalAttribute(QStringLiteral("documentNumber"), AttributeType::string),
            optionalAttribute(QStringLiteral("purchaseDate"), AttributeType::date),
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            optionalAttribute(QStringLiteral("notes"), AttributeType::string),
            attribute(QStringLiteral("total"), AttributeType::decimal, AttributeValue(Decimal(0))),
            attribute(QStringLiteral("currencyCode"), AttributeType::string,
                      AttributeValue(QStringLiteral("USD"))),
            optionalAttribute(QStringLiteral("taxRate"), AttributeType::decimal),
            optionalAttribute(QStringLiteral("taxAmountEntered"), AttributeType::decimal),
            optionalAttribute(QStringLiteral("tipAmount"), AttributeType::decimal),
            attribute(QStringLiteral("paymentMethodRaw"), AttributeType::string,
                      AttributeValue(QStringLiteral("unknown"))),
            optionalAttribute(QStringLiteral("cardLastFour"), AttributeType::string),
            attribute(QStringLiteral("isBusiness"), AttributeType::boolean, AttributeValue(false)),
            attribute(QStringLiteral("reimbursementRaw"), AttributeType::string,
                      AttributeValue(QStringLiteral("none"))),
            optionalAttribute(QStringLiteral("reimbursedAt"), AttributeType::date),
            optionalAttribute(QStringLiteral("warrantyUntil"), AttributeType::date),
            optionalAttribute(QStringLiteral("externalReference"), AttributeType::string),
            optionalAttribute(QStringLiteral("qrPayload"), AttributeType::string),
            loadedLazily(optionalAttribute(QStringLiteral("recognizedText"), AttributeType::string)),
            attribute(QStringLiteral("reviewStateRaw"), AttributeType::integer64, AttributeValue(qint64{0})),
            optionalAttribute(QStringLiteral("billPeriod"), AttributeType::string),
            optionalAttribute(QStringLiteral("importedAt"), AttributeType::date),
            attribute(QStringLiteral("extractionStateRaw"), AttributeType::string,
                      AttributeValue(QStringLiteral("none"))),
            loadedLazily(optionalAttribute(QStringLiteral("extractionData"), AttributeType::binary)),
            optionalAttribute(QStringLiteral("deletedAt"), AttributeType::date),
            optionalAttribute(QStringLiteral("contentHash"), AttributeType::string),
            optionalAttribute(QStringLiteral("legacyID"), AttributeType::string),
            toOne(QStringLiteral("book"), QStringLiteral("Book"), QStringLiteral("receipts")),
            toOne(QStringLiteral("category"), QStringLiteral("ReceiptCategory"), QStringLiteral("receipts")),
            toOne(QStringLiteral("merchant"), QStringLiteral("Merchant"), QStringLiteral("receipts")),
            toMany(QStringLiteral("tags"), QStringLiteral("ReceiptTag"), QStringLiteral("receipts"),
                   DeleteRule::nullify),
            toMany(QStringLiteral("attachments"), QStringLiteral("ReceiptAttachment"),
                   QStringLiteral("receipt"), DeleteRule::cascade),
            attribute(QStringLiteral("returnStateRaw"), AttributeType::string,
                      AttributeValue(QStringLiteral("none"))),
            optionalAttribute(QStringLiteral("returnBy"), AttributeType::date),
            optionalAttribute(QStringLiteral("returnedAt"), AttributeType::date),
            optionalAttribute(QStringLiteral("refundedAt"), AttributeType::date),
            toOne(QStringLiteral("refundOf"), QStringLiteral("Receipt"), QStringLiteral("refunds")),
            toMany(QStringLiteral("refunds"), QStringLiteral("Receipt"), QStringLiteral("refundOf"),
                   DeleteRule::nullify),
            toOne(QStringLiteral("documentType"), QStringLiteral("DocumentType"), QStringLiteral("receipts")),
            toMany(QStringLiteral("customValues"), QStringLiteral("CustomFieldValue"),
                   QStringLiteral("receipt"), DeleteRule::cascade),
            toMany(QStringLiteral("folders"), QStringLiteral("Folder"), QStringLiteral("receipts"),
                   DeleteRule::nullify),
            optionalAttribute(QStringLiteral("payBy"), AttributeType::date),
            optionalAttribute(QStringLiteral("paidAt"), AttributeType::date),
        },
        [] { return std::shared_ptr<PersistentModel>(new Receipt(ForRecord{})); });
    return description;
}

std::shared_ptr<Receipt> Receipt::make(const foundation::Decimal& total, const QString& currencyCode)
{
    std::shared_ptr<Receipt> object(new Receipt());
    object->setTotal(total);
    object->setCurrencyCode(currencyCode);
    return object;
}

Receipt::Receipt()
    : PersistentModel(schemaMetadata())
{}

Receipt::Receipt(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid Receipt::id() const
{
    return valueAs<QUuid>(Field::id);
}

void Receipt::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

std::optional<QString> Receipt::merchantName() const
{
    return optionalValueAs<QString>(Field::merchantName);
}

void Receipt::setMerchantName(const std::optional<QString>& value)
{
    setOptionalValue(Field::merchantName, value);
}

std::optional<QString> Receipt::merchantTaxID() const
{
    return optionalValueAs<QString>(Field::merchantTaxID);
}

void Receipt::setMerchantTaxID(const std::optional<QString>& value)
{
    setOptionalValue(Field::merchantTaxID, value);
}

std::optional<QString> Receipt::documentNumber() const
{
    return optionalValueAs<QString>(Field::documentNumber);
}

void Receipt::setDocumentNumber(const std::optional<QString>& value)
{
    setOptionalValue(Field::documentNumber, value);
}

std::optional<foundation::Date> Receipt::purchaseDate() const
{
    return optionalValueAs<foundation::Date>(Field::purchaseDate);
}

void Receipt::setPurchaseDate(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::purchaseDate, value);
}

foundation::Date Receipt::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void Receipt::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

std::optional<QString> Receipt::notes() const
{
    return optionalValueAs<QString>(Field::notes);
}

void Receipt::setNotes(const std::optional<QString>& value)
{
    setOptionalValue(Field::notes, value);
}

foundation::Decimal Receipt::total() const
{
    return valueAs<foundation::Decimal>(Field::total);
}

void Receipt::setTotal(const foundation::Decimal& value)
{
    setValue(Field::total, value);
}

QString Receipt::currencyCode() const
{
    return valueAs<QString>(Field::currencyCode);
}

void Receipt::setCurrencyCode(const QString& value)
{
    setValue(Field::currencyCode, value);
}

std::optional<foundation::Decimal> Receipt::taxRate() const
{
    return optionalValueAs<foundation::Decimal>(Field::taxRate);
}

void Receipt::setTaxRate(const std::optional<foundation::Decimal>& value)
{
    setOptionalValue(Field::taxRate, value);
}

std::optional<foundation::Decimal> Receipt::taxAmountEntered() const
{
    return optionalValueAs<foundation::Decimal>(Field::taxAmountEntered);
}

void Receipt::setTaxAmountEntered(const std::optional<foundation::Decimal>& value)
{
    setOptionalValue(Field::taxAmountEntered, value);
}

std::optional<foundation::Decimal> Receipt::tipAmount() const
{
    return optionalValueAs<foundation::Decimal>(Field::tipAmount);
}

void Receipt::setTipAmount(const std::optional<foundation::Decimal>& value)
{
    setOptionalValue(Field::tipAmount, value);
}

QString Receipt::paymentMethodRaw() const
{
    return valueAs<QString>(Field::paymentMethodRaw);
}

void Receipt::setPaymentMethodRaw(const QString& value)
{
    setValue(Field::paymentMethodRaw, value);
}

std::optional<QString> Receipt::cardLastFour() const
{
    return optionalValueAs<QString>(Field::cardLastFour);
}

void Receipt::setCardLastFour(const std::optional<QString>& value)
{
    setOptionalValue(Field::cardLastFour, value);
}

bool Receipt::isBusiness() const
{
    return valueAs<bool>(Field::isBusiness);
}

void Receipt::setIsBusiness(bool value)
{
    setValue(Field::isBusiness, value);
}

QString Receipt::reimbursementRaw() const
{
    return valueAs<QString>(Field::reimbursementRaw);
}

void Receipt::setReimbursementRaw(const QString& value)
{
    setValue(Field::reimbursementRaw, value);
}

std::optional<foundation::Date> Receipt::reimbursedAt() const
{
    return optionalValueAs<foundation::Date>(Field::reimbursedAt);
}

void Receipt::setReimbursedAt(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::reimbursedAt, value);
}

std::optional<foundation::Date> Receipt::warrantyUntil() const
{
    return optionalValueAs<foundation::Date>(Field::warrantyUntil);
}

void Receipt::setWarrantyUntil(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::warrantyUntil, value);
}

std::optional<QString> Receipt::externalReference() const
{
    return optionalValueAs<QString>(Field::externalReference);
}

void Receipt::setExternalReference(const std::optional<QString>& value)
{
    setOptionalValue(Field::externalReference, value);
}

std::optional<QString> Receipt::qrPayload() const
{
    return optionalValueAs<QString>(Field::qrPayload);
}

void Receipt::setQrPayload(const std::optional<QString>& value)
{
    setOptionalValue(Field::qrPayload, value);
}

std::optional<QString> Receipt::recognizedText() const
{
    return optionalValueAs<QString>(Field::recognizedText);
}

void Receipt::setRecognizedText(const std::optional<QString>& value)
{
    setOptionalValue(Field::recognizedText, value);
}

qint64 Receipt::reviewStateRaw() const
{
    return valueAs<qint64>(Field::reviewStateRaw);
}

void Receipt::setReviewStateRaw(qint64 value)
{
    setValue(Field::reviewStateRaw, value);
}

std::optional<QString> Receipt::billPeriod() const
{
    return optionalValueAs<QString>(Field::billPeriod);
}

void Receipt::setBillPeriod(const std::optional<QString>& value)
{
    setOptionalValue(Field::billPeriod, value);
}

std::optional<foundation::Date> Receipt::importedAt() const
{
    return optionalValueAs<foundation::Date>(Field::importedAt);
}

void Receipt::setImportedAt(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::importedAt, value);
}

QString Receipt::extractionStateRaw() const
{
    return valueAs<QString>(Field::extractionStateRaw);
}

void Receipt::setExtractionStateRaw(const QString& value)
{
    setValue(Field::extractionStateRaw, value);
}

std::optional<QByteArray> Receipt::extractionData() const
{
    return optionalValueAs<QByteArray>(Field::extractionData);
}

void Receipt::setExtractionData(const std::optional<QByteArray>& value)
{
    setOptionalValue(Field::extractionData, value);
}

std::optional<foundation::Date> Receipt::deletedAt() const
{
    return optionalValueAs<foundation::Date>(Field::deletedAt);
}

void Receipt::setDeletedAt(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::deletedAt, value);
}

std::optional<QString> Receipt::contentHash() const
{
    return optionalValueAs<QString>(Field::contentHash);
}

void Receipt::setContentHash(const std::optional<QString>& value)
{
    setOptionalValue(Field::contentHash, value);
}

std::optional<QString> Receipt::legacyID() const
{
    return optionalValueAs<QString>(Field::legacyID);
}

void Receipt::setLegacyID(const std::optional<QString>& value)
{
    setOptionalValue(Field::legacyID, value);
}

std::shared_ptr<Book> Receipt::book() const
{
    return relatedAs<Book>(Field::book);
}

void Receipt::setBook(const std::shared_ptr<Book>& value)
{
    setRelated(Field::book, value);
}

std::shared_ptr<ReceiptCategory> Receipt::category() const
{
    return relatedAs<ReceiptCategory>(Field::category);
}

void Receipt::setCategory(const std::shared_ptr<ReceiptCategory>& value)
{
    setRelated(Field::category, value);
}

std::shared_ptr<Merchant> Receipt::merchant() const
{
    return relatedAs<Merchant>(Field::merchant);
}

void Receipt::setMerchant(const std::shared_ptr<Merchant>& value)
{
    setRelated(Field::merchant, value);
}

QList<std::shared_ptr<ReceiptTag>> Receipt::tags() const
{
    return relatedListAs<ReceiptTag>(Field::tags);
}

void Receipt::setTags(const QList<std::shared_ptr<ReceiptTag>>& value)
{
    setRelatedListOf(Field::tags, value);
}

QList<std::shared_ptr<ReceiptAttachment>> Receipt::attachments() const
{
    return relatedListAs<ReceiptAttachment>(Field::attachments);
}

void Receipt::setAttachments(const QList<std::shared_ptr<ReceiptAttachment>>& value)
{
    setRelatedListOf(Field::attachments, value);
}

QString Receipt::returnStateRaw() const
{
    return valueAs<QString>(Field::returnStateRaw);
}

void Receipt::setReturnStateRaw(const QString& value)
{
    setValue(Field::returnStateRaw, value);
}

std::optional<foundation::Date> Receipt::returnBy() const
{
    return optionalValueAs<foundation::Date>(Field::returnBy);
}

void Receipt::setReturnBy(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::returnBy, value);
}

std::optional<foundation::Date> Receipt::returnedAt() const
{
    return optionalValueAs<foundation::Date>(Field::returnedAt);
}

void Receipt::setReturnedAt(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::returnedAt, value);
}

std::optional<foundation::Date> Receipt::refundedAt() const
{
    return optionalValueAs<foundation::Date>(Field::refundedAt);
}

void Receipt::setRefundedAt(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::refundedAt, value);
}

std::shared_ptr<Receipt> Receipt::refundOf() const
{
    return relatedAs<Receipt>(Field::refundOf);
}

void Receipt::setRefundOf(const std::shared_ptr<Receipt>& value)
{
    setRelated(Field::refundOf, value);
}

QList<std::shared_ptr<Receipt>> Receipt::refunds() const
{
    return relatedListAs<Receipt>(Field::refunds);
}

void Receipt::setRefunds(const QList<std::shared_ptr<Receipt>>& value)
{
    setRelatedListOf(Field::refunds, value);
}

std::shared_ptr<DocumentType> Receipt::documentType() const
{
    return relatedAs<DocumentType>(Field::documentType);
}

void Receipt::setDocumentType(const std::shared_ptr<DocumentType>& value)
{
    setRelated(Field::documentType, value);
}

QList<std::shared_ptr<CustomFieldValue>> Receipt::customValues() const
{
    return relatedListAs<CustomFieldValue>(Field::customValues);
}

void Receipt::setCustomValues(const QList<std::shared_ptr<CustomFieldValue>>& value)
{
    setRelatedListOf(Field::customValues, value);
}

QList<std::shared_ptr<Folder>> Receipt::folders() const
{
    return relatedListAs<Folder>(Field::folders);
}

void Receipt::setFolders(const QList<std::shared_ptr<Folder>>& value)
{
    setRelatedListOf(Field::folders, value);
}

std::optional<foundation::Date> Receipt::payBy() const
{
    return optionalValueAs<foundation::Date>(Field::payBy);
}

void Receipt::setPayBy(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::payBy, value);
}

std::optional<foundation::Date> Receipt::paidAt() const
{
    return optionalValueAs<foundation::Date>(Field::paidAt);
}

void Receipt::setPaidAt(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::paidAt, value);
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
    if (const std::optional<Decimal> entered = taxAmountEntered())
        return *entered;
    const std::optional<Decimal> rate = taxRate();
    if (!rate)
        return Decimal();
    // The fields are read even for a rate of 0 or below, so observers of the
    // tax follow the total and tip as well.
    const Decimal tip = tipAmount().value_or(Decimal());
    return TaxMath::includedTax(total(), tip, *rate);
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

std::optional<ExtractedReceipt> Receipt::extracted() const
{
    return ExtractedReceipt::fromStoredData(extractionData());
}

void Receipt::setExtracted(const std::optional<ExtractedReceipt>& value)
{
    setExtractionData(ExtractedReceipt::toStoredData(value));
}

} // namespace qb::core
