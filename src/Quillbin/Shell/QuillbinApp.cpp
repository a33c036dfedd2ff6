/*
 * Assembles the running application around one main library and the library files opened beside
 * it, joining them to their windows, background services and the quit sequence. The constructor
 * builds in order of need: the registry, the desktop search that asks it, the delegate that
 * handles chosen results, then the bootstrap, whose hooks call the delegate. Windows are only
 * declared here, as factories that run when a scene is opened and that look up the libraries at
 * that moment. Commands go to the library they were asked for or to the front one, and several
 * fall back to the main library. Many callbacks hold their target through a QPointer, because they
 * can be called after it is gone.
 */
#include "QuillbinApp.h"

#include "QBUI/Inspector/FieldLayoutMigration.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReceiptDrop.h"

#include "BackupsWindow.h"
#include "LibraryMainWindow.h"
#include "MenuBar.h"
#include "OpenWithEntry.h"
#include "PaperlessImport.h"
#include "RootView.h"
#include "SessionServices.h"
#include "Updater.h"

#include "QBUI/Services/BackupCoordinator.h"
#include "Quillbin/Libraries/FileLibraryWindow.h"
#include "Quillbin/Libraries/LibrariesWindow.h"
#include "Quillbin/Libraries/LibraryWindows.h"
#include "Quillbin/Libraries/ServiceHooks.h"
#include "Quillbin/Settings/Appearance.h"
#include "Quillbin/Settings/SettingsView.h"
#include "Quillbin/Startup/LegacyImportRun.h"

#include "QBUI/AttachmentDisplay/AttachmentViewer.h"
#include "QBUI/AttachmentDisplay/AttachmentWindows.h"
#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/Capture/ScannerFolder.h"
#include "QBUI/Help/HelpView.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Scanner/ScanFromScannerView.h"
#include "QBUI/Services/Diagnostics.h"
#include "QBUI/Services/ReceiptFolderSync.h"
#include "QBUI/Services/ReceiptSpotlightIndexer.h"
#include "QBUI/Services/SyncMonitor.h"
#include "QBUI/Services/WatchedFolder.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Shared/Tips.h"
#include "QBUI/Shared/WindowCloseKeys.h"
#include "QBUI/WindowModel/LibraryDirectory.h"
#include "QBUI/WindowModel/ReviewPrompt.h"

