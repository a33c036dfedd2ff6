#include "LibraryRegistry.h"

#include "Quillbin/Startup/LibraryBootstrap.h"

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

void showStandardPanel(const LibraryRegistry::Panel& panel, const LibraryRegistry::PanelAnswer& answer)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), panel.title, panel.startFolder);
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
        if (dialog->acceptMode() == QFileDialog::AcceptSave && !path.endsWith(ending, Qt::CaseInsensitive))
            path += ending;
        answer(path);
    });
    dialog->open();
}

QList<quintptr> standardWindowsFrontToBack()
{
    QList<quintptr> windows;
    if (QWidget* active = QApplication::activeWindow())
        windows.append(reinterpret_cast<quintptr>(active));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto address = reinterpret_cast<quintptr>(widget);
        if (widget->isVisible() && !windows.contains(address))
            windows.append(address);
    }
    return windows;
}

} // namespace

// --- Creation ------------------------------------------------------------

LibraryRegistry::Environment LibraryRegistry::Environment::standard()
{
    Environment environment;
    environment.defaults = &foundation::Defaults::standard();
    environment.alert = [](const Alert& alert) { standardAlert(alert)->open(); };
    environment.showPanel = showStandardPanel;
    environment.activate = [] {
        if (QWidget* window = QApplication::activeWindow())
            window->activateWindow();
    };
    environment.windowsFrontToBack = standardWindowsFrontToBack;
    return environment;
}

LibraryRegistry::LibraryRegistry(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    if (!m_env.defaults)
        m_env.defaults = &foundation::Defaults::standard();
    if (!m_env.librariesFolder)
        m_env.librariesFolder = [] { return core::LibraryFile::librariesFolder(); };
    if (!m_env.backupsFolder)
        m_env.backupsFolder = [] { return core::LibraryBackup::backupsFolder(); };
    if (!m_env.now)
        m_env.now = [] { return foundation::Date::now(); };
    if (!m_env.locale)
        m_env.locale = [] { return foundation::Locale::current(); };
    if (m_env.appVersion.isEmpty())
        m_env.appVersion = appVersionText();
    if (!m_env.volumes)
        m_env.volumes = &LibraryVolumes::system();
    if (!m_env.moveToTrash) {
        m_env.moveToTrash = [](const QString& path, QString* error) {
            QFile file(path);
            if (file.moveToTrash())
                return true;
            if (error)
                *error = file.errorString();
            return false;
        };
    }
    mainRegion = [] { return core::RegionProfile::unitedStates; };
    mainCurrency = [] { return QString(); };
    relaunch = [] {};

    m_mainName = m_env.defaults->text(key(mainNameKey)).value_or(QStringLiteral("Tallyworth"));
    if (const std::optional<QByteArray> stored = m_env.defaults->bytes(key(knownKey))) {
        KnownList::Decoded decoded = KnownList::decode(*stored);
        m_known = std::move(decoded.entries);
        if (decoded.damaged)
            m_damagedKnown = *stored;
    } else if (m_env.defaults->contains(key(knownKey))) {
        // A value of another type is kept as it was, too.
        m_damagedKnown = QByteArray();
    }
}

LibraryRegistry::~LibraryRegistry()
{
    // Sessions go before anything they may call back into.
    m_sessions.clear();
}

LibraryRegistry& LibraryRegistry::shared()
{
    static LibraryRegistry* registry = new LibraryRegistry(Environment::standard(), qApp);
    return *registry;
}

// --- Stored state ----------------------------------------------------------

