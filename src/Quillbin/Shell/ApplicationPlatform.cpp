/*
 * Joins the application to the desktop and to other processes: message boxes, the file manager,
 * desktop search, a relaunch, files from a second launch, and agents. forApp() returns functions
 * the application calls later, and installHooks() fills in the ones the library bootstrap calls.
 * Many of them capture this object, so it must outlive their use. connect() stores the application
 * in app_, which the agent hooks and startListening() read; listen() has to come before it for a
 * launch's files to arrive. Warming up the readers runs on a thread of its own, which the
 * destructor stops and joins.
 */
#include "ApplicationPlatform.h"

#include "OpenWithEntry.h"

#include "QBUI/Agents/AgentService.h"
#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/AttachmentDisplay/ThumbnailRepair.h"
#include "QBUI/Shared/OpenFailureAlert.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "Platform/Desktop/FileManager.h"
#include "Platform/Desktop/Relaunch.h"
#include "Platform/SearchIndex/DesktopSearch.h"
#include "QBExtraction/Reading/ReaderFiles.h"
#include "QBExtraction/Reading/RecognitionWarmup.h"
#include "QBExtraction/Reading/SystemModelReader.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace qb::app {

Q_LOGGING_CATEGORY(lcPlatform, "com.marrowfen.Quillbin.Application")

namespace {

// The title is both the window's title and the main text. Plain text format keeps a title with
// characters such as "<" from being read as markup. It returns only once the box is closed.
void tell(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(text);
    ui::ScreenStyle::showPlainTexts(box);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

AppDelegate::QuitAnswer askAboutUnsavedChanges(QWidget* parent, const QString& informative)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Critical);
    box.setTextFormat(Qt::PlainText);
    box.setText(AppDelegate::tr("Your latest changes could not be saved"));
    box.setInformativeText(informative);
    ui::ScreenStyle::showPlainTexts(box);
    QPushButton* tryAgain = box.addButton(AppDelegate::tr("Try Again"), QMessageBox::AcceptRole);
    QPushButton* quitAnyway = box.addButton(AppDelegate::tr("Quit Anyway"), QMessageBox::DestructiveRole);
    box.addButton(AppDelegate::tr("Cancel"), QMessageBox::RejectRole);
    // Return picks the answer that loses nothing; quitting without the changes takes a deliberate
    // click.
    box.setDefaultButton(tryAgain);
    box.exec();
    if (box.clickedButton() == tryAgain)
        return AppDelegate::QuitAnswer::tryAgain;
    if (box.clickedButton() == quitAnyway)
        return AppDelegate::QuitAnswer::quitAnyway;
    // Cancel ends here, and so do Escape and closing the box, as the only button with the reject
    // role stands for both. AppDelegate::confirmQuit() then answers false.
    return AppDelegate::QuitAnswer::cancel;
}

} // namespace

ApplicationPlatform::ApplicationPlatform() = default;

ApplicationPlatform::~ApplicationPlatform()
{
    // Set before the join, so that the thread skips what it has not begun. A step already running
    // is waited for, because the thread uses this object; destroying a std::thread that is still
    // joinable would end the process.
    cancelWarmup_ = true;
    if (warmup_.joinable())
        warmup_.join();
}

desktop::SingleInstance::ListenResult ApplicationPlatform::listen()
{
    // An earlier instance is destroyed by this assignment, before the new one starts to listen.
    // Its signal connections go with it.
    instance_ = std::make_unique<desktop::SingleInstance>();
    const auto result = instance_->listen();
    if (result == desktop::SingleInstance::ListenResult::failed)
        qCWarning(lcPlatform) << "other launches cannot hand files over:" << instance_->errorString();
    return result;
}

void ApplicationPlatform::startListening()
{
    // listen() runs first and made a new instance, so its signals need connecting again. With app_
    // still null it listens unconnected until connect() is called.
    if (listen() == desktop::SingleInstance::ListenResult::listening && app_)
        connect(*app_);
}

void ApplicationPlatform::stopListening()
{
    instance_.reset();
}

QuillbinApp::Platform ApplicationPlatform::forApp()
{
    QuillbinApp::Platform platform;
    platform.reveal = revealer(desktop::FileManagerBackend::system());
    platform.startNewInstance = [] {
        return desktop::Relaunch::startNewInstance(QCoreApplication::applicationFilePath(), {});
    };
    platform.stopListening = [this] { stopListening(); };
    platform.resumeListening = [this] { startListening(); };
    platform.askAboutUnsavedChanges = askAboutUnsavedChanges;
    platform.tell = tell;
    platform.agents = &ui::AgentService::shared();
    platform.serveDesktopSearch = [](searchindex::DesktopSearchSource& source) -> std::unique_ptr<QObject> {
        auto service = std::make_unique<searchindex::DesktopSearchService>(source);
        // Without a session bus, or when registering fails, the reason is logged and the caller
        // gets null; otherwise the caller owns the service.
        if (!service->registerOn(QDBusConnection::sessionBus())) {
            qCWarning(lcPlatform).noquote()
                << "the desktop's search cannot find receipts:" << service->errorString();
            return nullptr;
        }
        return service;
    };
    return platform;
}

