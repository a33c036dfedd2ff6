#pragma once

#include "KnownLibrary.h"
#include "LibraryRef.h"
#include "LibrarySession.h"
#include "LibraryVolumes.h"
#include "QBAgent/Libraries/AgentLibrary.h"

#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Storage/LibraryCopy.h"
#include "QBCore/Storage/LibraryFileInfo.h"
#include "QBCore/Storage/LibraryLocation.h"
#include "QBCore/Storage/StorageError.h"
#include "QBUI/WindowModel/LibraryDirectory.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {
class CaptureCoordinator;
class LibraryModel;
} // namespace qb::ui

namespace qb::app {

using agent::AgentLibrary;

// Every library of the application: the main library (a few fields handed
// over by the start-up) and the library files the person created or opened,
// with the known list, the open session of each library file, the messages
// of failed opens and of restores carried out at open, and the operations
// that open, create, copy, rename and trash library files.
//
// One per process (shared()), on the GUI thread; tests make their own with
// an Environment of theirs. Alerts and file panels go through Environment
// hooks, so nothing here blocks on a dialog. Library windows register
// themselves in windowLibraries() (keyed by the top-level QWidget's address)
// and close when their session goes (sessionsChanged, libraryTrashed).
class LibraryRegistry : public QObject {
    Q_OBJECT

public:
    using Known = KnownLibrary;

    // A modal alert with the platform's single default button.
    struct Alert {
        QString message;
        QString informative;

        friend bool operator==(const Alert&, const Alert&) = default;
    };

    // A file panel: `open` chooses an existing package, `save` a new place.
    // The answer is the chosen path (a save panel appends ".tallyworth"),
    // or none when the person cancelled.
    struct Panel {
        enum class Kind { open, save };
        Kind kind = Kind::open;
        QString title;
        QString message;
        QString prompt;
        QString proposedName;
        // Empty: where the platform chooses.
        QString startFolder;

        friend bool operator==(const Panel&, const Panel&) = default;
    };
    using PanelAnswer = std::function<void(const std::optional<QString>& path)>;

    // Opens a window of a scene by identifier ("library", "file-library"
    // with the library's id, "libraries", ...).
    using OpenWindow = std::function<void(const QString& scene, const std::optional<QUuid>& value)>;

    struct Environment {
        foundation::Defaults* defaults = nullptr;
        std::function<core::StorageResult<QString>()> librariesFolder;
        std::function<core::StorageResult<QString>()> backupsFolder;
        std::function<foundation::Date()> now;
        std::function<foundation::Locale()> locale;
        // LastWrittenBy of packages written here; appVersionText() by default.
        QString appVersion;
        const LibraryVolumes* volumes = nullptr;
        // Moves a file or folder to the person's Trash; false with the
        // system's words in `error` when it could not.
        std::function<bool(const QString& path, QString* error)> moveToTrash;
        std::function<void(const Alert&)> alert;
        std::function<void(const Panel&, PanelAnswer)> showPanel;
        // Brings the application to the front.
        std::function<void()> activate;
        // Top-level windows, front to back (see frontmostLibrary); none:
        // the active window, then the library windows in the order they
        // were last activated.
        std::function<QList<quintptr>()> windowsFrontToBack;
        LibrarySession::Services sessionServices;
        // The watched folder's stored settings of a library by its suffix:
        // the folder stored, and their removal.
        std::function<std::optional<QString>(const QString& suffix)> storedWatchedFolder;
        std::function<void(const QString& suffix)> removeWatchedFolderSettings;
        // The folder a watched folder or folder of copies object uses now.
        std::function<std::optional<QString>(QObject& service)> serviceFolder;

        // The application's own: standard settings and folders, the clock,
        // the current locale, QStorageInfo, the freedesktop Trash and
        // message boxes and file dialogs over the active window.
        static Environment standard();
    };

    explicit LibraryRegistry(Environment environment, QObject* parent = nullptr);
    ~LibraryRegistry() override;

    // The process's registry, made on first use with Environment::standard().
    static LibraryRegistry& shared();

    // The services each library file's session builds from now on (the
    // application's own; tests leave them out).
    void setSessionServices(LibrarySession::Services services) { env_.sessionServices = std::move(services); }

