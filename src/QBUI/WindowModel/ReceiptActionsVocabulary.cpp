// Deleting a book, categories or a tag that thousands of receipts use,
// without holding the GUI thread. A worker finds the receipts to change in a
// context of its own (their identifiers only); then workers change them in
// batches, one after the other, each in a context of its own and saved
// there, so that the GUI thread never waits for the store's writes. Each
// batch tells which receipts it changed and what they held before; the
// book, category or tag itself goes on the GUI thread, in the main context,
// once its receipts are done, recorded by an undo manager of its own. The
// whole is the person's one undo step: undoing brings the book, category or
// tag back in the main context, then puts its receipts back in batches on
// workers the same way; redoing changes them again, then deletes it again.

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
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace qb::ui {

Q_LOGGING_CATEGORY(lcDeletion, "com.marrowfen.Quillbin.Deletion")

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

// A receipt a batch changed, with what putting it back needs: its business
// flag and its Recently Deleted date before the change.
struct ChangedReceipt {
    PersistentIdentifier id;
    bool wasBusiness = false;
    std::optional<Date> deletedAt;
};
using Changes = std::vector<ChangedReceipt>;

// What a deletion does to the receipts of each part (a category each, or the
// one book or tag). Called on workers, in contexts of their own: they hold
// values only.
struct ReceiptEdits {
    // Changes those of `receipts` that still belong to part `part`, noting
    // each one changed in `changes`.
    std::function<void(ModelContext&, int part, const Receipts& receipts, Changes& changes)> change;
    // Puts `receipts` back into part `part` as `before` tells (same order).
    std::function<void(ModelContext&, int part, const Receipts& receipts,
                       const std::vector<const ChangedReceipt*>& before)>
        restore;
};

// What undoing and redoing one deletion needs, filled in by its run.
struct ReceiptActions::BatchStep {
    ReceiptActions::DeletedList what = ReceiptActions::DeletedList::book;
    std::shared_ptr<const ReceiptEdits> edits;
    // Per part: the receipts changed, in the order they were.
    std::vector<Changes> changes;
    // Per part: how to undo deleting the part itself (none when it was
    // gone already), recorded in the main context.
    std::vector<std::shared_ptr<foundation::UndoManager>> finishes;
};

// One run over the parts: the deletion itself, or its undo or redo.
struct ReceiptActions::BatchRun {
    enum class Direction { forward, undo, redo };
    Direction direction = Direction::forward;
    std::shared_ptr<BatchStep> step;
    // Forward only. On a worker, in a context of its own: the receipts of
    // each part, as identifiers; none when a read failed.
    std::function<std::optional<std::vector<Identifiers>>(ModelContext&)> find;
    // Forward only, on the GUI thread: deletes part `part` once its
    // receipts are done (moving any that joined it since they were found,
    // as the library's operation does).
    std::function<void(ModelContext&, int part)> finish;

    // The receipts of each part, in the step's order of parts; an undo goes
    // through the parts last first.
    std::vector<Identifiers> parts;
    int part = 0;
    qsizetype next = 0;
    bool edgeDone = false;
    int total = 0;
    int done = 0;
    int batch = 0;
    bool started = false;
    bool waiting = false;
    bool showsProgress = false;

    int stepPart() const
    {
        return direction == Direction::undo ? static_cast<int>(parts.size()) - 1 - part : part;
    }
};

namespace {

// What a worker's batch did.
struct BatchValues {
    Changes changes;
    std::optional<QString> failure;
    qint64 elapsedMs = 0;
};

} // namespace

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

// One batch on a worker: the receipts of `ids` changed (or put back as
// `before` tells, when given) in a context of its own, and saved.
BatchValues runReceiptBatch(objectstore::ModelContainer& container, const ReceiptEdits& edits, int part,
                            const Identifiers& ids, const Changes* before)
{
    BatchValues result;
    QElapsedTimer clock;
    clock.start();
    ModelContext context(container);
    context.setKeepsLargeValuesOnDisk(false);
    Receipts receipts;
    for (const auto& object : context.models(ids))
        receipts.append(std::static_pointer_cast<Receipt>(object));
    if (before) {
        QHash<PersistentIdentifier, const ChangedReceipt*> byID;
        for (const ChangedReceipt& changed : *before)
            byID.insert(changed.id, &changed);
        std::vector<const ChangedReceipt*> matching;
        matching.reserve(static_cast<size_t>(receipts.size()));
        for (const auto& receipt : receipts)
            matching.push_back(byID.value(receipt->persistentModelID()));
        edits.restore(context, part, receipts, matching);
    } else {
        edits.change(context, part, receipts, result.changes);
    }
    if (context.hasChanges()) {
        if (const objectstore::StoreStatus saved = context.save(); !saved.ok()) {
            result.changes.clear();
            result.failure = saved.error().description();
        }
    }
    result.elapsedMs = clock.elapsed();
    return result;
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
    run->step = std::make_shared<BatchStep>();
    run->step->what = DeletedList::book;
    const Date now = Date::now();
    const std::optional<QUuid> target = destinationID == bookID ? std::nullopt : destinationID;
    run->find = [bookID](ModelContext& context) -> std::optional<std::vector<Identifiers>> {
        auto found = receiptsWhere(context, linksTo("book", bookID));
        if (!found)
            return std::nullopt;
        return std::vector<Identifiers>{std::move(*found)};
    };
    auto edits = std::make_shared<ReceiptEdits>();
    edits->change = [bookID, target, now](ModelContext& context, int, const Receipts& receipts,
                                          Changes& changes) {
        const auto destination = target ? fetchByID<core::Book>(context, *target) : nullptr;
        for (const auto& receipt : receipts) {
            const auto book = receipt->book();
            if (!book || book->id() != bookID)
                continue;
            changes.push_back({receipt->persistentModelID(), false, receipt->deletedAt()});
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
    };
    edits->restore = [bookID](ModelContext& context, int, const Receipts& receipts,
                              const std::vector<const ChangedReceipt*>& before) {
        const auto book = fetchByID<core::Book>(context, bookID);
        for (qsizetype i = 0; i < receipts.size(); ++i) {
            receipts[i]->setBook(book);
            receipts[i]->setDeletedAt(before[static_cast<size_t>(i)]->deletedAt);
        }
    };
    run->step->edits = std::move(edits);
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
    run->step = std::make_shared<BatchStep>();
    run->step->what = categoryIDs.size() >= 2 ? DeletedList::categories : DeletedList::category;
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
    auto edits = std::make_shared<ReceiptEdits>();
    edits->change = [categoryIDs, destinationOf](ModelContext& context, int part, const Receipts& receipts,
                                                 Changes& changes) {
        const auto destination = destinationOf(context, part);
        for (const auto& receipt : receipts) {
            if (!isIn(receipt->category(), categoryIDs[part]))
                continue;
            changes.push_back({receipt->persistentModelID(), receipt->isBusiness(), std::nullopt});
            receipt->setCategory(destination);
            if (destination)
                receipt->syncBusinessFlagWithCategory();
        }
    };
    edits->restore = [categoryIDs](ModelContext& context, int part, const Receipts& receipts,
                                   const std::vector<const ChangedReceipt*>& before) {
        const auto category = fetchByID<core::ReceiptCategory>(context, categoryIDs[part]);
        for (qsizetype i = 0; i < receipts.size(); ++i) {
            receipts[i]->setCategory(category);
            receipts[i]->setIsBusiness(before[static_cast<size_t>(i)]->wasBusiness);
        }
    };
    run->step->edits = std::move(edits);
    run->finish = [categoryIDs, destinationOf](ModelContext& context, int part) {
        if (const auto category = fetchByID<core::ReceiptCategory>(context, categoryIDs[part]))
            (void)core::LibraryActions::deleteCategory(category, destinationOf(context, part), true, context);
    };
    startBatchRun(std::move(run));
}

void ReceiptActions::deleteTag(const QUuid& tagID)
{
    auto run = std::make_shared<BatchRun>();
    run->step = std::make_shared<BatchStep>();
    run->step->what = DeletedList::tag;
    run->find = [tagID](ModelContext& context) -> std::optional<std::vector<Identifiers>> {
        auto found = receiptsWhere(context, holdsTag(tagID));
        if (!found)
            return std::nullopt;
        return std::vector<Identifiers>{std::move(*found)};
    };
    auto edits = std::make_shared<ReceiptEdits>();
    edits->change = [tagID](ModelContext&, int, const Receipts& receipts, Changes& changes) {
        for (const auto& receipt : receipts) {
            auto tags = receipt->tags();
            if (tags.removeIf([&](const auto& held) { return held->id() == tagID; }) == 0)
                continue;
            changes.push_back({receipt->persistentModelID(), false, std::nullopt});
            receipt->setTags(tags);
        }
    };
    edits->restore = [tagID](ModelContext& context, int, const Receipts& receipts,
                             const std::vector<const ChangedReceipt*>&) {
        const auto tag = fetchByID<core::ReceiptTag>(context, tagID);
        if (!tag)
            return;
        for (const auto& receipt : receipts) {
            auto tags = receipt->tags();
            if (std::none_of(tags.begin(), tags.end(),
                             [&](const auto& held) { return held->id() == tagID; })) {
                tags.append(tag);
                receipt->setTags(tags);
            }
        }
    };
    run->step->edits = std::move(edits);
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
    if (run->waiting)
        return;
    if (!run->started) {
        run->started = true;
        // The window's own unsaved edits go first: the workers read what is
        // saved, and each batch saves only its own changes.
        if (const auto saved = model_.saveNow(); !saved.ok()) {
            endBatchRun(run, saved.error().description());
            return;
        }
        model_.holdReloads(run.get());
        const auto begin = [this, run] {
            for (const Identifiers& part : run->parts)
                run->total += static_cast<int>(part.size());
            if (run->total > run->batch) {
                run->showsProgress = true;
                model_.setWorkProgress(LibraryModel::WorkProgress{
                    0, run->total, LibraryModel::WorkProgress::Work::updatingReceipts});
            }
            runNextBatch();
        };
        if (run->direction != BatchRun::Direction::forward) {
            // The receipts the deletion changed, in the order it changed them.
            for (const Changes& changes : run->step->changes) {
                Identifiers ids;
                ids.reserve(changes.size());
                for (const ChangedReceipt& changed : changes)
                    ids.push_back(changed.id);
                run->parts.push_back(std::move(ids));
            }
            begin();
            return;
        }
        // Finding thousands of receipts reads much of the store: a worker
        // does it, and the batches start when it is done.
        run->waiting = true;
        BackgroundWork::runInBackground(
            this, QThread::NormalPriority,
            [container = model_.container(), find = run->find] {
                ModelContext context(*container);
                return find(context);
            },
            [this, run, begin](std::optional<std::vector<Identifiers>> parts) {
                run->waiting = false;
                if (!parts) {
                    endBatchRun(run, tr("The receipts could not be read."));
                    return;
                }
                run->parts = std::move(*parts);
                run->step->changes.resize(run->parts.size());
                run->step->finishes.resize(run->parts.size());
                begin();
            });
        return;
    }
    if (run->part >= static_cast<int>(run->parts.size())) {
        endBatchRun(run, std::nullopt);
        return;
    }
    const int stepPart = run->stepPart();
    if (!run->edgeDone) {
        run->edgeDone = true;
        if (!runPartEdge(*run, true))
            return;
    }
    const Identifiers& ids = run->parts[static_cast<size_t>(stepPart)];
    if (run->next >= static_cast<qsizetype>(ids.size())) {
        // The part's receipts are done: the part itself goes (or comes back).
        if (!runPartEdge(*run, false))
            return;
        ++run->part;
        run->next = 0;
        run->edgeDone = false;
        continueBatchRun();
        return;
    }
    const qsizetype end = std::min<qsizetype>(run->next + run->batch, static_cast<qsizetype>(ids.size()));
    Identifiers slice(ids.begin() + run->next, ids.begin() + end);
    std::optional<Changes> before;
    if (run->direction == BatchRun::Direction::undo) {
        const Changes& changes = run->step->changes[static_cast<size_t>(stepPart)];
        before.emplace(changes.begin() + run->next, changes.begin() + end);
    }
    run->waiting = true;
    BackgroundWork::runInBackground(
        this, QThread::NormalPriority,
        [container = model_.container(), edits = run->step->edits, stepPart, slice = std::move(slice),
         before = std::move(before)] {
            return runReceiptBatch(*container, *edits, stepPart, slice, before ? &*before : nullptr);
        },
        [this, run, counted = static_cast<int>(end - run->next)](BatchValues values) {
            run->waiting = false;
            if (values.failure) {
                endBatchRun(run, values.failure);
                return;
            }
            run->next += counted;
            if (run->direction == BatchRun::Direction::forward) {
                Changes& changes = run->step->changes[static_cast<size_t>(run->stepPart())];
                changes.insert(changes.end(), values.changes.begin(), values.changes.end());
            }
            batchSaved(*run, counted, values.elapsedMs);
        });
}

void ReceiptActions::batchSaved(BatchRun& run, int counted, qint64 spentMs)
{
    // Receipts found but changed meanwhile count as done too.
    run.done = std::min(run.total, run.done + counted);
    // The next batch takes about the time budget, as far as this one tells.
    const double spent = std::max<double>(1.0, static_cast<double>(spentMs));
    const double fitting = run.batch * static_cast<double>(batching_.budget.count()) / spent;
    const int grown = static_cast<int>(std::min<double>(fitting, run.batch * 2.0));
    run.batch = std::clamp(grown, std::max(1, batching_.smallest), std::max(1, batching_.largest));
    continueBatchRun();
}

bool ReceiptActions::runPartEdge(BatchRun& run, bool before)
{
    const auto direction = run.direction;
    // Before a part's receipts only an undo brings the part back; after
    // them the deletion deletes it, and a redo deletes it again.
    if (before != (direction == BatchRun::Direction::undo))
        return true;
    const int stepPart = run.stepPart();
    ModelContext& context = model_.mainContext();
    foundation::UndoManager* const personal = context.undoManager();
    std::shared_ptr<foundation::UndoManager> recorder;
    if (direction == BatchRun::Direction::forward) {
        recorder = std::make_shared<foundation::UndoManager>();
    } else {
        recorder = run.step->finishes[static_cast<size_t>(stepPart)];
        if (!recorder)
            return true;
    }
    const bool onlyThis = !context.hasChanges();
    context.setUndoManager(recorder.get());
    if (direction == BatchRun::Direction::forward) {
        recorder->beginUndoGrouping();
        run.finish(context, stepPart);
        recorder->endUndoGrouping();
    } else if (direction == BatchRun::Direction::undo) {
        recorder->undo();
    } else {
        recorder->redo();
    }
    objectstore::StoreStatus saved;
    if (context.hasChanges())
        saved = context.save();
    if (!saved.ok()) {
        // Taken back whole: what the part's deletion touched is as the last
        // save left it.
        if (direction == BatchRun::Direction::forward)
            recorder->undo();
        else if (direction == BatchRun::Direction::undo)
            recorder->redo();
        else
            recorder->undo();
        // A rollback empties the context's undo manager: neither the step's
        // nor the person's is set meanwhile.
        context.setUndoManager(nullptr);
        if (onlyThis)
            context.rollback();
        context.setUndoManager(personal);
        endBatchRun(batchRuns_.first(), saved.error().description());
        return false;
    }
    context.setUndoManager(personal);
    if (direction == BatchRun::Direction::forward && recorder->canUndo())
        run.step->finishes[static_cast<size_t>(stepPart)] = std::move(recorder);
    return true;
}

void ReceiptActions::continueBatchRun()
{
    if (batchRuns_.isEmpty())
        return;
    const std::shared_ptr<BatchRun>& run = batchRuns_.first();
    if (run->showsProgress)
        model_.setWorkProgress(LibraryModel::WorkProgress{
            run->done, run->total, LibraryModel::WorkProgress::Work::updatingReceipts});
    QPointer<ReceiptActions> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->runNextBatch();
    });
}

