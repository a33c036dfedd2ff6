// Moving and copying receipts into another open library, with one undo step
// (and its redo) that takes the whole transfer back.

#include "ReceiptActions.h"

#include "LibraryDirectory.h"
#include "LibraryModel.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Reader/RecentlyDeleted.h"
#include "QBCore/Storage/LibraryLocation.h"
#include "QBCore/Transfer/LibraryTransfer.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace qb::ui {

using core::Receipt;
using core::ReceiptAttachment;
using core::LibraryTransfer::Report;
using Attachments = QList<std::shared_ptr<ReceiptAttachment>>;

// What undoing and redoing one transfer needs. The models are held weakly;
// a library closed since is asked of the directory again by its id.
struct ReceiptActions::TransferStep {
    QPointer<LibraryModel> source;
    QPointer<LibraryModel> target;
    std::optional<QString> sourceID;
    std::optional<QString> targetID;
    QString actionName;
    Report report;
    bool move = false;
    // The source receipts transferred, in transfer order.
    QList<QUuid> moved;
    std::optional<QUuid> bookID;
    // When a move put the originals into Recently Deleted.
    foundation::Date retiredAt;
};

namespace {

Attachments inFileOrder(const Receipt& receipt)
{
    Attachments attachments = receipt.attachments();
    std::stable_sort(attachments.begin(), attachments.end(),
                     [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
    return attachments;
}

QString keptOriginal(const QString& folder, const ReceiptAttachment& attachment)
{
    return QDir(folder).filePath(foundation::uuid::toString(attachment.id()));
}

std::optional<QByteArray> bytesOf(const ReceiptAttachment& attachment)
{
    const auto blob = attachment.blob();
    return blob ? blob->data() : std::nullopt;
}

// Whether every copy holds all the files of its original: each attachment's
// bytes and, when the original has one, its kept original on disk. The
// copies are matched in order; their attachments in file order, as made.
bool holdsEveryFile(const QList<std::shared_ptr<Receipt>>& sources,
                    const QList<std::shared_ptr<Receipt>>& copies,
                    const std::optional<core::LibraryTransfer::OriginalsFolders>& folders)
{
    if (sources.size() != copies.size())
        return false;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (!copies[i])
            return false;
        const Attachments from = inFileOrder(*sources[i]);
        const Attachments to = inFileOrder(*copies[i]);
        if (from.size() != to.size())
            return false;
        for (qsizetype j = 0; j < from.size(); ++j) {
            if (bytesOf(*from[j]) != bytesOf(*to[j]))
                return false;
            if (!folders)
                continue;
            const QFileInfo original(keptOriginal(folders->source, *from[j]));
            if (!original.exists())
                continue;
            const QFileInfo copied(keptOriginal(folders->target, *to[j]));
            if (!copied.isFile() || copied.size() != original.size())
                return false;
        }
    }
    return true;
}

// The kept originals the copying made for `copies` in the target's folder;
// taken while the copies still have their attachments.
QStringList keptOriginals(const QList<std::shared_ptr<Receipt>>& copies, const std::optional<QString>& folder)
{
    QStringList paths;
    if (!folder)
        return paths;
    for (const auto& copy : copies) {
        for (const auto& attachment : copy->attachments())
            paths.append(keptOriginal(*folder, *attachment));
    }
    return paths;
}

void removeFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        QFile::remove(path);
}

// The receipts with `ids` in the order of `ids`; ids not found are left out.
QList<std::shared_ptr<Receipt>> inOrderOf(const QList<QUuid>& ids,
                                          const QList<std::shared_ptr<Receipt>>& found)
{
    QHash<QUuid, std::shared_ptr<Receipt>> byID;
    for (const auto& receipt : found)
        byID.insert(receipt->id(), receipt);
    QList<std::shared_ptr<Receipt>> ordered;
    for (const QUuid& id : ids) {
        if (const auto receipt = byID.value(id))
            ordered.append(receipt);
    }
    return ordered;
}

// Switches undo registration off in both libraries' managers for a scope.
class UndoPause {
public:
    UndoPause(foundation::UndoManager* first, foundation::UndoManager* second)
        : first_(first)
        , second_(second == first ? nullptr : second)
    {}

private:
    foundation::UndoRegistrationPause first_;
    foundation::UndoRegistrationPause second_;
};

} // namespace

