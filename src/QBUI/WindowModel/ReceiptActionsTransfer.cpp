// Moving and copying receipts into another open library, with one undo step
// (and its redo) that takes the whole transfer back. The copying, every
// file and both saves run on a worker thread with a context of its own on
// each library; the GUI thread then only shows the result and registers
// the step. Undoing runs on the GUI thread, through the windows' main
// contexts, exactly as the transfer did before.

#include "ReceiptActions.h"

#include "LibraryDirectory.h"
#include "LibraryModel.h"

#include "QBUI/Shared/BackgroundWork.h"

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

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace qb::ui {

using core::Receipt;
using core::ReceiptAttachment;
using core::LibraryTransfer::Report;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;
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
    // A redo's transfer runs; an undo asked for meanwhile waits for it.
    bool running = false;
    bool undoWhenDone = false;
    // The redo transferred nothing: undoing it changes nothing.
    bool failed = false;
    // The transfer's receipts are where it left them: an undo that could
    // not be done keeps it so, and its redo then only offers it for undo
    // again.
    bool inEffect = true;
    // Undone in part: the originals are back, their copies out of reach.
    // Nothing can be redone then.
    bool copiesLeft = false;
};

// What the worker is given: both stores (held until the result is back on
// the GUI thread, so that neither goes on the worker), the receipts and how
// to transfer them, and where to tell its progress.
struct ReceiptActions::TransferInput {
    std::shared_ptr<ModelContainer> source;
    std::shared_ptr<ModelContainer> target;
    QList<QUuid> ids;
    bool move = false;
    std::optional<QUuid> bookID;
    std::optional<core::LibraryTransfer::OriginalsFolders> folders;
    foundation::Date now;
    // Called on the worker with how many receipts are copied of how many.
    std::function<void(int copied, int total)> progress;
};

// What the worker did; nothing is transferred unless `kind` is done.
struct ReceiptActions::TransferOutcome {
    enum class Kind {
        nothing,       // no live receipt among the ids
        failed,        // the target's lists or the receipts could not be read
        filesMissing,  // a move whose copies lack a file: nothing saved
        targetUnsaved, // the target could not be saved: nothing saved
        done,
    };
    Kind kind = Kind::nothing;
    Report report;
    // The source receipts transferred, in transfer order.
    QList<QUuid> moved;
    // For a move: whether the originals are saved in Recently Deleted.
    bool sourceSaved = false;
    QString failure;
};

// One transfer, asked for and waiting its turn or running.
struct ReceiptActions::TransferRun {
    QPointer<LibraryModel> source;
    QPointer<LibraryModel> target;
    std::optional<QString> sourceID;
    std::optional<QString> targetID;
    QList<QUuid> ids;
    bool move = false;
    std::optional<QUuid> bookID;
    // Where a new transfer's undo step goes; none for a redo.
    QPointer<ReceiptActions> undoActions;
    // The step a redo makes again.
    std::shared_ptr<TransferStep> redoing;
    TransferDone done;
    foundation::Date now;
    bool showsProgress = false;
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

// The receipts with `ids` of `context`, with what a copy reads of each
// loaded ahead; nothing when the fetch fails.
std::optional<QList<std::shared_ptr<Receipt>>> receiptsWithIDs(ModelContext& context, const QList<QUuid>& ids)
{
    FetchDescriptor descriptor = FetchDescriptor::of<Receipt>(
        Expression::listContains(Expression::list(ids), Expression::root().member(QStringLiteral("id"))));
    descriptor.relationshipKeyPathsForPrefetching = {QStringLiteral("attachments"),
                                                     QStringLiteral("customValues"), QStringLiteral("tags"),
                                                     QStringLiteral("folders")};
    auto found = context.fetch<Receipt>(descriptor);
    if (!found)
        return std::nullopt;
    return *found;
}

} // namespace

