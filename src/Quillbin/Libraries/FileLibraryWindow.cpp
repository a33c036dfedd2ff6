/*
 * Shows one library's session in a main window and takes the view on it down again before the
 * session goes. The constructor puts up a first screen and posts start(), which asks the registry
 * for the session; after that the registry's signals lead back to showContent(), which picks the
 * screen from the session or failure it finds there. content_ records the screen chosen, and
 * libraryWindow_ is the view on the session's model. Closing first settles running imports, then
 * unsaved changes; either can refuse the close and put up an alert whose answer may close the
 * window again later.
 */
#include "FileLibraryWindow.h"

#include "LibrarySession.h"
#include "LibraryWindows.h"

#include "Quillbin/Startup/ImportRun.h"
#include "Quillbin/Startup/StartingScreen.h"

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Shared/EditorCommit.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/WindowCloseKeys.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace qb::app {

FileLibraryWindow::FileLibraryWindow(std::optional<QUuid> id, LibraryRegistry& registry,
                                     LibraryRegistry::OpenWindow openWindow, QWidget* parent)
    : QMainWindow(parent)
    , id_(id)
    , registry_(&registry)
    , openWindow_(std::move(openWindow))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(900, 480);
    // Without an id the title is empty and no window is attached; start() then still opens pending
    // libraries but asks for no session.
    setWindowTitle(id ? registry.libraryName(*id) : QString());
    ui::closesWithKeys(*this);
    if (id_)
        LibraryWindows::attachWindow(registry, *this, LibraryRef::file(*id_));

    // Sessions and failures share one slot, because showContent() reads both from the registry and
    // works out the screen itself.
    connect(&registry, &LibraryRegistry::sessionsChanged, this, &FileLibraryWindow::showContent);
    connect(&registry, &LibraryRegistry::failuresChanged, this, &FileLibraryWindow::showContent);
    connect(&registry, &LibraryRegistry::restoreMessagesChanged, this,
            &FileLibraryWindow::showRestoreMessage);
    connect(&registry, &LibraryRegistry::sessionClosing, this, [this](const QUuid& closing) {
        // Let go of the model before the session takes it away.
        if (id_ == closing)
            dropLibraryWindow();
    });
    connect(&registry, &LibraryRegistry::libraryTrashed, this, [this](const QUuid& trashed) {
        if (id_ == trashed)
            close();
    });
    // A library closed for good while the window was open (the Trash
    // refused it) closes its window too.
    connect(&registry, &LibraryRegistry::libraryClosed, this, [this](const QUuid& closed) {
        if (id_ == closed)
            close();
    });
    // Called directly, since the signals tell of changes only and the window needs a screen before
    // the first of them.
    showContent();
    // The window is up with its progress indicator before the library opens.
    QTimer::singleShot(0, this, &FileLibraryWindow::start);
}

// The library window goes here rather than with the base class's cleanup of child widgets, while
// this object's own members still exist.
FileLibraryWindow::~FileLibraryWindow()
{
    dropLibraryWindow();
}

ui::LibraryWindow* FileLibraryWindow::libraryWindow() const
{
    return libraryWindow_.data();
}

QMessageBox* FileLibraryWindow::restoreAlert() const
{
    return restoreAlert_.data();
}

// Tied to content_ as well as to the registry: once dropLibraryWindow() has run, this answers null
// even if the registry still holds the session, and the checks before closing then let the window
// go.
LibrarySession* FileLibraryWindow::session() const
{
    return registry_ && id_ && content_ == Content::library ? registry_->session(*id_) : nullptr;
}

// The opener is handed over before pending libraries are opened, so the registry has it by then.
// registry_ is tested again before the session is asked for, because it is a QPointer and turns
// null if the registry goes away in between.
void FileLibraryWindow::start()
{
    if (!registry_ || closing_)
        return;
    registry_->setOpenWindow(openWindow_);
    registry_->openPendingLibraries();
    if (id_ && registry_)
        registry_->openSession(*id_);
}