#include "QBExport/Folder/ReceiptFolderManifest.h"

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Storage/CloudSync.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace qb::app {

namespace {

// The watched folder's intake: the library's capture coordinator while it
// is there.
ui::WatchedFolder::Environment watchedFolderEnvironment(ui::CaptureCoordinator& capture)
{
    // The callbacks below are kept by the watched folder, which may outlast the coordinator. Each
    // holds its own copy of this QPointer, which turns null when the coordinator is destroyed.
    QPointer<ui::CaptureCoordinator> coordinator(&capture);
    return ui::WatchedFolder::Environment::standard(
        [coordinator](const QByteArray& bytes, const QString& name, const std::optional<QUuid>& book,
                      std::function<void(bool)> taken) {
            // `taken` is answered on both paths: by the coordinator when it is there, or at once
            // with false, so the caller is not left waiting for a library that has closed.
            if (coordinator)
                coordinator->addFileData(bytes, name, book, std::move(taken));
            else
                taken(false);
        },
        [coordinator](const QString& sha256) { return coordinator && coordinator->holdsFile(sha256); },
        [coordinator] { return coordinator && coordinator->isAttaching(); });
}

// File > Back Up Now, through the active library's coordinator.
void backUpNow(QObject& backups, std::function<void(std::optional<QString>)> done)
{
    // Backups are passed around as a plain QObject, so the cast picks out the coordinator. For an
    // object of another kind no backup starts and `done` is not called.
    if (auto* coordinator = qobject_cast<ui::BackupCoordinator*>(&backups))
        coordinator->backUpNow(std::move(done));
}

// What the menu bar of every window reaches: each acts on the library of
// the key window, or on the main library.
LibraryCommands::Services menuServices(QuillbinApp& app, const QuillbinApp::Platform& platform)
{
    // Several of these callbacks hold `app` by reference, so the windows whose menus use them have
    // to go before the application object; its destructor destroys the scenes for that reason too.
    LibraryCommands::Services services;
    services.reveal = platform.reveal;
    services.backUpNow = backUpNow;
    services.copyDiagnostics = [&app](ui::LibraryModel* model) { app.copyDiagnostics(model); };
    services.openHelp = [&app] { app.openWindow(QuillbinApp::helpScene.toString(), std::nullopt); };
    services.importPaperless = [&app](QWidget* parent, ui::LibraryModel& model) {
        // The sheet names the library it imports into: the one it was asked for.
        LibraryRegistry& registry = app.registry();
        // A model the registry does not know gives no reference, and so no file ID. That is also
        // how the main library is expressed, so the sheet then shows the name the registry gives
        // for no file ID.
        const std::optional<LibraryRef> library = registry.libraryOfModel(model);
        const QString name = registry.libraryName(library ? library->fileID() : std::nullopt);
        auto newLibrary = [&app](const QString& libraryName) -> ui::LibraryModel* {
            // The session is made first because the window is opened under its ID. When none could
            // be made, null is returned before any window is asked for.
            LibrarySession* session = app.registry().createLibrary(libraryName);
            if (!session)
                return nullptr;
            app.openWindow(LibraryWindows::fileLibraryScene.toString(), session->id());
            return &session->model();
        };
        PaperlessImport::start(parent, model, name, PaperlessImport::Dialogs::standard(), newLibrary,
                               [](legacyimport::PaperlessImporter& importer) {
                                   // Imported documents get the size limit of captured files, and
                                   // the describer is built for the number of pictures this
                                   // importer reads at once, so a change to either value carries
                                   // over without an edit here.
                                   importer.maxDocumentBytes = ui::CaptureCoordinator::maxFileSize;
                                   importer.describePicture = importDescriber(importer.picturesReadAtOnce);
                               });
    };
    services.openScanner = [&app](ui::LibraryModel* model) { app.openScanner(model); };
    return services;
}

// The main library's region and base currency, which new library files
// take; the United States and its own currency until the library is open.
std::pair<core::RegionProfile, QString> mainRegionAndCurrency(LibraryBootstrap& bootstrap)
{
    if (ui::LibraryModel* model = bootstrap.libraryModel()) {
        auto settings =
            core::LibrarySettings::current(model->mainContext(), core::RegionProfile::unitedStates);
        // Reading can fail, or succeed and find no settings; both cases fall through to the
        // default below, as does a library that is not open. Nothing is cached, so a later call
        // sees settings changed in the meantime.
        if (settings.ok() && *settings)
            return {(*settings)->region(), (*settings)->baseCurrencyCode()};
    }
    return {core::RegionProfile::unitedStates, QString()};
}

// The main library's backups, checked a minute after it opened and then
// hourly, its folder of copies, which keeps out of the library's folders,
// and its watched folder, which keeps out of both.
decltype(SessionHooks::makeFolderServices)
mainFolderServices(foundation::Defaults& defaults, QPointer<LibraryRegistry> registry,
                   std::shared_ptr<QPointer<ui::ReceiptFolderSync>> copiesHeld)
{
    // Only a recipe is returned here: the location, the backups folder and the capture coordinator
    // are known when it is called. It keeps the settings by plain pointer, so the Defaults object
    // must outlive it.
    return [settings = &defaults, registry,
            copiesHeld](const core::LibraryLocation& location, const QString& backupsFolder,
                        ui::CaptureCoordinator& capture, const std::function<void()>& relaunch) {
        auto backups = makeBackupCoordinator(location, backupsFolder, false, *settings, relaunch);
        backups->start();
        // `copiesHeld` is a slot shared with callbacks made before this object exists, such as the
        // markPurged hook. They read it at each call: null until it is filled here, and null again
        // once the sync object is destroyed.
        auto copies = std::make_shared<ui::ReceiptFolderSync>(capture.model().container(), *settings,
                                                              ui::ReceiptFolderSync::Environment::standard());
        copies->start();
        *copiesHeld = copies.get();
        auto watched =
            std::make_shared<ui::WatchedFolder>(*settings, QString(), watchedFolderEnvironment(capture));
        // The list is built anew at each call, so a folder chosen or a library added later is
        // counted. With copies in /c, the library in /l, backups in /b and one known library at
        // /x, the answer is /c, /l, /b, /x.
        watched->setOtherFolders([copiesHeld, folder = location.folder, backupsFolder, registry] {
            QStringList folders;
            if (*copiesHeld && (*copiesHeld)->folder())
                folders.append(*(*copiesHeld)->folder());
            folders << folder << backupsFolder;
            if (registry)
                for (const KnownLibrary& known : registry->known())
                    folders.append(known.path);
            return folders;
        });
        watched->setOtherLibrariesFolders([registry] {
            return registry ? registry->otherWatchedFolders(QString()) : QList<std::pair<QString, QString>>();
        });
        // The two services exclude each other's folders, so each needs to ask the other. Both look
        // through a QPointer and not a shared_ptr; owning pointers in both directions would keep
        // the pair alive for good.
        copies->setOtherFolders([folder = location.folder, backupsFolder, registry,
                                 watchedHeld = QPointer<ui::WatchedFolder>(watched.get())] {
            QStringList folders;
            if (watchedHeld && watchedHeld->folder())
                folders.append(*watchedHeld->folder());
            folders << folder << backupsFolder;
            if (registry) {
                for (const KnownLibrary& known : registry->known())
                    folders.append(known.path);
                // The registry answers in pairs. The watched folder takes them whole, but here
                // only the first half, the folder, is needed for the exclusion list.
                for (const auto& [other, name] : registry->otherWatchedFolders(QString()))
                    folders.append(other);
            }
            return folders;
        });
        if (registry) {
            // The registry gets plain pointers and owns neither object. Ownership leaves through
            // the FolderServices returned below, and moving the shared pointers there does not
            // change these addresses.
            registry->mainFolderCopies = copies.get();
            registry->mainWatchedFolder = watched.get();
        }
        // Comes after both folder lists are set and the registry points at this watcher, so that
        // whatever a remembered folder sets going can already consult them. Library files keep the
        // same order in startWatching.
        watched->restore();
        // PreviewEditing is shared by the whole application and can outlive these services. Going
        // through the slot makes a late edit do nothing instead of reaching a destroyed object.
        ui::PreviewEditing::shared().setMarkEdited([copiesHeld](const QList<QUuid>& ids) {
            if (*copiesHeld)
                (*copiesHeld)->markEdited(ids);
        });
        return SessionHooks::FolderServices{std::move(backups), std::move(copies), std::move(watched)};
    };
}

} // namespace

// Finds the window by the identity of its model, not by name or ID. The LibraryWindow may be the
// top-level widget itself or sit anywhere inside it, so both are tried. Hidden windows are passed
// over, and a null model or one without a visible window gives null.
QWidget* QuillbinApp::windowShowing(const ui::LibraryModel* model)
{
    if (!model)
        return nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        auto* library = qobject_cast<ui::LibraryWindow*>(window);
        if (!library)
            library = window->findChild<ui::LibraryWindow*>();
        if (library && &library->model() == model)
            return window;
    }
    return nullptr;
}

