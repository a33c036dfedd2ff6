#pragma once

#include "QBCore/Storage/LibraryLocation.h"

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace qb::ui {
class CaptureCoordinator;
class LibraryModel;
} // namespace qb::ui

namespace qb::app {

// The services of the main library that other parts of the application
// provide, as the start-up builds them in their order. Each hook may be
// empty: a service that does not exist yet is simply not built. Services are
// QObjects held by the start-up for the whole run.
struct SessionHooks {
    // The main library's folder services, built only when the library's
    // folder and the backups folder are known.
    struct FolderServices {
        std::shared_ptr<QObject> backups;
        std::shared_ptr<QObject> folderCopies;
        std::shared_ptr<QObject> watchedFolder;
    };

    // Told about the attachments a purge of Recently Deleted removes for good.
    std::function<void(const QList<QUuid>& attachmentIDs)> markPurged;
    // Both are handed the container itself, which they hold only weakly.
    std::function<void(const std::shared_ptr<objectstore::ModelContainer>&)> attachPreviewEditing;
    std::function<void(const std::shared_ptr<objectstore::ModelContainer>&)> repairThumbnails;
    std::function<void(foundation::Date)> noteLaunch;
    // A started sync monitor for a store mirrored to a cloud container.
    std::function<std::shared_ptr<QObject>(objectstore::ModelContainer&, ui::LibraryModel&)> makeSyncMonitor;
    // The application's own references to the main library (files opened
    // before it was ready go to this capture coordinator).
    std::function<void(ui::CaptureCoordinator&, ui::LibraryModel&)> handToApplication;
    std::function<void(ui::LibraryModel&, ui::CaptureCoordinator&)> attachAgentService;
    std::function<void(ui::LibraryModel&)> attachLibraryDirectory;
    // A started search-index feeder; `stopSpotlight` ends one being replaced.
    std::function<std::shared_ptr<QObject>(const std::shared_ptr<objectstore::ModelContainer>&)>
        makeSpotlight;
    std::function<void(QObject&)> stopSpotlight;
    // Opens a search result that arrived before the library was ready.
    std::function<void()> openPendingSpotlightItem;
    std::function<FolderServices(const core::LibraryLocation&, const QString& backupsFolder,
                                 ui::CaptureCoordinator&, const std::function<void()>& relaunch)>
        makeFolderServices;
    // Warms up the readers a few seconds after the library opened.
    std::function<void(bool warmsModel)> prewarmReaders;
};

} // namespace qb::app
