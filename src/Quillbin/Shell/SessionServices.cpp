/*
 * Connects a library session to its backup, search-index and preview-editing objects through a
 * table of callbacks. The callbacks that make objects build them with the free functions below and
 * hand them back as QObject pointers, which the start and stop callbacks cast to the concrete
 * class again. A backup coordinator is made first and started by a separate call, whereas an
 * indexer is already started when it is returned. The callbacks hold a plain pointer to the
 * defaults, so these must outlive every use of the table.
 */
#include "SessionServices.h"

#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/Services/BackupCoordinator.h"
#include "QBUI/Services/ReceiptDesktopSearch.h"
#include "QBUI/Services/ReceiptSpotlightIndexer.h"

#include <QPointer>

namespace qb::app {

LibrarySession::Services librarySessionServices(foundation::Defaults& defaults,
                                                ui::ReceiptDesktopSearch* desktopSearch)
{
    LibrarySession::Services services;
    services.makeBackups = [settings = &defaults](const QString& package, const QString& ownBackupsFolder,
                                                  const std::function<void()>& relaunch) {
        // The converted pointer shares the coordinator's reference count and still deletes it as
        // its real type.
        return std::shared_ptr<QObject>(makeBackupCoordinator(core::LibraryLocation{package},
                                                              ownBackupsFolder, true, *settings, relaunch));
    };
    services.startBackups = [](QObject& backups) {
        // The cast gives null for any other kind of object, which is then left alone.
        if (auto* coordinator = qobject_cast<ui::BackupCoordinator*>(&backups))
            coordinator->start();
    };
    services.stopBackups = [](QObject& backups) {
        if (auto* coordinator = qobject_cast<ui::BackupCoordinator*>(&backups))
            coordinator->stop();
    };
    // The QPointer turns null if the desktop search is destroyed before a library opens; the
    // indexer is then given null instead of a dangling pointer.
    services.makeSpotlight = [settings = &defaults,
                              search = QPointer<ui::ReceiptDesktopSearch>(desktopSearch)](
                                 const std::shared_ptr<objectstore::ModelContainer>& container,
                                 const QString& libraryID, std::function<QString()> name) {
        // The session's name source yields a plain string, while startSpotlight() takes one that
        // may have no name, so the string is wrapped in an optional that holds a value even when
        // the name is empty.
        return startSpotlight(
            container, libraryID, [name] { return std::optional<QString>(name()); }, *settings, search);
    };
    services.stopSpotlight = stopSpotlight;
    services.registerEditing = [](const std::shared_ptr<objectstore::ModelContainer>& container,
                                  const QString& libraryID) {
        ui::PreviewEditing::shared().registerContainer(container, libraryID);
    };
    services.unregisterEditing = [](const QString& libraryID) {
        ui::PreviewEditing::shared().unregisterContainer(libraryID);
    };
    return services;
}

std::shared_ptr<ui::BackupCoordinator> makeBackupCoordinator(const core::LibraryLocation& location,
                                                             const QString& backupsFolder, bool isLibraryFile,
                                                             foundation::Defaults& defaults,
                                                             const std::function<void()>& relaunch)
{
    auto environment = ui::BackupCoordinator::Environment::standard();
    // Must be set before the coordinator is constructed, since the environment is passed to its
    // constructor.
    environment.defaults = &defaults;
    auto backups =
        std::make_shared<ui::BackupCoordinator>(location, backupsFolder, isLibraryFile, environment);
    backups->setRelaunch(relaunch);
    return backups;
}

std::shared_ptr<QObject> startSpotlight(const std::shared_ptr<objectstore::ModelContainer>& container,
                                        const QString& libraryKey,
                                        std::function<std::optional<QString>()> libraryName,
                                        foundation::Defaults& defaults,
                                        ui::ReceiptDesktopSearch* desktopSearch)
{
    auto indexer = std::make_shared<ui::ReceiptSpotlightIndexer>(
        container, libraryKey, std::move(libraryName), searchindex::SearchIndex::standard(), defaults);
    // Set before start(), so the indexer has its desktop search from the moment it runs.
    indexer->setDesktopSearch(desktopSearch);
    indexer->start();
    return indexer;
}

void stopSpotlight(QObject& indexer)
{
    if (auto* spotlight = qobject_cast<ui::ReceiptSpotlightIndexer*>(&indexer))
        spotlight->stop();
}

} // namespace qb::app