// On a worker: copies the receipts from a context of their library's into
// one of the target's, checks every file, saves the target and, for a
// move, puts the originals into Recently Deleted and saves the source. A
// move whose copies lack a file, and any transfer whose target cannot be
// saved, leaves both stores as they were (kept originals copied meanwhile
// are removed again).
ReceiptActions::TransferOutcome ReceiptActions::transferOnWorker(const TransferInput& in)
{
    TransferOutcome outcome;
    ModelContext sourceContext(*in.source);
    ModelContext targetContext(*in.target);
    const auto found = receiptsWithIDs(sourceContext, in.ids);
    if (!found) {
        outcome.kind = TransferOutcome::Kind::failed;
        return outcome;
    }
    QList<std::shared_ptr<Receipt>> sources;
    QSet<QUuid> seen;
    for (const auto& receipt : inOrderOf(in.ids, *found)) {
        if (!receipt->deletedAt() && !seen.contains(receipt->id())) {
            seen.insert(receipt->id());
            sources.append(receipt);
        }
    }
    if (sources.isEmpty())
        return outcome;

    std::shared_ptr<core::Book> book;
    if (in.bookID) {
        auto books = targetContext.fetch<core::Book>(
            FetchDescriptor::of<core::Book>(core::Book::idPredicate(*in.bookID)));
        if (books.ok() && !books->isEmpty())
            book = books->first();
    }
    // A file of an original that cannot be read arrives as no bytes; such a
    // copy must not replace its original.
    bool unreadable = false;
    const int watch =
        sourceContext.didFailToLoad.connect([&](const objectstore::StoreError&) { unreadable = true; });
    const int total = static_cast<int>(sources.size());
    auto copied = core::LibraryTransfer::copyReceipts(sources, targetContext, book, in.folders, in.now,
                                                      [&](qsizetype made) {
                                                          if (in.progress)
                                                              in.progress(static_cast<int>(made), total);
                                                      });
    if (!copied) {
        sourceContext.didFailToLoad.disconnect(watch);
        outcome.kind = TransferOutcome::Kind::failed;
        outcome.failure = copied.error().description();
        return outcome;
    }
    outcome.report = *copied;
    const auto made = receiptsWithIDs(targetContext, outcome.report.copied);
    const QList<std::shared_ptr<Receipt>> copies =
        made ? inOrderOf(outcome.report.copied, *made) : QList<std::shared_ptr<Receipt>>();
    const bool filesCopied = holdsEveryFile(sources, copies, in.folders) && !unreadable;
    sourceContext.didFailToLoad.disconnect(watch);
    const std::optional<QString> targetOriginals =
        in.folders ? std::optional<QString>(in.folders->target) : std::nullopt;
    if (in.move && !filesCopied) {
        // The originals stay where they are; the copies were never saved.
        removeFiles(keptOriginals(copies, targetOriginals));
        outcome.kind = TransferOutcome::Kind::filesMissing;
        return outcome;
    }
    const QStringList copiedOriginals = keptOriginals(copies, targetOriginals);
    if (const auto saved = targetContext.save(); !saved.ok()) {
        removeFiles(copiedOriginals);
        outcome.kind = TransferOutcome::Kind::targetUnsaved;
        outcome.failure = saved.error().description();
        return outcome;
    }
    for (const auto& receipt : sources)
        outcome.moved.append(receipt->id());
    if (in.move) {
        core::RecentlyDeleted::moveToRecentlyDeleted(sources, in.now);
        // A save refused here (a receipt the window changed meanwhile) is
        // made again on the GUI thread, through the window's context.
        outcome.sourceSaved = sourceContext.save().ok();
    }
    outcome.kind = TransferOutcome::Kind::done;
    return outcome;
}

void ReceiptActions::transferReceipts(const QList<QUuid>& ids, LibraryModel& target, bool move,
                                      ReceiptActions* undoActions, std::optional<QUuid> bookID,
                                      TransferDone done)
{
    auto run = std::make_shared<TransferRun>();
    run->source = &model_;
    run->target = &target;
    run->ids = ids;
    run->move = move;
    run->bookID = bookID;
    run->undoActions = undoActions ? undoActions : this;
    run->done = std::move(done);
    startTransfer(std::move(run));
}

