/*
 * Keeps the list of known library files, the sessions of those that are open, and what went wrong
 * with each, and tells listeners by signals when these change. A library goes from list entry to
 * session in openSession(): its place and package are checked, a requested restore is carried out,
 * and then the store is opened and the session entered in the map. It leaves through
 * takeSession(), which removes it from the map before it is closed. The known list and the ids of
 * open libraries are written to the defaults as they change; from prepareForQuit() on, the open
 * ids stay fixed unless the quit is cancelled.
 */
#include "LibraryRegistry.h"

#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBUI/Services/ReceiptFolderSync.h"
#include "QBUI/Services/WatchedFolder.h"
#include "QBUI/Shared/ChosenFiles.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/PendingRestore.h"
#include "QBCore/Storage/RestoreAtLaunch.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include <sys/stat.h>

namespace qb::app {

namespace {

QString key(QStringView k)
{
    return k.toString();
}

// The box deletes itself when closed. The caller shows it with open(), which returns at once, so
// an alert doesn't hold up the code that raised it.
QMessageBox* standardAlert(const LibraryRegistry::Alert& alert)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), alert.message, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setInformativeText(alert.informative);
    // Library names and paths are shown as they stand.
    ui::ScreenStyle::showPlainTexts(*box);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

// Returns at once and gives its answer later: the chosen path, or none when the dialog is
// cancelled.
void showStandardPanel(const LibraryRegistry::Panel& panel, const LibraryRegistry::PanelAnswer& answer)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), panel.title);
    ui::startChooser(*dialog, ui::ChoiceKind::libraries, foundation::Defaults::standard(), panel.startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // A package is a folder here: an open panel picks a folder, a save panel
    // names one.
    const QString suffix = core::LibraryFile::packageExtension.toString();
    if (panel.kind == LibraryRegistry::Panel::Kind::open) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
    } else {
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // Qt adds the default suffix only to a name that has none. "Trip 1.5" already counts as
        // having one, which is why the ending is checked again when the dialog finishes.
        dialog->setDefaultSuffix(suffix);
        dialog->selectFile(panel.proposedName);
    }
    if (!panel.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, panel.prompt);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            answer(std::nullopt);
            return;
        }
        QString path = chosen.front();
        // A new package gets the extension; a chosen one is checked as it is.
        const QString ending = u'.' + core::LibraryFile::packageExtension.toString();
        // "Trip 1.5" becomes "Trip 1.5.tallyworth" here, while a name that has the ending in
        // either case stays as it is. A folder picked for opening is left alone, since adding to
        // its name would point to something else.
        if (dialog->acceptMode() == QFileDialog::AcceptSave && !path.endsWith(ending, Qt::CaseInsensitive))
            path += ending;
        answer(path);
    });
    dialog->open();
}

} // namespace

// --- Creation ------------------------------------------------------------

LibraryRegistry::Environment LibraryRegistry::Environment::standard()
{
    // Sets only what talks to the user and the settings store; the constructor fills in the other
    // hooks.
    Environment environment;
    environment.defaults = &foundation::Defaults::standard();
    environment.alert = [](const Alert& alert) { standardAlert(alert)->open(); };
    environment.showPanel = showStandardPanel;
    environment.activate = [] {
        if (QWidget* window = QApplication::activeWindow())
            window->activateWindow();
    };
    return environment;
}

