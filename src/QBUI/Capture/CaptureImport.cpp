#include "CaptureCoordinator.h"

#include "QBCapture/Attachments/EmailMessage.h"
#include "QBCapture/Attachments/FileKind.h"

#include "Platform/Foundation/Files.h"

#include <QFileInfo>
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
    QList<LoadedFile> collected;
    bool reading = false;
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
    using Read = std::optional<QByteArray>;
    auto promise = std::make_shared<QPromise<Read>>();
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, run, watcher, path] {
        watcher->deleteLater();
        run->reading = false;
        Read bytes = watcher->future().resultCount() > 0 ? watcher->future().result() : std::nullopt;
        takeImported(run, QFileInfo(path).fileName(), std::move(bytes));
    });
    watcher->setFuture(promise->future());
    run->reading = true;
    promise->start();
    // Reading a large file, or one on a slow disk, never holds the GUI thread.
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(foundation::files::readChosenAtMost(path, maxFileSize));
        promise->finish();
    });
}

void CaptureCoordinator::takeImported(const std::shared_ptr<ImportRun>& run, const QString& name,
                                      std::optional<QByteArray> bytes)
{
    if (m_stopped) {
        finishImport(run);
        return;
    }
    if (!bytes) {
        run->result.skipped << name;
    } else if (capture::detect(*bytes) == capture::FileKind::unknown &&
               capture::EmailMessage::looksLikeMessage(*bytes)) {
        intakeEmails({LoadedFile{std::move(*bytes), name}}, false, run->book, run->bill);
        ++run->result.emails;
    } else if (run->asOneReceipt) {
        run->collected << LoadedFile{std::move(*bytes), name};
    } else {
        // One intake call per file: its own save, selection and queueing.
        const IntakeResult one =
            intakeFiles({LoadedFile{std::move(*bytes), name}}, run->book, false, run->bill);
        run->result.created << one.created;
        run->result.skipped << one.skipped;
    }
    readNextImported();
}

void CaptureCoordinator::finishImport(const std::shared_ptr<ImportRun>& run)
{
    if (!m_stopped && !run->collected.isEmpty()) {
        const IntakeResult one = intakeFiles(std::exchange(run->collected, {}), run->book, true, run->bill);
        run->result.created << one.created;
        run->result.skipped << one.skipped;
    }
    // Names the intake calls reported already are not listed twice.
    QStringList fresh;
    for (const QString& name : std::as_const(run->result.skipped)) {
        if (!m_rejectedFiles.contains(name))
            fresh << name;
    }
    appendRejected(fresh, false);
    m_imports.removeOne(run);
    --m_attaching;
    if (run->done)
        run->done(run->result);
    if (!m_imports.isEmpty())
        QTimer::singleShot(0, this, &CaptureCoordinator::readNextImported);
}

} // namespace qb::ui