std::optional<Report> ReceiptActions::transferReceipts(const QList<QUuid>& ids, LibraryModel& target,
                                                       bool move, ReceiptActions* undoActions,
                                                       std::optional<QUuid> bookID)
{
    const foundation::Date now = foundation::Date::now();
    QList<QUuid> moved;
    const std::optional<Report> report = performTransfer(model_, ids, target, move, bookID, now, moved);
    if (!report)
        return std::nullopt;

    auto step = std::make_shared<TransferStep>();
    step->source = &model_;
    step->target = &target;
    step->sourceID = LibraryDirectory::libraryID(model_);
    step->targetID = LibraryDirectory::libraryID(target);
    step->report = *report;
    step->move = move;
    step->moved = moved;
    step->bookID = bookID;
    step->retiredAt = now;
    const QString targetName = LibraryDirectory::nameOf(target);
    const auto count = static_cast<int>(report->copied.size());
    step->actionName = move ? tr("Move %n Receipts to “%1”", nullptr, count).arg(targetName)
                            : tr("Copy %n Receipts to “%1”", nullptr, count).arg(targetName);
    (undoActions ? undoActions : this)->registerTransferUndo(step);
    return report;
}

std::optional<Report> ReceiptActions::performTransfer(LibraryModel& source, const QList<QUuid>& ids,
                                                      LibraryModel& target, bool move,
                                                      const std::optional<QUuid>& bookID,
                                                      foundation::Date now, QList<QUuid>& moved)
{
    if (&target == &source)
        return std::nullopt;
    QList<std::shared_ptr<Receipt>> sources;
    QSet<QUuid> seen;
    for (const auto& receipt : inOrderOf(ids, source.receiptsWithIDs(ids))) {
        if (!receipt->deletedAt() && !seen.contains(receipt->id())) {
            seen.insert(receipt->id());
            sources.append(receipt);
        }
    }
    if (sources.isEmpty())
        return std::nullopt;

    const std::optional<QString> sourceOriginals = source.originalsFolder();
    const std::optional<QString> targetOriginals = target.originalsFolder();
    std::optional<core::LibraryTransfer::OriginalsFolders> folders;
    if (sourceOriginals && targetOriginals)
        folders = core::LibraryTransfer::OriginalsFolders{*sourceOriginals, *targetOriginals};

    auto& targetContext = target.mainContext();
    std::optional<Report> report;
    bool filesCopied = false;
    QList<std::shared_ptr<Receipt>> copies;
    {
        const UndoPause pause(targetContext.undoManager(), source.mainContext().undoManager());
        std::shared_ptr<core::Book> book;
        if (bookID) {
            auto books = targetContext.fetch<core::Book>(
                objectstore::FetchDescriptor::of<core::Book>(core::Book::idPredicate(*bookID)));
            if (books.ok() && !books->isEmpty())
                book = books->first();
        }
        // A file of an original that cannot be read arrives as no bytes;
        // such a copy must not replace its original.
        bool unreadable = false;
        const int watch = source.mainContext().didFailToLoad.connect(
            [&](const objectstore::StoreError&) { unreadable = true; });
        auto copied = core::LibraryTransfer::copyReceipts(sources, targetContext, book, folders, now);
        if (copied.ok()) {
            report = *copied;
            copies = inOrderOf(report->copied, target.receiptsWithIDs(report->copied));
            filesCopied = holdsEveryFile(sources, copies, folders);
        }
        source.mainContext().didFailToLoad.disconnect(watch);
        filesCopied = filesCopied && !unreadable;
    }
    if (!report)
        return std::nullopt;

    const bool targetSaved = target.saveNow().ok();
    if (move && (!targetSaved || !filesCopied)) {
        // The originals stay where they are: the copies go again, saved away
        // when they were saved, dropped from the context when not.
        {
            const UndoPause pause(targetContext.undoManager(), source.mainContext().undoManager());
            removeFiles(keptOriginals(copies, targetOriginals));
            for (const auto& copy : copies)
                targetContext.deleteObject(copy);
        }
        if (targetSaved)
            (void)target.saveNow();
        target.reload();
        if (targetSaved) {
            Q_EMIT transferProblem(
                tr("The receipts couldn’t be moved."),
                tr("Not all of their files could be copied. The receipts are still here."));
        }
        return std::nullopt;
    }

    for (const auto& receipt : sources)
        moved.append(receipt->id());
    if (move) {
        {
            const UndoPause pause(targetContext.undoManager(), source.mainContext().undoManager());
            core::RecentlyDeleted::moveToRecentlyDeleted(sources, now);
        }
        QSet<QUuid> selection = source.selection();
        for (const QUuid& id : moved)
            selection.remove(id);
        source.setSelection(selection);
        (void)source.saveNow();
        source.reload();
    }
    showTransferredReceipts(target, report->copied);
    return report;
}

void ReceiptActions::registerTransferUndo(const std::shared_ptr<TransferStep>& step)
{
    foundation::UndoManager* undo = model_.mainContext().undoManager();
    if (!undo)
        return;
    undo->registerStep(step->actionName, [actions = QPointer<ReceiptActions>(this), step] {
        if (actions)
            actions->undoTransfer(step);
    });
}