// A session wins over a recorded failure, and with neither the progress screen stands. The failure
// is not even looked up while there is a session.
void FileLibraryWindow::showContent()
{
    LibrarySession* session = registry_ && id_ ? registry_->session(*id_) : nullptr;
    const std::optional<QString> failure =
        registry_ && id_ && !session ? registry_->failure(*id_) : std::nullopt;
    const Content next = session ? Content::library : failure ? Content::failed : Content::opening;
    // An unchanged state keeps its screen, provided there is one. On the first call next and
    // content_ are both opening but there is no central widget yet, so the screen is built; the
    // same happens after dropLibraryWindow() has taken the library window out and set content_
    // back to opening.
    if (next == content_ && centralWidget() && (next != Content::library || libraryWindow_))
        return;

    // This comes before content_ changes, because it may itself set content_ from library to
    // opening. A failed state passes through it untouched, which the test for opening again relies
    // on.
    dropLibraryWindow();
    // The same package opened again after it could not be (its drive is
    // back): the window opens its library again.
    const bool openAgain = content_ == Content::failed && next == Content::opening && !closing_;
    content_ = next;
    // Posted rather than called, so the progress screen is in place first and the registry is not
    // entered again from within its own signal.
    if (openAgain)
        QTimer::singleShot(0, this, &FileLibraryWindow::start);
    QWidget* screen = nullptr;
    switch (next) {
    case Content::library: {
        auto* window = new ui::LibraryWindow(session->model(), session->actions(), &session->capture());
        libraryWindow_ = window;
        screen = window;
        const auto title = [this, session] {
            setWindowTitle(
                LibraryWindows::titleWithSubtitle(session->name(), LibraryWindows::fileSubtitle()));
        };
        title();
        // The connection is kept because sender and receiver can both outlive this screen;
        // dropLibraryWindow() cuts it, so the title code with its plain session pointer is not run
        // for a screen that is gone.
        nameConnection_ = connect(session, &LibrarySession::nameChanged, this, title);
        break;
    }
    case Content::failed: {
        auto* view = new ui::EmptyContentView(u"books.vertical", tr("This library can’t be opened"));
        // The recorded message as it stands.
        view->addDescription(*failure);
        auto* show = new QPushButton(tr("Show Libraries"), view);
        connect(show, &QPushButton::clicked, this, [this] {
            if (openWindow_)
                openWindow_(LibraryWindows::librariesScene.toString(), std::nullopt);
        });
        view->addAction(show);
        screen = view;
        break;
    }
    case Content::opening:
        screen = startingScreen();
        break;
    }
    // The main window takes ownership of the new screen and disposes of a progress or failure
    // screen that was there before.
    setCentralWidget(screen);
    // Needs the new content_, since a message waits as long as the state is opening.
    showRestoreMessage();
}

// Can be called repeatedly: a connection already cut and a null libraryWindow_ are both harmless.
// Taking the widget out of the main window first leaves centralWidget() null, which makes the next
// showContent() build a screen.
void FileLibraryWindow::dropLibraryWindow()
{
    disconnect(nameConnection_);
    if (!libraryWindow_)
        return;
    // Out of the window at once: it must not outlive the session's model.
    if (centralWidget() == libraryWindow_)
        takeCentralWidget();
    // Deleted on the spot instead of with deleteLater(), which would leave the view alive until
    // the event loop runs again, possibly after the model is gone.
    delete libraryWindow_.data();
    if (content_ == Content::library)
        content_ = Content::opening;
}

