#include "AppDelegate.h"

#include "Quillbin/Libraries/LibraryWindowFrame.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ScannerFolder.h"
#include "QBUI/ReceiptList/ReceiptColumnLayout.h"
#include "QBUI/Services/ReceiptSpotlight.h"
#include "QBUI/Shared/EditorCommit.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Storage/LibraryFileInfo.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>
#include <QWidget>

#include <utility>

namespace qb::app {

namespace {

AppDelegate* s_current = nullptr;

} // namespace

AppDelegate::AppDelegate(Hooks hooks, QObject* parent)
    : QObject(parent)
    , hooks_(std::move(hooks))
{
    s_current = this;
}

AppDelegate::~AppDelegate()
{
    crossOffTaken();
    if (s_current == this)
        s_current = nullptr;
}

AppDelegate* AppDelegate::current()
{
    return s_current;
}

void AppDelegate::setMainCapture(ui::CaptureCoordinator* capture)
{
    mainCapture_ = capture;
    if (mainCapture_)
        mainFailure_.reset();
    if (!mainCapture_)
        return;
    if (hooks_.defaults) {
        // The files that waited, this run's and those an earlier run
        // acknowledged but did not take in, are all on the list.
        pendingOpenURLs_.clear();
        const auto waiting = waitingFiles();
        if (!waiting.isEmpty())
            takeWaiting(*mainCapture_, waiting);
        return;
    }
    if (!pendingOpenURLs_.isEmpty())
        importFiles(*mainCapture_, std::exchange(pendingOpenURLs_, {}));
}

bool AppDelegate::continueSearchActivity(const QString& identifier)
{
    if (!ui::ReceiptSpotlight::receiptID(identifier))
        return false;
    pendingSearchResult_ = identifier;
    if (mainLibraryModel_)
        openPendingSearchResult();
    return true;
}

void AppDelegate::openPendingSearchResult()
{
    if (!pendingSearchResult_ || !mainLibraryModel_)
        return;
    const QString identifier = *std::exchange(pendingSearchResult_, std::nullopt);
    if (hooks_.openSearchResult)
        hooks_.openSearchResult(identifier);
}

void AppDelegate::mainLibraryFailed(bool readOnly)
{
    mainFailure_ = readOnly ? tr("These files were not added, because the library folder is read-only.")
                            : tr("These files were not added, because the library could not be opened.");
    if (hooks_.defaults) {
        // Refused with the reason, they wait no longer.
        for (const auto& file : waitingFiles()) {
            if (!pendingOpenURLs_.contains(file.path))
                pendingOpenURLs_.append(file.path);
        }
        setWaitingFiles({});
    }
    if (!pendingOpenURLs_.isEmpty())
        tellNotTaken(std::exchange(pendingOpenURLs_, {}));
}

QList<ui::CaptureCoordinator::OpenedFile> AppDelegate::waitingFiles() const
{
    QList<ui::CaptureCoordinator::OpenedFile> files;
    if (!hooks_.defaults)
        return files;
    for (const QVariant& entry : hooks_.defaults->list(waitingFilesKey.toString()).value_or(QVariantList())) {
        const QVariantMap map = entry.toMap();
        const QString path = map.value(QStringLiteral("path")).toString();
        const QUuid id = QUuid::fromString(map.value(QStringLiteral("receiptID")).toString());
        if (!path.isEmpty() && !id.isNull())
            files.append({path, id});
    }
    return files;
}

void AppDelegate::setWaitingFiles(const QList<ui::CaptureCoordinator::OpenedFile>& files)
{
    if (!hooks_.defaults)
        return;
    if (files.isEmpty()) {
        hooks_.defaults->remove(waitingFilesKey.toString());
        return;
    }
    QVariantList list;
    for (const auto& file : files)
        list.append(
            QVariantMap{{QStringLiteral("path"), file.path},
                        {QStringLiteral("receiptID"), file.receiptID.toString(QUuid::WithoutBraces)}});
    hooks_.defaults->setValue(waitingFilesKey.toString(), list);
}

QList<ui::CaptureCoordinator::OpenedFile> AppDelegate::addWaiting(const QStringList& paths,
                                                                  std::function<void()> kept)
{
    // Each file is given the receipt it will become now, so that one taken
    // in before the application ended is known and not taken again.
    QList<ui::CaptureCoordinator::OpenedFile> added;
    for (const QString& path : paths)
        added.append({path, QUuid::createUuid()});
    setWaitingFiles(waitingFiles() + added);
    // On disk now, not shortly after, before the sender is told they are
    // taken; written by the settings' writer, as the disk's sync can hold
    // the window for a frame or three.
    auto* written = new QFutureWatcher<bool>(this);
    connect(written, &QFutureWatcher<bool>::finished, this, [written, kept = std::move(kept)] {
        written->deleteLater();
        if (kept)
            kept();
    });
    written->setFuture(hooks_.defaults->flushInBackground());
    return added;
}

void AppDelegate::takeWaiting(ui::CaptureCoordinator& capture,
                              const QList<ui::CaptureCoordinator::OpenedFile>& files)
{
    const QPointer<AppDelegate> self(this);
    const QPointer<ui::CaptureCoordinator> held(&capture);
    capture.takeOpenedFiles(files, [self, held, files](qsizetype index) {
        if (!self)
            return;
        if (self->takenWaiting_.isEmpty())
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->crossOffTaken();
            });
        self->takenWaiting_.append(files[index].receiptID);
        // A scan from the scanner folder leaves it once it is a receipt.
        if (held && self->hooks_.defaults)
            ui::ScannerFolder::trashIfTaken(files[index].path, files[index].receiptID, *held,
                                            *self->hooks_.defaults, self->trasher());
    });
}