    foundation::Defaults& defaults() const { return *env_.defaults; }
    const Environment& environment() const { return env_; }

    // --- Stored state -------------------------------------------------------

    // Known library files, most recent first.
    const QList<Known>& known() const { return known_; }
    // The first entry with `id`; none when not known.
    std::optional<Known> knownEntry(const QUuid& id) const;

    // The open session of each open library file.
    LibrarySession* session(const QUuid& id) const;
    QList<QUuid> sessionIDs() const;
    QList<LibrarySession*> sessions() const;

    // The message of the last failed open, by library id.
    const QHash<QUuid, QString>& failures() const { return failures_; }
    std::optional<QString> failure(const QUuid& id) const;
    // The message about a restore carried out at open, shown once.
    const QHash<QUuid, QString>& restoreMessages() const { return restoreMessages_; }
    std::optional<QString> restoreMessage(const QUuid& id) const;
    void removeRestoreMessage(const QUuid& id);

    // Where each known package was last found (refreshLocations).
    const QHash<QUuid, QString>& locations() const { return locations_; }

    // The main library's display name; every assignment is stored under
    // "libraryFiles.mainName".
    const QString& mainName() const { return mainName_; }
    void setMainName(const QString& name);
    bool mainSyncs() const { return mainSyncs_; }
    void setMainSyncs(bool syncs);
    const std::optional<core::LibraryLocation>& mainLocation() const { return mainLocation_; }
    void setMainLocation(std::optional<core::LibraryLocation> location);
    // The main library's services while they exist.
    QPointer<QObject> mainWatchedFolder;
    QPointer<QObject> mainFolderCopies;
    // The main library's window model while it exists.
    std::function<ui::LibraryModel*()> mainModel;
    // The main library's region and base currency, which new library files
    // take; until the start-up sets them, the United States and its own
    // currency (an empty text: the region's).
    std::function<core::RegionProfile()> mainRegion;
    std::function<QString()> mainCurrency;
    // Relaunches the application; does nothing until the start-up sets it.
    std::function<void()> relaunch;

    // The window-opening action, stored by every view that has one.
    const OpenWindow& openWindow() const { return openWindow_; }
    void setOpenWindow(OpenWindow open);
    bool hasOpenWindow() const { return bool(openWindow_); }

    // Packages asked to open before a window-opening action existed.
    const QStringList& pendingOpen() const { return pendingOpen_; }
    bool isQuitting() const { return isQuitting_; }
    bool reopened() const { return reopened_; }
    void setReopened() { reopened_ = true; }
    // Library files opened for an agent that have no window.
    const QSet<QUuid>& openForAgentsOnly() const { return openForAgentsOnly_; }
    // Takes `id` out of openForAgentsOnly (a window now shows it), recording
    // the open libraries when it was there.
    void windowShows(const QUuid& id);
    // The library each registered window shows.
    QHash<quintptr, LibraryRef>& windowLibraries() { return windowLibraries_; }
    const QHash<quintptr, LibraryRef>& windowLibraries() const { return windowLibraries_; }
    // A registered window came to the front (it was shown for the first
    // time, or activated).
    void noteWindowActivated(quintptr window);
    // A registered window closed or went away.
    void forgetWindow(quintptr window);
    // The registered windows, the one activated last first.
    const QList<quintptr>& windowsByActivation() const { return activationOrder_; }

    // --- The known list -----------------------------------------------------

    // Writes `known` under "libraryFiles.known". Before the first write over
    // a stored value that did not decode whole, that raw value is kept under
    // "libraryFiles.known.backup".
    void saveKnown();
    // Records `entry` as known and most recent, replacing entries with its
    // id or its path.
    void remember(const Known& entry);
    // Forgets a library file that is not open; the package is not touched.
    void removeFromList(const QUuid& id);

    // --- Sessions -----------------------------------------------------------

