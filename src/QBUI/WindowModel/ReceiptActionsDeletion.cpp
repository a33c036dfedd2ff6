// Deleting receipts in Recently Deleted for good: the question, then the
// deletion in batches of its own saves, with progress for the window's sheet.
// A batch counts as done only once its save succeeded; a batch whose save
// fails is taken back whole and ends the run, so that no receipt is ever
// half deleted and what was not deleted stays in Recently Deleted.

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
    int batchSize = LibraryModel::deletionBatchSize;
    int done = 0;
};

} // namespace

void LibraryModel::setDeletionProgress(std::optional<DeletionProgress> progress)
{
    if (deletionProgress_ == progress)
        return;
    deletionProgress_ = progress;
    Q_EMIT deletionProgressChanged();
}

void LibraryModel::confirmDeleteForever(const QSet<QUuid>& ids)
{
    // receiptsWithIDs answers nothing when its fetch fails: nothing is asked.
    QSet<QUuid> deleted;
    for (const auto& receipt : receiptsWithIDs(ids.values())) {
        if (receipt->deletedAt())
            deleted.insert(receipt->id());
    }
    if (!deleted.isEmpty())
        setDeletingForever(deleted);
}

void LibraryModel::deleteForever(const QSet<QUuid>& ids)
{
    setSelection(selection_ - ids);
    Rows kept;
    for (const auto& row : std::as_const(rows_)) {
        if (!ids.contains(row->id()))
            kept.append(row);
    }
    if (kept.size() != rows_.size())
        setRows(kept);
    QPointer<LibraryModel> self(this);
    QTimer::singleShot(pauseBeforeDeleting, this, [self, ids] {
        if (self)
            self->runPermanentDeletion(ids, deletionBatchSize);
    });
}

void LibraryModel::runPermanentDeletion(const QSet<QUuid>& ids, int batchSize)
{
    auto run = std::make_shared<DeletionRun>();
    run->ids = QList<QUuid>(ids.begin(), ids.end());
    run->batchSize = std::max(1, batchSize);
    const int count = static_cast<int>(run->ids.size());
    if (count > run->batchSize)
        setDeletionProgress(DeletionProgress{0, count});

    // Each batch runs in one piece; the next one follows after a pause while
    // the progress shows, at once otherwise (there is then only one).
    auto step = std::make_shared<std::function<void()>>();
    QPointer<LibraryModel> self(this);
    // The pending timer holds the step; the step holds itself only weakly.
    *step = [self, run, count, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (!self)
            return;
        const int end = std::min(run->done + run->batchSize, count);
        const QList<QUuid> batch = run->ids.mid(run->done, end - run->done);
        const auto deleted = core::RecentlyDeleted::deletePermanently(
            QSet<QUuid>(batch.begin(), batch.end()), self->mainContext(), run->batchSize,
            [self](const QList<QUuid>& attachmentIDs) {
                if (self && !attachmentIDs.isEmpty())
                    Q_EMIT self->attachmentsPurged(attachmentIDs);
            });
        if (!deleted.ok()) {
            const int kept = count - run->done;
            self->setDeletionProgress(std::nullopt);
            self->reload();
            Q_EMIT self->permanentDeletionFailed(kept, deleted.error().description());
            return;
        }
        run->done = end;
        if (self->deletionProgress_)
            self->setDeletionProgress(DeletionProgress{end, count});
        if (end < count) {
            QTimer::singleShot(pauseBetweenBatches, self, [next = weakStep.lock()] { (*next)(); });
            return;
        }
        self->setDeletionProgress(std::nullopt);
        self->reload();
    };
    if (count == 0) {
        reload();
        return;
    }
    (*step)();
}

} // namespace qb::ui
