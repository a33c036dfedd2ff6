// Deleting a book, categories or a tag that thousands of receipts use,
// without holding the GUI thread. A worker finds the receipts to change in a
// context of its own (their identifiers only); the main context then changes
// them in batches, each saved on its own between turns of the event loop,
// and the book, category or tag goes with a save of its own. Each batch is
// recorded by an undo manager of its own, so that a batch whose save fails
// is taken back exactly, and the batches saved are undone together as the
// person's one step, as the single save they replace would have been.

#include "ReceiptActions.h"

#include "LibraryModel.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/SheetSupport.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/ReceiptSort.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace qb::ui {

using core::Receipt;
using foundation::Date;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::PersistentIdentifier;
using SheetSupport::fetchByID;
using Comparison = Expression::Comparison;
using Identifiers = std::vector<PersistentIdentifier>;
using Receipts = QList<std::shared_ptr<Receipt>>;

// One deletion in batches of parts: a category each, or the one book or tag.
struct ReceiptActions::BatchRun {
    // On a worker, in a context of its own: the receipts of each part, as
    // identifiers; none when a read failed.
    std::function<std::optional<std::vector<Identifiers>>(ModelContext&)> find;
    // Changes those of `receipts` that still belong to part `part`; answers
    // how many it changed.
    std::function<int(ModelContext&, int part, const Receipts& receipts)> change;
    // Deletes part `part` once its receipts are done (moving any that joined
    // it since they were found, as the library's operation does).
    std::function<void(ModelContext&, int part)> finish;
    DeletedList what = DeletedList::book;

    std::vector<Identifiers> parts;
    int part = 0;
    qsizetype next = 0;
    int total = 0;
    int done = 0;
    int batch = 0;
    bool started = false;
    bool showsProgress = false;
    bool heldReloads = false;
    // How to undo each saved batch, in the order they were saved.
    std::vector<std::shared_ptr<foundation::UndoManager>> saved;
};

namespace {

// The receipt's to-one `link` is the object with `id`.
Expression linksTo(const char* link, const QUuid& id)
{
    return Expression::ifPresent(
        Expression::root().member(QString::fromLatin1(link)),
        [&](const Expression& object) {
            return Expression::compare(Comparison::equal, object.member(QStringLiteral("id")),
                                       Expression::constant(id));
        },
        false);
}

// The receipt's tags hold the tag with `id`.
Expression holdsTag(const QUuid& id)
{
    return Expression::anyElement(
        Expression::root().member(QStringLiteral("tags")), [&](const Expression& tag) {
            return Expression::compare(Comparison::equal, tag.member(QStringLiteral("id")),
                                       Expression::constant(id));
        });
}

// Every receipt, Recently Deleted included, that `predicate` selects, in
// date order: a batch of receipts near each other in the date orders'
// indexes writes a few of their pages, where receipts in the order they were
// added (whose dates may be anything, as after an import) touch a page of
// every such index per receipt, and each batch's save takes that much longer.
std::optional<Identifiers> receiptsWhere(ModelContext& context, const Expression& predicate)
{
    auto found = context.fetchIdentifiers(
        FetchDescriptor::of<Receipt>(predicate, core::sortDescriptors(core::ReceiptSort::dateNewest)));
    if (!found)
        return std::nullopt;
    return std::move(found).value();
}

bool isIn(const std::shared_ptr<core::ReceiptCategory>& category, const QUuid& id)
{
    return category && category->id() == id;
}

} // namespace

QString ReceiptActions::deletionProblemTitle(DeletedList what)
{
    switch (what) {
    case DeletedList::book:
        return tr("The book couldn’t be deleted.");
    case DeletedList::category:
        return tr("The category couldn’t be deleted.");
    case DeletedList::categories:
        return tr("The categories couldn’t be deleted.");
    case DeletedList::tag:
        return tr("The tag couldn’t be deleted.");
    }
    return {};
}

QString ReceiptActions::deletionProblemText(DeletedList what, int kept, const QString& failure)
{
    switch (what) {
    case DeletedList::book:
        return tr("%n receipts could not be changed and are still in the book, which was kept. (%1)", nullptr,
                  kept)
            .arg(failure);
    case DeletedList::category:
    case DeletedList::categories:
        return tr("%n receipts could not be changed and keep their category, which was kept. (%1)", nullptr,
                  kept)
            .arg(failure);
    case DeletedList::tag:
        return tr("%n receipts could not be changed and still have the tag, which was kept. (%1)", nullptr,
                  kept)
            .arg(failure);
    }
    return {};
}