void ReceiptActions::keepTransferUndoable(const std::shared_ptr<TransferStep>& step)
{
    // While an undo runs, whatever is registered becomes its redo: the step
    // goes back on the undo side once this undo has ended.
    QTimer::singleShot(0, this, [this, step] { registerTransferUndo(step); });
}

void ReceiptActions::undoTransfer(const std::shared_ptr<TransferStep>& step)
{
    // A closed library is opened again; copies are never taken away while
    // their originals cannot be put back.
    if (!step->target && step->targetID)
        step->target = LibraryDirectory::model(*step->targetID);
    if (step->move && !step->source && step->sourceID)
        step->source = LibraryDirectory::model(*step->sourceID);
    LibraryModel* source = step->source;
    LibraryModel* target = step->target;
    if (!target || (step->move && !source)) {
        Q_EMIT transferProblem(tr("The transfer couldn’t be undone."),
                               tr("Open both libraries and try again."));
        keepTransferUndoable(step);
        return;
    }

    foundation::UndoManager* sourceUndo = source ? source->mainContext().undoManager() : nullptr;
    foundation::UndoManager* targetUndo = target->mainContext().undoManager();
    if (step->move) {
        const auto originals = source->receiptsWithIDs(step->moved);
        {
            const UndoPause pause(sourceUndo, targetUndo);
            core::RecentlyDeleted::restore(originals);
        }
        if (!source->saveNow().ok()) {
            // Back as the transfer left them, so that the copies stay the
            // only live receipts and the step can be undone later.
            {
                const UndoPause pause(sourceUndo, targetUndo);
                core::RecentlyDeleted::moveToRecentlyDeleted(originals, step->retiredAt);
            }
            Q_EMIT transferProblem(tr("The transfer couldn’t be undone."),
                                   tr("The library the receipts came from couldn’t be saved."));
            keepTransferUndoable(step);
            return;
        }
        source->reload();
    }

    const auto copies = target->receiptsWithIDs(step->report.copied);
    const QStringList copiedOriginals = keptOriginals(copies, target->originalsFolder());
    {
        const UndoPause pause(targetUndo, sourceUndo);
        for (const auto& copy : copies)
            target->mainContext().deleteObject(copy);
    }
    if (target->saveNow().ok())
        removeFiles(copiedOriginals);
    target->reload();

    // Registered while undoing, this is the step's redo.
    if (foundation::UndoManager* undo = model_.mainContext().undoManager()) {
        undo->registerUndo([actions = QPointer<ReceiptActions>(this), step] {
            if (actions)
                actions->redoTransfer(step);
        });
    }
}

void ReceiptActions::redoTransfer(const std::shared_ptr<TransferStep>& step)
{
    if (!step->source && step->sourceID)
        step->source = LibraryDirectory::model(*step->sourceID);
    if (!step->target && step->targetID)
        step->target = LibraryDirectory::model(*step->targetID);
    if (!step->source || !step->target) {
        Q_EMIT transferProblem(tr("The transfer couldn’t be redone."),
                               tr("Open both libraries and try again."));
        return;
    }
    const foundation::Date now = foundation::Date::now();
    QList<QUuid> moved;
    const std::optional<Report> report =
        performTransfer(*step->source, step->moved, *step->target, step->move, step->bookID, now, moved);
    if (!report)
        return;
    step->report = *report;
    step->moved = moved;
    step->retiredAt = now;
    // Registered while redoing, this is the step's undo again.
    if (foundation::UndoManager* undo = model_.mainContext().undoManager()) {
        undo->registerUndo([actions = QPointer<ReceiptActions>(this), step] {
            if (actions)
                actions->undoTransfer(step);
        });
    }
}

void ReceiptActions::showTransferredReceipts(LibraryModel& target, const QList<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    target.setDestination(Destination::receipts);
    target.reload();
    const auto listed = [&target](const QUuid& id) {
        const LibraryModel::Rows& rows = target.rows();
        return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row->id() == id; });
    };
    if (!std::all_of(ids.begin(), ids.end(), listed)) {
        target.setActiveSavedSearch(std::nullopt);
        target.setSearchText(QString());
        target.setTokens({});
        target.setScope(core::ReceiptFilter::Scope::all());
        target.reload();
        // Copies beyond the loaded page go at the top, as new receipts do.
        target.prependToRows(inOrderOf(ids, target.receiptsWithIDs(ids)));
    }
    target.setSelection(QSet<QUuid>(ids.begin(), ids.end()));
    target.setScrollRequest(ids.first());
}

} // namespace qb::ui