void ReceiptActions::startTransfer(std::shared_ptr<TransferRun> run)
{
    transfers_.append(std::move(run));
    if (transfers_.size() == 1)
        runNextTransfer();
}

void ReceiptActions::runNextTransfer()
{
    if (transfers_.isEmpty())
        return;
    const std::shared_ptr<TransferRun> run = transfers_.first();
    LibraryModel* source = run->source;
    LibraryModel* target = run->target;
    if (!source || !target || source == target || run->ids.isEmpty()) {
        finishTransfer(run, TransferOutcome{});
        return;
    }
    run->sourceID = LibraryDirectory::libraryID(*source);
    run->targetID = LibraryDirectory::libraryID(*target);
    run->now = foundation::Date::now();
    // The worker reads what is saved: the window's own edits go first.
    (void)source->saveNow();
    // The worker's saves would reload both windows while the moved receipts
    // are still selected, loading each of them again: the windows reload
    // once the result is shown.
    source->holdReloads(run.get());
    target->holdReloads(run.get());

    TransferInput input;
    input.source = source->container();
    input.target = target->container();
    input.ids = run->ids;
    input.move = run->move;
    input.bookID = run->bookID;
    input.now = run->now;
    const std::optional<QString> sourceOriginals = source->originalsFolder();
    const std::optional<QString> targetOriginals = target->originalsFolder();
    if (sourceOriginals && targetOriginals)
        input.folders = core::LibraryTransfer::OriginalsFolders{*sourceOriginals, *targetOriginals};
    const auto work = run->move ? LibraryModel::WorkProgress::Work::movingReceipts
                                : LibraryModel::WorkProgress::Work::copyingReceipts;
    run->showsProgress = run->ids.size() > deletionBatchSize;
    if (run->showsProgress)
        model_.setWorkProgress(LibraryModel::WorkProgress{0, static_cast<int>(run->ids.size()), work});
    // Told on the GUI thread, a twentieth at a time, while the run is
    // still the one shown.
    const QPointer<ReceiptActions> guard(this);
    const std::weak_ptr<TransferRun> shown = run;
    input.progress = [guard, shown, work](int copied, int total) {
        if (copied != total && copied % std::max(1, total / 20) != 0)
            return;
        QObject* gui = QCoreApplication::instance();
        if (!gui)
            return;
        QMetaObject::invokeMethod(
            gui,
            [guard, shown, work, copied, total] {
                const auto run = shown.lock();
                if (guard && run && run->showsProgress && !guard->transfers_.isEmpty() &&
                    guard->transfers_.first() == run)
                    guard->model_.setWorkProgress(LibraryModel::WorkProgress{copied, total, work});
            },
            Qt::QueuedConnection);
    };
    BackgroundWork::runInBackground(
        this, QThread::NormalPriority, [input = std::move(input)] { return transferOnWorker(input); },
        [this, run](TransferOutcome outcome) { finishTransfer(run, outcome); });
}