std::function<void(const QString&)> ApplicationPlatform::revealer(desktop::FileManagerBackend& backend)
{
    // The backend is held by reference and must outlive the returned function. The folder is
    // copied into the failure callback, which may run after this call returned.
    return [&backend](const QString& folder) {
        desktop::FileManager::reveal({folder}, {}, backend, [folder] {
            ui::OpenFailureAlert::show(nullptr, ui::OpenFailureAlert::folderTitle(),
                                       ui::OpenFailureAlert::folderText(folder));
        });
    };
}

void ApplicationPlatform::installHooks(LibraryBootstrap::Environment& environment)
{
    // Agents reach the main library once it is ready, and the library files
    // through the registry for the one request that names them.
    environment.hooks.attachAgentService = [this](ui::LibraryModel& model, ui::CaptureCoordinator& capture) {
        ui::AgentService& agents = ui::AgentService::shared();
        agents.attach(model, capture);
        // app_ is read at each request, not now, so the hooks can be installed before connect().
        // Until then the list is empty and opening a library answers with an error.
        agents.listLibraries = [this] {
            return app_ ? app_->registry().agentLibraries() : QList<agent::AgentLibrary>{};
        };
        agents.countReceipts = [](const QString& folder) { return LibraryRegistry::countReceipts(folder); };
        agents.openLibrary =
            [this](const QString& id) -> foundation::Result<ui::AgentService::Opened, QString> {
            if (!app_)
                return QStringLiteral("Tallyworth can't open other libraries here.");
            auto opened = app_->registry().openForAgents(id);
            if (!opened)
                return opened.error();
            return ui::AgentService::Opened{opened->model, opened->capture};
        };
    };
    environment.hooks.attachPreviewEditing =
        [](const std::shared_ptr<objectstore::ModelContainer>& container) {
            ui::PreviewEditing::shared().setMainContainer(container);
        };
    // The first pages are looked at in a reader process, as every file from
    // outside is parsed.
    environment.hooks.repairThumbnails =
        [settings = environment.defaults ? environment.defaults : &foundation::Defaults::standard()](
            const std::shared_ptr<objectstore::ModelContainer>& container) {
            // The settings were chosen when the hook was installed and are held as a plain
            // pointer, so they must live as long as the hook.
            ui::ThumbnailRepair::runIfNeeded(container, *settings, [](const QByteArray& pdf) {
                return extraction::ReaderFiles::firstPageMarks(extraction::ReaderPool::shared(), pdf);
            });
        };
    environment.hooks.prewarmReaders = [this](bool warmsModel) {
        // Three seconds after the library opened, off the GUI thread; a quit
        // meanwhile cancels it.
        QTimer::singleShot(3000, this, [this, warmsModel] {
            // A thread that has finished stays joinable until it is joined, so the warm-up runs
            // once per object, even if the hook is called again. Assigning over a joinable thread
            // would end the process.
            if (warmup_.joinable())
                return;
            warmup_ = std::thread([this, warmsModel] {
                // The flag is looked at before each step. prewarm() is not given it and runs to
                // its end, while warmUp() gets its address.
                if (warmsModel && !cancelWarmup_)
                    extraction::SystemModelReader().prewarm();
                if (!cancelWarmup_)
                    extraction::RecognitionWarmup::shared().warmUp(&cancelWarmup_);
            });
        });
    };
}

void ApplicationPlatform::connect(QuillbinApp& app)
{
    // Kept even when nothing listens: the agent hooks need it, and startListening() can connect
    // later.
    app_ = &app;
    if (!instance_ || !instance_->isListening())
        return;
    // The sender hears that its files are taken once they are kept on disk.
    desktop::SingleInstance* instance = instance_.get();
    // Call this once per instance: Qt does not recognise a repeated lambda, so a second call would
    // hand over each file twice. With the application as context, the connection ends when either
    // side is destroyed.
    QObject::connect(
        instance, &desktop::SingleInstance::filesOpened, &app,
        [&app, instance](const QStringList& paths) { app.openFiles(paths, instance->holdAnswer()); });
    QObject::connect(instance_.get(), &desktop::SingleInstance::activateRequested, &app,
                     [&app] { app.showLibraryWindow(); });
}

void ApplicationPlatform::scheduleLaunchChecks(QuillbinApp& app)
{
    // A few seconds after launch, once the first window has settled.
    QTimer::singleShot(3000, &app, [&app] {
        // The application is the timer's context, so nothing runs if it is gone within the three
        // seconds. The library window is asked for only now, not at launch.
        OpenWithEntry entry(app.bootstrap().defaults(), desktop::AppLocation::current(),
                            OpenWithEntry::Alerts::standard());
        entry.checkAfterLaunch(app.libraryWindow());
    });
}

} // namespace qb::app
