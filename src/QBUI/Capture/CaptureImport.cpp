#include "CaptureCoordinator.h"

#include "QBCapture/Attachments/EmailMessage.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCore/Model/Receipt.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

namespace qb::ui {

struct CaptureCoordinator::ImportRun {
    QStringList paths;
    qsizetype next = 0;
    std::shared_ptr<core::Book> book;
    bool asOneReceipt = false;
    std::optional<Bill> bill;
    std::function<void(const IntakeResult&)> done;
    IntakeResult result;
    // What this run refused itself; intake calls report their own.
    QList<Refusal> refused;
    QList<LoadedFile> collected;
    bool reading = false;
    // Set when the files are to be attached to this receipt instead.
    std::shared_ptr<core::Receipt> attachTo;
    std::function<void(int attached)> attached;
};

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
    ++m_attaching;
    m_imports.append(run);
    if (m_imports.size() == 1)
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
    ++m_attaching;
    m_imports.append(run);
    if (m_imports.size() == 1)
        QTimer::singleShot(0, this, &CaptureCoordinator::readNextImported);
}

void CaptureCoordinator::readNextImported()
{
    if (m_imports.isEmpty())
        return;
    const std::shared_ptr<ImportRun> run = m_imports.front();
    if (run->reading)
        return;
    if (m_stopped || run->next >= run->paths.size()) {
        finishImport(run);
        return;
    }
    const QString path = run->paths[run->next++];
    using Read = foundation::Result<QByteArray, Refusal>;
    auto promise = std::make_shared<QPromise<Read>>();
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, run, watcher, path] {
        watcher->deleteLater();
        run->reading = false;
        takeImported(run,
                     watcher->future().resultCount() > 0
                         ? watcher->future().result()
                         : Read(Refusal{capture::IntakeFile::nameOf(path), Refusal::Reason::unreadable, {}}));
    });
    watcher->setFuture(promise->future());
    run->reading = true;
    promise->start();
    // Reading a large file, or one on a slow disk, never holds the GUI thread.
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(capture::IntakeFile::read(path));
        promise->finish();
    });
}

void CaptureCoordinator::takeImported(const std::shared_ptr<ImportRun>& run,
                                      foundation::Result<QByteArray, Refusal> bytes)
{
    if (m_stopped) {
        finishImport(run);
        return;
    }
    const QString name = capture::IntakeFile::nameOf(run->paths[run->next - 1]);
    const bool unknownKind = bytes && capture::detect(*bytes) == capture::FileKind::unknown;
    const bool message = unknownKind && capture::EmailMessage::looksLikeMessage(*bytes);
    if (!bytes) {
        run->result.skipped << name;
        run->refused << bytes.error();
    } else if (run->attachTo && unknownKind) {
        // A message becomes a receipt of its own, never a page of another.
        run->result.skipped << name;
        run->refused << Refusal{
            name, message ? Refusal::Reason::emailNotAttachable : Refusal::Reason::unknownKind, {}};
    } else if (run->attachTo || (run->asOneReceipt && !message)) {
        run->collected << LoadedFile{std::move(bytes).value(), name};
    } else if (message) {
        intakeEmails({LoadedFile{std::move(bytes).value(), name}}, false, run->book, run->bill);
        ++run->result.emails;
    } else {
        // One intake call per file: its own save, selection and queueing.
        const IntakeResult one =
            intakeFiles({LoadedFile{std::move(bytes).value(), name}}, run->book, false, run->bill);
        run->result.created << one.created;
        run->result.skipped << one.skipped;
    }
    readNextImported();
}

void CaptureCoordinator::finishImport(const std::shared_ptr<ImportRun>& run)
{
    if (run->attachTo) {
        attachCollected(run);
    } else if (!m_stopped && !run->collected.isEmpty()) {
        const IntakeResult one = intakeFiles(std::exchange(run->collected, {}), run->book, true, run->bill);
        run->result.created << one.created;
        run->result.skipped << one.skipped;
    }
    // Names the intake calls reported already are not listed twice; the
    // run's own refusals of one name are all listed.
    const QStringList listed = rejectedFiles();
    QList<Refusal> fresh;
    for (const Refusal& refusal : std::as_const(run->refused)) {
        if (!listed.contains(refusal.name))
            fresh << refusal;
    }
    appendRejected(fresh, false);
    m_imports.removeOne(run);
    --m_attaching;
    if (run->done)
        run->done(run->result);
    if (!m_imports.isEmpty())
        QTimer::singleShot(0, this, &CaptureCoordinator::readNextImported);
}

void CaptureCoordinator::attachCollected(const std::shared_ptr<ImportRun>& run)
{
    auto batch = std::make_shared<AttachBatch>();
    batch->reads = false;
    batch->keepsReceipts = true;
    batch->done = std::move(run->attached);
    const QList<LoadedFile> files = std::exchange(run->collected, {});
    // A stopped library, or a receipt gone meanwhile, takes nothing.
    if (!m_stopped && !run->attachTo->isDeleted() && run->attachTo->modelContext()) {
        for (const LoadedFile& file : files) {
            AttachEntry entry;
            entry.receipt = run->attachTo;
            entry.name = file.name;
            entry.ahead =
                std::make_shared<std::vector<std::shared_ptr<objectstore::ExternalStorage::Prewritten>>>();
            entry.prepared = prepareAhead(file.data, file.name.value_or(QString()), entry.ahead);
            batch->entries.push_back(std::move(entry));
            ++batch->waiting[run->attachTo.get()];
        }
    }
    startAttaching(batch);
}

} // namespace qb::ui
