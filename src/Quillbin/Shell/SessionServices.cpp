#include "SessionServices.h"

#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/Services/BackupCoordinator.h"
#include "QBUI/Services/ReceiptSpotlightIndexer.h"

namespace qb::app {

LibrarySession::Services librarySessionServices(foundation::Defaults& defaults)
{
    LibrarySession::Services services;
    services.makeBackups = [settings = &defaults](const QString& package, const QString& ownBackupsFolder,
                                                  const std::function<void()>& relaunch) {
        auto backupEnvironment = ui::BackupCoordinator::Environment::standard();
        backupEnvironment.defaults = settings;
        auto backups = std::make_shared<ui::BackupCoordinator>(core::LibraryLocation{package},
                                                               ownBackupsFolder, true, backupEnvironment);
        backups->setRelaunch(relaunch);
        return std::shared_ptr<QObject>(backups);
    };
    services.startBackups = [](QObject& backups) {
        if (auto* coordinator = qobject_cast<ui::BackupCoordinator*>(&backups))
            coordinator->start();
    };
    services.stopBackups = [](QObject& backups) {
        if (auto* coordinator = qobject_cast<ui::BackupCoordinator*>(&backups))
            coordinator->stop();
    };
    services.makeSpotlight = [settings =
                                  &defaults](const std::shared_ptr<objectstore::ModelContainer>& container,
                                             const QString& libraryID, std::function<QString()> name) {
        auto indexer = std::make_shared<ui::ReceiptSpotlightIndexer>(
            container, libraryID, [name] { return std::optional<QString>(name()); },
            searchindex::SearchIndex::standard(), *settings);
        indexer->start();
        return std::shared_ptr<QObject>(indexer);
    };
    services.stopSpotlight = [](QObject& indexer) {
        if (auto* spotlight = qobject_cast<ui::ReceiptSpotlightIndexer*>(&indexer))
            spotlight->stop();
    };
    services.registerEditing = [](const std::shared_ptr<objectstore::ModelContainer>& container,
                                  const QString& libraryID) {
        ui::PreviewEditing::shared().registerContainer(container, libraryID);
    };
    services.unregisterEditing = [](const QString& libraryID) {
        ui::PreviewEditing::shared().unregisterContainer(libraryID);
    };
    return services;
}

} // namespace qb::app
