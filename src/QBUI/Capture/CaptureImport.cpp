/*
 * Queues batches of files and feeds them, one file at a time, into receipt intake, email intake or
 * an existing receipt. The public entry points build an ImportRun, append it to imports_ and start
 * a timer if the list was empty. readNextImported then loads one file on a pool thread,
 * takeImported routes its bytes and calls readNextImported again, and finishImport closes the run
 * and schedules the next one. Only the front run is worked on, and run state is touched on the
 * coordinator's thread, with the pool task handling just the path and the promise.
 */
#include "CaptureCoordinator.h"

#include "QBCapture/Attachments/EmailMessage.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCore/Model/Receipt.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

namespace qb::ui {

// State of one queued batch, shared by the list, the read callback and the stored callbacks, so it
// lives until the last of them lets go. If attachTo is set, the files go to that receipt;
// otherwise asOneReceipt decides whether they are gathered or taken in singly.
struct CaptureCoordinator::ImportRun {
    QStringList paths;
    // Index of the next path to read; it is advanced before the read starts.
    qsizetype next = 0;
    std::shared_ptr<core::Book> book;
    bool asOneReceipt = false;
    std::optional<Bill> bill;
    std::function<void(const IntakeResult&)> done;
    IntakeResult result;
    // What this run refused itself; intake calls report their own.
    QList<Refusal> refused;
    // Files held back until the end of the run, because they go in together.
    QList<LoadedFile> collected;
    bool reading = false;
    // Set when the files are to be attached to this receipt instead.
    std::shared_ptr<core::Receipt> attachTo;
    std::function<void(int attached)> attached;
    // Opened files: the receipt each is to become, and who hears that it
    // is settled.
    QList<QUuid> receiptIDs;
    std::function<void(qsizetype index)> settled;
    // Position in paths of each collected file, in the same order as collected.
    QList<qsizetype> collectedIndices;
};

namespace {

// A failed fetch counts as not saved, so the file is read again rather than passed over.
bool receiptSaved(objectstore::ModelContext& context, const QUuid& id)
{
    auto found =
        context.fetchCount(objectstore::FetchDescriptor::of<core::Receipt>(core::Receipt::idPredicate(id)));
    return found.ok() && *found > 0;
}

} // namespace

bool CaptureCoordinator::holdsReceipt(const QUuid& id) const
{
    return receiptSaved(model_.mainContext(), id);
}

void CaptureCoordinator::importFiles(const QStringList& paths, std::shared_ptr<core::Book> book,
                                     bool asOneReceipt, const std::optional<Bill>& bill,
                                     std::function<void(const IntakeResult&)> done)
{
    auto run = std::make_shared<ImportRun>();
    run->paths = paths;
    run->book = std::move(book);
    run->asOneReceipt = asOneReceipt;
    run->bill = bill;
    run->done = std::move(done);
    ++attaching_;
    imports_.append(run);
    // A longer list already has a run in progress, and finishImport will reach this one. The timer
    // also means that done is never called before this method returns.
    if (imports_.size() == 1)
        QTimer::singleShot(0, this, &CaptureCoordinator::readNextImported);
}

void CaptureCoordinator::takeOpenedFiles(const QList<OpenedFile>& files,
                                         std::function<void(qsizetype index)> settled,
                                         std::function<void()> done)
{
    auto run = std::make_shared<ImportRun>();
    for (const OpenedFile& file : files) {
        run->paths << file.path;
        // Kept parallel to paths: one index serves both lists.
        run->receiptIDs << file.receiptID;
    }
    run->settled = std::move(settled);
    // Wrapped only when given, since finishImport tests run->done before calling it.
    if (done)
        run->done = [done = std::move(done)](const IntakeResult&) { done(); };
    ++attaching_;
    imports_.append(run);
    if (imports_.size() == 1)
        QTimer::singleShot(0, this, &CaptureCoordinator::readNextImported);
}

void CaptureCoordinator::attachFiles(const QStringList& paths, std::shared_ptr<core::Receipt> receipt,
                                     std::function<void(int attached)> done)
{
    Q_ASSERT(receipt);
    auto run = std::make_shared<ImportRun>();
    run->paths = paths;
    run->attachTo = std::move(receipt);
    run->attached = std::move(done);
    ++attaching_;
    imports_.append(run);
    if (imports_.size() == 1)
        QTimer::singleShot(0, this, &CaptureCoordinator::readNextImported);
}

void CaptureCoordinator::readNextImported()
{
    if (imports_.isEmpty())
        return;
    const std::shared_ptr<ImportRun> run = imports_.front();
    // A second read now would advance next, and takeImported would then credit the first file's
    // bytes to the wrong path.
    if (run->reading)
        return;
    // An empty path list ends here on its first turn, so its callback still hears back. After a
    // stop, each queued run is finished in the same way, without reading further.
    if (stopped_ || run->next >= run->paths.size()) {
        finishImport(run);
        return;
    }
    const qsizetype index = run->next++;
    const QString path = run->paths[index];
    // Taken in before the application ended, and saved with its file.
    if (index < run->receiptIDs.size() && receiptSaved(model_.mainContext(), run->receiptIDs[index])) {
        if (run->settled)
            run->settled(index);
        // Goes through the event loop, so a long row of files already saved doesn't nest calls.
        QTimer::singleShot(0, this, &CaptureCoordinator::readNextImported);
        return;
    }
    using Read = foundation::Result<QByteArray, Refusal>;
    auto promise = std::make_shared<QPromise<Read>>();
    auto* watcher = new QFutureWatcher<Read>(this);
    // Connected before setFuture so that the finish can't be missed. With this as context, the
    // handler runs on the coordinator's thread.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, run, watcher, path] {
        watcher->deleteLater();
        run->reading = false;
        // A promise destroyed without delivering leaves a finished future with no result; that is
        // treated as an unreadable file.
        takeImported(run,
                     watcher->future().resultCount() > 0
                         ? watcher->future().result()
                         : Read(Refusal{capture::IntakeFile::nameOf(path), Refusal::Reason::unreadable, {}}));
    });
    watcher->setFuture(promise->future());
    run->reading = true;
    promise->start();
    // Reading a large file, or one on a slow disk, never holds the GUI thread.
    BackgroundWork::pool().start([promise, path] {
        promise->addResult(capture::IntakeFile::read(path));
        promise->finish();
    });
}

