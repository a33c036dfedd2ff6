#pragma once

#include "LegacyImportRun.h"
#include "SessionHooks.h"

#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryLocation.h"
#include "QBCore/Storage/StorageError.h"
#include "QBLegacyImport/Predecessor/ImportReport.h"
#include "QBLegacyImport/Predecessor/LegacySource.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace qb::ui {
class CaptureCoordinator;
class LibraryModel;
class ReceiptActions;
} // namespace qb::ui

namespace qb::app {

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// The start-up of the main library: decides what the main window shows
// (welcome, the import of the predecessor's library, the first-run
// question, the library, or a failure with its backups), finishes a restore
// asked for before a relaunch, and once the library is ready builds and
// holds its services.
//
// One per process, on the GUI thread. Creating it opens the main library
// synchronously, so the first screen is decided before any window shows.
// Only the import runs on a thread of its own; its results come back to the
// GUI thread.
class LibraryBootstrap : public QObject {
    Q_OBJECT

public:
    struct State {
        enum class Kind {
            welcome,
            importing,
            importFinished,
            importFailed,
            onboarding,
            ready,
            failed,
            starting
        };

        Kind kind = Kind::starting;
        // welcome: a predecessor library was found and can be brought over.
        bool upgrading = false;
        // importing: absent until the first report.
        std::optional<legacyimport::LegacyImporter::Progress> progress;
        // importFinished.
        std::shared_ptr<const legacyimport::ImportReport> report;
        // importFinished, onboarding, ready.
        std::shared_ptr<objectstore::ModelContainer> container;
        // importFailed, failed.
        QString message;
        // failed: the library folder cannot be written; nothing is wrong
        // with the library itself.
        bool readOnly = false;
        // importFailed.
        std::optional<legacyimport::LegacySource> source;

        static State welcome(bool upgrading);
        static State importing(std::optional<legacyimport::LegacyImporter::Progress> progress);
        static State importFinished(legacyimport::ImportReport report,
                                    std::shared_ptr<objectstore::ModelContainer> c);
        static State importFailed(QString message, legacyimport::LegacySource source);
        static State onboarding(std::shared_ptr<objectstore::ModelContainer> container);
        static State ready(std::shared_ptr<objectstore::ModelContainer> container);
        static State failed(QString message, bool readOnly = false);
    };

    // What the start-up uses of the world, so that tests can give their own.
    struct Environment {
        foundation::Defaults* defaults = nullptr;
        // The main library's folder; absent when it cannot be determined.
        std::optional<core::LibraryLocation> location;
        // The predecessor's library at its default place.
        std::optional<legacyimport::LegacySource> legacy;
        std::function<core::StorageResult<QString>()> backupsFolder;
        // The person's data folder, under which the import keeps its work.
        std::function<std::optional<QString>()> supportFolder;
        std::function<foundation::Date()> now;
        std::function<foundation::Locale()> locale;
        qint32 processID = 0;
        // The import of the predecessor's library; with none, no import is
        // offered.
        LegacyImportRunner importer;
        // Ends this process and starts a new one, or tells the person why
        // not (then this one keeps running).
        std::function<void()> relaunchApplication;
        SessionHooks hooks;
        // Gives a library started empty its settings row for the locale's
        // region and the locale's default categories, saved; the failure's
        // words otherwise.
        std::function<std::optional<QString>(objectstore::ModelContext&, const foundation::Locale&)>
            prepareNewLibrary = prepareLibrary;

        // The application's own: default folders, the standard settings, the
        // clock and the current locale.
        static Environment standard();
    };

    explicit LibraryBootstrap(Environment environment, QObject* parent = nullptr);
    // What prepareNewLibrary does unless a test says otherwise.
    static std::optional<QString> prepareLibrary(objectstore::ModelContext& context,
                                                 const foundation::Locale& locale);
    ~LibraryBootstrap() override;

