#include "AppDelegate.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Services/SaveStatus.h"
#include "QBUI/Shared/EditorCommit.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Storage/LibraryFileInfo.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QFileInfo>
#include <QUuid>
#include <QVariantMap>

namespace qb::app {

namespace {

AppDelegate* s_current = nullptr;

} // namespace

AppDelegate::AppDelegate(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    s_current = this;
}

AppDelegate::~AppDelegate()
{
    if (s_current == this)
        s_current = nullptr;
}

AppDelegate* AppDelegate::current()
{
    return s_current;
}

void AppDelegate::setMainCapture(ui::CaptureCoordinator* capture)
{
    m_mainCapture = capture;
    if (m_mainCapture)
        m_mainFailure.reset();
    if (!m_mainCapture)
        return;
    if (m_hooks.defaults) {
        // The files that waited, this run's and those an earlier run
        // acknowledged but did not take in, are all on the list.
        m_pendingOpenURLs.clear();
        const auto waiting = waitingFiles();
        if (!waiting.isEmpty())
            takeWaiting(*m_mainCapture, waiting);
        return;
    }
    if (!m_pendingOpenURLs.isEmpty())
        importFiles(*m_mainCapture, std::exchange(m_pendingOpenURLs, {}));
}

void AppDelegate::mainLibraryFailed(bool readOnly)
{
    m_mainFailure = readOnly ? tr("These files were not added, because the library folder is read-only.")
                             : tr("These files were not added, because the library could not be opened.");
    if (m_hooks.defaults) {
        // Refused with the reason, they wait no longer.
        for (const auto& file : waitingFiles()) {
            if (!m_pendingOpenURLs.contains(file.path))
                m_pendingOpenURLs.append(file.path);
        }
        setWaitingFiles({});
    }
    if (!m_pendingOpenURLs.isEmpty())
        tellNotTaken(std::exchange(m_pendingOpenURLs, {}));
}

QList<ui::CaptureCoordinator::OpenedFile> AppDelegate::waitingFiles() const
{
    QList<ui::CaptureCoordinator::OpenedFile> files;
    if (!m_hooks.defaults)
        return files;
    for (const QVariant& entry :
         m_hooks.defaults->list(waitingFilesKey.toString()).value_or(QVariantList())) {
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
    if (!m_hooks.defaults)
        return;
    if (files.isEmpty()) {
        m_hooks.defaults->remove(waitingFilesKey.toString());
        return;
    }
    QVariantList list;
    for (const auto& file : files)
        list.append(
            QVariantMap{{QStringLiteral("path"), file.path},
                        {QStringLiteral("receiptID"), file.receiptID.toString(QUuid::WithoutBraces)}});
    m_hooks.defaults->setValue(waitingFilesKey.toString(), list);
}

QList<ui::CaptureCoordinator::OpenedFile> AppDelegate::addWaiting(const QStringList& paths)
{
    // Each file is given the receipt it will become now, so that one taken
    // in before the application ended is known and not taken again.
    QList<ui::CaptureCoordinator::OpenedFile> added;
    for (const QString& path : paths)
        added.append({path, QUuid::createUuid()});
    setWaitingFiles(waitingFiles() + added);
    return added;
}

void AppDelegate::takeWaiting(ui::CaptureCoordinator& capture,
                              const QList<ui::CaptureCoordinator::OpenedFile>& files)
{
    const QPointer<AppDelegate> self(this);
    capture.takeOpenedFiles(files, [self, files](qsizetype index) {
        if (!self)
            return;
        auto waiting = self->waitingFiles();
        waiting.removeIf([&](const auto& file) { return file.receiptID == files[index].receiptID; });
        self->setWaitingFiles(waiting);
    });
}

void AppDelegate::tellNotTaken(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    if (m_hooks.tellNotTaken)
        m_hooks.tellNotTaken(m_mainFailure.value_or(QString()), names);
}

ui::CaptureCoordinator* AppDelegate::captureTarget() const
{
    if (m_hooks.frontmostFileCapture) {
        if (ui::CaptureCoordinator* file = m_hooks.frontmostFileCapture())
            return file;
    }
    return m_mainCapture.data();
}

QList<ui::CaptureCoordinator*> AppDelegate::allCaptures() const
{
    QList<ui::CaptureCoordinator*> captures;
    if (m_mainCapture)
        captures.append(m_mainCapture.data());
    if (m_hooks.fileCaptures)
        captures.append(m_hooks.fileCaptures());
    return captures;
}

void AppDelegate::handleOpenedURLs(const QStringList& paths)
{
    QStringList others;
    QStringList notOpened;
    for (const QString& path : paths) {
        if (core::LibraryFile::isLibrary(path)) {
            if (m_hooks.openLibrary)
                m_hooks.openLibrary(path);
            else
                notOpened.append(QFileInfo(path).fileName());
        } else {
            others.append(path);
        }
    }
    if (!notOpened.isEmpty() && m_hooks.tellNotTaken)
        m_hooks.tellNotTaken(tr("These libraries could not be opened."), notOpened);
    if (others.isEmpty())
        return;
    ui::CaptureCoordinator* target = captureTarget();
    if (!target && m_mainFailure) {
        tellNotTaken(others); // no library will take them in this run
    } else if (m_hooks.defaults && (!target || target == m_mainCapture.data())) {
        // Kept on disk before anything else: the sender was told they are taken.
        const auto added = addWaiting(others);
        if (target)
            takeWaiting(*target, added);
        else
            m_pendingOpenURLs.append(others);
    } else if (target) {
        importFiles(*target, others);
    } else {
        m_pendingOpenURLs.append(others);
    }
}

void AppDelegate::importFiles(ui::CaptureCoordinator& capture, const QStringList& paths)
{
    // Files refused are listed by the library window.
    capture.importFiles(paths);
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
    if (m_mainCapture)
        m_mainCapture->returnReadingToPending();
    if (m_hooks.prepareForQuit)
        m_hooks.prepareForQuit();
    ui::EditorCommit::post();
    if (m_mainLibraryModel)
        (void)m_mainLibraryModel->saveNow();
    ui::SaveStatus& status = ui::SaveStatus::shared();
    for (;;) {
        if (status.allSavedAfterRetry())
            return true;
        const QString informative =
            tr("Quitting now loses them. Make sure the disk has free space, then try again. (") +
            status.failure() + QStringLiteral(")");
        const QuitAnswer answer =
            m_hooks.askAboutUnsavedChanges ? m_hooks.askAboutUnsavedChanges(informative) : QuitAnswer::cancel;
        if (answer == QuitAnswer::quitAnyway)
            return true;
        if (answer == QuitAnswer::cancel)
            return false;
    }
}

} // namespace qb::app