void AppDelegate::crossOffTaken()
{
    if (takenWaiting_.isEmpty())
        return;
    const QList<QUuid> taken = std::exchange(takenWaiting_, {});
    auto waiting = waitingFiles();
    waiting.removeIf([&](const auto& file) { return taken.contains(file.receiptID); });
    setWaitingFiles(waiting);
}

void AppDelegate::tellNotTaken(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    if (hooks_.tellNotTaken)
        hooks_.tellNotTaken(mainFailure_.value_or(QString()), names);
}

ui::CaptureCoordinator* AppDelegate::captureTarget() const
{
    if (hooks_.frontmostFileCapture) {
        if (ui::CaptureCoordinator* file = hooks_.frontmostFileCapture())
            return file;
    }
    return mainCapture_.data();
}

QList<ui::CaptureCoordinator*> AppDelegate::allCaptures() const
{
    QList<ui::CaptureCoordinator*> captures;
    if (mainCapture_)
        captures.append(mainCapture_.data());
    if (hooks_.fileCaptures)
        captures.append(hooks_.fileCaptures());
    return captures;
}

void AppDelegate::handleOpenedURLs(const QStringList& paths, std::function<void()> kept)
{
    QStringList others;
    QStringList notOpened;
    for (const QString& path : paths) {
        if (core::LibraryFile::isLibrary(path)) {
            if (hooks_.openLibrary)
                hooks_.openLibrary(path);
            else
                notOpened.append(QFileInfo(path).fileName());
        } else {
            others.append(path);
        }
    }
    if (!notOpened.isEmpty() && hooks_.tellNotTaken)
        hooks_.tellNotTaken(tr("These libraries could not be opened."), notOpened);
    if (others.isEmpty()) {
        if (kept)
            kept();
        return;
    }
    ui::CaptureCoordinator* target = captureTarget();
    if (!target && mainFailure_) {
        tellNotTaken(others); // no library will take them in this run
    } else if (hooks_.defaults && (!target || target == mainCapture_.data())) {
        // Kept on disk before anything else: the sender is told they are
        // taken once they are.
        const auto added = addWaiting(others, std::move(kept));
        if (target)
            takeWaiting(*target, added);
        else
            pendingOpenURLs_.append(others);
        return;
    } else if (target) {
        importFiles(*target, others);
    } else {
        pendingOpenURLs_.append(others);
    }
    if (kept)
        kept();
}