    const State& state() const { return state_; }
    foundation::Defaults& defaults() const { return *env_.defaults; }
    ui::LibraryModel* libraryModel() const { return libraryModel_.get(); }
    // The receipt actions of the main library's window, made beside its model.
    ui::ReceiptActions* receiptActions() const { return receiptActions_.get(); }
    ui::CaptureCoordinator* capture() const { return capture_.get(); }
    QObject* syncMonitor() const { return syncMonitor_.get(); }
    QObject* backups() const { return backups_.get(); }
    QObject* folderCopies() const { return folderCopies_.get(); }
    QObject* watchedFolder() const { return watchedFolder_.get(); }
    QObject* spotlight() const { return spotlight_.get(); }
    const std::optional<QString>& restoreMessage() const { return restoreMessage_; }
    void clearRestoreMessage();
    const std::optional<core::LibraryLocation>& location() const { return env_.location; }
    const std::optional<legacyimport::LegacySource>& legacy() const { return env_.legacy; }
    // The predecessor importer (none when the application has none) and the
    // data folder its work goes in, for imports the menu starts.
    const LegacyImportRunner& legacyImporter() const { return env_.importer; }
    std::optional<QString> supportFolder() const
    {
        return env_.supportFolder ? env_.supportFolder() : std::nullopt;
    }
    // Whether the welcome screen's Continue brings the predecessor's library
    // over (an importer exists and the library is at its default place).
    bool canImportLegacy() const;

    // Welcome's Continue.
    void continueFromWelcome();
    void finishOpening(std::shared_ptr<objectstore::ModelContainer> container,
                       std::function<void()> then = {});
    void finishOnboarding(bool answer, std::shared_ptr<objectstore::ModelContainer> container);
    void startEmpty();
    static bool hasReimbursementData(objectstore::ModelContainer& container);

    void beginImport(const legacyimport::LegacySource& source, std::optional<core::LibraryLocation> location,
                     bool securityScoped);
    void addOrphanImages(const QStringList& names);

    void restoreBackup(const core::LibraryBackup::Backup& backup);
    void relaunch();

    // "welcome", "ready", ... for logs and tests.
    static const char* kindName(State::Kind kind);

    // The backups of the main library, newest first; none when the backups
    // folder is unknown.
    QList<core::LibraryBackup::Backup> listedBackups() const;

Q_SIGNALS:
    void stateChanged();
    void restoreMessageChanged();
    // The services were built for a new container.
    void servicesChanged();
    // The predecessor's orphan pictures asked for were taken in.
    void orphanImagesTaken();

private:
    void start();
    void finishPendingRestore();
    core::StorageResult<std::shared_ptr<objectstore::ModelContainer>> openStore();
    void setState(State state);
    void buildSession(const std::shared_ptr<objectstore::ModelContainer>& container);
    void reportImportProgress(legacyimport::LegacyImporter::Phase phase, qint64 completed, qint64 total);
    void runImport(legacyimport::LegacySource source, core::LibraryLocation location, bool securityScoped,
                   quint64 generation);
    void importEnded(LegacyImportResult result, std::shared_ptr<objectstore::ModelContainer> container,
                     legacyimport::LegacySource source, core::LibraryLocation location, quint64 generation);
    void stopImportThread();

    Environment env_;
    State state_;
    std::shared_ptr<ui::LibraryModel> libraryModel_;
    std::shared_ptr<ui::ReceiptActions> receiptActions_;
    std::shared_ptr<ui::CaptureCoordinator> capture_;
    std::shared_ptr<QObject> syncMonitor_;
    std::shared_ptr<QObject> backups_;
    std::shared_ptr<QObject> folderCopies_;
    std::shared_ptr<QObject> watchedFolder_;
    std::shared_ptr<QObject> spotlight_;
    std::optional<QString> restoreMessage_;
    std::optional<std::pair<legacyimport::LegacySource, bool>> lastImportSource_;
    std::function<void()> afterOnboarding_;

    std::thread importThread_;
    std::thread orphanThread_;
    std::atomic_bool cancelImport_ = false;
    quint64 importGeneration_ = 0;
};

// The words shown for a storage failure at start-up.
QString storageErrorText(const core::StorageError& error);
// Why the library at `location` cannot be opened for writing: its folder,
// store or the store's companion files are read-only (a folder that is not
// there yet is not). None when they can be written.
std::optional<QString> readOnlyLibraryText(const core::LibraryLocation& location);

} // namespace qb::app