void FileLibraryWindow::showRestoreMessage()
{
    // Told once the library opened, or once it could not open after all.
    if (restoreAlert_ || !registry_ || !id_ || content_ == Content::opening)
        return;
    const std::optional<QString> message = registry_->restoreMessage(*id_);
    if (!message)
        return;
    auto* alert = new QMessageBox(QMessageBox::Information, tr("Restore"), *message, QMessageBox::Ok, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Any way of dismissing it removes the message: it shows once.
    connect(alert, &QDialog::finished, this, [this] {
        if (registry_ && id_)
            registry_->removeRestoreMessage(*id_);
    });
    restoreAlert_ = alert;
    // Returns at once; the message stays in the registry until the alert finishes, and
    // restoreAlert_ keeps a second alert from opening over it meanwhile.
    alert->open();
}

QMessageBox* FileLibraryWindow::unsavedAlert() const
{
    return unsavedAlert_.data();
}

// True lets closeEvent() go on, false makes it ignore the event. A false answer always leaves an
// alert up, either the one already there or a new one, and the way on leads through its buttons.
bool FileLibraryWindow::savedForClosing()
{
    LibrarySession* open = session();
    // Quitting has asked about unsaved changes already.
    if (closingAnyway_ || !open || (registry_ && registry_->isQuitting()))
        return true;
    if (unsavedAlert_)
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
    // Cancel or Escape matches neither button, so the window simply stays. Both other answers
    // close the window again and so run closeEvent() from the start: Try Again saves once more,
    // while Close Anyway gets past the save because closingAnyway_ is set before the close is
    // posted.
    connect(alert, &QDialog::finished, this, [this, alert, retry, anyway] {
        QAbstractButton* clicked = alert->clickedButton();
        if (clicked == anyway)
            closingAnyway_ = true;
        if (clicked == retry || clicked == anyway)
            QTimer::singleShot(0, this, &QWidget::close);
    });
    unsavedAlert_ = alert;
    alert->open();
    return false;
}

QMessageBox* FileLibraryWindow::importAlert() const
{
    return importAlert_.data();
}

bool FileLibraryWindow::importsStoppedForClosing()
{
    LibrarySession* open = session();
    // Quitting stops whatever runs, as the libraries close.
    if (!open || (registry_ && registry_->isQuitting()) || !ImportRun::isImporting(open->model()))
        return true;
    // While the question is up or a stop is under way, another attempt to close is refused without
    // a second alert.
    if (importAlert_ || stoppingImports_)
        return false;
    auto* alert = new QMessageBox(this);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(tr("A library is being imported into “%1”").arg(open->name()));
    alert->setInformativeText(
        tr("Closing the window stops the import after the receipts it is saving now. "
           "What has come over stays, and importing the library again brings the rest."));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* stop = alert->addButton(tr("Stop Import and Close"), QMessageBox::DestructiveRole);
    QPushButton* keep = alert->addButton(tr("Keep Open"), QMessageBox::RejectRole);
    alert->setDefaultButton(keep);
    connect(alert, &QDialog::finished, this, [this, alert, stop] {
        // The session is fetched anew, since the library may have gone while the question was up.
        LibrarySession* open = session();
        if (alert->clickedButton() != stop || !open)
            return;
        // The window stays usable while the import ends its batch.
        stoppingImports_ = true;
        // The close is posted after the flag is cleared and passes through closeEvent() again, so
        // an import begun in the meantime is asked about afresh.
        ImportRun::stopAll(open->model(), this, [this] {
            stoppingImports_ = false;
            QTimer::singleShot(0, this, &QWidget::close);
        });
    });
    importAlert_ = alert;
    alert->open();
    return false;
}

// Imports are settled before the save, so outside of quitting no import is running into the
// library when savedForClosing() saves it.
void FileLibraryWindow::closeEvent(QCloseEvent* event)
{
    // An import into the library does not stop unasked.
    if (!importsStoppedForClosing()) {
        event->ignore();
        return;
    }
    // Closing lets go of the library and of every change it holds: one that
    // cannot be saved is not dropped unasked.
    if (!savedForClosing()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // Set before the library is let go, so that a start() still in the queue, or one showContent()
    // would post, does not open the session again.
    closing_ = true;
    // The view goes before the registry is told to close the library, as it must not outlive the
    // session's model.
    dropLibraryWindow();
    if (registry_ && id_)
        registry_->closeFileLibrary(*id_);
}

} // namespace qb::app