void ReceiptActions::endBatchRun(const std::shared_ptr<BatchRun>& run, const std::optional<QString>& failure)
{
    // What the deletion saved is one step of the person's.
    if (run->direction == BatchRun::Direction::forward) {
        const BatchStep& step = *run->step;
        const bool changed = std::any_of(step.changes.begin(), step.changes.end(),
                                         [](const Changes& c) { return !c.empty(); }) ||
                             std::any_of(step.finishes.begin(), step.finishes.end(),
                                         [](const auto& f) { return f != nullptr; });
        if (changed)
            registerBatchStepUndo(run->step);
    }
    if (run->showsProgress)
        model_.setWorkProgress(std::nullopt);
    model_.releaseReloads(run.get());
    batchRuns_.removeOne(run);
    if (failure && run->direction == BatchRun::Direction::undo)
        qCWarning(lcDeletion).noquote() << "Undoing a deletion stopped:" << *failure;
    else if (failure)
        Q_EMIT deletionProblem(deletionProblemTitle(run->step->what),
                               deletionProblemText(run->step->what, run->total - run->done, *failure));
    Q_EMIT batchDeletionEnded();
    if (!batchRuns_.isEmpty()) {
        QPointer<ReceiptActions> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->runNextBatch();
        });
    }
}

void ReceiptActions::registerBatchStepUndo(const std::shared_ptr<BatchStep>& step)
{
    foundation::UndoManager* undo = model_.mainContext().undoManager();
    if (!undo)
        return;
    undo->closeAutomaticGroup();
    undo->beginUndoGrouping();
    undo->registerUndo([self = QPointer<ReceiptActions>(this), step] {
        if (self)
            self->undoBatchStep(step);
    });
    undo->endUndoGrouping();
}

void ReceiptActions::undoBatchStep(const std::shared_ptr<BatchStep>& step)
{
    // Registered while undoing, this is the step's redo; both run in turn
    // with the other deletions.
    if (foundation::UndoManager* undo = model_.mainContext().undoManager())
        undo->registerUndo([self = QPointer<ReceiptActions>(this), step] {
            if (self)
                self->redoBatchStep(step);
        });
    auto run = std::make_shared<BatchRun>();
    run->direction = BatchRun::Direction::undo;
    run->step = step;
    startBatchRun(std::move(run));
}

void ReceiptActions::redoBatchStep(const std::shared_ptr<BatchStep>& step)
{
    if (foundation::UndoManager* undo = model_.mainContext().undoManager())
        undo->registerUndo([self = QPointer<ReceiptActions>(this), step] {
            if (self)
                self->undoBatchStep(step);
        });
    auto run = std::make_shared<BatchRun>();
    run->direction = BatchRun::Direction::redo;
    run->step = step;
    startBatchRun(std::move(run));
}

} // namespace qb::ui