void ReceiptActions::deleteBook(const QUuid& bookID, const std::optional<QUuid>& destinationID)
{
    auto run = std::make_shared<BatchRun>();
    run->what = DeletedList::book;
    const Date now = Date::now();
    const std::optional<QUuid> target = destinationID == bookID ? std::nullopt : destinationID;
    run->find = [bookID](ModelContext& context) -> std::optional<std::vector<Identifiers>> {
        auto found = receiptsWhere(context, linksTo("book", bookID));
        if (!found)
            return std::nullopt;
        return std::vector<Identifiers>{std::move(*found)};
    };
    run->change = [bookID, target, now](ModelContext& context, int, const Receipts& receipts) {
        const auto destination = target ? fetchByID<core::Book>(context, *target) : nullptr;
        int changed = 0;
        for (const auto& receipt : receipts) {
            const auto book = receipt->book();
            if (!book || book->id() != bookID)
                continue;
            ++changed;
            if (destination) {
                receipt->setBook(destination);
                continue;
            }
            // What deleting the book would do to each of them at once: the
            // live ones go to Recently Deleted, and every one loses the book.
            if (!receipt->deletedAt())
                receipt->setDeletedAt(now);
            receipt->setBook(nullptr);
        }
        return changed;
    };
    run->finish = [bookID, target, now](ModelContext& context, int) {
        const auto book = fetchByID<core::Book>(context, bookID);
        if (!book)
            return;
        const auto destination = target ? fetchByID<core::Book>(context, *target) : nullptr;
        core::LibraryActions::deleteBook(book, destination, context, now);
    };
    startBatchRun(std::move(run));
}

void ReceiptActions::deleteCategories(const QList<QUuid>& categoryIDs,
                                      const std::optional<QUuid>& destinationID)
{
    auto run = std::make_shared<BatchRun>();
    run->what = categoryIDs.size() >= 2 ? DeletedList::categories : DeletedList::category;
    run->find = [categoryIDs](ModelContext& context) -> std::optional<std::vector<Identifiers>> {
        std::vector<Identifiers> parts;
        for (const QUuid& id : categoryIDs) {
            auto found = receiptsWhere(context, linksTo("category", id));
            if (!found)
                return std::nullopt;
            parts.push_back(std::move(*found));
        }
        return parts;
    };
    // Into itself is no destination: it is deleted as without one.
    const auto destinationOf = [categoryIDs, destinationID](ModelContext& context, int part) {
        return destinationID && *destinationID != categoryIDs[part]
                   ? fetchByID<core::ReceiptCategory>(context, *destinationID)
                   : nullptr;
    };
    run->change = [categoryIDs, destinationOf](ModelContext& context, int part, const Receipts& receipts) {
        const auto destination = destinationOf(context, part);
        int changed = 0;
        for (const auto& receipt : receipts) {
            if (!isIn(receipt->category(), categoryIDs[part]))
                continue;
            ++changed;
            receipt->setCategory(destination);
            if (destination)
                receipt->syncBusinessFlagWithCategory();
        }
        return changed;
    };
    run->finish = [categoryIDs, destinationOf](ModelContext& context, int part) {
        if (const auto category = fetchByID<core::ReceiptCategory>(context, categoryIDs[part]))
            (void)core::LibraryActions::deleteCategory(category, destinationOf(context, part), true, context);
    };
    startBatchRun(std::move(run));
}

void ReceiptActions::deleteTag(const QUuid& tagID)
{
    auto run = std::make_shared<BatchRun>();
    run->what = DeletedList::tag;
    run->find = [tagID](ModelContext& context) -> std::optional<std::vector<Identifiers>> {
        auto found = receiptsWhere(context, holdsTag(tagID));
        if (!found)
            return std::nullopt;
        return std::vector<Identifiers>{std::move(*found)};
    };
    run->change = [tagID](ModelContext&, int, const Receipts& receipts) {
        int changed = 0;
        for (const auto& receipt : receipts) {
            auto tags = receipt->tags();
            if (tags.removeIf([&](const auto& held) { return held->id() == tagID; }) == 0)
                continue;
            ++changed;
            receipt->setTags(tags);
        }
        return changed;
    };
    run->finish = [tagID](ModelContext& context, int) {
        if (const auto tag = fetchByID<core::ReceiptTag>(context, tagID))
            context.deleteObject(tag);
    };
    startBatchRun(std::move(run));
}

void ReceiptActions::startBatchRun(std::shared_ptr<BatchRun> run)
{
    run->batch = std::max(1, batching_.firstBatch);
    batchRuns_.append(std::move(run));
    if (batchRuns_.size() == 1)
        runNextBatch();
}

