// Deleting receipts in Recently Deleted for good: the question, then the
// deletion in batches of its own saves, with progress for the window's sheet.
// A batch counts as done only once its save succeeded; a batch whose save
// fails is taken back whole and ends the run, so that no receipt is ever
// half deleted and what was not deleted stays in Recently Deleted.

#include "ReceiptActions.h"

#include "LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/RecentlyDeleted.h"

#include <QPointer>
#include <QTimer>

#include <chrono>

namespace qb::ui {

namespace {

using namespace std::chrono_literals;

// The question's dialog closes before the work starts, and the window draws
// the progress between batches.
constexpr auto pauseBeforeDeleting = 150ms;
constexpr auto pauseBetweenBatches = 10ms;

// One run of batches over a fixed list of ids.
struct DeletionRun {
    QList<QUuid> ids;
    int batchSize = ReceiptActions::deletionBatchSize;
    int done = 0;
};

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
    auto run = std::make_shared<DeletionRun>();
    run->ids = QList<QUuid>(ids.begin(), ids.end());
    run->batchSize = std::max(1, batchSize);
    const int count = static_cast<int>(run->ids.size());
    if (count > run->batchSize)
        model_.setWorkProgress(LibraryModel::WorkProgress{0, count});

    // Each batch runs in one piece; the next one follows after a pause while
    // the progress shows, at once otherwise (there is then only one).
    auto step = std::make_shared<std::function<void()>>();
    QPointer<ReceiptActions> self(this);
    // The pending timer holds the step; the step holds itself only weakly.
    *step = [self, run, count, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (!self)
            return;
        const int end = std::min(run->done + run->batchSize, count);
        const QList<QUuid> batch = run->ids.mid(run->done, end - run->done);
        const auto deleted = core::RecentlyDeleted::deletePermanently(
            QSet<QUuid>(batch.begin(), batch.end()), self->model_.mainContext(), run->batchSize,
            [self](const QList<QUuid>& attachmentIDs) {
                if (self && !attachmentIDs.isEmpty())
                    Q_EMIT self->attachmentsPurged(attachmentIDs);
            });
        if (!deleted.ok()) {
            const int kept = count - run->done;
            self->model_.setWorkProgress(std::nullopt);
            self->model_.reload();
            Q_EMIT self->permanentDeletionFailed(kept, deleted.error().description());
            return;
        }
        run->done = end;
        if (self->model_.workProgress())
            self->model_.setWorkProgress(LibraryModel::WorkProgress{end, count});
        if (end < count) {
            QTimer::singleShot(pauseBetweenBatches, self, [next = weakStep.lock()] { (*next)(); });
            return;
        }
        self->model_.setWorkProgress(std::nullopt);
        self->model_.reload();
    };
    if (count == 0) {
        model_.reload();
        return;
    }
    (*step)();
}

} // namespace qb::ui