// The order of the calls matters. Each step uses members set by earlier ones: the search captures
// `registry_`, the delegate is wired to `desktopSearch_`, and the hooks take a pointer to
// `delegate_`. Moving a step up would make it capture or dereference a pointer that is still null.
QuillbinApp::QuillbinApp(LibraryBootstrap::Environment environment, Platform platform, QObject* parent)
    : QObject(parent)
    , platform_(std::move(platform))
{
    ui::Symbols::installTheme();
    // The window icon belongs to QApplication. Under a plain QCoreApplication the cast gives null
    // and the icon is left alone.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setWindowIcon(applicationIcon());
    // The one settings store for everything made here. Many callbacks keep its address, and
    // chooseRegistry compares that address with the standard store's, so it must be the store
    // itself and not a copy.
    foundation::Defaults& defaults =
        environment.defaults ? *environment.defaults : foundation::Defaults::standard();
    // Older field switches become the layout before any window reads it.
    ui::FieldLayout::migrateDefaults(defaults);
    // The tips are set up once, before any window; at most one a day.
    if (!ui::TipCenter::shared()) {
        // The tip center is shared by the process. Only the instance that set it up records
        // `ownsTips_`, so the destructor does not take away a center that someone else made.
        ui::TipCenter::configure(defaults);
        ownsTips_ = true;
    }
    chooseRegistry(defaults);
    startDesktopSearch(defaults);
    // A registry supplied by the platform keeps the session services it came with; calling this
    // would replace them.
    if (!platform_.registry)
        setFileSessionServices(defaults);
    makeDelegate(defaults);

    // Once per launch, before any window.
    core::InspectorLayout::turnOnCompactOnce(defaults);
    Updater::shared();

    // The hooks are written into the environment before the next call moves it into the bootstrap.
    // A hook added to this local object afterwards would reach nobody.
    setMainLibraryHooks(environment, defaults);
    startBootstrap(std::move(environment));
    declareScenes();
    declareLibraryScenes();
}

// Picks one of three registries: the platform's, the shared one when the standard settings are in
// use, or a private one for any other store. The private one keeps a run on separate settings from
// touching the shared registry, and it is the only one this object owns.
void QuillbinApp::chooseRegistry(foundation::Defaults& defaults)
{
    if (platform_.registry) {
        registry_ = platform_.registry;
    } else if (&defaults == &foundation::Defaults::standard()) {
        registry_ = &LibraryRegistry::shared();
    } else {
        LibraryRegistry::Environment libraries = LibraryRegistry::Environment::standard();
        libraries.defaults = &defaults;
        ownRegistry_ = std::make_unique<LibraryRegistry>(std::move(libraries));
        registry_ = ownRegistry_.get();
    }
}

// The search object is made in any case, since the delegate and the session services refer to it.
// It is offered to the desktop only when the platform supplies a way to serve it.
void QuillbinApp::startDesktopSearch(foundation::Defaults& defaults)
{
    // A chosen search result brings its library forward, opening a library
    // file when needed.
    desktopSearch_ = std::make_unique<ui::ReceiptDesktopSearch>(
        [registry = QPointer<LibraryRegistry>(registry_)](const QString& key) -> ui::LibraryModel* {
            return registry ? registry->showLibrary(key) : nullptr;
        },
        defaults);
    if (platform_.serveDesktopSearch)
        desktopSearchService_ = platform_.serveDesktopSearch(*desktopSearch_);
}

// Starts from the standard services and adds the three steps of a watched folder: make, start and
// stop. The finished set is moved into the registry at the end, so additions belong before that
// line. The desktop search must exist by now, because its pointer is handed on here.
void QuillbinApp::setFileSessionServices(foundation::Defaults& defaults)
{
    // A library file's session has its own backups, search-index feeder and
    // editing copies, as the main library has.
    LibrarySession::Services services = librarySessionServices(defaults, desktopSearch_.get());
    // Each library file watches a folder of its own while it is open.
    services.makeWatchedFolder = [settings = &defaults](ui::CaptureCoordinator& capture,
                                                        const QString& suffix) {
        // The session keeps the watcher as a plain QObject, and the two hooks below cast it back.
        // Making it does not start it: the exclusions and restore() come with startWatching.
        return std::shared_ptr<QObject>(
            std::make_shared<ui::WatchedFolder>(*settings, suffix, watchedFolderEnvironment(capture)));
    };
    services.startWatching = [registry = QPointer<LibraryRegistry>(registry_)](QObject& object) {
        auto* watched = qobject_cast<ui::WatchedFolder*>(&object);
        if (!watched)
            return;
        // Copied out so that the callback below does not need the watcher itself. The suffix tells
        // the registry which library is asking, so that the answer can be about the other ones.
        const QString suffix = watched->keySuffix();
        watched->setOtherFolders(
            [registry] { return registry ? registry->protectedFolders() : QStringList(); });
        watched->setOtherLibrariesFolders([registry, suffix] {
            return registry ? registry->otherWatchedFolders(suffix) : QList<std::pair<QString, QString>>();
        });
        watched->restore();
    };
    services.stopWatching = [](QObject& object) {
        if (auto* watched = qobject_cast<ui::WatchedFolder*>(&object))
            watched->close();
    };
    registry_->setSessionServices(std::move(services));
}

