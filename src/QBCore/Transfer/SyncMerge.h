#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace qb::core {

class Book;
class CustomField;
class DocumentType;
class Folder;
class Merchant;
class MigrationState;
class PaymentCard;
class ReadingRule;
class Receipt;
class ReceiptCategory;
class ReceiptTag;

// Repairs the rows that two Macs created for the same thing once iCloud sync
// has brought them together: every kind of row is put into duplicate groups
// by an identity key computed from its stored values, the first member of a
// group is kept and every other member is folded into it and deleted.
//
// The keeper depends on stored values only (the smallest upper-case id text,
// for receipts first the live and earlier-imported one), never on the order
// the store returns rows in, so every Mac keeps the same row and deletes the
// same others. Groups come in the order of their keepers' id texts.
//
// Keys are compared under Unicode canonical equivalence. Nothing here saves;
// use on the thread of the context whose rows are passed.
namespace SyncMerge {

// Runs the thirteen steps (settings row, migration state, categories, books,
// tags, merchants, imported receipts, document types, custom fields,
// folders, receipts sharing an id, payment cards, reading rules) in that
// order, each seeing what the earlier ones left, then points the stored
// filters of smart folders and saved searches that named a removed row at
// its keeper. The number of rows deleted; the first failed fetch ends the
// run with its error, leaving the earlier steps' changes unsaved in the
// context.
objectstore::StoreResult<qint64> mergeDuplicates(objectstore::ModelContext& context);

// Identity keys. A category: "seed:" + seed key when it has one (an empty
// one too), else "legacy:" + legacy id, else "name:" + the folded name.
QString categoryKey(const ReceiptCategory& category);
// The folded name, "|", and the ASCII digits of the tax id.
QString merchantKey(const Merchant& merchant);
// The folded words of the text joined by one blank, "|" merchant name "|"
// target, then "|" category id "|" book id (empty texts when absent), so
// that rules leading to different results are never taken for one another.
QString readingRuleKey(const ReadingRule& rule);

// Whether receipt `a` is kept before `b`: a live one before one in Recently
// Deleted, then the earlier import (none counts as earliest), then the
// smaller id text.
bool receiptKeeperOrder(const Receipt& a, const Receipt& b);

// Duplicate groups of each kind: rows with equal keys (rows without a key
// left out), two or more per group, members by id text, groups by their
// first member's id text. Receipt groups are keyed by legacy id, total and
// purchase date together (receipts without a legacy id have no key) and come
// in receiptKeeperOrder. Folders made from saved searches are never grouped.
QList<QList<std::shared_ptr<ReceiptCategory>>>
categoryGroups(const QList<std::shared_ptr<ReceiptCategory>>& categories);
QList<QList<std::shared_ptr<Book>>> bookGroups(const QList<std::shared_ptr<Book>>& books);
QList<QList<std::shared_ptr<ReceiptTag>>> tagGroups(const QList<std::shared_ptr<ReceiptTag>>& tags);
QList<QList<std::shared_ptr<Merchant>>> merchantGroups(const QList<std::shared_ptr<Merchant>>& merchants);
QList<QList<std::shared_ptr<Receipt>>> receiptGroups(const QList<std::shared_ptr<Receipt>>& receipts);
QList<QList<std::shared_ptr<DocumentType>>>
documentTypeGroups(const QList<std::shared_ptr<DocumentType>>& types);
QList<QList<std::shared_ptr<CustomField>>>
customFieldGroups(const QList<std::shared_ptr<CustomField>>& fields);
QList<QList<std::shared_ptr<Folder>>> folderGroups(const QList<std::shared_ptr<Folder>>& folders);
QList<QList<std::shared_ptr<PaymentCard>>> cardGroups(const QList<std::shared_ptr<PaymentCard>>& cards);
QList<QList<std::shared_ptr<ReadingRule>>>
readingRuleGroups(const QList<std::shared_ptr<ReadingRule>>& rules);

// The keeper's items, then each duplicate item whose folded form matches none
// of the keeper's items as passed in.
QStringList unitedList(const QStringList& keeper, const QStringList& duplicate);

// The receipts by id, each list in input order.
QHash<QUuid, QList<std::shared_ptr<Receipt>>> receiptsByID(const QList<std::shared_ptr<Receipt>>& receipts);

// The ids of removed rows mapped to their keepers' ids, by kind: what stored
// filters that name a removed row are pointed at.
struct Replacements {
    QHash<QUuid, QUuid> categories;
    QHash<QUuid, QUuid> books;
    QHash<QUuid, QUuid> tags;
    QHash<QUuid, QUuid> documentTypes;
    QHash<QUuid, QUuid> folders;
    QHash<QUuid, QUuid> cards;

    bool isEmpty() const;
};

// The folds: each moves what the duplicate holds to the keeper and deletes
// the duplicate. The keeper's own values win; its empty fields take the
// duplicate's.
void foldMigrationState(const std::shared_ptr<MigrationState>& keeper,
                        const std::shared_ptr<MigrationState>& duplicate, objectstore::ModelContext& context);
void foldCategory(const std::shared_ptr<ReceiptCategory>& keeper,
                  const std::shared_ptr<ReceiptCategory>& duplicate, objectstore::ModelContext& context);
// `rules` are the library's reading rules; those naming the duplicate name
// the keeper afterwards.
void foldBook(const std::shared_ptr<Book>& keeper, const std::shared_ptr<Book>& duplicate,
              const QList<std::shared_ptr<ReadingRule>>& rules, objectstore::ModelContext& context);
void foldTag(const std::shared_ptr<ReceiptTag>& keeper, const std::shared_ptr<ReceiptTag>& duplicate,
             objectstore::ModelContext& context);
void foldMerchant(const std::shared_ptr<Merchant>& keeper, const std::shared_ptr<Merchant>& duplicate,
                  objectstore::ModelContext& context);
void foldDocumentType(const std::shared_ptr<DocumentType>& keeper,
                      const std::shared_ptr<DocumentType>& duplicate, objectstore::ModelContext& context);
void foldCustomField(const std::shared_ptr<CustomField>& keeper,
                     const std::shared_ptr<CustomField>& duplicate, objectstore::ModelContext& context);
void foldFolder(const std::shared_ptr<Folder>& keeper, const std::shared_ptr<Folder>& duplicate,
                objectstore::ModelContext& context);
void foldCard(const std::shared_ptr<PaymentCard>& keeper, const std::shared_ptr<PaymentCard>& duplicate,
              objectstore::ModelContext& context);

// Receipts sharing one id (one group of receiptsByID): when all were
// imported and one strictly first, it stays and the others are deleted;
// otherwise the earliest created keeps the id and the others get new ones.
// The number deleted.
qint64 settleSharedID(const QList<std::shared_ptr<Receipt>>& receipts, objectstore::ModelContext& context);

// Points every decodable stored filter of folders and saved searches that
// names a replaced row at its keeper; filters that do not decode, are of a
// newer version or name none keep their bytes. Fails with a failed fetch.
objectstore::StoreStatus repointFilters(const Replacements& replacements, objectstore::ModelContext& context);

} // namespace SyncMerge

} // namespace qb::core