void CaptureCoordinator::takeImported(const std::shared_ptr<ImportRun>& run,
                                      foundation::Result<QByteArray, Refusal> bytes)
{
    if (stopped_) {
        finishImport(run);
        return;
    }
    // next has already moved past this file: after the first read it is 1, so the index is 0.
    const qsizetype index = run->next - 1;
    const QString name = capture::IntakeFile::nameOf(run->paths[index]);
    const std::optional<QUuid> receiptID =
        index < run->receiptIDs.size() ? std::optional<QUuid>(run->receiptIDs[index]) : std::nullopt;
    // Whether the file's receipt was saved, for the opened files' list.
    const QPointer<CaptureCoordinator> self(this);
    // Intake may call this after takeImported has returned, hence the guarded pointer and the
    // shared run. A false value leaves the file unsettled.
    const auto settles = [self, run, index](bool stored) {
        if (self && stored && run->settled)
            run->settled(index);
    };
    // The bytes are looked at only if the read succeeded, and the message test runs only when no
    // known kind matched.
    const bool unknownKind = bytes && capture::detect(*bytes) == capture::FileKind::unknown;
    const bool message = unknownKind && capture::EmailMessage::looksLikeMessage(*bytes);
    if (!bytes) {
        run->result.skipped << name;
        run->refused << bytes.error();
        // Nothing was stored, but there is nothing more to wait for, so an unreadable file counts
        // as settled.
        settles(true);
    } else if (run->attachTo && unknownKind) {
        // A message becomes a receipt of its own, never a page of another.
        run->result.skipped << name;
        run->refused << Refusal{
            name, message ? Refusal::Reason::emailNotAttachable : Refusal::Reason::unknownKind, {}};
    } else if (run->attachTo || (run->asOneReceipt && !message)) {
        // With asOneReceipt, two images and an email give one receipt from the images at the end
        // of the run, while the email goes to intakeEmails at once.
        run->collected << LoadedFile{std::move(bytes).value(), name};
        run->collectedIndices << index;
    } else if (message) {
        intakeEmails({PendingEmail{LoadedFile{std::move(bytes).value(), name}, false, run->book, run->bill,
                                   receiptID, settles}});
        // Emails are only counted here; whatever they become is not added to created.
        ++run->result.emails;
    } else {
        // One intake call per file: its own save, selection and queueing.
        IntakeCall call;
        call.book = run->book;
        call.bill = run->bill;
        call.receiptID = receiptID;
        call.stored = settles;
        const IntakeResult one = takeIn({LoadedFile{std::move(bytes).value(), name}}, std::move(call));
        run->result.created << one.created;
        run->result.skipped << one.skipped;
    }
    readNextImported();
}