// Gives the delegate its way to the registry and the platform, then closes the loop with the
// desktop search. A chosen result goes from the search to continueSearchActivity, and the
// delegate's openSearchResult hook has ReceiptSpotlight find the library's key and the registry
// show that library.
void QuillbinApp::makeDelegate(foundation::Defaults& defaults)
{
    AppDelegate::Hooks hooks;
    hooks.openLibrary = [this](const QString& package) { registry_->openLibrary(package); };
    hooks.frontmostFileCapture = [this] { return registry_->frontmostFileSession(); };
    hooks.fileCaptures = [this] {
        // Collected anew at each call, because the coordinators belong to sessions that can close.
        // The pointers are for immediate use and not for keeping.
        QList<ui::CaptureCoordinator*> captures;
        for (LibrarySession* session : registry_->sessions())
            captures.append(&session->capture());
        return captures;
    };
    hooks.saveLibraryFiles = [this] { registry_->saveSessions(); };
    hooks.prepareForQuit = [this] { registry_->prepareForQuit(); };
    hooks.cancelQuit = [this] { registry_->cancelQuit(); };
    hooks.activate = [this] { showLibraryWindow(); };
    hooks.openSearchResult = [registry = QPointer<LibraryRegistry>(registry_)](const QString& identifier) {
        ui::ReceiptSpotlight::openItem(identifier, [registry](const QString& key) -> ui::LibraryModel* {
            return registry ? registry->showLibrary(key) : nullptr;
        });
    };
    // When the platform offers no way to ask, the answer is cancel, so unsaved changes are not
    // passed over in silence. Asking goes through libraryWindow(), which opens the main window if
    // there is none to hold the question.
    hooks.askAboutUnsavedChanges = [this](const QString& informative) {
        return platform_.askAboutUnsavedChanges
                   ? platform_.askAboutUnsavedChanges(libraryWindow(), informative)
                   : AppDelegate::QuitAnswer::cancel;
    };
    hooks.tellNotTaken = [this](const QString& title, const QStringList& lines) {
        if (platform_.tell)
            platform_.tell(libraryWindow(), title, lines.join(u'\n'));
    };
    hooks.defaults = &defaults;
    delegate_ = std::make_unique<AppDelegate>(std::move(hooks));
    // A result chosen before the main library is ready waits for it.
    desktopSearch_->setOpenItem([delegate = delegate_.get()](const QString& identifier) {
        delegate->continueSearchActivity(identifier);
    });
}

// Fills the environment in place. The handover, the library directory and the relaunch are set
// whatever the caller brought, since they tie the bootstrap to this object. The other hooks are
// set only where the caller left them empty, which lets a caller replace single services. Needs
// `delegate_` to be made already.
void QuillbinApp::setMainLibraryHooks(LibraryBootstrap::Environment& environment,
                                      foundation::Defaults& defaults)
{
    AppDelegate* delegate = delegate_.get();
    environment.hooks.handToApplication = [delegate](ui::CaptureCoordinator& capture,
                                                     ui::LibraryModel& model) {
        delegate->setMainCapture(&capture);
        delegate->setMainLibraryModel(&model);
    };
    // Receipts move or copy between the main library and every known
    // library file; one that is not open opens in its window.
    environment.hooks.attachLibraryDirectory =
        [registry = QPointer<LibraryRegistry>(registry_)](ui::LibraryModel& model) {
            if (registry)
                ui::LibraryDirectory::setHooks(directoryHooks(*registry, &model));
        };
    // The main library's backups, checked a minute after it opened and then
    // hourly, and its folder of copies, which keeps out of the library's
    // folders.
    if (!environment.hooks.makeFolderServices)
        environment.hooks.makeFolderServices = mainFolderServices(defaults, registry_, folderCopies_);
    // Attachments deleted for good leave the folder of copies too; at start,
    // before the folder's controller exists, straight in its manifest.
    if (!environment.hooks.markPurged)
        environment.hooks.markPurged = [copiesHeld = folderCopies_](const QList<QUuid>& ids) {
            // Looked up at each purge, so one hook serves both times: the manifest is written
            // directly while no controller exists, and a live controller is told instead so that
            // it learns of the change.
            if (*copiesHeld)
                (*copiesHeld)->markPurged(ids);
            else
                exporting::ReceiptFolder::markPurged(ids, ui::ReceiptFolderSync::manifestPath());
        };
    // The main library's receipts in the system's search index. While it
    // is the only library known, its items name none; once library files
    // exist, they name it.
    if (!environment.hooks.makeSpotlight) {
        environment.hooks.makeSpotlight = [settings = &defaults,
                                           search = QPointer<ui::ReceiptDesktopSearch>(desktopSearch_.get()),
                                           registry = QPointer<LibraryRegistry>(registry_)](
                                              const std::shared_ptr<objectstore::ModelContainer>& container) {
            return startSpotlight(
                container, QStringLiteral("main"),
                [registry]() -> std::optional<QString> {
                    // The entries include the main library. One entry means it stands alone and
                    // its items get no name; with one library file there are two, and the name is
                    // given. The count is taken at each call, so the first library file changes
                    // the answer without a restart.
                    if (!registry || registry->directoryEntries().size() < 2)
                        return std::nullopt;
                    return registry->mainName();
                },
                *settings, search);
        };
        // Set together with the maker: the two functions form a pair, and a caller that brought
        // its own way to start indexing keeps its own way to stop it.
        environment.hooks.stopSpotlight = stopSpotlight;
    }
    if (!environment.hooks.makeSyncMonitor) {
        // The monitor's callback may come after the library's model has gone. `window` holds that
        // model, not a widget, and a change arriving too late is dropped.
        environment.hooks.makeSyncMonitor = [](objectstore::ModelContainer&, ui::LibraryModel& model) {
            return std::make_shared<ui::SyncMonitor>(model.container(), core::SyncLog::shared(),
                                                     [window = QPointer<ui::LibraryModel>(&model)] {
                                                         if (window)
                                                             window->noteRemoteChange();
                                                     });
        };
    }
    // Days the application was used on, for when to ask for a review.
    if (!environment.hooks.noteLaunch)
        environment.hooks.noteLaunch = [settings = &defaults](foundation::Date now) {
            ui::ReviewPrompt::noteLaunch(now, *settings);
        };
    // Sends a relaunch asked for by the bootstrap through relaunch(), which puts the quit question
    // first and starts the new instance only after it.
    environment.relaunchApplication = [this] { relaunch(); };
    if (!environment.hooks.openPendingSpotlightItem)
        environment.hooks.openPendingSpotlightItem = [delegate] { delegate->openPendingSearchResult(); };
}

