#include "RecentlyDeleted.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Foundation/UndoManager.h"

namespace qb::core::RecentlyDeleted {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::StoreResult;
using objectstore::StoreStatus;

namespace {

// Measured from `deletedAt` as elapsed time, not in calendar days.
constexpr double purgeIntervalSeconds = retentionDays * 86400.0;

Expression deletedAt()
{
    return Expression::root().member(QStringLiteral("deletedAt"));
}

// Receipts about to be deleted for good, with the lists that their delete
// rules go through loaded ahead, in bulk, while nothing in the context is
// pending: loaded one by one in the middle of a large deletion, each list
// would be checked against every deletion made so far.
FetchDescriptor doomed(const Expression& predicate)
{
    FetchDescriptor descriptor = FetchDescriptor::of<Receipt>(predicate);
    descriptor.relationshipKeyPathsForPrefetching = {
        QStringLiteral("attachments"), QStringLiteral("customValues"), QStringLiteral("refunds"),
        QStringLiteral("tags"), QStringLiteral("folders")};
    return descriptor;
}

// Deletes one non-empty batch for good. The deletion bypasses the undo
// manager, which is emptied afterwards even when the save failed: undo steps
// recorded earlier may refer to these receipts and could not bring them back.
StoreStatus deleteBatch(const QList<std::shared_ptr<Receipt>>& batch, ModelContext& context,
                        const WillDelete& willDelete)
{
    QList<QUuid> attachmentIDs;
    for (const auto& receipt : batch) {
        const QList<std::shared_ptr<ReceiptAttachment>> attachments = receipt->attachments();
        for (const auto& attachment : attachments)
            attachmentIDs.push_back(attachment->id());
    }
    if (willDelete)
        willDelete(attachmentIDs);

    foundation::UndoManager* const undo = context.undoManager();
    context.setUndoManager(nullptr);
    StoreStatus saved = deleteAndSave(batch, context);
    context.setUndoManager(undo);
    if (undo)
        undo->removeAllActions();
    return saved;
}

} // namespace

void moveToRecentlyDeleted(const QList<std::shared_ptr<Receipt>>& receipts, foundation::Date date)
{
    for (const auto& receipt : receipts)
        receipt->setDeletedAt(date);
}

void restore(const QList<std::shared_ptr<Receipt>>& receipts)
{
    for (const auto& receipt : receipts)
        receipt->setDeletedAt(std::nullopt);
}

StoreResult<int> deletePermanently(const QSet<QUuid>& ids, ModelContext& context, int batchSize,
                                   const WillDelete& willDelete)
{
    if (batchSize < 1)
        return 0;
    const QList<QUuid> all(ids.begin(), ids.end());
    int deleted = 0;
    for (qsizetype start = 0; start < all.size(); start += batchSize) {
        const QList<QUuid> batchIDs = all.mid(start, batchSize);
        const auto predicate =
            Expression::both(Expression::listContains(Expression::list(batchIDs),
                                                      Expression::root().member(QStringLiteral("id"))),
                             Expression::notNil(deletedAt()));
        auto batch = context.fetch<Receipt>(doomed(predicate));
        if (!batch)
            return batch.error();
        if (batch->isEmpty())
            continue;
        if (const StoreStatus saved = deleteBatch(*batch, context, willDelete); !saved.ok())
            return saved.error();
        deleted += static_cast<int>(batch->size());
    }
    return deleted;
}

StoreStatus deleteAndSave(const QList<std::shared_ptr<Receipt>>& receipts, ModelContext& context)
{
    // Left pending after a failed save, the deletions would go with the next
    // save of anything else. They are recorded in an undo manager of their
    // own, so that undoing takes back exactly them, links included, and the
    // person's other unsaved changes and undo steps stay.
    const bool onlyTheseDeletions = !context.hasChanges();
    foundation::UndoManager* const personal = context.undoManager();
    foundation::UndoManager deletions;
    context.setUndoManager(&deletions);
    deletions.beginUndoGrouping();
    for (const auto& receipt : receipts)
        context.deleteObject(receipt);
    deletions.endUndoGrouping();
    StoreStatus saved = context.save();
    if (!saved.ok()) {
        deletions.undo();
        // Undoing leaves the receipts and what their delete rules touched
        // marked as changed, with their stored values. With nothing else
        // pending, a rollback clears those marks; it is not enough alone,
        // as it does not bring back the receipts' lists of attachments and
        // values held in memory.
        if (onlyTheseDeletions)
            context.rollback();
    }
    context.setUndoManager(personal);
    return saved;
}

StoreResult<int> purgeExpired(ModelContext& context, foundation::Date now, const WillDelete& willDelete)
{
    const foundation::Date cutOff = now.addingSeconds(-purgeIntervalSeconds);
    const auto predicate = Expression::ifPresent(
        deletedAt(),
        [&cutOff](const Expression& date) {
            return Expression::compare(Expression::Comparison::less, date, Expression::constant(cutOff));
        },
        false);
    auto expired = context.fetch<Receipt>(doomed(predicate));
    if (!expired)
        return expired.error();
    if (expired->isEmpty()) {
        if (willDelete)
            willDelete({});
        return 0;
    }
    if (const StoreStatus saved = deleteBatch(*expired, context, willDelete); !saved.ok())
        return saved.error();
    return static_cast<int>(expired->size());
}

} // namespace qb::core::RecentlyDeleted