std::optional<LibraryRegistry::Known> LibraryRegistry::knownEntry(const QUuid& id) const
{
    for (const Known& entry : m_known) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

LibrarySession* LibraryRegistry::session(const QUuid& id) const
{
    const auto found = m_sessions.find(id);
    return found == m_sessions.end() ? nullptr : found->second.get();
}

QList<QUuid> LibraryRegistry::sessionIDs() const
{
    QList<QUuid> ids;
    for (const auto& [id, session] : m_sessions)
        ids.append(id);
    return ids;
}

QList<LibrarySession*> LibraryRegistry::sessions() const
{
    QList<LibrarySession*> list;
    for (const auto& [id, session] : m_sessions)
        list.append(session.get());
    return list;
}

std::optional<QString> LibraryRegistry::failure(const QUuid& id) const
{
    const auto found = m_failures.constFind(id);
    return found == m_failures.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

std::optional<QString> LibraryRegistry::restoreMessage(const QUuid& id) const
{
    const auto found = m_restoreMessages.constFind(id);
    return found == m_restoreMessages.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

void LibraryRegistry::removeRestoreMessage(const QUuid& id)
{
    if (m_restoreMessages.remove(id))
        Q_EMIT restoreMessagesChanged();
}

void LibraryRegistry::setMainName(const QString& name)
{
    m_env.defaults->setValue(key(mainNameKey), name);
    if (name == m_mainName)
        return;
    m_mainName = name;
    Q_EMIT mainNameChanged();
}

void LibraryRegistry::setMainSyncs(bool syncs)
{
    if (syncs == m_mainSyncs)
        return;
    m_mainSyncs = syncs;
    Q_EMIT mainSyncsChanged();
}

void LibraryRegistry::setMainLocation(std::optional<core::LibraryLocation> location)
{
    m_mainLocation = std::move(location);
}

void LibraryRegistry::setOpenWindow(OpenWindow open)
{
    m_openWindow = std::move(open);
}

void LibraryRegistry::windowShows(const QUuid& id)
{
    if (m_openForAgentsOnly.remove(id))
        recordOpenLibraries();
}

void LibraryRegistry::setFailure(const QUuid& id, const QString& text)
{
    m_failures.insert(id, text);
    Q_EMIT failuresChanged();
}

void LibraryRegistry::clearFailure(const QUuid& id)
{
    if (m_failures.remove(id))
        Q_EMIT failuresChanged();
}

void LibraryRegistry::alert(const QString& message, const QString& informative) const
{
    if (m_env.alert)
        m_env.alert({message, informative});
}

// --- The known list --------------------------------------------------------

void LibraryRegistry::saveKnown()
{
    foundation::Defaults& defaults = *m_env.defaults;
    if (m_damagedKnown) {
        // What could not be read stays, for whoever wants it back.
        const QVariant raw = defaults.value(key(knownKey));
        if (raw.isValid())
            defaults.setValue(key(knownBackupKey), raw);
        m_damagedKnown.reset();
    }
    defaults.setValue(key(knownKey), KnownList::encode(m_known));
}

void LibraryRegistry::remember(const Known& entry)
{
    m_known.removeIf([&](const Known& k) { return k.id == entry.id || k.path == entry.path; });
    m_known.prepend(entry);
    saveKnown();
    Q_EMIT knownChanged();
}

void LibraryRegistry::removeFromList(const QUuid& id)
{
    if (!session(id))
        forget(id);
}

void LibraryRegistry::forget(const QUuid& id)
{
    if (m_env.removeWatchedFolderSettings)
        m_env.removeWatchedFolderSettings(LibraryIdentifier::defaultsSuffix(id));
    m_known.removeIf([&](const Known& k) { return k.id == id; });
    saveKnown();
    Q_EMIT knownChanged();
}

// --- Sessions ----------------------------------------------------------------

void LibraryRegistry::openSession(const QUuid& id)
{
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
    const auto info = core::LibraryFile::checkLibrary(path);
    if (!info) {
        setFailure(id, openFailureText(info.error()));
        return;
    }
    restoreAtOpen(core::LibraryLocation{path}, id);

    LibrarySession::Environment environment;
    environment.defaults = m_env.defaults;
    environment.now = m_env.now;
    environment.backupsFolder = m_env.backupsFolder;
    environment.appVersion = m_env.appVersion;
    QPointer<LibraryRegistry> self(this);
    environment.currentName = [self, id] {
        LibrarySession* open = self ? self->session(id) : nullptr;
        return open ? open->name() : QString();
    };
    environment.relaunch = [self] {
        if (self && self->relaunch)
            self->relaunch();
    };
    environment.services = m_env.sessionServices;
    auto opened = LibrarySession::open(path, *info, std::move(environment));
    if (!opened) {
        setFailure(id, openFailureText(opened.error()));
        return;
    }
    std::shared_ptr<LibrarySession> made = std::move(opened).value();
    LibrarySession* session = made.get();
    m_sessions.emplace(id, std::move(made));
    Q_EMIT sessionsChanged();
    session->start();
    clearFailure(id);
    recordOpenLibraries();
}

void LibraryRegistry::restoreAtOpen(const core::LibraryLocation& location, const QUuid& id)
{
    const auto backups = m_env.backupsFolder();
    if (!backups)
        return;
    const QString own = core::LibraryBackup::backupsFolderOfLibraryFile(id, *backups);
    const foundation::Date now = m_env.now();
    core::LibraryBackup::recoverInterruptedRestoreOfLibraryFile(location.folder, own, now);

    const auto record = [&](const QString& message) {
        m_restoreMessages.insert(id, message);
        Q_EMIT restoreMessagesChanged();
    };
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
            record(tr("The backup could not be restored, so the library was not changed. ") +
                   storageErrorText(error));
        }
    };

    // A package carries its own request: it may name only a backup of this
    // very library, never one anywhere else on the disk.
    if (const auto request = core::LibraryBackup::pendingRestoreOfLibraryFile(location.folder)) {
        const QFileInfo named(QDir::cleanPath(request->backupPath));
        const QString ownFolder = QFileInfo(own).canonicalFilePath();
        const QString backup = named.canonicalFilePath();
        if (request->backupPath.isEmpty() || ownFolder.isEmpty() || backup.isEmpty() ||
            QFileInfo(backup).path() != ownFolder) {
            core::LibraryBackup::clearPendingRestoreOfLibraryFile(location.folder);
            failed(core::LibraryBackup::BackupError::of(core::LibraryBackup::BackupError::Case::notABackup));
            return;
        }
    }

    const auto finished = core::LibraryBackup::finishPendingRestoreOfLibraryFile(location.folder, own, now);
    if (!finished) {
        failed(finished.error());
        return;
    }
    if (!finished->has_value()) {
        // Carried out without a backup of the earlier state, or none pending.
        return;
    }
    const QString kept = QFileInfo((*finished)->path).completeBaseName();
    record(tr("The backup was restored. The library as it was before is kept as the backup “%1”.").arg(kept));
}

std::shared_ptr<LibrarySession> LibraryRegistry::takeSession(const QUuid& id)
{
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        return {};
    std::shared_ptr<LibrarySession> taken = std::move(found->second);
    m_sessions.erase(found);
    Q_EMIT sessionsChanged();
    return taken;
}

void LibraryRegistry::closeFileLibrary(const QUuid& id)
{
    if (m_isQuitting)
        return;
    if (std::shared_ptr<LibrarySession> closing = takeSession(id)) {
        Q_EMIT sessionClosing(id);
        closing->close();
    }
    clearFailure(id);
    recordOpenLibraries();
}

void LibraryRegistry::recordOpenLibraries()
{
    if (m_isQuitting)
        return;
    QVariantList ids;
    for (const auto& [id, session] : m_sessions) {
        if (!m_openForAgentsOnly.contains(id))
            ids.append(LibraryIdentifier::text(id));
    }
    m_env.defaults->setValue(key(openAtQuitKey), ids);
}

void LibraryRegistry::openPendingLibraries()
{
    if (!m_openWindow)
        return;
    const QStringList pending = std::exchange(m_pendingOpen, {});
    for (const QString& path : pending)
        openLibrary(path);
}

void LibraryRegistry::prepareForQuit()
{
    recordOpenLibraries();
    m_isQuitting = true;
    for (const auto& [id, session] : m_sessions)
        session->saveForQuit();
}

bool LibraryRegistry::hasPendingRestore(const Known& entry) const
{
    return core::LibraryBackup::pendingRestoreOfLibraryFile(locationOfKnown(entry)).has_value();
}

// --- Locations and versions -------------------------------------------------

std::optional<QByteArray> LibraryRegistry::bookmarkFor(const QString&) const
{
    return std::nullopt;
}

QString LibraryRegistry::locationOfKnown(const Known& entry) const
{
    return entry.path;
}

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
    for (const Known& entry : m_known) {
        const QString path = locationOfKnown(entry);
        if (!found.contains(entry.id) && QFileInfo::exists(path))
            found.insert(entry.id, path);
    }
    if (found == m_locations)
        return;
    m_locations = std::move(found);
    Q_EMIT locationsChanged();
}