void ReceiptActions::finishTransfer(const std::shared_ptr<TransferRun>& run, const TransferOutcome& outcome)
{
    if (run->showsProgress)
        model_.setWorkProgress(std::nullopt);
    LibraryModel* source = run->source;
    LibraryModel* target = run->target;
    std::optional<Report> report;
    switch (outcome.kind) {
    case TransferOutcome::Kind::nothing:
    case TransferOutcome::Kind::failed:
        break;
    case TransferOutcome::Kind::filesMissing:
        Q_EMIT transferProblem(tr("The receipts couldn’t be moved."),
                               tr("Not all of their files could be copied. The receipts are still here."));
        break;
    case TransferOutcome::Kind::targetUnsaved:
        Q_EMIT transferProblem(
            run->move ? tr("The receipts couldn’t be moved.") : tr("The receipts couldn’t be copied."),
            tr("The library they were to go into couldn’t be saved. The receipts are still here. (%1)")
                .arg(outcome.failure));
        break;
    case TransferOutcome::Kind::done:
        report = outcome.report;
        break;
    }
    if (report && run->move && source) {
        if (!outcome.sourceSaved) {
            // What the worker could not save is made here, where the
            // window's own changes are.
            const auto originals = source->receiptsWithIDs(outcome.moved);
            {
                const UndoPause pause(source->mainContext().undoManager(),
                                      target ? target->mainContext().undoManager() : nullptr);
                core::RecentlyDeleted::moveToRecentlyDeleted(originals, run->now);
            }
            (void)source->saveNow();
        }
        QSet<QUuid> selection = source->selection();
        for (const QUuid& id : outcome.moved)
            selection.remove(id);
        source->setSelection(selection);
    }
    // A reload that waited runs here, after the selection has let go of the
    // moved receipts.
    if (source)
        source->releaseReloads(run.get());
    if (target)
        target->releaseReloads(run.get());
    if (report && run->move && source)
        source->reload();
    if (report && target)
        showTransferredReceipts(*target, report->copied);

    if (const std::shared_ptr<TransferStep> step = run->redoing) {
        step->running = false;
        step->failed = !report;
        step->inEffect = report.has_value();
        if (report) {
            step->report = *report;
            step->moved = outcome.moved;
            step->retiredAt = run->now;
        }
        if (step->undoWhenDone) {
            // The undo came while the redo ran; its redo is registered.
            step->undoWhenDone = false;
            if (report)
                (void)takeTransferBack(step);
        }
    } else if (report && run->undoActions) {
        auto step = std::make_shared<TransferStep>();
        step->source = run->source;
        step->target = run->target;
        step->sourceID = run->sourceID;
        step->targetID = run->targetID;
        step->report = *report;
        step->move = run->move;
        step->moved = outcome.moved;
        step->bookID = run->bookID;
        step->retiredAt = run->now;
        const QString targetName = target ? LibraryDirectory::nameOf(*target) : QString();
        const auto count = static_cast<int>(report->copied.size());
        step->actionName = run->move ? tr("Move %n Receipts to “%1”", nullptr, count).arg(targetName)
                                     : tr("Copy %n Receipts to “%1”", nullptr, count).arg(targetName);
        run->undoActions->registerTransferUndo(step);
    }

    transfers_.removeOne(run);
    if (run->done)
        run->done(report);
    Q_EMIT transferEnded();
    if (!transfers_.isEmpty()) {
        QPointer<ReceiptActions> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->runNextTransfer();
        });
    }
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

void ReceiptActions::undoTransfer(const std::shared_ptr<TransferStep>& step)
{
    // Registered while undoing, this is the step's redo: it transfers again,
    // or, when this undo could not be done, only offers the undo again. A
    // redo that failed transferred nothing; one that runs is undone once it
    // is done.
    if (!step->running && !step->failed)
        (void)takeTransferBack(step);
    else
        step->undoWhenDone = step->running;
    if (step->copiesLeft)
        return;
    if (foundation::UndoManager* undo = model_.mainContext().undoManager()) {
        undo->registerUndo([actions = QPointer<ReceiptActions>(this), step] {
            if (actions)
                actions->redoTransfer(step);
        });
    }
}

