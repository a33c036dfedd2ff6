// Receipts dragged out of a library window and dropped on the items of a
// sidebar, in this window or in another library's.

#include "LibraryModel.h"
#include "ReceiptDragMimeData.h"
#include "ReceiptDragPayload.h"
#include "ReceiptDragSession.h"
#include "ReceiptDragText.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Vocabulary/BulkChangeApply.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QGuiApplication>
#include <QMimeData>

namespace qb::ui {

using core::ReceiptFilter;
using Kind = ReceiptFilter::Scope::Kind;

namespace {

// Files the dropped receipts and saves at once; a failed lookup changes nothing.
void fileDropped(LibraryModel& model, const core::BulkChange& change, const LibraryModel::Rows& receipts)
{
    (void)core::LibraryActions::applyBulkChange(change, receipts, model.mainContext(),
                                                foundation::Date::now(), foundation::Calendar::current());
    (void)model.saveNow();
}

} // namespace

// A drag begun on a selected receipt carries the whole selection; one begun elsewhere carries that
// receipt alone. With A and B selected, dragging A takes both and dragging C takes only C.
std::unique_ptr<QMimeData> LibraryModel::dragItemProvider(const std::shared_ptr<core::Receipt>& receipt)
{
    if (!receipt)
        return nullptr;
    QList<QUuid> ids;
    if (selection_.contains(receipt->id()))
        ids = selection_.values();
    else
        ids = {receipt->id()};
    const foundation::Date now = foundation::Date::now();
    // The same ids and time are noted here for a drop back on this window and in the session for a
    // drop on another; receiptDragPayload turns to them when a drop brings no data.
    draggedReceipts_ = DraggedReceipts{ids, now};
    ReceiptDragSession::record(this, ids, now);
    return ReceiptDragMimeData::make(ids, *receipt, container_);
}

QStringList LibraryModel::receiptDragPayload(const QStringList& texts, const QList<const QMimeData*>& items,
                                             foundation::Date now)
{
    if (!texts.isEmpty() || items.isEmpty())
        return texts;
    for (const QMimeData* item : items) {
        // One item with a format is enough to leave the recorded drags alone. A null item counts
        // as bare.
        if (item && !item->formats().isEmpty())
            return texts;
    }
    // Every item is bare, as between the application's own lists: the drag
    // this window started, else a recent one of another window.
    const double age = draggedReceipts_ ? now.timeIntervalSinceReferenceDate() -
                                              draggedReceipts_->startedAt.timeIntervalSinceReferenceDate()
                                        : 0;
    // The record is spent on first use, so a second bare drop does not file the same receipts
    // again. An age equal to the limit is already too old.
    if (draggedReceipts_ && age < ReceiptDragSession::fallbackLifetimeSeconds) {
        const QList<QUuid> ids = draggedReceipts_->ids;
        draggedReceipts_.reset();
        return {receiptDragText(ids)};
    }
    LibraryModel* source = ReceiptDragSession::source();
    // This window's own drag is answered only by the block above, so the session does not bring
    // back a record that was used or has expired.
    if (source && source != this &&
        ReceiptDragSession::isCurrent(now, ReceiptDragSession::fallbackLifetimeSeconds))
        return {receiptDragText(ReceiptDragSession::ids())};
    return texts;
}

// The result tells whether the target takes such a drop, not whether anything changed: ids that
// match no receipt still give true for a book.
bool LibraryModel::dropReceipts(const QStringList& texts, const ReceiptFilter::Scope& target,
                                Qt::KeyboardModifiers modifiers)
{
    QSet<QUuid> read;
    for (const QString& text : texts) {
        for (const QUuid& id : parseReceiptDragText(text))
            read.insert(id);
    }
    if (read.isEmpty())
        return false;
    QList<QUuid> ids = read.values();
    const std::optional<QUuid> book =
        target.kind() == Kind::book ? std::optional<QUuid>(target.id()) : std::nullopt;

    // Only receipts dragged out of another window of this process, named
    // exactly, cross libraries; anything else names receipts of this one.
    if (LibraryModel* source = ReceiptDragPayload::sourceLibrary(ids, *this, foundation::Date::now())) {
        // The modifier counts only between libraries: the drop moves the receipts unless the copy
        // key is held.
        const bool move = !modifiers.testFlag(copyModifier);
        const auto report = source->transferReceipts(ReceiptDragSession::ids(), *this, move, nullptr, book);
        ReceiptDragSession::clearSource();
        // From here on the ids are those of the copies in this library. A transfer without a
        // report leaves none, and then nothing is filed below.
        ids = report ? report->copied : QList<QUuid>();
        if (target.kind() == Kind::recentlyDeleted)
            return true;
    }

    const Rows receipts = receiptsWithIDs(ids);
    core::BulkChange change;
    switch (target.kind()) {
    case Kind::book:
        change.bookID = target.id();
        fileDropped(*this, change, receipts);
        return true;
    case Kind::category:
        change.categoryID = std::optional<QUuid>(target.id());
        fileDropped(*this, change, receipts);
        return true;
    case Kind::uncategorized:
        change.categoryID = std::optional<QUuid>();
        fileDropped(*this, change, receipts);
        return true;
    case Kind::tag:
        change.addTagIDs = {target.id()};
        fileDropped(*this, change, receipts);
        return true;
    case Kind::folder: {
        auto folders = mainContext().fetch<core::Folder>(
            objectstore::FetchDescriptor::of<core::Folder>(core::Folder::idPredicate(target.id())));
        // A folder with filterData is filled by its stored search and takes no receipts by hand;
        // it is refused like one that is missing or cannot be read.
        if (!folders.ok() || folders->isEmpty() || folders->first()->filterData())
            return false;
        // This case does not go through fileDropped, so it saves for itself.
        core::Folders::addReceipts(receipts, folders->first());
        (void)saveNow();
        return true;
    }
    case Kind::recentlyDeleted: {
        QSet<QUuid> found;
        // The ids are taken from the receipts found, so unknown ones do not reach the deletion.
        for (const auto& receipt : receipts)
            found.insert(receipt->id());
        deleteOrRestoreReceipts(true, found);
        return true;
    }
    default:
        return false;
    }
}

bool LibraryModel::dropReceipts(const QStringList& texts, const ReceiptFilter::Scope& target)
{
    // Asks the platform for the keys held now, since the state from the last event Qt handled can
    // be out of date during a drag.
    return dropReceipts(texts, target, QGuiApplication::queryKeyboardModifiers());
}

void LibraryModel::dropReceiptsOnCategory(const QSet<QUuid>& ids,
                                          const std::shared_ptr<core::ReceiptCategory>& category)
{
    // A null category is a real target here, the uncategorized receipts, whereas a null book in
    // dropReceiptsOnBook does nothing.
    const auto target =
        category ? ReceiptFilter::Scope::category(category->id()) : ReceiptFilter::Scope::uncategorized();
    (void)dropReceipts({receiptDragText(ids.values())}, target, Qt::NoModifier);
}

void LibraryModel::dropReceiptsOnBook(const QSet<QUuid>& ids, const std::shared_ptr<core::Book>& book)
{
    if (!book)
        return;
    (void)dropReceipts({receiptDragText(ids.values())}, ReceiptFilter::Scope::book(book->id()),
                       Qt::NoModifier);
}

} // namespace qb::ui
