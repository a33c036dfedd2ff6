// Deleting a book, categories or a tag that thousands of receipts use,
// without holding the GUI thread: the receipts change in batches on the main
// context, each saved on its own between turns of the event loop, and the
// book, category or tag goes with a last save of its own. Each batch is
// recorded by an undo manager of its own, so that a batch whose save fails
// is taken back exactly, and the batches saved are undone together as the
// person's one step, as the single save they replace would have been.

#include "ReceiptActions.h"

#include "LibraryModel.h"

#include "QBUI/Shared/SheetSupport.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QElapsedTimer>
#include <QPointer>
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
using objectstore::StoreResult;
using SheetSupport::fetchByID;
using Comparison = Expression::Comparison;

// One deletion in batches. `nextBatch` makes the changes of the next batch of
// at most `limit` receipts in the context and says what it did; the book,
// category or tag itself goes in a batch of its own, the last.
struct ReceiptActions::BatchRun {
    std::function<StoreResult<BatchOutcome>(ModelContext&, int limit)> nextBatch;
    // What is deleted, for the alert's words when the run stops at a failure.
    DeletedList what = DeletedList::book;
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

// How many receipts, Recently Deleted included, `predicate` selects; 0 when
// the count fails (the batches then find them all the same).
int countReceipts(ModelContext& context, const Expression& predicate)
{
    const auto counted = context.fetchCount(FetchDescriptor::of<Receipt>(predicate));
    return counted ? static_cast<int>(*counted) : 0;
}

// At most `limit` receipts `predicate` selects, unsaved changes counted, so
// that receipts a batch changed are not found again.
StoreResult<QList<std::shared_ptr<Receipt>>> batchOf(ModelContext& context, const Expression& predicate,
                                                     int limit, const QStringList& prefetched = {})
{
    FetchDescriptor descriptor = FetchDescriptor::of<Receipt>(predicate);
    descriptor.fetchLimit = limit;
    descriptor.relationshipKeyPathsForPrefetching = prefetched;
    return context.fetch<Receipt>(descriptor);
}

} // namespace