// Runs once per run, balancing the ++attaching_ of its entry point, whether the run completed or
// was stopped.
void CaptureCoordinator::finishImport(const std::shared_ptr<ImportRun>& run)
{
    if (run->attachTo) {
        attachCollected(run);
    } else if (!stopped_ && !run->collected.isEmpty()) {
        IntakeCall call;
        call.book = run->book;
        call.asOneReceipt = true;
        call.bill = run->bill;
        if (!run->receiptIDs.isEmpty() && !run->collectedIndices.isEmpty())
            call.receiptID = run->receiptIDs.value(run->collectedIndices.front());
        const QPointer<CaptureCoordinator> self(this);
        // One save covers all the collected files, so they are settled together. The indices are
        // copied into the callback.
        call.stored = [self, run, indices = run->collectedIndices](bool stored) {
            if (!self || !stored || !run->settled)
                return;
            for (const qsizetype index : indices)
                run->settled(index);
        };
        const IntakeResult one = takeIn(std::exchange(run->collected, {}), std::move(call));
        run->result.created << one.created;
        run->result.skipped << one.skipped;
    }
    // Names the intake calls reported already are not listed twice; the
    // run's own refusals of one name are all listed.
    const QStringList listed = rejectedFiles();
    QList<Refusal> fresh;
    for (const Refusal& refusal : std::as_const(run->refused)) {
        // Compared with the list as it stood before this run's refusals, not with fresh: two
        // unreadable files both named a.pdf give two entries.
        if (!listed.contains(refusal.name))
            fresh << refusal;
    }
    appendRejected(fresh, false);
    // Removed before done is called, so a callback that queues another import doesn't find this
    // run still at the front.
    imports_.removeOne(run);
    --attaching_;
    if (run->done)
        run->done(run->result);
    if (!imports_.isEmpty())
        QTimer::singleShot(0, this, &CaptureCoordinator::readNextImported);
}

// Hands the gathered files over as one batch, which also takes the run's attached callback;
// finishImport does not call that itself.
void CaptureCoordinator::attachCollected(const std::shared_ptr<ImportRun>& run)
{
    auto batch = std::make_shared<AttachBatch>();
    batch->reads = false;
    batch->keepsReceipts = true;
    batch->done = std::move(run->attached);
    const QList<LoadedFile> files = std::exchange(run->collected, {});
    // A stopped library, or a receipt gone meanwhile, takes nothing.
    if (!stopped_ && !run->attachTo->isDeleted() && run->attachTo->modelContext()) {
        for (const LoadedFile& file : files) {
            AttachEntry entry;
            entry.receipt = run->attachTo;
            entry.name = file.name;
            entry.shownName = file.name.value_or(tr("Item %1").arg(batch->entries.size() + 1));
            prepareAhead(entry, file.data);
            batch->entries.push_back(std::move(entry));
        }
    }
    // Started even with no entries, because the callback now belongs to the batch.
    startAttaching(batch);
}

} // namespace qb::ui
