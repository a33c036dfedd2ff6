#include "QuillbinApp.h"

#include "QBUI/Capture/ReceiptDrop.h"

#include "LibraryMainWindow.h"
#include "MenuBar.h"
#include "RootView.h"
#include "Updater.h"

#include "QBUI/AttachmentDisplay/AttachmentWindows.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryDirectory.h"

#include "QBCore/Settings/AppSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace qb::app {

QuillbinApp::QuillbinApp(LibraryBootstrap::Environment environment, Platform platform, QObject* parent)
    : QObject(parent)
    , m_platform(std::move(platform))
{
    ui::Symbols::installTheme();

    AppDelegate::Hooks hooks;
    hooks.activate = [this] { showLibraryWindow(); };
    hooks.askAboutUnsavedChanges = [this](const QString& informative) {
        return m_platform.askAboutUnsavedChanges
                   ? m_platform.askAboutUnsavedChanges(libraryWindow(), informative)
                   : AppDelegate::QuitAnswer::cancel;
    };
    hooks.tellNotTaken = [this](const QString& title, const QStringList& lines) {
        if (m_platform.tell)
            m_platform.tell(libraryWindow(), title, lines.join(u'\n'));
    };
    m_delegate = std::make_unique<AppDelegate>(std::move(hooks));

    // Once per launch, before any window.
    foundation::Defaults& defaults =
        environment.defaults ? *environment.defaults : foundation::Defaults::standard();
    core::InspectorLayout::turnOnCompactOnce(defaults);
    Updater::shared();

    AppDelegate* delegate = m_delegate.get();
    environment.hooks.handToApplication = [delegate](ui::CaptureCoordinator& capture,
                                                     ui::LibraryModel& model) {
        delegate->setMainCapture(&capture);
        delegate->setMainLibraryModel(&model);
    };
    // Until library files open in windows of their own, the main library is
    // the one library receipts can be moved or copied between.
    environment.hooks.attachLibraryDirectory = [settings = &defaults](ui::LibraryModel& model) {
        ui::LibraryDirectory::setHooks(
            ui::LibraryDirectory::openWindows([settings, window = QPointer<ui::LibraryModel>(&model)] {
                const QString name = settings->text(QStringLiteral("libraryFiles.mainName"))
                                         .value_or(QStringLiteral("Tallyworth"));
                return QList<ui::LibraryDirectory::OpenWindow>{
                    {ui::LibraryDirectory::mainID.toString(), name, window}};
            }));
    };
    environment.relaunchApplication = [this] { relaunch(); };
    m_bootstrap = std::make_unique<LibraryBootstrap>(std::move(environment));
    applyAppearance();
    connect(m_bootstrap.get(), &LibraryBootstrap::stateChanged, this, [this] {
        if (m_bootstrap->state().kind == LibraryBootstrap::State::Kind::failed)
            m_delegate->mainLibraryFailed();
    });
    declareScenes();
}

QuillbinApp::~QuillbinApp()
{
    ui::AttachmentWindows::setPresenter({});
    // Windows go before the library they show.
    m_scenes.destroyAll();
}

void QuillbinApp::declareScenes()
{
    SceneManager::Scene library;
    library.identifier = QStringLiteral("library");
    library.title = tr("Tallyworth");
    library.defaultSize = QSize(1240, 780);
    library.make = [this](const std::optional<QUuid>&) -> QWidget* {
        auto* window = new LibraryMainWindow(*this);
        window->setWindowTitle(tr("Tallyworth"));
        window->setMinimumSize(900, 480);
        RootView::Actions actions;
        actions.reveal = m_platform.reveal;
        actions.showRestoreMessage = [this](QWidget* parent, const QString& message) {
            if (m_platform.tell)
                m_platform.tell(parent, tr("Restore"), message);
        };
        window->setCentralWidget(new RootView(*m_bootstrap, std::move(actions), window));
        LibraryCommands::Services services;
        services.reveal = m_platform.reveal;
        buildMenuBar(*window, *this, LibraryCommands::Dialogs::standard(), std::move(services));
        return window;
    };
    m_scenes.declare(std::move(library));

    // Only the main library opens in this process, so its model is the one
    // whose store holds the attachment.
    SceneManager::Scene attachment;
    attachment.identifier = QStringLiteral("attachment");
    attachment.title = tr("Attachment");
    attachment.defaultSize = QSize(760, 900);
    attachment.keyedByUUID = true;
    attachment.make = [this](const std::optional<QUuid>& value) -> QWidget* {
        ui::LibraryModel* model = m_bootstrap->libraryModel();
        if (!value || !model)
            return nullptr;
        return ui::AttachmentWindows::makeWindow(*value, *model);
    };
    m_scenes.declare(std::move(attachment));
    ui::AttachmentWindows::setPresenter(
        [this](const QUuid& id) { m_scenes.open(QStringLiteral("attachment"), id); });
}

