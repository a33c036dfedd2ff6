#pragma once

#include "QBCore/Storage/LibraryFileInfo.h"
#include "QBCore/Storage/StorageError.h"

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {
class CaptureCoordinator;
class LibraryModel;
class ReceiptActions;
} // namespace qb::ui

namespace qb::app {

// One open library file (never the main library): its store, window model
// with the receipt actions made beside it, capture coordinator and the services that run for it while it is
// open. Owned by the registry's `sessions`; made only by LibraryRegistry:: openSession. GUI thread only.
//
// The watched folder, backup coordinator, search-index feeder and editing
// service come from `Services` hooks; a hook left empty builds nothing.
class LibrarySession : public QObject {
    Q_OBJECT

public:
    // The services other parts of the application provide per library.
    struct Services {
        // The library's watched folder, keyed by its settings suffix; not
        // started (see startWatching).
        std::function<std::shared_ptr<QObject>(ui::CaptureCoordinator&, const QString& defaultsSuffix)>
            makeWatchedFolder;
        std::function<void(QObject& watchedFolder)> startWatching;
        std::function<void(QObject& watchedFolder)> stopWatching;
        // The library's backup coordinator for its package and its own
        // backups folder; not started. `relaunch` restarts the application.
        std::function<std::shared_ptr<QObject>(const QString& package, const QString& ownBackupsFolder,
                                               const std::function<void()>& relaunch)>
            makeBackups;
        std::function<void(QObject& backups)> startBackups;
        std::function<void(QObject& backups)> stopBackups;
        // A started search-index feeder, with the library's identifier text
        // and a function that gives its current name.
        std::function<std::shared_ptr<QObject>(const std::shared_ptr<objectstore::ModelContainer>&,
                                               const QString& libraryID, std::function<QString()> name)>
            makeSpotlight;
        std::function<void(QObject& spotlight)> stopSpotlight;
        // Registering the store with the external-editing service under the
        // library's identifier text, and withdrawing it.
        std::function<void(const std::shared_ptr<objectstore::ModelContainer>&, const QString& libraryID)>
            registerEditing;
        std::function<void(const QString& libraryID)> unregisterEditing;
    };

    struct Environment {
        foundation::Defaults* defaults = nullptr;
        std::function<foundation::Date()> now;
        // The main backups folder; a failure leaves the session without backups.
        std::function<core::StorageResult<QString>()> backupsFolder;
        // The LastWrittenBy text of this application.
        QString appVersion;
        // The name of the library as the registry knows it now.
        std::function<QString()> currentName;
        std::function<void()> relaunch;
        Services services;
    };

    // Opens the library in `package`, whose `info` was read and checked:
    // opens its store locally, purges Recently Deleted, makes the model
    // (sort not remembered, suffix "." + id), the capture coordinator and
    // the services, records this version in "Info.plist" when it changed,
    // and takes up unfinished reading. Only a store that cannot be opened
    // fails, with the store's error; nothing else is made then.
    static core::StorageResult<std::unique_ptr<LibrarySession>>
    open(const QString& package, const core::LibraryFileInfo& info, Environment environment);
    ~LibrarySession() override;

    const QUuid& id() const { return id_; }
    // The package's path.
    const QString& url() const { return url_; }
    const QString& name() const { return name_; }
    // Notifies only a real change.
    void setName(const QString& name);

    const std::shared_ptr<objectstore::ModelContainer>& container() const { return container_; }
    ui::LibraryModel& model() const { return *model_; }
    ui::ReceiptActions& actions() const { return *actions_; }
    ui::CaptureCoordinator& capture() const { return *capture_; }
    QObject* watchedFolder() const { return watchedFolder_.get(); }
    QObject* backups() const { return backups_.get(); }
    QObject* spotlight() const { return spotlight_.get(); }
    // "." + the upper-case UUID text.
    QString defaultsSuffix() const;

    // Starts the watched folder and the backups once the registry holds the
    // session.
    void start();
    // Stops the services, asks notes editors to commit, returns receipts
    // being read to waiting and saves at once. The store stays open until
    // the session is destroyed.
    void close();
    // What quitting does for every session: commit notes, return reading,
    // save at once.
    void saveForQuit();
    // Before a quit is decided: commit notes and save at once, stopping
    // nothing.
    void saveNow();
    // The quit was called off: reading goes on where it stopped.
    void resumeAfterQuit();

Q_SIGNALS:
    void nameChanged();

private:
    LibrarySession() = default;

    QUuid id_;
    QString url_;
    QString name_;
    Environment env_;
    std::shared_ptr<objectstore::ModelContainer> container_;
    std::shared_ptr<ui::LibraryModel> model_;
    std::shared_ptr<ui::ReceiptActions> actions_;
    std::shared_ptr<ui::CaptureCoordinator> capture_;
    std::shared_ptr<QObject> watchedFolder_;
    std::shared_ptr<QObject> backups_;
    std::shared_ptr<QObject> spotlight_;
    bool closed_ = false;
};

} // namespace qb::app
