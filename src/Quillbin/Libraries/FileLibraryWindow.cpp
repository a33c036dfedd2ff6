#include "FileLibraryWindow.h"

#include "LibrarySession.h"
#include "LibraryWindows.h"

#include "Quillbin/Shell/RootView.h"

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Services/SaveStatus.h"
#include "QBUI/Shared/EditorCommit.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace qb::app {

FileLibraryWindow::FileLibraryWindow(std::optional<QUuid> id, LibraryRegistry& registry,
                                     LibraryRegistry::OpenWindow openWindow, QWidget* parent)
    : QMainWindow(parent)
    , m_id(id)
    , m_registry(&registry)
    , m_openWindow(std::move(openWindow))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(900, 480);
    setWindowTitle(id ? registry.libraryName(*id) : QString());
    if (m_id)
        LibraryWindows::attachWindow(registry, *this, LibraryRef::file(*m_id));

    connect(&registry, &LibraryRegistry::sessionsChanged, this, &FileLibraryWindow::showContent);
    connect(&registry, &LibraryRegistry::failuresChanged, this, &FileLibraryWindow::showContent);
    connect(&registry, &LibraryRegistry::restoreMessagesChanged, this,
            &FileLibraryWindow::showRestoreMessage);
    connect(&registry, &LibraryRegistry::sessionClosing, this, [this](const QUuid& closing) {
        // Let go of the model before the session takes it away.
        if (m_id == closing)
            dropLibraryWindow();
    });
    connect(&registry, &LibraryRegistry::libraryTrashed, this, [this](const QUuid& trashed) {
        if (m_id == trashed)
            close();
    });
    showContent();
    // The window is up with its progress indicator before the library opens.
    QTimer::singleShot(0, this, &FileLibraryWindow::start);
}

FileLibraryWindow::~FileLibraryWindow()
{
    dropLibraryWindow();
}

ui::LibraryWindow* FileLibraryWindow::libraryWindow() const
{
    return m_libraryWindow.data();
}

QMessageBox* FileLibraryWindow::restoreAlert() const
{
    return m_restoreAlert.data();
}

LibrarySession* FileLibraryWindow::session() const
{
    return m_registry && m_id && m_content == Content::library ? m_registry->session(*m_id) : nullptr;
}

void FileLibraryWindow::start()
{
    if (!m_registry)
        return;
    m_registry->setOpenWindow(m_openWindow);
    m_registry->openPendingLibraries();
    if (m_id && m_registry)
        m_registry->openSession(*m_id);
}

void FileLibraryWindow::showContent()
{
    LibrarySession* session = m_registry && m_id ? m_registry->session(*m_id) : nullptr;
    const std::optional<QString> failure =
        m_registry && m_id && !session ? m_registry->failure(*m_id) : std::nullopt;
    const Content next = session ? Content::library : failure ? Content::failed : Content::opening;
    if (next == m_content && centralWidget() && (next != Content::library || m_libraryWindow))
        return;

    dropLibraryWindow();
    m_content = next;
    QWidget* screen = nullptr;
    switch (next) {
    case Content::library: {
        auto* window = new ui::LibraryWindow(session->model(), &session->capture());
        m_libraryWindow = window;
        screen = window;
        setWindowTitle(session->name());
        m_nameConnection = connect(session, &LibrarySession::nameChanged, this,
                                   [this, session] { setWindowTitle(session->name()); });
        break;
    }
    case Content::failed: {
        auto* view = new ui::EmptyContentView(u"books.vertical", tr("This library can’t be opened"));
        // The recorded message as it stands.
        view->addDescription(*failure);
        auto* show = new QPushButton(tr("Show Libraries"), view);
        connect(show, &QPushButton::clicked, this, [this] {
            if (m_openWindow)
                m_openWindow(LibraryWindows::librariesScene.toString(), std::nullopt);
        });
        view->addAction(show);
        screen = view;
        break;
    }
    case Content::opening:
        screen = RootView::startingScreen();
        break;
    }
    setCentralWidget(screen);
    showRestoreMessage();
}

void FileLibraryWindow::dropLibraryWindow()
{
    disconnect(m_nameConnection);
    if (!m_libraryWindow)
        return;
    // Out of the window at once: it must not outlive the session's model.
    if (centralWidget() == m_libraryWindow)
        takeCentralWidget();
    delete m_libraryWindow.data();
    if (m_content == Content::library)
        m_content = Content::opening;
}

void FileLibraryWindow::showRestoreMessage()
{
    if (m_restoreAlert || !m_registry || !m_id || m_content != Content::library)
        return;
    const std::optional<QString> message = m_registry->restoreMessage(*m_id);
    if (!message)
        return;
    auto* alert = new QMessageBox(QMessageBox::Information, tr("Restore"), *message, QMessageBox::Ok, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Any way of dismissing it removes the message: it shows once.
    connect(alert, &QDialog::finished, this, [this] {
        if (m_registry && m_id)
            m_registry->removeRestoreMessage(*m_id);
    });
    m_restoreAlert = alert;
    alert->open();
}

QMessageBox* FileLibraryWindow::unsavedAlert() const
{
    return m_unsavedAlert.data();
}

bool FileLibraryWindow::savedForClosing()
{
    LibrarySession* open = session();
    // Quitting has asked about unsaved changes already.
    if (m_closingAnyway || !open || (m_registry && m_registry->isQuitting()))
        return true;
    if (m_unsavedAlert)
        return false;
    ui::EditorCommit::post();
    if (open->model().saveNow().ok())
        return true;
    ui::SaveStatus& status = ui::SaveStatus::shared();
    // This alert says it all; the library window's own would be a second.
    status.setShowsAlert(false);
    auto* alert = new QMessageBox(this);
    alert->setIcon(QMessageBox::Critical);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(tr("Your latest changes could not be saved"));
    alert->setInformativeText(
        tr("Closing now loses them. Make sure the disk has free space, then try again. (%1)")
            .arg(status.failure()));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* retry = alert->addButton(tr("Try Again"), QMessageBox::AcceptRole);
    QPushButton* anyway = alert->addButton(tr("Close Anyway"), QMessageBox::DestructiveRole);
    alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(retry);
    connect(alert, &QDialog::finished, this, [this, alert, retry, anyway] {
        QAbstractButton* clicked = alert->clickedButton();
        if (clicked == anyway)
            m_closingAnyway = true;
        if (clicked == retry || clicked == anyway)
            QTimer::singleShot(0, this, &QWidget::close);
    });
    m_unsavedAlert = alert;
    alert->open();
    return false;
}

void FileLibraryWindow::closeEvent(QCloseEvent* event)
{
    // Closing lets go of the library and of every change it holds: one that
    // cannot be saved is not dropped unasked.
    if (!savedForClosing()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    dropLibraryWindow();
    if (m_registry && m_id)
        m_registry->closeFileLibrary(*m_id);
}

} // namespace qb::app
