/*
 * Redraws the thumbnails of stored PDF attachments whose first page, as a probe reports it, is
 * rotated or annotated. redraw() does the work: it lists the ids, then loads, redraws and saves
 * the attachments batch by batch. runIfNeeded() puts that on a worker thread and brings the count
 * back to the GUI thread, where markDone() sets the flag that stops later runs. A failed run
 * leaves the flag unset, so the next call starts again from the first attachment.
 */
#include "ThumbnailRepair.h"

#include "QBUI/Shared/BackgroundWork.h"

#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QPointer>

namespace qb::ui::ThumbnailRepair {

namespace {

using core::ReceiptAttachment;
using objectstore::Expression;

// Redraws one attachment's thumbnail when its first page qualifies;
// answers whether it was replaced.
bool redrawOne(ReceiptAttachment& attachment, const Probe& probe)
{
    const std::shared_ptr<core::AttachmentBlob> blob = attachment.blob();
    const std::optional<QByteArray> bytes = blob ? blob->data() : std::nullopt;
    if (!bytes || bytes->isEmpty())
        return false;
    // The probe may be empty: no page qualifies then, and the old thumbnail stays.
    const std::optional<FirstPage> page = probe ? probe(*bytes) : std::nullopt;
    if (!page || !qualifies(*page))
        return false;
    std::optional<QByteArray> thumbnail = capture::Thumbnailer::thumbnailJPEG(
        *bytes, capture::FileKind::pdf, capture::Thumbnailer::maximumPixelSize);
    if (!thumbnail)
        return false;
    attachment.setThumbnail(std::move(thumbnail));
    return true;
}

} // namespace

bool qualifies(const FirstPage& page)
{
    // The remainder keeps its sign: -90 gives -90 and 450 gives 90, so both count as turned, while
    // 0, 360 and -720 give 0.
    return page.rotation % 360 != 0 || page.annotationCount > 0;
}

objectstore::StoreResult<int> redraw(objectstore::ModelContainer& container, int batchSize,
                                     const Probe& probe)
{
    // With a step of 0 the loop below would never get past its first batch.
    if (batchSize < 1)
        batchSize = 1;
    // The block ends the listing context before the batches open their own; just the ids outlive
    // it.
    QList<QUuid> ids;
    {
        objectstore::ModelContext context(container);
        auto descriptor = objectstore::FetchDescriptor::of<ReceiptAttachment>(Expression::compare(
            Expression::Comparison::equal, Expression::root().member(QStringLiteral("contentType")),
            Expression::constant(capture::contentType(capture::FileKind::pdf))));
        descriptor.propertiesToFetch = QStringList{QStringLiteral("id")};
        const auto fetched = context.fetch<ReceiptAttachment>(descriptor);
        if (!fetched)
            return fetched.error();
        for (const auto& attachment : *fetched)
            ids.append(attachment->id());
    }
    int count = 0;
    // With 60 ids and batches of 25 the starts are 0, 25 and 50, and mid() cuts the last batch to
    // the 10 ids left.
    for (qsizetype start = 0; start < ids.size(); start += batchSize) {
        // A context per batch, let go before the next, so that no more
        // than one batch of files is held at a time.
        objectstore::ModelContext context(container);
        context.setAutosaveEnabled(false);
        // An attachment deleted since the ids were listed is simply absent from the result.
        const auto batch =
            context.fetch<ReceiptAttachment>(objectstore::FetchDescriptor::of<ReceiptAttachment>(
                Expression::listContains(Expression::list(ids.mid(start, batchSize)),
                                         Expression::root().member(QStringLiteral("id")))));
        if (!batch)
            return batch.error();
        for (const auto& attachment : *batch) {
            if (redrawOne(*attachment, probe))
                ++count;
        }
        // A batch in which no thumbnail was replaced needs no save.
        if (context.hasChanges()) {
            if (const objectstore::StoreStatus saved = context.save(); !saved.ok())
                return saved.error();
        }
    }
    return count;
}

void markDone(int count, foundation::Defaults& defaults)
{
    if (count >= 0)
        defaults.setValue(doneKey.toString(), true);
}

void runIfNeeded(const std::shared_ptr<objectstore::ModelContainer>& container,
                 foundation::Defaults& defaults, Probe probe, std::function<void(int count)> finished)
{
    if (!container || defaults.boolean(doneKey.toString()).value_or(false))
        return;
    // The container is held by the run's result alone, which is let go on
    // the GUI thread: its main context must not end on a worker thread.
    struct Outcome {
        // Stays -1 when the container closed before the worker began, so that run counts as failed
        // and leaves the flag unset.
        int count = -1;
        std::shared_ptr<objectstore::ModelContainer> container;
    };
    BackgroundWork::runInBackground(
        QCoreApplication::instance(), 0,
        [library = std::weak_ptr<objectstore::ModelContainer>(container), probe = std::move(probe)] {
            Outcome outcome;
            // The lock keeps the container open for the whole redraw, even if its other owners let
            // go meanwhile.
            outcome.container = library.lock();
            if (outcome.container) {
                const objectstore::StoreResult<int> redrawn = redraw(*outcome.container, batchSize, probe);
                outcome.count = redrawn ? *redrawn : -1;
            }
            return outcome;
        },
        [settings = &defaults, finished = std::move(finished)](Outcome outcome) {
            markDone(outcome.count, *settings);
            if (finished)
                finished(outcome.count);
        });
}

} // namespace qb::ui::ThumbnailRepair