    // Opens the session of a known library file; the outcome is in
    // session(id) or in failure(id). Already open: nothing changes.
    void openSession(const QUuid& id);
    // Carries out the package's pending restore, recording the outcome in
    // restoreMessages. A request naming a backup outside the library's own
    // backups folder is refused and dropped.
    void restoreAtOpen(const core::LibraryLocation& location, const QUuid& id);
    // The window of `id` went away: its session closes (not while quitting)
    // and its failure is forgotten.
    void closeFileLibrary(const QUuid& id);
    // Stores the ids of open library files that have a window under
    // "libraryFiles.openAtQuit" (not while quitting).
    void recordOpenLibraries();
    // Opens the packages that waited for a window-opening action, in order.
    void openPendingLibraries();
    // Saves every session, stopping nothing: the first step of a quit that
    // is not decided yet.
    void saveSessions();
    // Records the open libraries a last time, stops recording, and saves
    // every session for quitting.
    void prepareForQuit();
    // The quit was called off (or the new instance of a relaunch did not
    // start): windows close their libraries again, the open libraries are
    // recorded, and reading goes on.
    void cancelQuit();
    // Whether the known package waits for a restore.
    bool hasPendingRestore(const Known& entry) const;

    // --- Opening library files ----------------------------------------------

    // Checks a package, gives a copy of a known library an identity of its
    // own, checks its place, records it and opens its window. Failures are
    // shown in an alert.
    void openLibrary(const QString& path);
    void showOpenLibraryPanel();
    void showWindow(const LibraryRef& ref);
    // "main" or a library file's UUID text: shows its window and answers its
    // model.
    ui::LibraryModel* showLibrary(const QString& text);
    // The library of the frontmost registered window.
    std::optional<LibraryRef> frontmostLibrary() const;
    ui::CaptureCoordinator* frontmostFileSession() const;
    // `name`, or `name` + " 2", " 3", ... when a known library or the main
    // library has that name (without regard to case).
    QString uniqueName(const QString& name) const;

    // --- Creating, copying, renaming, trashing ------------------------------

    void showNewLibraryPanel();
    void newLibrary(const QString& path);
    // A library file in the standard folder, without default categories,
    // with its session open and no window (for imports).
    LibrarySession* createLibrary(const QString& name);
    void saveCopyOfLibrary(const LibraryRef& ref,
                           const std::optional<core::LibraryFile::CopyContents>& contents);
    // Saves the library's unsaved edits, then copies it off the GUI thread (a
    // whole library with its files can take long); once copied, the copy is
    // remembered and opened, or the failure is shown, and copyFinished().
    void writeCopy(const LibraryRef& ref, const QString& destination,
                   const std::optional<core::LibraryFile::CopyContents>& contents);
    void renameLibrary(const LibraryRef& ref, const QString& newName);
    // Closes the library's session (its store connections with it), then
    // moves the package to the Trash. When the Trash refuses, the session
    // stays closed and its window closes.
    void moveLibraryToTrash(const QUuid& id);
    // The main library's name for none, else the library file's.
    QString libraryName(const std::optional<QUuid>& id) const;

    // --- Locations and versions ---------------------------------------------

    // Always none here: packages are found by path.
    std::optional<QByteArray> bookmarkFor(const QString& path) const;
    // The package path of a known entry.
    QString locationOfKnown(const Known& entry) const;
    std::optional<QString> libraryURL(const QUuid& id) const;
    void refreshLocations();
    // None when a library may be kept at `path`; else the refusal's message.
    // Warns once about a folder that syncs to other devices.
    std::optional<QString> checkLocation(const QString& path);
    // Whether `path` lies on a network file system (the refusal part alone).
    std::optional<QString> networkRefusal(const QString& path) const;
    // The canonical path of `path` (links resolved); the cleaned absolute
    // path when nothing exists there.
    static QString canonicalPath(const QString& path);
    // Whether two paths reach one file (device and inode).
    static bool sameFile(const QString& a, const QString& b);

    static QString openFailureText(const core::LibraryFile::OpenError& error);
    static QString openFailureText(const core::StorageError& error);
    // "<version> (<build>)", "?" for a missing part.
    static QString appVersionText();
    static QString appVersionText(const std::optional<QString>& shortVersion,
                                  const std::optional<QString>& build);

    // --- Agents and services ------------------------------------------------

