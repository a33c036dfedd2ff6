#include "AppDelegate.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Services/SaveStatus.h"
#include "QBUI/Shared/EditorCommit.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Storage/LibraryFileInfo.h"

#include <QFileInfo>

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
    if (!m_mainCapture || m_pendingOpenURLs.isEmpty())
        return;
    importFiles(*m_mainCapture, std::exchange(m_pendingOpenURLs, {}));
}

void AppDelegate::mainLibraryFailed()
{
    if (m_pendingOpenURLs.isEmpty())
        return;
    QStringList names;
    for (const QString& path : std::exchange(m_pendingOpenURLs, {}))
        names.append(QFileInfo(path).fileName());
    if (m_hooks.tellNotTaken)
        m_hooks.tellNotTaken(tr("These files were not added, because the library could not be opened."),
                             names);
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
    if (ui::CaptureCoordinator* target = captureTarget())
        importFiles(*target, others);
    else
        m_pendingOpenURLs.append(others);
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