bool ReceiptActions::takeTransferBack(const std::shared_ptr<TransferStep>& step)
{
    // A closed library is opened again; the part that still has a library
    // is done, but copies are never taken away while their originals cannot
    // be put back.
    if (!step->target && step->targetID)
        step->target = LibraryDirectory::model(*step->targetID);
    if (step->move && !step->source && step->sourceID)
        step->source = LibraryDirectory::model(*step->sourceID);
    LibraryModel* source = step->source;
    LibraryModel* target = step->target;
    if (step->move && !source) {
        Q_EMIT transferProblem(tr("The transfer couldn’t be undone."),
                               tr("The library the receipts came from couldn’t be opened, so their copies "
                                  "stay. Open both libraries, then choose Redo and Undo again."));
        return false;
    }
    if (!target && !step->move) {
        Q_EMIT transferProblem(tr("The transfer couldn’t be undone."),
                               tr("The library of the copies couldn’t be opened. Open both libraries, then "
                                  "choose Redo and Undo again."));
        return false;
    }

    foundation::UndoManager* sourceUndo = source ? source->mainContext().undoManager() : nullptr;
    foundation::UndoManager* targetUndo = target ? target->mainContext().undoManager() : nullptr;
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
            return false;
        }
        source->reload();
    }
    step->inEffect = false;
    if (!target) {
        step->copiesLeft = true;
        // The receipts are back; their copies are out of reach.
        Q_EMIT transferProblem(tr("The transfer was undone in part."),
                               tr("The receipts are back, but their copies stay in the library that "
                                  "couldn’t be opened."));
        return true;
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
    return true;
}

void ReceiptActions::redoTransfer(const std::shared_ptr<TransferStep>& step)
{
    if (step->copiesLeft) {
        Q_EMIT transferProblem(tr("The transfer couldn’t be redone."),
                               tr("Its copies are still in the library that couldn’t be opened."));
        return;
    }
    if (step->inEffect && !step->running) {
        // Its undo could not be done: the receipts are where the transfer
        // left them, and the undo is offered again.
        if (foundation::UndoManager* undo = model_.mainContext().undoManager()) {
            undo->registerUndo([actions = QPointer<ReceiptActions>(this), step] {
                if (actions)
                    actions->undoTransfer(step);
            });
        }
        return;
    }
    if (!step->source && step->sourceID)
        step->source = LibraryDirectory::model(*step->sourceID);
    if (!step->target && step->targetID)
        step->target = LibraryDirectory::model(*step->targetID);
    if (!step->source || !step->target) {
        Q_EMIT transferProblem(tr("The transfer couldn’t be redone."),
                               tr("Open both libraries and try again."));
        return;
    }
    // Registered while redoing, this is the step's undo again; the
    // transfer itself runs on a worker, and the step takes its report then.
    if (foundation::UndoManager* undo = model_.mainContext().undoManager()) {
        undo->registerUndo([actions = QPointer<ReceiptActions>(this), step] {
            if (actions)
                actions->undoTransfer(step);
        });
    }
    if (step->running) {
        // Undone and redone while the redo still runs: it simply goes on.
        step->undoWhenDone = false;
        return;
    }
    step->running = true;
    step->failed = false;
    auto run = std::make_shared<TransferRun>();
    run->source = step->source;
    run->target = step->target;
    run->ids = step->moved;
    run->move = step->move;
    run->bookID = step->bookID;
    run->redoing = step;
    startTransfer(std::move(run));
}

void ReceiptActions::showTransferredReceipts(LibraryModel& target, const QList<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    target.setDestination(Destination::receipts);
    target.reload();
    const auto unlisted = [&target, &ids] {
        QSet<QUuid> listed;
        for (const auto& row : target.rows())
            listed.insert(row->id());
        QList<QUuid> missing;
        for (const QUuid& id : ids) {
            if (!listed.contains(id))
                missing.append(id);
        }
        return missing;
    };
    QList<QUuid> missing = unlisted();
    const bool filtered = target.activeSavedSearch() || !target.searchText().isEmpty() ||
                          !target.tokens().isEmpty() ||
                          !(target.scope() == core::ReceiptFilter::Scope::all());
    if (!missing.isEmpty() && filtered) {
        target.setActiveSavedSearch(std::nullopt);
        target.setSearchText(QString());
        target.setTokens({});
        target.setScope(core::ReceiptFilter::Scope::all());
        target.reload();
        missing = unlisted();
    }
    // Copies beyond the loaded page go at the top, as new receipts do.
    if (!missing.isEmpty())
        target.prependToRows(inOrderOf(missing, target.receiptsWithIDs(missing)));
    target.setSelection(QSet<QUuid>(ids.begin(), ids.end()));
    target.setScrollRequest(ids.first());
}

} // namespace qb::ui