void ReceiptActions::deleteBook(const QUuid& bookID, const std::optional<QUuid>& destinationID)
{
    auto run = std::make_shared<BatchRun>();
    run->total = countReceipts(model_.mainContext(), linksTo("book", bookID));
    const Date now = Date::now();
    const std::optional<QUuid> target = destinationID == bookID ? std::nullopt : destinationID;
    run->nextBatch = [bookID, target, now](ModelContext& context, int limit) -> StoreResult<BatchOutcome> {
        const auto book = fetchByID<core::Book>(context, bookID);
        if (!book)
            return BatchOutcome{0, true};
        const auto destination = target ? fetchByID<core::Book>(context, *target) : nullptr;
        auto receipts = batchOf(context, linksTo("book", bookID), limit);
        if (!receipts)
            return receipts.error();
        if (receipts->isEmpty()) {
            core::LibraryActions::deleteBook(book, destination, context, now);
            return BatchOutcome{0, true};
        }
        for (const auto& receipt : std::as_const(*receipts)) {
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
        return BatchOutcome{static_cast<int>(receipts->size()), false};
    };
    run->what = DeletedList::book;
    startBatchRun(std::move(run));
}

void ReceiptActions::deleteCategories(const QList<QUuid>& categoryIDs,
                                      const std::optional<QUuid>& destinationID)
{
    auto run = std::make_shared<BatchRun>();
    for (const QUuid& id : categoryIDs)
        run->total += countReceipts(model_.mainContext(), linksTo("category", id));
    auto next = std::make_shared<qsizetype>(0);
    run->nextBatch = [categoryIDs, destinationID, next](ModelContext& context,
                                                        int limit) -> StoreResult<BatchOutcome> {
        while (*next < categoryIDs.size()) {
            const QUuid id = categoryIDs[*next];
            const auto category = fetchByID<core::ReceiptCategory>(context, id);
            if (!category) {
                ++*next;
                continue;
            }
            // Into itself is no destination: it is deleted as without one.
            const auto destination = destinationID && *destinationID != id
                                         ? fetchByID<core::ReceiptCategory>(context, *destinationID)
                                         : nullptr;
            auto receipts = batchOf(context, linksTo("category", id), limit);
            if (!receipts)
                return receipts.error();
            if (receipts->isEmpty()) {
                (void)core::LibraryActions::deleteCategory(category, destination, true, context);
                ++*next;
                return BatchOutcome{0, *next == categoryIDs.size()};
            }
            for (const auto& receipt : std::as_const(*receipts)) {
                receipt->setCategory(destination);
                if (destination)
                    receipt->syncBusinessFlagWithCategory();
            }
            return BatchOutcome{static_cast<int>(receipts->size()), false};
        }
        return BatchOutcome{0, true};
    };
    run->what = categoryIDs.size() >= 2 ? DeletedList::categories : DeletedList::category;
    startBatchRun(std::move(run));
}

void ReceiptActions::deleteTag(const QUuid& tagID)
{
    auto run = std::make_shared<BatchRun>();
    run->total = countReceipts(model_.mainContext(), holdsTag(tagID));
    run->nextBatch = [tagID](ModelContext& context, int limit) -> StoreResult<BatchOutcome> {
        const auto tag = fetchByID<core::ReceiptTag>(context, tagID);
        if (!tag)
            return BatchOutcome{0, true};
        auto receipts = batchOf(context, holdsTag(tagID), limit, {QStringLiteral("tags")});
        if (!receipts)
            return receipts.error();
        if (receipts->isEmpty()) {
            context.deleteObject(tag);
            return BatchOutcome{0, true};
        }
        for (const auto& receipt : std::as_const(*receipts)) {
            auto tags = receipt->tags();
            tags.removeIf([&](const auto& held) { return held->id() == tagID; });
            receipt->setTags(tags);
        }
        return BatchOutcome{static_cast<int>(receipts->size()), false};
    };
    run->what = DeletedList::tag;
    startBatchRun(std::move(run));
}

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

void ReceiptActions::startBatchRun(std::shared_ptr<BatchRun> run)
{
    run->batch = std::max(1, batching_.firstBatch);
    batchRuns_.append(std::move(run));
    if (batchRuns_.size() > 1)
        return;
    // The first batch runs at once, so that a deletion of few receipts is
    // done when the call returns.
    runNextBatch();
}

void ReceiptActions::runNextBatch()
{
    if (batchRuns_.isEmpty())
        return;
    const std::shared_ptr<BatchRun> run = batchRuns_.first();
    if (!run->started) {
        run->started = true;
        // The window's own unsaved edits go first, so that each batch saves
        // only its own changes and a failed one takes nothing else back.
        if (const auto saved = model_.saveNow(); !saved.ok()) {
            endBatchRun(run, saved.error().description());
            return;
        }
        run->heldReloads = !model_.holdsReload();
        if (run->heldReloads)
            model_.setHoldsReload(true);
        if (run->total > run->batch) {
            run->showsProgress = true;
            model_.setWorkProgress(LibraryModel::WorkProgress{
                0, run->total, LibraryModel::WorkProgress::Work::updatingReceipts});
        }
    }
    // As many batches as fit in the time budget, at least one, in this turn
    // of the event loop; a deletion of few receipts is done before it ends.
    QElapsedTimer turn;
    turn.start();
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
        // The next batch takes about the time budget, as far as this one tells.
        if (outcome->receipts > 0) {
            const double spent = std::max<double>(1.0, static_cast<double>(clock.elapsed()));
            const double fitting = run->batch * static_cast<double>(batching_.budget.count()) / spent;
            const int grown = static_cast<int>(std::min<double>(fitting, run->batch * 2.0));
            run->batch = std::clamp(grown, std::max(1, batching_.smallest), std::max(1, batching_.largest));
        }
    } while (turn.elapsed() < batching_.budget.count());
    if (run->showsProgress)
        model_.setWorkProgress(LibraryModel::WorkProgress{
            run->done, run->total, LibraryModel::WorkProgress::Work::updatingReceipts});
    QPointer<ReceiptActions> self(this);
    QTimer::singleShot(0, this, [self] {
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
    StoreResult<BatchOutcome> outcome = run.nextBatch(context, run.batch);
    batchUndo->endUndoGrouping();
    objectstore::StoreStatus saved;
    if (outcome && context.hasChanges())
        saved = context.save();
    if (!outcome || !saved.ok()) {
        // Taken back whole: the receipts of this batch, and what their
        // changes touched, are as the last save left them.
        batchUndo->undo();
        if (onlyThisBatch)
            context.rollback();
        context.setUndoManager(personal);
        const QString failure = outcome ? saved.error().description() : outcome.error().description();
        endBatchRun(batchRuns_.first(), failure);
        return std::nullopt;
    }
    context.setUndoManager(personal);
    if (batchUndo->canUndo())
        run.saved.push_back(std::move(batchUndo));
    run.done = std::min(run.total, run.done + outcome->receipts);
    return *outcome;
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
