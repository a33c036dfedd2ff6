#pragma once

#include "QBCore/Vocabulary/CombinedReceipts.h"

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>

#include <memory>

namespace qb::core {

class Receipt;
class ReceiptAttachment;

// Receipts and attachments made from existing ones: duplicating a receipt,
// folding several receipts into one (and taking that back), and copying one
// attachment with its own copy of the bytes.
//
// Each operation changes and inserts objects of the given context only; none
// saves and none registers an undo step: the caller does both, so that one
// action of the person is one save and one step. The current time comes from
// the caller. Nothing here fails. Use on the thread of the context.
namespace LibraryActions {

// A new, independent receipt with the source's content: its values and
// links (book, category, merchant, document type, the purchase it refunds),
// its tags, its plain folders (smart folders are left out), copies of its
// custom values and of its attachments (same sort orders), and `createdAt`
// set to `now`. Bill period, import date, deleted date, content hash, legacy
// id and the source's refunds are not carried over. The duplicate and
// everything made for it are inserted into `context`.
std::shared_ptr<Receipt> duplicateReceipt(const Receipt& source, objectstore::ModelContext& context,
                                          foundation::Date now);

// Folds `receipts` into the first of them, which keeps its own values and
// attachments and receives copies of the others' attachments (numbered on
// after its own, each receipt's in sort order, then by creation), their
// notes (trimmed, each left out when the combined notes already contain it)
// and their recognized text, one per line. The others go to Recently
// Deleted with `now` as their deleted date and otherwise stay as they were.
//
// A receipt named more than once (by `id`) counts once, at its first place;
// the kept receipt named again is not folded into itself. Fewer than two
// distinct receipts give nullptr and change nothing.
std::shared_ptr<CombinedReceipts> combineReceipts(const QList<std::shared_ptr<Receipt>>& receipts,
                                                  objectstore::ModelContext& context, foundation::Date now);

// Takes a combination back from its record alone: deletes the copies (with
// their bytes), gives the kept receipt back its notes and recognized text
// from before, whatever they hold now, and brings the others back from
// Recently Deleted.
void undoCombine(const CombinedReceipts& record, objectstore::ModelContext& context);

// A copy of `source` on `receipt` at `sortOrder`, with its own blob holding
// the same bytes (no blob when the source has no bytes), the same
// description, rotation, crop and thumbnail, and `createdAt` set to `now`.
// The copy and its blob are inserted into `context`, which must be the
// receipt's context; `source` may belong to another.
std::shared_ptr<ReceiptAttachment> copyAttachment(const ReceiptAttachment& source,
                                                  const std::shared_ptr<Receipt>& receipt, qint64 sortOrder,
                                                  objectstore::ModelContext& context, foundation::Date now);

} // namespace LibraryActions

} // namespace qb::core