// Fills each of these hooks that the environment left empty, so the rest of the class can call
// them without a test. The alert, panel and activation hooks get no default here and are tested
// where they are used. The last part loads the main library's name and the known list.
LibraryRegistry::LibraryRegistry(Environment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment))
{
    // Must come first: the watched folder hooks below take a copy of this pointer.
    if (!env_.defaults)
        env_.defaults = &foundation::Defaults::standard();
    if (!env_.librariesFolder)
        env_.librariesFolder = [] { return core::LibraryFile::librariesFolder(); };
    if (!env_.backupsFolder)
        env_.backupsFolder = [] { return core::LibraryBackup::backupsFolder(); };
    if (!env_.now)
        env_.now = [] { return foundation::Date::now(); };
    if (!env_.locale)
        env_.locale = [] { return foundation::Locale::current(); };
    if (env_.appVersion.isEmpty())
        env_.appVersion = appVersionText();
    if (!env_.volumes)
        env_.volumes = &LibraryVolumes::system();
    if (!env_.moveToTrash) {
        env_.moveToTrash = [](const QString& path, QString* error) {
            QFile file(path);
            if (file.moveToTrash())
                return true;
            if (error)
                *error = file.errorString();
            return false;
        };
    }
    if (!env_.storedWatchedFolder)
        env_.storedWatchedFolder = [settings = env_.defaults](const QString& suffix) {
            return ui::WatchedFolder::bookmarkedFolder(*settings, suffix);
        };
    if (!env_.removeWatchedFolderSettings)
        env_.removeWatchedFolderSettings = [settings = env_.defaults](const QString& suffix) {
            ui::WatchedFolder::removeSettings(*settings, suffix);
        };
    // Only the two services that work with a folder are recognised; for any other object the
    // answer is none.
    if (!env_.serviceFolder)
        env_.serviceFolder = [](QObject& service) -> std::optional<QString> {
            if (auto* watched = qobject_cast<ui::WatchedFolder*>(&service))
                return watched->folder();
            if (auto* copies = qobject_cast<ui::ReceiptFolderSync*>(&service))
                return copies->folder();
            return std::nullopt;
        };
    // Neutral answers until the application sets its own. mainModel gets none, so it is tested
    // before each call.
    mainRegion = [] { return core::RegionProfile::unitedStates; };
    mainCurrency = [] { return QString(); };
    relaunch = [] {};

    mainName_ = env_.defaults->text(key(mainNameKey)).value_or(QStringLiteral("Tallyworth"));
    if (const std::optional<QByteArray> stored = env_.defaults->bytes(key(knownKey))) {
        KnownList::Decoded decoded = KnownList::decode(*stored);
        // Entries that could be read are used even when others were damaged. A value in
        // damagedKnown_ tells saveKnown() to put the stored list aside before writing over it.
        known_ = std::move(decoded.entries);
        if (decoded.damaged)
            damagedKnown_ = *stored;
    } else if (env_.defaults->contains(key(knownKey))) {
        // A value of another type is kept as it was, too.
        damagedKnown_ = QByteArray();
    }
}

LibraryRegistry::~LibraryRegistry()
{
    // Sessions go before anything they may call back into.
    sessions_.clear();
}

// The application object becomes the parent and deletes the registry, so the first call must come
// after the application has been created.
LibraryRegistry& LibraryRegistry::shared()
{
    static LibraryRegistry* registry = new LibraryRegistry(Environment::standard(), qApp);
    return *registry;
}

// --- Stored state ----------------------------------------------------------

