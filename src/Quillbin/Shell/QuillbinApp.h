#pragma once

#include "AppDelegate.h"
#include "SceneManager.h"

#include "Quillbin/Libraries/LibraryRegistry.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBUI/Services/ReceiptDesktopSearch.h"

#include "Platform/Scanner/ScannerBackend.h"

#include <QIcon>
#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMessageBox;
class QMimeData;

namespace qb::ui {
class AgentService;
class ReceiptFolderSync;
} // namespace qb::ui

namespace qb::app {

// The application object: runs the once-per-launch settings work, owns the
// one start-up object and the application delegate, declares the windows
// and builds the menu bar. GUI thread only; one per process.
class QuillbinApp : public QObject {
    Q_OBJECT

public:
    struct Platform {
        // Shows a folder in the file manager.
        std::function<void(const QString& folder)> reveal;
        // Starts a new instance of the application; false when it did not start.
        std::function<bool()> startNewInstance;
        // Stops and restarts taking files from other launches (around a
        // relaunch, so that the new instance can take over).
        std::function<void()> stopListening;
        std::function<void()> resumeListening;
        // Modal alerts; tests give their own.
        std::function<AppDelegate::QuitAnswer(QWidget* parent, const QString& informative)>
            askAboutUnsavedChanges;
        std::function<void(QWidget* parent, const QString& title, const QString& text)> tell;
        // The registry of library files; none: the process's own, or one
        // of its own over the settings given to the start-up.
        LibraryRegistry* registry = nullptr;
        // The agent service the Agents pane works with; none leaves the pane out.
        ui::AgentService* agents = nullptr;
        // Serves the receipts of the open libraries to the desktop's search
        // for as long as the answer lives; none: not served.
        std::function<std::unique_ptr<QObject>(searchindex::DesktopSearchSource&)> serveDesktopSearch;
        // The scanner library of the scanner window; SANE when none.
        std::function<std::unique_ptr<scanner::ScannerBackend>()> makeScanner;
    };

    QuillbinApp(LibraryBootstrap::Environment environment, Platform platform, QObject* parent = nullptr);
    ~QuillbinApp() override;

    AppDelegate& delegate() { return *delegate_; }
    LibraryBootstrap& bootstrap() { return *bootstrap_; }
    // The help window's scene.
    static constexpr QStringView helpScene = u"help";
    // The "Scan from Scanner" window's scene.
    static constexpr QStringView scannerScene = u"scanner";

    SceneManager& scenes() { return scenes_; }
    LibraryRegistry& registry() { return *registry_; }
    // The receipts of the open libraries as the desktop's search finds them.
    ui::ReceiptDesktopSearch& desktopSearch() { return *desktopSearch_; }
    // Opens a window of a scene, as the registry and the windows ask.
    void openWindow(const QString& scene, const std::optional<QUuid>& value);
    // The main library's window ("library"), made on first use.
    QMainWindow* libraryWindow();
    void showLibraryWindow();

    // What the menu bar acts on: the library of the key window, when that
    // window shows a library; nothing otherwise.
    struct FocusedLibrary {
        ui::LibraryModel* model = nullptr;
        ui::ReceiptActions* actions = nullptr;
        ui::CaptureCoordinator* capture = nullptr;
        // The library's backup coordinator, when it has one.
        QObject* backups = nullptr;
    };
    FocusedLibrary focusedLibrary() const;
    // The library `window` shows, as focusedLibrary() answers for the key
    // window; nothing for a window that shows none.
    FocusedLibrary libraryOfWindow(const QWidget* window) const;

    // The scanner window, scanning into the library of `model` (the
    // library in front when none) until it is opened for another.
    void openScanner(ui::LibraryModel* model);
    // The library the scanner window scans into; none before it opened.
    const std::optional<LibraryRef>& scannerLibrary() const { return scannerLibrary_; }

    // The open window that shows the library of `model`; none when no
    // window on screen does.
    static QWidget* windowShowing(const ui::LibraryModel* model);

    // Quits through the quit flow; false when the person cancelled.
    bool requestQuit();
    // Ends this process and starts a new one, once quitting is certain.
    void relaunch();
    // Files opened with the application (or a second launch): the main
    // window comes forward and the files are taken in. `kept` is called
    // once they are kept (see AppDelegate::handleOpenedURLs()).
    void openFiles(const QStringList& paths, std::function<void()> kept = {});
    // Takes a pasted PDF or picture in; false when nothing was made.
    bool pasteIntoLibrary();
    // Whether the clipboard holds something Paste can take in.
    static bool canPaste(const QMimeData& data);
    void checkForUpdates(QWidget* parent);
    // Help > About: the application's icon, name, version and purpose, in a
    // box window-modal over `parent`; answers the box (it deletes itself
    // when closed).
    QMessageBox* showAbout(QWidget* parent);
    // The application's icon, which its windows carry.
    static QIcon applicationIcon();
    // Help > Copy Diagnostics: the report of `model`'s library (the main
    // library's when none) on the clipboard once it is made, on a worker.
    void copyDiagnostics(ui::LibraryModel* model) const;

    bool isQuitting() const { return quitting_; }

private:
    // Whether this application set up the process's tips (and ends them).
    bool ownsTips_ = false;

    // The constructor's steps, in its order.
    // The platform's registry of library files, the shared one, or one of
    // this application's own over `defaults`.
    void chooseRegistry(foundation::Defaults& defaults);
    // A chosen search result brings its library forward.
    void startDesktopSearch(foundation::Defaults& defaults);
    // Assumes: the registry is this application's choice. A library file's
    // session gets what the main library's has, and a watched folder.
    void setFileSessionServices(foundation::Defaults& defaults);
    // What the platform's application events reach.
    void makeDelegate(foundation::Defaults& defaults);
    // Assumes: the delegate made. What the main library's start-up calls,
    // where `environment` leaves it to this application.
    void setMainLibraryHooks(LibraryBootstrap::Environment& environment, foundation::Defaults& defaults);
    // Starts the main library and ties the registry to it.
    void startBootstrap(LibraryBootstrap::Environment environment);
    void declareScenes();
    void declareLibraryScenes();
    // The windows declareLibraryScenes() declares.
    SceneManager::Scene fileLibraryWindowScene();
    SceneManager::Scene librariesWindowScene();
    SceneManager::Scene settingsWindowScene();
    SceneManager::Scene scannerWindowScene();
    SceneManager::Scene helpWindowScene();
    // The main library is ready: the registry learns of it, and the library
    // files that waited or were open at the last quit open.
    void handMainLibraryToRegistry();
    void applyAppearance();

    Platform platform_;
    // Before the libraries, which join it, and the service, which asks it.
    std::unique_ptr<ui::ReceiptDesktopSearch> desktopSearch_;
    std::unique_ptr<QObject> desktopSearchService_;
    SceneManager scenes_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<LibraryBootstrap> bootstrap_;
    std::unique_ptr<LibraryRegistry> ownRegistry_;
    LibraryRegistry* registry_ = nullptr;
    // The main library's folder of copies, once its start-up made it.
    std::shared_ptr<QPointer<ui::ReceiptFolderSync>> folderCopies_ =
        std::make_shared<QPointer<ui::ReceiptFolderSync>>();
    bool quitting_ = false;
    std::optional<LibraryRef> scannerLibrary_;
    // The library's name as the scanner window shows it.
    void showScannerLibrary();
};

} // namespace qb::app