    struct AgentHandle {
        ui::LibraryModel* model = nullptr;
        ui::CaptureCoordinator* capture = nullptr;
    };
    // Opens a known library file without a window; the failure's text
    // otherwise.
    foundation::Result<AgentHandle, QString> openForAgents(const QString& identifier);
    QList<ui::LibraryDirectory::Entry> directoryEntries() const;
    // The libraries agents may name, with the folder their receipts are
    // counted in but without counting them (countReceipts() does, off the
    // GUI thread).
    QList<AgentLibrary> agentLibraries();
    // Receipts outside Recently Deleted, read from the store file; none when
    // it cannot be read or the library is not found.
    std::optional<qint64> receiptCount(const LibraryRef& ref) const;
    // The same for the library folder `folder`, over a read-only connection
    // that trusts nothing the file itself defines. Any thread.
    static std::optional<qint64> countReceipts(const QString& folder);
    ui::LibraryModel* openLibraryWindow(const QString& identifier);
    std::optional<QString> identifierOfModel(const ui::LibraryModel& model) const;
    // The library whose window model `model` is: an open library file's, or
    // the main library's; none for any other.
    std::optional<LibraryRef> libraryOfModel(const ui::LibraryModel& model) const;
    // The watched folders of the other libraries, with their names.
    QList<std::pair<QString, QString>> otherWatchedFolders(const std::optional<QString>& suffix) const;
    QStringList protectedFolders() const;
    // The open library whose store holds the attachment; none when none does.
    ui::LibraryModel* modelHoldingAttachment(const QUuid& attachmentID, ui::LibraryModel* mainModel) const;

    // Keys.
    static constexpr QStringView knownKey = u"libraryFiles.known";
    static constexpr QStringView knownBackupKey = u"libraryFiles.known.backup";
    static constexpr QStringView mainNameKey = u"libraryFiles.mainName";
    static constexpr QStringView openAtQuitKey = u"libraryFiles.openAtQuit";
    static constexpr QStringView atLaunchKey = u"libraryFiles.atLaunch";
    static constexpr QStringView framePrefix = u"libraryFiles.frame.";
    static constexpr QStringView syncedFolderWarnedKey = u"libraryFiles.syncedFolderWarned";
    static constexpr QStringView openLibraryKey = u"openLibrary";

Q_SIGNALS:
    void knownChanged();
    void sessionsChanged();
    void failuresChanged();
    void restoreMessagesChanged();
    void locationsChanged();
    void mainNameChanged();
    void mainSyncsChanged();
    // The session of `id` is about to close: whoever holds its model or
    // capture coordinator lets go now.
    void sessionClosing(const QUuid& id);
    // The package of `id` went to the Trash; its window closes.
    void libraryTrashed(const QUuid& id);
    // The session of `id` closed for good while its window was open (the
    // Trash refused the package); its window closes.
    void libraryClosed(const QUuid& id);
    // A copy started by writeCopy was made or failed.
    void copyFinished();

private:
    void alert(const QString& message, const QString& informative) const;
    void setFailure(const QUuid& id, const QString& text);
    void clearFailure(const QUuid& id);
    std::shared_ptr<LibrarySession> takeSession(const QUuid& id);
    // Drops the library from the list with its watched-folder settings.
    void forget(const QUuid& id);
    bool liesInLibrariesFolder(const QString& path) const;
    void openLibraryFile(const QString& path);
    void askForPlace(const Panel& panel, std::function<void(const QString&)> then);

    Environment env_;
    std::map<QUuid, std::shared_ptr<LibrarySession>> sessions_;
    QHash<QUuid, QString> failures_;
    QHash<QUuid, QString> restoreMessages_;
    QList<Known> known_;
    QString mainName_;
    OpenWindow openWindow_;
    QHash<QUuid, QString> locations_;
    bool mainSyncs_ = false;
    std::optional<core::LibraryLocation> mainLocation_;
    bool isQuitting_ = false;
    QStringList pendingOpen_;
    bool reopened_ = false;
    QHash<quintptr, LibraryRef> windowLibraries_;
    QList<quintptr> activationOrder_;
    QSet<QUuid> openForAgentsOnly_;
    // The stored list did not decode whole; its raw value is kept before the
    // first rewrite.
    std::optional<QByteArray> damagedKnown_;
};

} // namespace qb::app