std::optional<QString> LibraryRegistry::networkRefusal(const QString& path) const
{
    const QString folder = QFileInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).path();
    if (m_env.volumes->isLocal(folder) == std::optional<bool>(false))
        return tr("Libraries can’t be kept on a network drive. Copy it to this computer first.");
    return std::nullopt;
}

std::optional<QString> LibraryRegistry::checkLocation(const QString& path)
{
    if (std::optional<QString> refused = networkRefusal(path))
        return refused;
    const QString standardized = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const bool synced = standardized.contains(u"/Library/Mobile Documents/") ||
                        standardized.contains(u"/Library/CloudStorage/");
    if (!synced)
        return std::nullopt;
    foundation::Defaults& defaults = *m_env.defaults;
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
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool LibraryRegistry::sameFile(const QString& a, const QString& b)
{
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
    return appVersionText(version.isEmpty() ? std::nullopt : std::optional<QString>(version),
                          build.typeId() == QMetaType::QString ? std::optional<QString>(build.toString())
                                                               : std::nullopt);
}

QString LibraryRegistry::appVersionText(const std::optional<QString>& shortVersion,
                                        const std::optional<QString>& build)
{
    return QStringLiteral("%1 (%2)").arg(shortVersion.value_or(QStringLiteral("?")),
                                         build.value_or(QStringLiteral("?")));
}

} // namespace qb::app
