#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>

namespace qb::core {

class Receipt;

// Receipts go to Recently Deleted by getting a `deletedAt` date and come back
// when it is cleared; only from there can they be deleted for good, by the
// person or, 30 days (of elapsed time) after their deletion, by the purge
// each library runs when it opens. Deleting for good removes the attachments
// with their bytes and the custom values too (the model's delete rules).
//
// Moving in and out does not save: the caller saves and names the undo step.
// Deleting for good saves and is not undoable: it empties the context's undo
// manager, since earlier steps may refer to receipts that no longer exist.
// Use on the thread of the context (the main context for every caller).
namespace RecentlyDeleted {

// How many days a receipt stays in Recently Deleted, for display.
inline constexpr int retentionDays = 30;

// Told, before a batch is deleted for good, the ids of all attachments of
// the batch's receipts (receipt by receipt, in fetch order), so that the
// caller can update what it keeps about them outside the store.
using WillDelete = std::function<void(const QList<QUuid>& attachmentIDs)>;

// Sets each receipt's `deletedAt` to `date`, in list order.
void moveToRecentlyDeleted(const QList<std::shared_ptr<Receipt>>& receipts, foundation::Date date);
// Clears each receipt's `deletedAt`.
void restore(const QList<std::shared_ptr<Receipt>>& receipts);

// Deletes for good those receipts among `ids` that are in Recently Deleted,
// `batchSize` ids at a time: each batch is fetched by its ids, told to
// `willDelete`, deleted and saved on its own. A batch that finds nothing (the
// receipts are gone or were put back) is skipped without callback or save.
// Receipts that are not in Recently Deleted are never touched. A batch size
// below 1 deletes nothing. Returns how many receipts were deleted; fails
// with the first fetch or save error, leaving earlier batches deleted.
objectstore::StoreResult<int> deletePermanently(const QSet<QUuid>& ids, objectstore::ModelContext& context,
                                                int batchSize, const WillDelete& willDelete);

// Deletes each receipt from `context`, in list order, then saves. The
// deletions are not recorded in the context's undo manager. Fails with the
// save's error, the deletions then taken back (the receipts and what their
// delete rules removed or unlinked are in the context again) and any other
// unsaved change of the context kept.
objectstore::StoreStatus deleteAndSave(const QList<std::shared_ptr<Receipt>>& receipts,
                                       objectstore::ModelContext& context);

// Deletes for good, as one batch, every receipt deleted more than
// 2,592,000 seconds before `now` (one deleted exactly that long ago stays).
// With nothing to purge, `willDelete` is told an empty list and nothing is
// saved. Returns how many receipts were deleted; fails with the fetch's or
// the save's error.
objectstore::StoreResult<int> purgeExpired(objectstore::ModelContext& context, foundation::Date now,
                                           const WillDelete& willDelete);

} // namespace RecentlyDeleted

} // namespace qb::core