void ReceiptActions::runNextBatch()
{
    if (batchRuns_.isEmpty())
        return;
    const std::shared_ptr<BatchRun> run = batchRuns_.first();
    if (!run->started) {
        run->started = true;
        // The window's own unsaved edits go first: the worker reads what is
        // saved, and each batch saves only its own changes.
        if (const auto saved = model_.saveNow(); !saved.ok()) {
            endBatchRun(run, saved.error().description());
            return;
        }
        run->heldReloads = !model_.holdsReload();
        if (run->heldReloads)
            model_.setHoldsReload(true);
        // Finding thousands of receipts reads much of the store: a worker
        // does it, and the batches start when it is done.
        BackgroundWork::runInBackground(
            this, QThread::NormalPriority,
            [container = model_.container(), find = run->find] {
                ModelContext context(*container);
                return find(context);
            },
            [this, run](std::optional<std::vector<Identifiers>> parts) {
                if (!parts) {
                    endBatchRun(run, tr("The receipts could not be read."));
                    return;
                }
                run->parts = std::move(*parts);
                for (const Identifiers& part : run->parts)
                    run->total += static_cast<int>(part.size());
                if (run->total > run->batch) {
                    run->showsProgress = true;
                    model_.setWorkProgress(LibraryModel::WorkProgress{
                        0, run->total, LibraryModel::WorkProgress::Work::updatingReceipts});
                }
                runNextBatch();
            });
        return;
    }
    // As many batches as fit in the time budget, at least one, in this turn
    // of the event loop: another follows only when one more of the last one's
    // length still fits.
    QElapsedTimer turn;
    turn.start();
    qint64 last = 0;
    do {
        QElapsedTimer clock;
        clock.start();
        const std::optional<BatchOutcome> outcome = runBatch(*run);
        if (!outcome)
            return;
        if (outcome->finished) {
            endBatchRun(run, std::nullopt);
            return;
        }
        last = clock.elapsed();
        // The next batch takes about the time budget, as far as this one tells.
        if (outcome->receipts > 0) {
            const double spent = std::max<double>(1.0, static_cast<double>(last));
            const double fitting = run->batch * static_cast<double>(batching_.budget.count()) / spent;
            const int grown = static_cast<int>(std::min<double>(fitting, run->batch * 2.0));
            run->batch = std::clamp(grown, std::max(1, batching_.smallest), std::max(1, batching_.largest));
        }
    } while (turn.elapsed() + last < batching_.budget.count());
    if (run->showsProgress)
        model_.setWorkProgress(LibraryModel::WorkProgress{
            run->done, run->total, LibraryModel::WorkProgress::Work::updatingReceipts});
    // A timer, not a posted call: the window's timers, input and drawing
    // come between two turns.
    QPointer<ReceiptActions> self(this);
    QTimer::singleShot(std::chrono::milliseconds(1), this, [self] {
        if (self)
            self->runNextBatch();
    });
}

std::optional<ReceiptActions::BatchOutcome> ReceiptActions::runBatch(BatchRun& run)
{
    ModelContext& context = model_.mainContext();
    foundation::UndoManager* const personal = context.undoManager();
    auto batchUndo = std::make_shared<foundation::UndoManager>();
    const bool onlyThisBatch = !context.hasChanges();
    context.setUndoManager(batchUndo.get());
    batchUndo->beginUndoGrouping();
    BatchOutcome outcome;
    int counted = 0;
    if (run.part < static_cast<int>(run.parts.size())) {
        const Identifiers& ids = run.parts[static_cast<size_t>(run.part)];
        const qsizetype end = std::min<qsizetype>(run.next + run.batch, static_cast<qsizetype>(ids.size()));
        if (run.next >= end) {
            // The part's receipts are done: the part itself goes, in a batch
            // of its own.
            run.finish(context, run.part);
            ++run.part;
            run.next = 0;
            outcome.finished = run.part == static_cast<int>(run.parts.size());
        } else {
            const Identifiers slice(ids.begin() + run.next, ids.begin() + end);
            Receipts receipts;
            for (const auto& object : context.models(slice))
                receipts.append(std::static_pointer_cast<Receipt>(object));
            outcome.receipts = run.change(context, run.part, receipts);
            counted = static_cast<int>(end - run.next);
            run.next = end;
        }
    } else {
        outcome.finished = true;
    }
    batchUndo->endUndoGrouping();
    objectstore::StoreStatus saved;
    if (context.hasChanges())
        saved = context.save();
    if (!saved.ok()) {
        // Taken back whole: the receipts of this batch, and what their
        // changes touched, are as the last save left them.
        batchUndo->undo();
        if (onlyThisBatch)
            context.rollback();
        context.setUndoManager(personal);
        endBatchRun(batchRuns_.first(), saved.error().description());
        return std::nullopt;
    }
    context.setUndoManager(personal);
    if (batchUndo->canUndo())
        run.saved.push_back(std::move(batchUndo));
    // Receipts found but changed meanwhile count as done too.
    run.done = std::min(run.total, run.done + counted);
    return outcome;
}

void ReceiptActions::endBatchRun(const std::shared_ptr<BatchRun>& run, const std::optional<QString>& failure)
{
    // What was saved is one step of the person's, undone together, the last
    // batch first.
    foundation::UndoManager* undo = model_.mainContext().undoManager();
    if (undo && !run->saved.empty()) {
        undo->closeAutomaticGroup();
        undo->beginUndoGrouping();
        undo->registerUndo([saved = run->saved] {
            for (auto batch = saved.rbegin(); batch != saved.rend(); ++batch)
                (*batch)->undo();
        });
        undo->endUndoGrouping();
    }
    if (run->showsProgress)
        model_.setWorkProgress(std::nullopt);
    if (run->heldReloads)
        model_.setHoldsReload(false);
    batchRuns_.removeOne(run);
    if (failure)
        Q_EMIT deletionProblem(deletionProblemTitle(run->what),
                               deletionProblemText(run->what, run->total - run->done, *failure));
    Q_EMIT batchDeletionEnded();
    if (!batchRuns_.isEmpty()) {
        QPointer<ReceiptActions> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->runNextBatch();
        });
    }
}

} // namespace qb::ui
