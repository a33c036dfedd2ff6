#include "LibrarySession.h"

#include "LibraryRef.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/EditorCommit.h"
#include "QBUI/WindowModel/LibraryModel.h"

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
    if (!opened)
        return opened.error();
    std::shared_ptr<objectstore::ModelContainer> container = std::move(opened).value();

    auto purged = core::RecentlyDeleted::purgeExpired(container->mainContext(), environment.now(),
                                                      [](const QList<QUuid>&) {});
    if (!purged)
        qCWarning(lcLibrarySession) << "purging Recently Deleted failed:" << purged.error().description();

    std::unique_ptr<LibrarySession> session(new LibrarySession);
    LibrarySession& s = *session;
    const QString suffix = LibraryIdentifier::defaultsSuffix(info.libraryID);
    foundation::Defaults& defaults = *environment.defaults;
    s.m_model =
        std::make_shared<ui::LibraryModel>(container, false, suffix, defaults, ui::LibraryModel::Timing{});
    s.m_capture = std::make_shared<ui::CaptureCoordinator>(*s.m_model);
    s.m_capture->setReadsAutomatically(settingOn(defaults, u"readsAutomatically"));
    s.m_capture->setUsesAppleIntelligence(settingOn(defaults, u"usesAppleIntelligence"));

    s.m_id = info.libraryID;
    s.m_url = package;
    s.m_name = info.name;
    s.m_container = container;
    s.m_env = std::move(environment);
    const Services& services = s.m_env.services;
    const QString libraryID = LibraryIdentifier::text(s.m_id);

    if (services.makeWatchedFolder)
        s.m_watchedFolder = services.makeWatchedFolder(*s.m_capture, suffix);
    if (services.makeBackups && s.m_env.backupsFolder) {
        if (auto folder = s.m_env.backupsFolder()) {
            const QString own = core::LibraryBackup::backupsFolderOfLibraryFile(s.m_id, *folder);
            s.m_backups = services.makeBackups(
                package, own, s.m_env.relaunch ? s.m_env.relaunch : [] {});
        }
    }
    if (services.makeSpotlight) {
        const QString fallback = info.name;
        auto current = s.m_env.currentName;
        s.m_spotlight = services.makeSpotlight(container, libraryID, [current, fallback] {
            const QString name = current ? current() : QString();
            return name.isEmpty() ? fallback : name;
        });
    }
    if (services.registerEditing)
        services.registerEditing(container, libraryID);

    // The version that opened the package last; unchanged, nothing is written.
    core::LibraryFileInfo written = info;
    written.lastWrittenBy = s.m_env.appVersion;
    if (written != info) {
        if (auto status = written.write(package); !status)
            qCWarning(lcLibrarySession) << "recording the version failed:" << status.error().description();
    }

    s.m_capture->resumeReading();
    return session;
}

LibrarySession::~LibrarySession()
{
    // Services work for the coordinator and the store, the coordinator for
    // the model; all go before the store.
    m_spotlight.reset();
    m_backups.reset();
    m_watchedFolder.reset();
    m_capture.reset();
    m_model.reset();
}

void LibrarySession::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

QString LibrarySession::defaultsSuffix() const
{
    return LibraryIdentifier::defaultsSuffix(m_id);
}

void LibrarySession::start()
{
    const Services& services = m_env.services;
    if (m_watchedFolder && services.startWatching)
        services.startWatching(*m_watchedFolder);
    if (m_backups && services.startBackups)
        services.startBackups(*m_backups);
}

void LibrarySession::close()
{
    if (m_closed)
        return;
    m_closed = true;
    const Services& services = m_env.services;
    if (m_watchedFolder && services.stopWatching)
        services.stopWatching(*m_watchedFolder);
    if (m_backups && services.stopBackups)
        services.stopBackups(*m_backups);
    if (m_spotlight && services.stopSpotlight)
        services.stopSpotlight(*m_spotlight);
    if (services.unregisterEditing)
        services.unregisterEditing(LibraryIdentifier::text(m_id));
    saveForQuit();
}

void LibrarySession::saveForQuit()
{
    ui::EditorCommit::post();
    m_capture->returnReadingToPending();
    if (auto saved = m_model->saveNow(); !saved.ok())
        qCWarning(lcLibrarySession) << "saving a library file failed:" << saved.error().description();
}

} // namespace qb::app
