// Deleting receipts in Recently Deleted for good: the question, then the
// deletion in batches, each saved on a worker from a context of its own,
// with progress for the window's sheet.
// A batch counts as done only once its save succeeded; a batch whose save
// fails is taken back whole and ends the run, so that no receipt is ever
// half deleted and what was not deleted stays in Recently Deleted.

#include "ReceiptActions.h"

#include "LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/RecentlyDeleted.h"

#include "QBUI/Shared/BackgroundWork.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace qb::ui {

namespace {

using namespace std::chrono_literals;

// The question's dialog closes before the work starts, and the window draws
// the progress between batches.
constexpr auto pauseBeforeDeleting = 150ms;
constexpr auto pauseBetweenBatches = 10ms;

} // namespace

void ReceiptActions::confirmDeleteForever(const QSet<QUuid>& ids)
{
    // receiptsWithIDs answers nothing when its fetch fails: nothing is asked.
    QSet<QUuid> deleted;
    for (const auto& receipt : model_.receiptsWithIDs(ids.values())) {
        if (receipt->deletedAt())
            deleted.insert(receipt->id());
    }
    if (!deleted.isEmpty())
        model_.setDeletingForever(deleted);
}

void ReceiptActions::deleteForever(const QSet<QUuid>& ids)
{
    model_.setSelection(model_.selection() - ids);
    model_.removeFromRows(ids);
    QPointer<ReceiptActions> self(this);
    QTimer::singleShot(pauseBeforeDeleting, this, [self, ids] {
        if (self)
            self->runPermanentDeletion(ids, deletionBatchSize);
    });
}

void ReceiptActions::runPermanentDeletion(const QSet<QUuid>& ids, int batchSize)
{
    if (ids.isEmpty()) {
        model_.reload();
        return;
    }
    // The person's unsaved edits go first: the batches are saved from a
    // context of their own, which must not race with them.
    if (model_.mainContext().hasChanges()) {
        if (const auto saved = model_.saveNow(); !saved.ok()) {
            model_.reload();
            Q_EMIT permanentDeletionFailed(static_cast<int>(ids.size()), saved.error().description());
            return;
        }
    }
    auto run = std::make_shared<DeletionRun>();
    run->ids = QList<QUuid>(ids.begin(), ids.end());
    run->batchSize = std::max(1, batchSize);
    // The run holds the rows still from its first batch to its last.
    model_.holdReloads(run.get());
    const int count = static_cast<int>(run->ids.size());
    if (count > run->batchSize)
        model_.setWorkProgress(LibraryModel::WorkProgress{0, count});
    runDeletionBatch(run);
}

void ReceiptActions::runDeletionBatch(const std::shared_ptr<DeletionRun>& run)
{
    const int count = static_cast<int>(run->ids.size());
    const int end = std::min(run->done + run->batchSize, count);
    const QList<QUuid> batch = run->ids.mid(run->done, end - run->done);
    // Each batch is deleted and saved on a worker; the next one starts only
    // once this one's outcome is back here, so that the window shows every
    // step and the GUI thread never waits on a save.
    BackgroundWork::runInBackground(
        this, QThread::NormalPriority,
        [container = model_.container(), batch, batchSize = run->batchSize] {
            BatchDeletion outcome;
            objectstore::ModelContext context(*container);
            const auto deleted = core::RecentlyDeleted::deletePermanently(
                QSet<QUuid>(batch.begin(), batch.end()), context, batchSize,
                [&outcome](const QList<QUuid>& attachmentIDs) { outcome.attachmentIDs += attachmentIDs; });
            if (!deleted.ok())
                outcome.failure = deleted.error().description();
            return outcome;
        },
        [this, run, end, count](BatchDeletion outcome) {
            if (outcome.failure) {
                endPermanentDeletion(*run);
                Q_EMIT permanentDeletionFailed(count - run->done, *outcome.failure);
                return;
            }
            // Steps recorded before may name receipts that are gone now.
            if (foundation::UndoManager* undo = model_.mainContext().undoManager())
                undo->removeAllActions();
            if (!outcome.attachmentIDs.isEmpty())
                Q_EMIT attachmentsPurged(outcome.attachmentIDs);
            run->done = end;
            if (model_.workProgress())
                model_.setWorkProgress(LibraryModel::WorkProgress{end, count});
            if (end < count) {
                QPointer<ReceiptActions> self(this);
                QTimer::singleShot(pauseBetweenBatches, this, [self, run] {
                    if (self)
                        self->runDeletionBatch(run);
                });
                return;
            }
            endPermanentDeletion(*run);
        });
}

void ReceiptActions::endPermanentDeletion(const DeletionRun& run)
{
    model_.setWorkProgress(std::nullopt);
    model_.releaseReloads(&run);
    model_.reload();
}

} // namespace qb::ui
