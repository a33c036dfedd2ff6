// Receipts dragged out of a library window and dropped on the items of a
// sidebar, in this window or in another library's.

#include "ReceiptActions.h"

#include "LibraryModel.h"
#include "ReceiptDragMimeData.h"
#include "ReceiptDragPayload.h"
#include "ReceiptDragSession.h"
#include "ReceiptDragText.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Transfer/LibraryTransfer.h"
#include "QBCore/Vocabulary/BulkChangeApply.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QLocale>
#include <QMimeData>
#include <QPointer>

namespace qb::ui {

using core::ReceiptFilter;
using Kind = ReceiptFilter::Scope::Kind;

namespace {

// Files the dropped receipts and saves at once; a failed lookup changes nothing.
void fileDropped(LibraryModel& model, const core::BulkChange& change, const ReceiptActions::Rows& receipts)
{
    (void)core::LibraryActions::applyBulkChange(change, receipts, model.mainContext(),
                                                foundation::Date::now(), foundation::Calendar::current());
    (void)model.saveNow();
}

} // namespace

// Dragging a selected row takes the whole selection, while dragging a row outside it takes that
// row alone and leaves the selection as it is. With A and B selected, a drag from B carries A and
// B, and a drag from C carries only C. A null answer means that no drag starts.
std::unique_ptr<QMimeData> ReceiptActions::dragItemProvider(const std::shared_ptr<core::Receipt>& receipt)
{
    if (!receipt)
        return nullptr;
    QList<QUuid> ids;
    if (model_.selection().contains(receipt->id()))
        ids = model_.selection().values();
    else
        ids = {receipt->id()};
    // Tested before anything is recorded, so a refused drag leaves the record of an earlier one
    // untouched. A drag of exactly the maximum still goes through.
    if (ids.size() > maximumReceiptDragIDs) {
        // A drop reads no more than that many: rather than land as nothing,
        // the drag does not start, and says why.
        Q_EMIT dragProblem(tr("Too many receipts to drag"),
                           tr("A drag takes at most %1 receipts. Select fewer, or file them with the "
                              "receipt menus.")
                               .arg(QLocale().toString(maximumReceiptDragIDs)));
        return nullptr;
    }
    // Both records get the same instant, so a drop measures the same age whether it reads this
    // window's record or the session that other windows consult.
    const foundation::Date now = foundation::Date::now();
    model_.setDraggedReceipts(LibraryModel::DraggedReceipts{ids, now});
    ReceiptDragSession::record(this, ids, now);
    return ReceiptDragMimeData::make(ids, *receipt, model_.container());
}

// Recovers the text of a drop that arrived without any, in the form dropReceipts parses. Text that
// did arrive is returned unchanged. An item offering any format at all rules the fallback out,
// since the drag may then come from elsewhere; a null item counts as bare.
QStringList ReceiptActions::receiptDragPayload(const QStringList& texts, const QList<const QMimeData*>& items,
                                               foundation::Date now)
{
    if (!texts.isEmpty() || items.isEmpty())
        return texts;
    for (const QMimeData* item : items) {
        if (item && !item->formats().isEmpty())
            return texts;
    }
    // Every item is bare, as between the application's own lists: the drag
    // this window started, else a recent one of another window.
    const auto& dragged = model_.draggedReceipts();
    // The 0 is never compared, as the test below looks at dragged first.
    const double age =
        dragged ? now.timeIntervalSinceReferenceDate() - dragged->startedAt.timeIntervalSinceReferenceDate()
                : 0;
    if (dragged && age < ReceiptDragSession::fallbackLifetimeSeconds) {
        // Copied out before the record is cleared, because dragged is bound by reference. Clearing
        // makes the record good for one drop only.
        const QList<QUuid> ids = dragged->ids;
        model_.setDraggedReceipts(std::nullopt);
        return {receiptDragText(ids)};
    }
    ReceiptActions* source = ReceiptDragSession::source();
    // This window's own drag is answered only from its record above; without the test against
    // this, a spent or expired one would come back through the session.
    if (source && source != this &&
        ReceiptDragSession::isCurrent(now, ReceiptDragSession::fallbackLifetimeSeconds))
        return {receiptDragText(ReceiptDragSession::ids())};
    return texts;
}

bool ReceiptActions::dropReceipts(const QStringList& texts, const ReceiptFilter::Scope& target,
                                  Qt::KeyboardModifiers modifiers)
{
    // A set, so a receipt named in several texts is filed once.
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
    // The copies are filed once the transfer is done.
    if (ReceiptActions* source = ReceiptDragPayload::sourceLibrary(ids, *this, foundation::Date::now())) {
        const bool move = !modifiers.testFlag(copyModifier);
        // The caller needs its answer now, before the transfer reports, so filesInto foretells
        // what fileReceipts would say of this target.
        const bool taken = target.kind() == Kind::recentlyDeleted || filesInto(target);
        QPointer<ReceiptActions> self(this);
        source->transferReceipts(ReceiptDragSession::ids(), model_, move, this, book,
                                 [self, target](const std::optional<core::LibraryTransfer::Report>& report) {
                                     // The copies are looked up in this library, so the filing
                                     // uses the identifiers from the report and not the dragged
                                     // ones. Without a report nothing is filed.
                                     if (self && report && target.kind() != Kind::recentlyDeleted)
                                         (void)self->fileReceipts(report->copied, target);
                                 });
        // Cleared only after the session's identifiers were handed over; from here on
        // receiptDragPayload finds no source to answer for.
        ReceiptDragSession::clearSource();
        return taken;
    }
    return fileReceipts(ids, target);
}

// Must stay in step with the switch in fileReceipts: a kind handled there but missing here would
// have a drop from another library reported as refused although its copies are filed.
bool ReceiptActions::filesInto(const ReceiptFilter::Scope& target) const
{
    switch (target.kind()) {
    case Kind::book:
    case Kind::category:
    case Kind::uncategorized:
    case Kind::tag:
    case Kind::recentlyDeleted:
        return true;
    case Kind::folder: {
        auto folders = model_.mainContext().fetch<core::Folder>(
            objectstore::FetchDescriptor::of<core::Folder>(core::Folder::idPredicate(target.id())));
        // A folder that carries filter data takes no dropped receipts, and neither does one that
        // is gone or cannot be fetched.
        return folders.ok() && !folders->isEmpty() && !folders->first()->filterData();
    }
    default:
        return false;
    }
}

// The result says whether the target takes receipts, not whether anything changed: a book answers
// true even when none of the identifiers was found.
bool ReceiptActions::fileReceipts(const QList<QUuid>& ids, const ReceiptFilter::Scope& target)
{
    const Rows receipts = model_.receiptsWithIDs(ids);
    core::BulkChange change;
    switch (target.kind()) {
    case Kind::book:
        change.bookID = target.id();
        fileDropped(model_, change, receipts);
        return true;
    case Kind::category:
        change.categoryID = std::optional<QUuid>(target.id());
        fileDropped(model_, change, receipts);
        return true;
    case Kind::uncategorized:
        // An optional that is set but holds an empty one: the category is to change, and to none.
        // Leaving the field alone would mean no change of category.
        change.categoryID = std::optional<QUuid>();
        fileDropped(model_, change, receipts);
        return true;
    case Kind::tag:
        change.addTagIDs = {target.id()};
        fileDropped(model_, change, receipts);
        return true;
    case Kind::folder: {
        auto folders = model_.mainContext().fetch<core::Folder>(
            objectstore::FetchDescriptor::of<core::Folder>(core::Folder::idPredicate(target.id())));
        // Checked here again, since after a transfer the filing runs later than filesInto did and
        // the folder may have changed or gone by then.
        if (!folders.ok() || folders->isEmpty() || folders->first()->filterData())
            return false;
        core::Folders::addReceipts(receipts, folders->first());
        (void)model_.saveNow();
        return true;
    }
    case Kind::recentlyDeleted: {
        // Built from the receipts found, so identifiers unknown to this library are not passed on.
        QSet<QUuid> found;
        for (const auto& receipt : receipts)
            found.insert(receipt->id());
        moveReceiptsOfRecentlyDeleted(true, found);
        return true;
    }
    default:
        return false;
    }
}

} // namespace qb::ui
