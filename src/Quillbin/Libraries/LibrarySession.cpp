/*
 * Builds, runs and shuts down the session of one open library file. Opening turns a package into a
 * store container, then stacks the window model, the receipt actions and the capture coordinator
 * on it, and finally the optional services, which exist only where the environment supplies a
 * factory for them. The services are built while opening but begin work in a separate start step.
 * Closing stops them and then saves, and the destructor only releases objects, so a session has to
 * be closed before it is dropped for its edits to be written.
 */
#include "LibrarySession.h"

#include "LibraryRef.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/EditorCommit.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Reader/RecentlyDeleted.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QLoggingCategory>

namespace qb::app {

Q_LOGGING_CATEGORY(lcLibrarySession, "tallyworth.libraries.session")

namespace {

// A missing key, or one that holds no boolean, reads true.
bool settingOn(const foundation::Defaults& defaults, QStringView key)
{
    return defaults.boolean(key.toString()).value_or(true);
}

} // namespace

core::StorageResult<std::unique_ptr<LibrarySession>>
LibrarySession::open(const QString& package, const core::LibraryFileInfo& info, Environment environment)
{
    // A library file's store is never mirrored: no cloud container.
    auto opened = core::LibraryStore::openContainer(package, std::nullopt);
    // Failing to open the store is the only error handed to the caller; a failed purge or version
    // write is logged and the session opens anyway.
    if (!opened)
        return opened.error();
    std::shared_ptr<objectstore::ModelContainer> container = std::move(opened).value();

    // Runs before the model exists, so the model is built on a store already rid of expired
    // entries. The ids passed to the callback are ignored.
    auto purged = core::RecentlyDeleted::purgeExpired(container->mainContext(), environment.now(),
                                                      [](const QList<QUuid>&) {});
    if (!purged)
        qCWarning(lcLibrarySession) << "purging Recently Deleted failed:" << purged.error().description();

    std::unique_ptr<LibrarySession> session(new LibrarySession);
    LibrarySession& s = *session;
    const QString suffix = LibraryIdentifier::defaultsSuffix(info.libraryID);
    foundation::Defaults& defaults = *environment.defaults;
    s.model_ =
        std::make_shared<ui::LibraryModel>(container, false, suffix, defaults, ui::LibraryModel::Timing{});
    // The actions and the coordinator are built on a reference to the model, so it must exist
    // first and outlive both.
    s.actions_ = std::make_shared<ui::ReceiptActions>(*s.model_);
    s.capture_ = std::make_shared<ui::CaptureCoordinator>(*s.model_);
    // Both settings are read once here, before reading resumes at the end of this function.
    s.capture_->setReadsAutomatically(settingOn(defaults, u"readsAutomatically"));
    s.capture_->setUsesAppleIntelligence(settingOn(defaults, u"usesAppleIntelligence"));

    s.id_ = info.libraryID;
    s.url_ = package;
    s.name_ = info.name;
    s.container_ = container;
    // From here on only s.env_ may be read, as the parameter is moved from; the defaults reference
    // stays good because it refers to the pointed-to object.
    s.env_ = std::move(environment);
    const Services& services = s.env_.services;
    const QString libraryID = LibraryIdentifier::text(s.id_);

    if (services.makeWatchedFolder)
        s.watchedFolder_ = services.makeWatchedFolder(*s.capture_, suffix);
    if (services.makeBackups && s.env_.backupsFolder) {
        // Without a backups folder the session simply has no backups service.
        if (auto folder = s.env_.backupsFolder()) {
            const QString own = core::LibraryBackup::backupsFolderOfLibraryFile(s.id_, *folder);
            s.backups_ = services.makeBackups(
                package, own, s.env_.relaunch ? s.env_.relaunch : [] {});
        }
    }
    if (services.makeSpotlight) {
        const QString fallback = info.name;
        auto current = s.env_.currentName;
        // The callback holds copies and not the session. With no current name it answers the name
        // from opening, even after setName().
        s.spotlight_ = services.makeSpotlight(container, libraryID, [current, fallback] {
            const QString name = current ? current() : QString();
            return name.isEmpty() ? fallback : name;
        });
    }
    if (services.registerEditing)
        services.registerEditing(container, libraryID);

    // The version that opened the package last; unchanged, nothing is written.
    core::LibraryFileInfo written = info;
    written.lastWrittenBy = s.env_.appVersion;
    if (written != info) {
        if (auto status = written.write(package); !status)
            qCWarning(lcLibrarySession) << "recording the version failed:" << status.error().description();
    }

    s.capture_->resumeReading();
    return session;
}

LibrarySession::~LibrarySession()
{
    // Services work for the coordinator and the store, the coordinator for
    // the model; all go before the store.
    spotlight_.reset();
    backups_.reset();
    watchedFolder_.reset();
    capture_.reset();
    actions_.reset();
    model_.reset();
}

void LibrarySession::setName(const QString& name)
{
    if (name == name_)
        return;
    name_ = name;
    Q_EMIT nameChanged();
}

QString LibrarySession::defaultsSuffix() const
{
    return LibraryIdentifier::defaultsSuffix(id_);
}

void LibrarySession::start()
{
    const Services& services = env_.services;
    if (watchedFolder_ && services.startWatching)
        services.startWatching(*watchedFolder_);
    if (backups_ && services.startBackups)
        services.startBackups(*backups_);
}

void LibrarySession::close()
{
    if (closed_)
        return;
    // Set before the hooks run, so a nested or second call returns at once.
    closed_ = true;
    const Services& services = env_.services;
    if (watchedFolder_ && services.stopWatching)
        services.stopWatching(*watchedFolder_);
    if (backups_ && services.stopBackups)
        services.stopBackups(*backups_);
    if (spotlight_ && services.stopSpotlight)
        services.stopSpotlight(*spotlight_);
    if (services.unregisterEditing)
        services.unregisterEditing(LibraryIdentifier::text(id_));
    // Saving comes after the services have stopped, so the save includes whatever they changed up
    // to then.
    saveForQuit();
}

void LibrarySession::saveForQuit()
{
    ui::EditorCommit::post();
    // Done before the save, so that the returned state is written too; resumeAfterQuit() sets
    // reading going again.
    capture_->returnReadingToPending();
    if (auto saved = model_->saveNow(); !saved.ok())
        qCWarning(lcLibrarySession) << "saving a library file failed:" << saved.error().description();
}

void LibrarySession::saveNow()
{
    // Unlike saveForQuit(), this leaves reading running.
    ui::EditorCommit::post();
    if (auto saved = model_->saveNow(); !saved.ok())
        qCWarning(lcLibrarySession) << "saving a library file failed:" << saved.error().description();
}

void LibrarySession::resumeAfterQuit()
{
    // A closed session stays idle even when the quit is called off.
    if (!closed_)
        capture_->resumeReading();
}

} // namespace qb::app