// Takes over the finished environment, then joins the bootstrap and the registry, which was made
// earlier and knows nothing of the main library yet. The appearance is applied as soon as the
// bootstrap exists, because its settings are read from there.
void QuillbinApp::startBootstrap(LibraryBootstrap::Environment environment)
{
    bootstrap_ = std::make_unique<LibraryBootstrap>(std::move(environment));
    applyAppearance();
    connect(bootstrap_.get(), &LibraryBootstrap::stateChanged, this, [this] {
        if (bootstrap_->state().kind == LibraryBootstrap::State::Kind::failed)
            delegate_->mainLibraryFailed(bootstrap_->state().readOnly);
    });
    // The registry asks for the main library at each call and does not keep it: the model is null
    // until the library is open. Region and currency are likewise read from the settings when
    // asked, so new library files take the values of that moment.
    registry_->mainModel = [bootstrap = bootstrap_.get()] { return bootstrap->libraryModel(); };
    registry_->mainRegion = [bootstrap = bootstrap_.get()] {
        return mainRegionAndCurrency(*bootstrap).first;
    };
    registry_->mainCurrency = [bootstrap = bootstrap_.get()] {
        return mainRegionAndCurrency(*bootstrap).second;
    };
    registry_->relaunch = [this] { relaunch(); };
    // The presence of a sync monitor is what counts as syncing here. Services can come and go, so
    // the registry is told again at every change.
    connect(bootstrap_.get(), &LibraryBootstrap::servicesChanged, this,
            [this] { registry_->setMainSyncs(bootstrap_->syncMonitor() != nullptr); });
    // The scanner window names its library as it is called now.
    connect(registry_, &LibraryRegistry::mainNameChanged, this, &QuillbinApp::showScannerLibrary);
    connect(registry_, &LibraryRegistry::knownChanged, this, &QuillbinApp::showScannerLibrary);
}

// The order is deliberate. The desktop service goes first because it holds a reference to the
// search. The attachment presenter captures this object, so it is emptied before the windows go.
// The windows are destroyed explicitly, as they hold references to the bootstrap and the registry,
// which must still be there.
QuillbinApp::~QuillbinApp()
{
    // No search from the desktop while the libraries close.
    desktopSearchService_.reset();
    ui::AttachmentWindows::setPresenter({});
    // Windows go before the library they show.
    scenes_.destroyAll();
    if (ownsTips_)
        ui::TipCenter::replaceShared(nullptr);
}

// Declares the main library window and the attachment window. Nothing is built here; each `make`
// runs when its scene is opened, which is why the factories can use the state of the bootstrap as
// it is then.
void QuillbinApp::declareScenes()
{
    SceneManager::Scene library;
    library.identifier = QStringLiteral("library");
    library.title = tr("Tallyworth");
    library.defaultSize = QSize(1240, 780);
    library.make = [this](const std::optional<QUuid>&) -> QWidget* {
        auto* window = new LibraryMainWindow(*this);
        // The library's name, shown as it stands, also after a rename; once
        // the library is open and library files are known, where it lives.
        const auto title = [this, window] {
            const bool ready = bootstrap_->state().kind == LibraryBootstrap::State::Kind::ready &&
                               bootstrap_->libraryModel();
            window->setWindowTitle(LibraryWindows::titleWithSubtitle(
                registry_->mainName(), ready ? LibraryWindows::mainSubtitle(*registry_) : QString()));
        };
        // Called once by hand, since the signals below report only later changes. The window is
        // the context of these connections, so they end when it is destroyed and the captured
        // pointer is not used afterwards.
        title();
        connect(registry_, &LibraryRegistry::mainNameChanged, window, title);
        connect(registry_, &LibraryRegistry::knownChanged, window, title);
        connect(registry_, &LibraryRegistry::mainSyncsChanged, window, title);
        connect(bootstrap_.get(), &LibraryBootstrap::stateChanged, window, title);
        connect(bootstrap_.get(), &LibraryBootstrap::servicesChanged, window, title);
        window->setMinimumSize(900, 480);
        RootView::Actions actions;
        actions.reveal = platform_.reveal;
        actions.showRestoreMessage = [this](QWidget* parent, const QString& message) {
            if (platform_.tell)
                platform_.tell(parent, tr("Restore"), message);
        };
        window->setCentralWidget(new RootView(*bootstrap_, std::move(actions), window));
        buildMenuBar(*window, *this, LibraryCommands::Dialogs::standard(), menuServices(*this, platform_));
        LibraryWindows::attachWindow(*registry_, *window, LibraryRef::main());
        // Once the window is up, as its root view's start.
        QTimer::singleShot(0, this, &QuillbinApp::handMainLibraryToRegistry);
        return window;
    };
    scenes_.declare(std::move(library));

    // The window shows the attachment in the open library whose store holds it.
    SceneManager::Scene attachment;
    attachment.identifier = QStringLiteral("attachment");
    attachment.title = tr("Attachment");
    attachment.defaultSize = QSize(760, 900);
    attachment.keyedByUUID = true;
    // Gives no window without an ID, or when no open library holds the attachment. The main
    // library's model is passed along because the registry's own sessions are those of library
    // files.
    attachment.make = [this](const std::optional<QUuid>& value) -> QWidget* {
        if (!value)
            return nullptr;
        ui::LibraryModel* model = registry_->modelHoldingAttachment(*value, bootstrap_->libraryModel());
        if (!model)
            return nullptr;
        return ui::AttachmentWindows::makeWindow(*value, *model);
    };
    // Over the library window it belongs to, not wherever the desktop puts it.
    attachment.place = [](QWidget& window) {
        const auto* viewer = qobject_cast<const ui::AttachmentViewer*>(&window);
        QWidget* library = viewer ? windowShowing(viewer->library()) : nullptr;
        if (!library)
            return;
        // The library's frame is what the window is centred on, and the screen's free area is the
        // bound. The result has a size as well as a position, so both are applied. When the
        // library window is not visible, the code has already returned and the placement is left
        // as it was.
        const QScreen* screen = library->screen();
        const QRect placed = SceneManager::centred(window.size(), library->frameGeometry(),
                                                   screen ? screen->availableGeometry() : QRect());
        window.resize(placed.size());
        window.move(placed.topLeft());
    };
    scenes_.declare(std::move(attachment));
    // Lets code that knows only an attachment's ID open its window through this scene. The
    // callback captures this object, so the destructor clears it.
    ui::AttachmentWindows::setPresenter(
        [this](const QUuid& id) { scenes_.open(QStringLiteral("attachment"), id); });
}