std::optional<LibraryRegistry::Known> LibraryRegistry::knownEntry(const QUuid& id) const
{
    // The entry is returned as a copy. Changes to it reach the list only through remember().
    for (const Known& entry : known_) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

// The map keeps ownership. The pointer must not be held past takeSession(), after which the
// session lives only as long as its taker keeps it.
LibrarySession* LibraryRegistry::session(const QUuid& id) const
{
    const auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : found->second.get();
}

QList<QUuid> LibraryRegistry::sessionIDs() const
{
    QList<QUuid> ids;
    for (const auto& [id, session] : sessions_)
        ids.append(id);
    return ids;
}

QList<LibrarySession*> LibraryRegistry::sessions() const
{
    QList<LibrarySession*> list;
    for (const auto& [id, session] : sessions_)
        list.append(session.get());
    return list;
}

std::optional<QString> LibraryRegistry::failure(const QUuid& id) const
{
    const auto found = failures_.constFind(id);
    return found == failures_.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

std::optional<QString> LibraryRegistry::restoreMessage(const QUuid& id) const
{
    const auto found = restoreMessages_.constFind(id);
    return found == restoreMessages_.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

void LibraryRegistry::removeRestoreMessage(const QUuid& id)
{
    if (restoreMessages_.remove(id))
        Q_EMIT restoreMessagesChanged();
}

void LibraryRegistry::setMainName(const QString& name)
{
    // Stored even when the name is unchanged, so a name equal to the built-in one is still
    // recorded once the user has set it.
    env_.defaults->setValue(key(mainNameKey), name);
    if (name == mainName_)
        return;
    mainName_ = name;
    Q_EMIT mainNameChanged();
}

void LibraryRegistry::setMainSyncs(bool syncs)
{
    if (syncs == mainSyncs_)
        return;
    mainSyncs_ = syncs;
    Q_EMIT mainSyncsChanged();
}

void LibraryRegistry::setMainLocation(std::optional<core::LibraryLocation> location)
{
    mainLocation_ = std::move(location);
}

void LibraryRegistry::setOpenWindow(OpenWindow open)
{
    openWindow_ = std::move(open);
}

// Keeps the most recently activated window at the front and each window once: with 3, 1, 2 in the
// list, activating 2 gives 2, 3, 1. frontmostLibrary() reads this order.
void LibraryRegistry::noteWindowActivated(quintptr window)
{
    if (!activationOrder_.isEmpty() && activationOrder_.front() == window)
        return;
    activationOrder_.removeAll(window);
    activationOrder_.prepend(window);
}

void LibraryRegistry::forgetWindow(quintptr window)
{
    // Both records must go together, since a later window may get the same handle and would
    // otherwise pass for this one.
    windowLibraries_.remove(window);
    activationOrder_.removeAll(window);
}

// A library opened only for agents isn't recorded as open. Once a window shows it, it counts like
// the others; remove() tells whether it was marked, so the record is written only when that
// changes.
void LibraryRegistry::windowShows(const QUuid& id)
{
    if (openForAgentsOnly_.remove(id))
        recordOpenLibraries();
}

void LibraryRegistry::setFailure(const QUuid& id, const QString& text)
{
    failures_.insert(id, text);
    Q_EMIT failuresChanged();
}

void LibraryRegistry::clearFailure(const QUuid& id)
{
    // The signal is sent only when there was a failure to remove, so clearing as a precaution
    // costs listeners nothing.
    if (failures_.remove(id))
        Q_EMIT failuresChanged();
}

void LibraryRegistry::alert(const QString& message, const QString& informative) const
{
    if (env_.alert)
        env_.alert({message, informative});
}

// --- The known list --------------------------------------------------------

void LibraryRegistry::saveKnown()
{
    foundation::Defaults& defaults = *env_.defaults;
    // The unreadable value is copied to its own key before the new list replaces it. The mark is
    // then reset, so the next save doesn't put a good list over that backup.
    if (damagedKnown_) {
        // What could not be read stays, for whoever wants it back.
        const QVariant raw = defaults.value(key(knownKey));
        if (raw.isValid())
            defaults.setValue(key(knownBackupKey), raw);
        damagedKnown_.reset();
    }
    defaults.setValue(key(knownKey), KnownList::encode(known_));
}

// Puts the entry first and removes older ones with the same id or the same path, so a moved
// library and a package replaced in place both end up with one entry. `entry` must not refer to an
// element of known_, because the removal would pull it away before it is added.
void LibraryRegistry::remember(const Known& entry)
{
    known_.removeIf([&](const Known& k) { return k.id == entry.id || k.path == entry.path; });
    known_.prepend(entry);
    saveKnown();
    Q_EMIT knownChanged();
}

void LibraryRegistry::removeFromList(const QUuid& id)
{
    // An open library stays in the list, as its session is still looked up and named by this id.
    if (!session(id))
        forget(id);
}

// Drops the entry and the watched folder settings stored under the library's id. The package and
// an open session are left alone; callers see to those first.
void LibraryRegistry::forget(const QUuid& id)
{
    if (env_.removeWatchedFolderSettings)
        env_.removeWatchedFolderSettings(LibraryIdentifier::defaultsSuffix(id));
    known_.removeIf([&](const Known& k) { return k.id == id; });
    saveKnown();
    Q_EMIT knownChanged();
}

// --- Sessions ----------------------------------------------------------------

void LibraryRegistry::openSession(const QUuid& id)
{
    // Safe to repeat: a library that is already open keeps its session. The other early returns
    // below leave a text in the failures, which is how callers learn the reason.
    if (session(id))
        return;
    const std::optional<Known> entry = knownEntry(id);
    if (!entry) {
        setFailure(id, tr("This library is no longer in the Libraries list. Open it again with File > "
                          "Open Library."));
        return;
    }
    const QString path = locationOfKnown(*entry);
    if (!QFileInfo::exists(path)) {
        setFailure(id, tr("Tallyworth can’t find this library. It may have been moved or deleted, or be on "
                          "a drive that isn’t connected."));
        return;
    }
    // Wherever it was opened from, a library on a network drive stays shut.
    if (std::optional<QString> refused = networkRefusal(path)) {
        setFailure(id, *refused);
        return;
    }
    // The package is checked before the restore step, which works on its files.
    const auto info = core::LibraryFile::checkLibrary(path);
    if (!info) {
        setFailure(id, openFailureText(info.error()));
        return;
    }
    // Must run before the session opens the store, as a restore replaces the library's files.
    restoreAtOpen(core::LibraryLocation{path}, id);

    LibrarySession::Environment environment;
    environment.defaults = env_.defaults;
    environment.now = env_.now;
    environment.backupsFolder = env_.backupsFolder;
    environment.appVersion = env_.appVersion;
    QPointer<LibraryRegistry> self(this);
    // The name is looked up at each call, so a rename while the library is open is seen. With the
    // registry or the session gone it is empty.
    environment.currentName = [self, id] {
        LibrarySession* open = self ? self->session(id) : nullptr;
        return open ? open->name() : QString();
    };
    environment.relaunch = [self] {
        if (self && self->relaunch)
            self->relaunch();
    };
    environment.services = env_.sessionServices;
    auto opened = LibrarySession::open(path, *info, std::move(environment));
    if (!opened) {
        setFailure(id, openFailureText(opened.error()));
        return;
    }
    std::shared_ptr<LibrarySession> made = std::move(opened).value();
    // Taken before the shared pointer is moved into the map, which leaves `made` empty.
    LibrarySession* session = made.get();
    // The session is in the map before the signal and before start(), so listeners and the
    // currentName hook can already find it by id.
    sessions_.emplace(id, std::move(made));
    Q_EMIT sessionsChanged();
    session->start();
    clearFailure(id);
    recordOpenLibraries();
}

// Carries out a restore that was asked for in an earlier run. Whatever comes of it, openSession()
// goes on to open the library; the outcome is only kept as a message for the user.
void LibraryRegistry::restoreAtOpen(const core::LibraryLocation& location, const QUuid& id)
{
    const auto backups = env_.backupsFolder();
    if (!backups)
        return;
    const QString own = core::LibraryBackup::backupsFolderOfLibraryFile(id, *backups);
    const foundation::Date now = env_.now();
    // A restore that was cut off is settled first, so the request below is judged against a
    // package in a definite state.
    core::LibraryBackup::recoverInterruptedRestoreOfLibraryFile(location.folder, own, now);

    const auto record = [&](const QString& message) {
        restoreMessages_.insert(id, message);
        Q_EMIT restoreMessagesChanged();
    };
    // Two causes get a text of their own because the user can simply ask again; the others show
    // the storage error.
    const auto failed = [&](const core::StorageError& error) {
        using Case = core::LibraryBackup::BackupError::Case;
        const auto* backup = error.backup();
        if (backup && backup->kind == Case::previousAppStillRunning) {
            record(
                tr("The backup was not restored, because the copy of Tallyworth that asked for it was still "
                   "open. The library was not changed. To restore the backup, choose it again in Settings > "
                   "Backups."));
        } else if (backup && backup->kind == Case::restoreExpired) {
            record(tr("A restore asked for earlier was dropped, because a restore is carried out only right "
                      "after you ask for it. The library was not changed. To restore the backup, choose it "
                      "again in Settings > Backups."));
        } else {
            record(tr("The backup could not be restored, so the library was not changed. %1")
                       .arg(storageErrorText(error)));
        }
    };

    // A package carries its own request: it may name only a backup of this
    // very library, never one anywhere else on the disk.
    if (const auto request = core::LibraryBackup::pendingRestoreOfLibraryFile(location.folder)) {
        // Links and ".." are resolved before the comparison, so a path can't merely look as if it
        // lay in the right folder. The backup must lie directly there: with the folder /B/X,
        // /B/X/a passes, while /B/X/sub/a and /B/Y/a don't.
        const QFileInfo named(QDir::cleanPath(request->backupPath));
        const QString ownFolder = QFileInfo(own).canonicalFilePath();
        const QString backup = named.canonicalFilePath();
        // canonicalFilePath() is empty for a path that doesn't exist, so a missing backup or a
        // missing folder is refused here too.
        if (request->backupPath.isEmpty() || ownFolder.isEmpty() || backup.isEmpty() ||
            QFileInfo(backup).path() != ownFolder) {
            // The request is removed, or it would be refused again with the same message at the
            // next opening.
            core::LibraryBackup::clearPendingRestoreOfLibraryFile(location.folder);
            failed(core::LibraryBackup::BackupError::of(core::LibraryBackup::BackupError::Case::notABackup));
            return;
        }
    }

    // The result has two layers: the outer one tells whether the step failed, the inner one holds
    // the backup made of the earlier state, if there is one.
    const auto finished = core::LibraryBackup::finishPendingRestoreOfLibraryFile(location.folder, own, now);
    if (!finished) {
        failed(finished.error());
        return;
    }
    if (!finished->has_value()) {
        // Carried out without a backup of the earlier state, or none pending.
        return;
    }
    // Only the last extension is dropped, so a file "a.b.c" is shown as "a.b".
    const QString kept = QFileInfo((*finished)->path).completeBaseName();
    record(tr("The backup was restored. The library as it was before is kept as the backup “%1”.").arg(kept));
}

// Hands the session over to the caller, who has to close it. It is out of the map before the
// signal is sent, so listeners see the library as closed; without a session the result is empty
// and no signal is sent.
std::shared_ptr<LibrarySession> LibraryRegistry::takeSession(const QUuid& id)
{
    const auto found = sessions_.find(id);
    if (found == sessions_.end())
        return {};
    std::shared_ptr<LibrarySession> taken = std::move(found->second);
    sessions_.erase(found);
    Q_EMIT sessionsChanged();
    return taken;
}

void LibraryRegistry::closeFileLibrary(const QUuid& id)
{
    // While quitting, windows close one after another. Acting on that would take each library off
    // the list of those to open again.
    if (isQuitting_)
        return;
    if (std::shared_ptr<LibrarySession> closing = takeSession(id)) {
        // Sent before close(), so listeners can let go of the library while its store is still
        // open.
        Q_EMIT sessionClosing(id);
        closing->close();
    }
    // Done even without a session: a window that only showed a failure is closed this way too, and
    // the next attempt starts without the old text.
    clearFailure(id);
    recordOpenLibraries();
}

void LibraryRegistry::recordOpenLibraries()
{
    if (isQuitting_)
        return;
    QVariantList ids;
    // Libraries open only for agents are left out, so they aren't counted among those the user had
    // open.
    for (const auto& [id, session] : sessions_) {
        if (!openForAgentsOnly_.contains(id))
            ids.append(LibraryIdentifier::text(id));
    }
    env_.defaults->setValue(key(openAtQuitKey), ids);
}

void LibraryRegistry::openPendingLibraries()
{
    if (!openWindow_)
        return;
    // The queue is emptied before the first path is opened, so a path added or a nested call
    // during the loop can't open the same ones twice.
    const QStringList pending = std::exchange(pendingOpen_, {});
    for (const QString& path : pending)
        openLibrary(path);
}

void LibraryRegistry::saveSessions()
{
    for (const auto& [id, session] : sessions_)
        session->saveNow();
}

void LibraryRegistry::prepareForQuit()
{
    // Must come before the flag is set, because recordOpenLibraries() does nothing while quitting.
    recordOpenLibraries();
    isQuitting_ = true;
    for (const auto& [id, session] : sessions_)
        session->saveForQuit();
}

void LibraryRegistry::cancelQuit()
{
    if (!isQuitting_)
        return;
    // Reset first for the same reason: the record can only be written again once the flag is down.
    isQuitting_ = false;
    recordOpenLibraries();
    for (const auto& [id, session] : sessions_)
        session->resumeAfterQuit();
}

bool LibraryRegistry::hasPendingRestore(const Known& entry) const
{
    return core::LibraryBackup::pendingRestoreOfLibraryFile(locationOfKnown(entry)).has_value();
}

// --- Locations and versions -------------------------------------------------

std::optional<QByteArray> LibraryRegistry::bookmarkFor(const QString&) const
{
    // No bookmarks are made here, so a known library is found by its stored path alone.
    return std::nullopt;
}

QString LibraryRegistry::locationOfKnown(const Known& entry) const
{
    return entry.path;
}

// The path comes from the known list and isn't checked against the disk; none means only that the
// id isn't listed.
std::optional<QString> LibraryRegistry::libraryURL(const QUuid& id) const
{
    const std::optional<Known> entry = knownEntry(id);
    if (!entry)
        return std::nullopt;
    return locationOfKnown(*entry);
}

void LibraryRegistry::refreshLocations()
{
    QHash<QUuid, QString> found;
    for (const Known& entry : known_) {
        const QString path = locationOfKnown(entry);
        // A library whose package is missing gets no location, and listeners notice that as a
        // change. If an id is listed twice, the first entry whose package exists wins.
        if (!found.contains(entry.id) && QFileInfo::exists(path))
            found.insert(entry.id, path);
    }
    if (found == locations_)
        return;
    locations_ = std::move(found);
    Q_EMIT locationsChanged();
}

std::optional<QString> LibraryRegistry::networkRefusal(const QString& path) const
{
    // The folder that holds the package is asked about, not the package, which doesn't exist yet
    // when a new library or a copy is being placed.
    const QString folder = QFileInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).path();
    // Only a definite "not local" refuses. When the kind of volume can't be told, the answer is
    // empty and the library is let through.
    if (env_.volumes->isLocal(folder) == std::optional<bool>(false))
        return tr("Libraries can’t be kept on a network drive. Copy it to this computer first.");
    return std::nullopt;
}

// The text returned is a refusal, and only a network drive gives one. A synced folder is allowed
// after a notice.
std::optional<QString> LibraryRegistry::checkLocation(const QString& path)
{
    if (std::optional<QString> refused = networkRefusal(path))
        return refused;
    const QString standardized = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The folders the clients of other systems sync, and those a sync client
    // of this one keeps (the folder that holds the package, or one above).
    const bool synced = standardized.contains(u"/Library/Mobile Documents/") ||
                        standardized.contains(u"/Library/CloudStorage/") ||
                        env_.volumes->syncedClient(QFileInfo(standardized).path()).has_value();
    if (!synced)
        return std::nullopt;
    foundation::Defaults& defaults = *env_.defaults;
    // The notice is shown once for all libraries, as the mark is kept in the defaults and not per
    // library.
    if (defaults.boolean(key(syncedFolderWarnedKey)).value_or(false))
        return std::nullopt;
    defaults.setValue(key(syncedFolderWarnedKey), true);
    alert(
        tr("This library is in a folder that syncs to other devices"),
        tr("Don’t open it on two computers at the same time. A library that changes on two computers at once "
           "can be damaged."));
    return std::nullopt;
}

QString LibraryRegistry::canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    // Empty when nothing exists at the path; the cleaned absolute path then stands in, with its
    // links unresolved.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool LibraryRegistry::sameFile(const QString& a, const QString& b)
{
    // Compares device and inode, so two paths to one package match even through links. stat()
    // follows links, and if either path can't be read the answer is false, which openLibraryFile()
    // takes as "not the same file".
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString LibraryRegistry::openFailureText(const core::LibraryFile::OpenError& error)
{
    switch (error.kind) {
    case core::LibraryFile::OpenError::Case::newerFormat:
        return tr("It was made by a newer version of Tallyworth. Update Tallyworth to open it.");
    case core::LibraryFile::OpenError::Case::notALibrary:
        // Leaves the switch for the general text below, which also serves a kind without a case of
        // its own.
        break;
    }
    return tr("It isn’t a Tallyworth library, or it is damaged.");
}

QString LibraryRegistry::openFailureText(const core::StorageError& error)
{
    return storageErrorText(error);
}

QString LibraryRegistry::appVersionText()
{
    const QString version = QCoreApplication::applicationVersion();
    const QVariant build = qApp ? qApp->property("bundleVersion") : QVariant();
    // Only a build stored as text is used; a number in the property counts as missing.
    return appVersionText(version.isEmpty() ? std::nullopt : std::optional<QString>(version),
                          build.typeId() == QMetaType::QString ? std::optional<QString>(build.toString())
                                                               : std::nullopt);
}

QString LibraryRegistry::appVersionText(const std::optional<QString>& shortVersion,
                                        const std::optional<QString>& build)
{
    // Version "2.1" with build "340" gives "2.1 (340)", and with neither known "? (?)". Both
    // values go in with one arg() call, so a "%2" inside the version text isn't taken for the
    // place of the build.
    return QStringLiteral("%1 (%2)").arg(shortVersion.value_or(QStringLiteral("?")),
                                         build.value_or(QStringLiteral("?")));
}

} // namespace qb::app
