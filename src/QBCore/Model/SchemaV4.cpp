#include "SchemaV4.h"

#include "Platform/Foundation/JsonCoding.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/MigrationState.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"

namespace qb::core::SchemaV4 {

// In the order of the entities' numbers in stored files: never reorder.
std::vector<const objectstore::EntityDescription*> models()
{
    return {
        &Book::schemaMetadata(),
        &Receipt::schemaMetadata(),
        &ReceiptAttachment::schemaMetadata(),
        &AttachmentBlob::schemaMetadata(),
        &ReceiptCategory::schemaMetadata(),
        &Merchant::schemaMetadata(),
        &ReceiptTag::schemaMetadata(),
        &DocumentType::schemaMetadata(),
        &CustomField::schemaMetadata(),
        &CustomFieldValue::schemaMetadata(),
        &Folder::schemaMetadata(),
        &MigrationState::schemaMetadata(),
        &LibrarySettings::schemaMetadata(),
        &SavedSearch::schemaMetadata(),
        &ReadingRule::schemaMetadata(),
        &PaymentCard::schemaMetadata(),
    };
}

const objectstore::Schema& schema()
{
    // The receipt list's orders that page in the store (by date, by date
    // added, by merchant, by total) page through indexes rather than sorting
    // the whole table; each ends with the deletion date, so that the live
    // receipts are told from the deleted ones, and the rows before a page
    // are skipped, within the index. The texts a search looks in have a
    // search index, so a search for rare words reads only the receipts that
    // can match.
    static const objectstore::Schema schema(
        versionIdentifier().toString(), models(),
        {objectstore::OrderIndex{
             QStringLiteral("Receipt"),
             {QStringLiteral("purchaseDate"), QStringLiteral("createdAt"), QStringLiteral("deletedAt")}},
         objectstore::OrderIndex{QStringLiteral("Receipt"),
                                 {QStringLiteral("createdAt"), QStringLiteral("deletedAt")}},
         // By merchant, newest first within each (and its reverse), and the
         // merchants from Z to A, newest first within each.
         objectstore::OrderIndex{QStringLiteral("Receipt"),
                                 {QStringLiteral("merchantName"), QStringLiteral("-purchaseDate"),
                                  QStringLiteral("-createdAt"), QStringLiteral("deletedAt")}},
         objectstore::OrderIndex{QStringLiteral("Receipt"),
                                 {QStringLiteral("merchantName"), QStringLiteral("purchaseDate"),
                                  QStringLiteral("createdAt"), QStringLiteral("deletedAt")}},
         objectstore::OrderIndex{QStringLiteral("Receipt"),
                                 {QStringLiteral("total"), QStringLiteral("purchaseDate"),
                                  QStringLiteral("createdAt"), QStringLiteral("deletedAt")}},
         // The counts of the special lists and the list of receipts waiting
         // for review, newest first, read this index alone: every receipt's
         // row carries its recognised text, so a scan of the table reads all
         // of them. Led by the review state, so that the plain list keeps
         // paging through its date order above. (Text fields here would be
         // indexed by their sort keys, which a test of equality cannot use.)
         objectstore::OrderIndex{QStringLiteral("Receipt"),
                                 {QStringLiteral("reviewStateRaw"), QStringLiteral("deletedAt"),
                                  QStringLiteral("purchaseDate"), QStringLiteral("createdAt"),
                                  QStringLiteral("category"), QStringLiteral("warrantyUntil")}},
         // A book's list, newest first, its count and its sums per currency
         // (the sidebar's count, the book's progress), without reading the
         // receipts of other books or any receipt's row.
         objectstore::OrderIndex{QStringLiteral("Receipt"),
                                 {QStringLiteral("book"), QStringLiteral("deletedAt"),
                                  QStringLiteral("purchaseDate"), QStringLiteral("createdAt")},
                                 {QStringLiteral("total"), QStringLiteral("currencyCode")}},
         // The same for a category: its list, its count (the question before
         // deleting it counts thousands) and its sums, without a receipt's row.
         objectstore::OrderIndex{QStringLiteral("Receipt"),
                                 {QStringLiteral("category"), QStringLiteral("deletedAt"),
                                  QStringLiteral("purchaseDate"), QStringLiteral("createdAt")},
                                 {QStringLiteral("total"), QStringLiteral("currencyCode")}},
         // The small fields that counts, sums, smart folders, the bills
         // checklist and the orders worked out in memory read: a count or a
         // sum over the whole library (a smart folder's count, the totals of
         // All Receipts, the receipts of every folder), the checklist's
         // candidates (bill period, the merchant's link and name) or a header
         // click ordering by a due date or the tax reads this index instead
         // of every receipt's row with its recognised text. Led by a field
         // that no list narrows or orders by, so that it is only ever read
         // whole, never taken for a narrow lookup.
         objectstore::OrderIndex{QStringLiteral("Receipt"),
                                 {QStringLiteral("currencyCode"), QStringLiteral("deletedAt")},
                                 {QStringLiteral("purchaseDate"),
                                  QStringLiteral("createdAt"),
                                  QStringLiteral("total"),
                                  QStringLiteral("book"),
                                  QStringLiteral("category"),
                                  QStringLiteral("documentType"),
                                  QStringLiteral("isBusiness"),
                                  QStringLiteral("paymentMethodRaw"),
                                  QStringLiteral("cardLastFour"),
                                  QStringLiteral("reviewStateRaw"),
                                  QStringLiteral("returnStateRaw"),
                                  QStringLiteral("reimbursementRaw"),
                                  QStringLiteral("billPeriod"),
                                  QStringLiteral("merchant"),
                                  QStringLiteral("merchantName"),
                                  QStringLiteral("payBy"),
                                  QStringLiteral("returnBy"),
                                  QStringLiteral("warrantyUntil"),
                                  QStringLiteral("taxAmountEntered"),
                                  QStringLiteral("taxRate"),
                                  QStringLiteral("tipAmount")}},
         // The small texts a header click orders by in memory and no index
         // above carries: the notes' order reads them here, with the dates
         // that settle its ties, instead of every receipt's row with its
         // recognised text. Kept apart from the small fields' index, which
         // every count and sum reads whole, so that notes never widen those
         // reads; led the same way, so that it too is only ever read whole.
         objectstore::OrderIndex{
             QStringLiteral("Receipt"),
             {QStringLiteral("currencyCode"), QStringLiteral("deletedAt")},
             {QStringLiteral("purchaseDate"), QStringLiteral("createdAt"), QStringLiteral("notes")}},
         // Receipts looked up by identifier (a search's page of ids, a
         // selection, one receipt) are found here, not by reading the table.
         objectstore::OrderIndex{QStringLiteral("Receipt"), {QStringLiteral("id")}},
         // What the Insights report reads of every receipt a search selects,
         // in record order: the library's facts come from this index alone,
         // and a search visits a receipt's row (its recognised text) only
         // when the merchant's name does not already match. Keyed by record
         // order, so that no list takes it for a lookup and the rows it does
         // visit are read in the table's own order.
         objectstore::OrderIndex{QStringLiteral("Receipt"),
                                 {},
                                 {QStringLiteral("deletedAt"), QStringLiteral("id"),
                                  QStringLiteral("purchaseDate"), QStringLiteral("createdAt"),
                                  QStringLiteral("total"), QStringLiteral("currencyCode"),
                                  QStringLiteral("paymentMethodRaw"), QStringLiteral("isBusiness"),
                                  QStringLiteral("reviewStateRaw"), QStringLiteral("merchantName"),
                                  QStringLiteral("category"), QStringLiteral("book")}}},
        {objectstore::SearchIndex{QStringLiteral("Receipt"),
                                  {QStringLiteral("merchantName"), QStringLiteral("notes"),
                                   QStringLiteral("documentNumber"), QStringLiteral("merchantTaxID"),
                                   QStringLiteral("recognizedText")}}});
    return schema;
}

QVersionNumber versionIdentifier()
{
    static const QVersionNumber version(4, 0, 0);
    return version;
}

QByteArray encodeStringList(const QStringList& values)
{
    // Writing strings cannot fail (a lone surrogate is written as U+FFFD).
    return foundation::json::encode(values).value();
}

QStringList decodeStringList(const std::optional<QByteArray>& stored)
{
    if (!stored)
        return {};
    auto decoded = foundation::json::decode<QStringList>(*stored);
    if (!decoded)
        return {};
    return std::move(decoded).value();
}

} // namespace qb::core::SchemaV4