void QuillbinApp::declareLibraryScenes()
{
    scenes_.declare(fileLibraryWindowScene());
    scenes_.declare(librariesWindowScene());
    scenes_.declare(BackupsWindow::declaration(*this, platform_.reveal));
    scenes_.declare(settingsWindowScene());
    scenes_.declare(scannerWindowScene());
    scenes_.declare(helpWindowScene());
}

SceneManager::Scene QuillbinApp::fileLibraryWindowScene()
{
    SceneManager::Scene file;
    file.identifier = LibraryWindows::fileLibraryScene.toString();
    file.title = tr("Library");
    file.defaultSize = QSize(1240, 780);
    file.keyedByUUID = true;
    // Each library file has its own window, keyed by the UUID it is opened with. The window
    // receives that UUID and the registry, not a session, and its session may be absent;
    // libraryOfWindow allows for this.
    file.make = [this](const std::optional<QUuid>& value) -> QWidget* {
        auto* window = new FileLibraryWindow(
            value, *registry_,
            [this](const QString& scene, const std::optional<QUuid>& id) { openWindow(scene, id); });
        buildMenuBar(*window, *this, LibraryCommands::Dialogs::standard(), menuServices(*this, platform_));
        return window;
    };
    return file;
}

SceneManager::Scene QuillbinApp::librariesWindowScene()
{
    SceneManager::Scene libraries;
    libraries.identifier = LibraryWindows::librariesScene.toString();
    libraries.title = tr("Libraries");
    libraries.defaultSize = QSize(620, 380);
    libraries.make = [this](const std::optional<QUuid>&) -> QWidget* {
        // LibrariesWindow is only the content here. The QMainWindow around it carries the menu bar
        // and deletes itself, content included, when it is closed.
        auto* window = new QMainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(tr("Libraries"));
        window->setCentralWidget(new LibrariesWindow(
            *registry_,
            [this](const QString& scene, const std::optional<QUuid>& id) { openWindow(scene, id); },
            platform_.reveal, window));
        buildMenuBar(*window, *this, LibraryCommands::Dialogs::standard(), menuServices(*this, platform_));
        return window;
    };
    return libraries;
}

// The settings window, one for the application.
SceneManager::Scene QuillbinApp::settingsWindowScene()
{
    SceneManager::Scene settings;
    settings.identifier = SettingsWindow::scene.toString();
    settings.title = tr("Settings");
    settings.defaultSize = QSize(900, 640);
    // The services are put together anew for each settings window. Most are callbacks, so the
    // captures, the front library and the menu entry are looked up when the page asks; the cloud
    // entitlement is a value, read once as the window is made.
    settings.make = [this](const std::optional<QUuid>&) -> QWidget* {
        SettingsView::Services services;
        services.captures = [this] { return delegate_->allCaptures(); };
        services.relaunch = [this] { bootstrap_->relaunch(); };
        services.frontmostLibrary = [this] { return registry_->frontmostLibrary(); };
        services.backups = ui::BackupsSettings::Actions::standard();
        services.backups.reveal = platform_.reveal;
        services.brokenOpenWithEntry = [this] {
            return desktop::PDFMenuLink::brokenPDFMenuLinkPath(bootstrap_->defaults(),
                                                               desktop::AppLocation::current());
        };
        services.addOpenWithEntry = [this](QWidget* parent) {
            OpenWithEntry entry(bootstrap_->defaults(), desktop::AppLocation::current(),
                                OpenWithEntry::Alerts::standard());
            return entry.add(parent);
        };
        // The scanner folder callbacks need the settings store alone, so they capture its address
        // and not this object.
        foundation::Defaults* settings = &bootstrap_->defaults();
        services.scannerFolder = LibrarySettingsForm::ScannerFolder{
            [settings] { return ui::ScannerFolder::savedFolder(*settings); },
            [settings](QWidget* parent) { return ui::ScannerFolder::chooseFolder(*settings, parent); },
            [settings] { ui::ScannerFolder::forgetFolder(*settings); }};
        services.hasCloudEntitlement = core::CloudSync::hasContainerEntitlement();
        services.syncLog = &core::SyncLog::shared();
        services.agents = platform_.agents;
        return new SettingsWindow(*bootstrap_, *registry_, std::move(services));
    };
    return settings;
}