void AppDelegate::importFiles(ui::CaptureCoordinator& capture, const QStringList& paths)
{
    // Files refused are listed by the library window.
    if (hooks_.defaults)
        ui::ScannerFolder::importOpenedFiles(paths, capture, *hooks_.defaults, trasher());
    else
        capture.importFiles(paths);
}

std::function<bool(const QString&)> AppDelegate::trasher() const
{
    return hooks_.moveToTrash ? hooks_.moveToTrash : ui::ScannerFolder::standardTrasher();
}

const QStringList& AppDelegate::acceptedReturnTypes()
{
    static const QStringList types{QStringLiteral("application/pdf"), QStringLiteral("image/png"),
                                   QStringLiteral("image/jpeg"), QStringLiteral("image/heic"),
                                   QStringLiteral("image/tiff")};
    return types;
}

bool AppDelegate::canReadReturnedData(const QMimeData& data)
{
    for (const QString& type : acceptedReturnTypes()) {
        if (data.hasFormat(type))
            return true;
    }
    return false;
}

bool AppDelegate::readReturnedData(const QMimeData& data)
{
    for (const QString& type : acceptedReturnTypes()) {
        if (!data.hasFormat(type))
            continue;
        ui::CaptureCoordinator* target = captureTarget();
        if (!target)
            return false;
        return target->intakeFiles({{data.data(type), std::nullopt}}).tookAnything();
    }
    return false;
}

bool AppDelegate::confirmQuit()
{
    // Saved first with everything running: a quit the person calls off
    // leaves the libraries taking files in and reading as before.
    ui::EditorCommit::post();
    if (hooks_.saveLibraryFiles)
        hooks_.saveLibraryFiles();
    if (mainLibraryModel_)
        (void)mainLibraryModel_->saveNow();
    bool lost = false;
    if (!settleUnsavedChanges(lost))
        return false;

    // Decided: readings go back to waiting, the libraries stop and are
    // saved as they stop.
    if (mainCapture_)
        mainCapture_->returnReadingToPending();
    if (hooks_.prepareForQuit)
        hooks_.prepareForQuit();
    ui::EditorCommit::post();
    if (mainLibraryModel_)
        (void)mainLibraryModel_->saveNow();
    // A save that failed only now is asked about too.
    if (!lost && !settleUnsavedChanges(lost)) {
        cancelQuit();
        return false;
    }
    writeSettingsNow();
    return true;
}

void AppDelegate::cancelQuit()
{
    if (hooks_.cancelQuit)
        hooks_.cancelQuit();
    if (mainCapture_)
        mainCapture_->resumeReading();
}

bool AppDelegate::settleUnsavedChanges(bool& lost)
{
    ui::SaveStatus& status = ui::SaveStatus::shared();
    for (;;) {
        if (status.allSavedAfterRetry())
            return true;
        // This question says it all; the library window's alert would be a second.
        status.setShowsAlert(false);
        const QString informative =
            tr("Quitting now loses them. Make sure the disk has free space, then try again. (%1)")
                .arg(status.failure());
        const QuitAnswer answer =
            hooks_.askAboutUnsavedChanges ? hooks_.askAboutUnsavedChanges(informative) : QuitAnswer::cancel;
        if (answer == QuitAnswer::quitAnyway) {
            lost = true;
            return true;
        }
        if (answer == QuitAnswer::cancel)
            return false;
    }
}

void AppDelegate::writeSettingsNow()
{
    // A window's frame and dragged column widths are stored once they come
    // to rest: those still waiting are stored now.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (auto* frame : window->findChildren<LibraryWindowFrame*>(Qt::FindDirectChildrenOnly)) {
            if (frame->isStorePending())
                frame->store();
        }
        for (auto* columns : window->findChildren<ui::ReceiptColumnLayout*>())
            columns->storePending();
    }
    // The settings' writer waits a moment after a change; a quit, and the
    // instance a relaunch starts (it reads the file), do not. A failure is
    // logged by the writer and tried again at the process's end.
    if (hooks_.defaults)
        (void)hooks_.defaults->flush();
}

} // namespace qb::app