QMainWindow* QuillbinApp::libraryWindow()
{
    if (auto* window = qobject_cast<QMainWindow*>(m_scenes.window(QStringLiteral("library"))))
        return window;
    return qobject_cast<QMainWindow*>(m_scenes.open(QStringLiteral("library")));
}

void QuillbinApp::showLibraryWindow()
{
    m_scenes.open(QStringLiteral("library"));
}

QuillbinApp::FocusedLibrary QuillbinApp::focusedLibrary() const
{
    QWidget* key = QApplication::activeWindow();
    if (!key || key != m_scenes.window(QStringLiteral("library")) ||
        m_bootstrap->state().kind != LibraryBootstrap::State::Kind::ready)
        return {};
    return {m_bootstrap->libraryModel(), m_bootstrap->capture()};
}

bool QuillbinApp::requestQuit()
{
    if (m_quitting)
        return true;
    if (!m_delegate->confirmQuit())
        return false;
    m_quitting = true;
    QCoreApplication::quit();
    return true;
}

void QuillbinApp::relaunch()
{
    // The quit is decided first: a new instance starts only when this one
    // will certainly end.
    if (m_quitting || !m_delegate->confirmQuit())
        return;
    if (m_platform.stopListening)
        m_platform.stopListening();
    if (!m_platform.startNewInstance || !m_platform.startNewInstance()) {
        if (m_platform.resumeListening)
            m_platform.resumeListening();
        if (m_platform.tell)
            m_platform.tell(libraryWindow(), tr("Tallyworth could not start again"),
                            tr("Quit Tallyworth and open it again to finish."));
        return;
    }
    m_quitting = true;
    QCoreApplication::quit();
}

void QuillbinApp::openFiles(const QStringList& paths)
{
    showLibraryWindow();
    if (!paths.isEmpty())
        m_delegate->handleOpenedURLs(paths);
}

bool QuillbinApp::pasteIntoLibrary()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ui::CaptureCoordinator* target = m_delegate->captureTarget();
    if (!data || !target)
        return false;
    // Files copied by name and pictures copied as data, read off the GUI thread.
    QPointer<ui::CaptureCoordinator> guarded(target);
    ui::ReceiptDrop::handlePaste(*data, [guarded](QList<ui::CaptureCoordinator::LoadedFile> files) {
        if (guarded)
            guarded->intakeFiles(files);
    });
    return true;
}

bool QuillbinApp::canPaste(const QMimeData& data)
{
    return AppDelegate::canReadReturnedData(data) || data.hasUrls() || data.hasImage();
}

void QuillbinApp::checkForUpdates(QWidget* parent)
{
    if (m_platform.tell)
        m_platform.tell(parent, tr("Check for Updates"), Updater::shared().checkForUpdates());
}

void QuillbinApp::showAbout(QWidget* parent)
{
    if (m_platform.tell)
        m_platform.tell(parent, tr("About Tallyworth"),
                        tr("Tallyworth %1\nA library of your receipts, invoices, bills and refunds.")
                            .arg(QCoreApplication::applicationVersion()));
}

void QuillbinApp::applyAppearance()
{
    // "light" and "dark" choose an appearance; anything else follows the system.
    const auto appearance = m_bootstrap->defaults().text(QStringLiteral("appAppearance"));
    if (!appearance || (*appearance != QLatin1String("light") && *appearance != QLatin1String("dark")))
        return;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = app->style()->standardPalette();
    if (*appearance == QLatin1String("dark")) {
        palette.setColor(QPalette::Window, QColor(45, 45, 48));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Base, QColor(30, 30, 32));
        palette.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Button, QColor(58, 58, 62));
        palette.setColor(QPalette::ButtonText, Qt::white);
        palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 165));
        palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
        palette.setColor(QPalette::HighlightedText, Qt::white);
    }
    app->setPalette(palette);
}

} // namespace qb::app