// Scanning straight into the library of the window the scanner was
// asked from, one window for the application.
SceneManager::Scene QuillbinApp::scannerWindowScene()
{
    SceneManager::Scene scanner;
    scanner.identifier = scannerScene.toString();
    scanner.title = tr("Scan from Scanner");
    scanner.defaultSize = QSize(980, 660);
    scanner.make = [this](const std::optional<QUuid>&) -> QWidget* {
        // The view needs importScan when it is constructed, and importScan needs the view to
        // report a failure. The shared slot breaks the circle: it is empty during construction,
        // filled right after, and null again once the window has closed.
        auto held = std::make_shared<QPointer<ui::ScanFromScannerView>>();
        auto importScan = [this, held](const QByteArray& bytes, const QString& name) {
            // Read for each scan and not when the window is made. Asking for the scanner from
            // another library therefore redirects a window that is already open. Without a choice
            // the main library is meant.
            const LibraryRef library = scannerLibrary_.value_or(LibraryRef::main());
            ui::CaptureCoordinator* target = nullptr;
            // A library file counts only while it has a session, and the main library only once it
            // is ready. Otherwise `target` stays null, and the scan is refused with a message
            // naming the library.
            if (const auto id = library.fileID()) {
                if (LibrarySession* session = registry_->session(*id))
                    target = &session->capture();
            } else if (bootstrap_->state().kind == LibraryBootstrap::State::Kind::ready) {
                target = bootstrap_->capture();
            }
            if (!target) {
                // Never into another library than the one named.
                if (*held)
                    (*held)->failed(tr("“%1” isn’t open. Open it, then scan again.")
                                        .arg(registry_->libraryName(library.fileID())));
                return false;
            }
            return target->intakeFiles({{bytes, name}}).tookAnything();
        };
        // The platform may supply its own scanner backend; without one, SANE is used.
        auto* view = new ui::ScanFromScannerView(
            importScan, platform_.makeScanner ? platform_.makeScanner : scanner::makeSaneBackend);
        *held = view;
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(tr("Scan from Scanner"));
        return view;
    };
    return scanner;
}

// The help, one window for the application, always starting at its
// first topic; it has no menu bar, whose Find would take its Ctrl+F.
SceneManager::Scene QuillbinApp::helpWindowScene()
{
    SceneManager::Scene help;
    help.identifier = helpScene.toString();
    help.title = tr("Tallyworth Help");
    help.defaultSize = QSize(880, 620);
    help.make = [](const std::optional<QUuid>&) -> QWidget* {
        auto* view = new ui::HelpView({core::CloudSync::hasContainerEntitlement()});
        view->setAttribute(Qt::WA_DeleteOnClose);
        // With no menu bar there is no Close command to carry a shortcut, so the window is given
        // closing keys of its own.
        ui::closesWithKeys(*view);
        view->setWindowTitle(tr("Tallyworth Help"));
        return view;
    };
    return help;
}

void QuillbinApp::openWindow(const QString& scene, const std::optional<QUuid>& value)
{
    scenes_.open(scene, value);
}

// The location and the way to open windows are handed over first, because the two calls after them
// open libraries that need windows. Queued libraries go before those reopened from the last
// launch. This follows each making of the main window, so it can run more than once.
void QuillbinApp::handMainLibraryToRegistry()
{
    registry_->setMainLocation(bootstrap_->location());
    registry_->setOpenWindow(
        [this](const QString& scene, const std::optional<QUuid>& id) { openWindow(scene, id); });
    registry_->openPendingLibraries();
    LibraryWindows::reopenAtLaunch(*registry_);
}

// Returns the main window and opens it when it does not exist yet, so callers that only want a
// parent for a message can bring it up. The result is null if the scene gives something other than
// a QMainWindow.
QMainWindow* QuillbinApp::libraryWindow()
{
    if (auto* window = qobject_cast<QMainWindow*>(scenes_.window(QStringLiteral("library"))))
        return window;
    return qobject_cast<QMainWindow*>(scenes_.open(QStringLiteral("library")));
}

void QuillbinApp::showLibraryWindow()
{
    scenes_.open(QStringLiteral("library"));
}

QuillbinApp::FocusedLibrary QuillbinApp::focusedLibrary() const
{
    return libraryOfWindow(QApplication::activeWindow());
}

// A library file's window answers with its session's parts, the main window with the bootstrap's
// once that is ready. Everything else gives an empty result: no window, the settings window, or a
// file window whose session is missing. Callers must expect null pointers.
QuillbinApp::FocusedLibrary QuillbinApp::libraryOfWindow(const QWidget* key) const
{
    if (const auto* file = qobject_cast<const FileLibraryWindow*>(key)) {
        LibrarySession* session = file->session();
        return session ? FocusedLibrary{&session->model(), &session->actions(), &session->capture(),
                                        session->backups()}
                       : FocusedLibrary{};
    }
    if (!key || key != scenes_.window(QStringLiteral("library")) ||
        bootstrap_->state().kind != LibraryBootstrap::State::Kind::ready)
        return {};
    return {bootstrap_->libraryModel(), bootstrap_->receiptActions(), bootstrap_->capture(),
            bootstrap_->backups()};
}

// Chooses the library in three steps: that of the given model, else the front one, else the main
// one. The choice is stored before the window opens, since scans read it, and the name is shown
// afterwards, since that needs the window. With no model and library file B in front, the scans go
// into B.
void QuillbinApp::openScanner(ui::LibraryModel* model)
{
    std::optional<LibraryRef> library = model ? registry_->libraryOfModel(*model) : std::nullopt;
    if (!library)
        library = registry_->frontmostLibrary();
    scannerLibrary_ = library.value_or(LibraryRef::main());
    scenes_.open(scannerScene.toString());
    showScannerLibrary();
}

// Does nothing while the scanner window is closed or no library has been chosen, so it can be
// connected to every change of name without further checks.
void QuillbinApp::showScannerLibrary()
{
    auto* view = qobject_cast<ui::ScanFromScannerView*>(scenes_.window(scannerScene.toString()));
    if (view && scannerLibrary_)
        view->setLibraryName(registry_->libraryName(scannerLibrary_->fileID()));
}

// True means that the quit is decided, not that the application has ended. Once `quitting_` is
// set, further calls answer true without asking again; a refused quit leaves it false, so the next
// request asks anew.
bool QuillbinApp::requestQuit()
{
    if (quitting_)
        return true;
    if (!delegate_->confirmQuit())
        return false;
    quitting_ = true;
    QCoreApplication::quit();
    return true;
}

// Works in steps that can be taken back: confirm the quit, stop listening, start the new instance,
// and only then quit. Listening stops first so that the two instances do not listen at the same
// time.
void QuillbinApp::relaunch()
{
    // The quit is decided first: a new instance starts only when this one
    // will certainly end.
    if (quitting_ || !delegate_->confirmQuit())
        return;
    if (platform_.stopListening)
        platform_.stopListening();
    // A platform that cannot start an instance counts as a failed start. The steps are then
    // undone: the quit is cancelled and listening resumes before the message is shown. `quitting_`
    // is still false here, so a later quit or relaunch asks as usual.
    if (!platform_.startNewInstance || !platform_.startNewInstance()) {
        // Nothing ends: every library goes on as before.
        delegate_->cancelQuit();
        if (platform_.resumeListening)
            platform_.resumeListening();
        if (platform_.tell)
            platform_.tell(libraryWindow(), tr("Tallyworth could not start again"),
                           tr("Quit Tallyworth and open it again to finish."));
        return;
    }
    quitting_ = true;
    QCoreApplication::quit();
}

// `kept` goes one way only: along with the files to the delegate, or, when there are no files, it
// is called here if it is set. An empty list does not consult the front library, so a bare launch
// request brings the main window forward.
void QuillbinApp::openFiles(const QStringList& paths, std::function<void()> kept)
{
    // The library that takes the files comes forward: the front library
    // file's, decided before any window moves, or else the main library.
    const std::optional<LibraryRef> front = paths.isEmpty() ? std::nullopt : registry_->frontmostLibrary();
    // A library file takes the files only if it has an open session; otherwise they go to the main
    // library. They are handed over before its window is raised, while the delegate, which asks
    // the registry for the frontmost file session, still finds the same one.
    if (front && !front->isMain() && registry_->session(front->id)) {
        delegate_->handleOpenedURLs(paths, std::move(kept));
        registry_->showWindow(*front);
        return;
    }
    showLibraryWindow();
    if (!paths.isEmpty())
        delegate_->handleOpenedURLs(paths, std::move(kept));
    else if (kept)
        kept();
}

// True means that a paste was begun, not that anything was added, because the reading goes on in
// the background. It is false when the clipboard offers no data or no library can take it.
bool QuillbinApp::pasteIntoLibrary()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ui::CaptureCoordinator* target = delegate_->captureTarget();
    if (!data || !target)
        return false;
    // Files copied by name and pictures copied as data, read off the GUI thread.
    ui::ReceiptDrop::pasteInto(*data, *target);
    return true;
}

// Judges by the kinds of data on offer and reads none of it. Whether a library is there to take
// the data is decided in pasteIntoLibrary.
bool QuillbinApp::canPaste(const QMimeData& data)
{
    return AppDelegate::canReadReturnedData(data) || data.hasUrls() || data.hasImage();
}

void QuillbinApp::copyDiagnostics(ui::LibraryModel* model) const
{
    // The front window's library for its counts; the main library for the rest.
    ui::Diagnostics::Inputs inputs;
    // The given model supplies the counts, while the folder, backups and sync lines below come
    // from the bootstrap, even when the command was used in a library file's window. Parts that
    // are missing are left unset.
    inputs.model = model ? model : bootstrap_->libraryModel();
    if (const auto& location = bootstrap_->location())
        inputs.libraryFolder = location->folder;
    // The backups as the coordinator keeps them: no folder read here.
    if (const auto* coordinator = qobject_cast<const ui::BackupCoordinator*>(bootstrap_->backups())) {
        const auto& backups = coordinator->backups();
        ui::Diagnostics::BackupsSummary summary;
        summary.count = static_cast<int>(backups.size());
        // Relies on the coordinator keeping its list newest first. With an empty list the count is
        // 0 and `latest` stays unset.
        if (!backups.isEmpty())
            summary.latest = backups.first().info.createdAt;
        summary.automatic = coordinator->automatic();
        summary.lastError = coordinator->lastError();
        inputs.backups = summary;
    }
    if (const auto* monitor = qobject_cast<const ui::SyncMonitor*>(bootstrap_->syncMonitor()))
        inputs.syncLines = monitor->diagnosticLines();
    // The counts and the folder's size are read on a worker: the clipboard
    // takes the report when it is there, with its progress over the window
    // the command came from when that takes long.
    ui::Diagnostics::copyToClipboard(inputs, QApplication::activeWindow());
}

void QuillbinApp::checkForUpdates(QWidget* parent)
{
    Updater::shared().checkForUpdates(parent);
}

QIcon QuillbinApp::applicationIcon()
{
    return QIcon(QStringLiteral(":/Quillbin/tallyworth.svg"));
}

// Shows the box without blocking and returns it. It deletes itself when closed, so a caller may
// use the pointer only while the box is open. Plain text keeps characters such as < in a
// translation from being read as markup.
QMessageBox* QuillbinApp::showAbout(QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setWindowTitle(tr("About Tallyworth"));
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("Tallyworth %1").arg(QCoreApplication::applicationVersion()));
    box->setInformativeText(tr("A library of your receipts, invoices, bills and refunds."));
    // Qt creates this label when the informative text is set, so the lookup has to follow that
    // call. The name is internal to Qt; if it is not found, the box merely keeps its natural
    // width.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setMinimumWidth(280);
    box->setIconPixmap(applicationIcon().pixmap(QSize(64, 64), box->devicePixelRatio()));
    box->setStandardButtons(QMessageBox::Ok);
    // With a parent only that window is blocked. Without one there is no window to be modal to, so
    // the whole application is.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
    return box;
}

// Reads the settings through the bootstrap, so it may be called only once that exists;
// startBootstrap does so right after making it, before any window is opened.
void QuillbinApp::applyAppearance()
{
    // "light" and "dark" choose an appearance; anything else follows the system.
    Appearance::apply(bootstrap_->defaults());
}

} // namespace qb::app
