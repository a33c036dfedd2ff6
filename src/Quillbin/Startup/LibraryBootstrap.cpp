/*
 * Takes the application from launch to an open library as a state machine: start() settles what
 * earlier runs left and picks the first state, and setState() is the one place that changes the
 * state and announces it. The welcome leads to an import or an empty library, and reaching ready
 * builds the session's services around the opened store. An import runs on its own thread and
 * posts progress and outcome back to this object's thread, where a generation number tells
 * outdated calls from current ones. A marker in the library folder stands for as long as an import
 * is unfinished.
 */
#include "LibraryBootstrap.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Help/WhatsNew.h"
#include "QBUI/Services/BackupCoordinator.h"
#include "QBUI/Services/ReceiptFolderSync.h"
#include "QBUI/Shared/EditorCommit.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Reader/RecentlyDeleted.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Storage/CloudSync.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBCore/Storage/PendingRestore.h"
#include "QBCore/Storage/RestoreAtLaunch.h"
#include "QBCore/Transfer/SyncLog.h"
#include "QBCore/Vocabulary/DefaultCategories.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

#include <unistd.h>

namespace qb::app {

Q_LOGGING_CATEGORY(lcStartup, "com.marrowfen.Quillbin.Startup")

namespace {

using State = LibraryBootstrap::State;
using Kind = State::Kind;

constexpr QStringView readsAutomaticallyKey = u"readsAutomatically";
constexpr QStringView usesAppleIntelligenceKey = u"usesAppleIntelligence";
constexpr QStringView autofillSourceKey = u"autofillSource";

QString key(QStringView k)
{
    return k.toString();
}

// Removes what opening made of a new store, so that the next launch does
// not take a half-made library for a complete one.
void removeNewStore(const core::LibraryLocation& location)
{
    // The store file and the two files SQLite keeps beside it, named by adding the suffix to the
    // store's path. Removing a file that does not exist just answers false, which is ignored here.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(location.storeURL() + suffix);
    QDir(location.supportFolder()).removeRecursively();
}

} // namespace

// Turns a storage error into a sentence for the person. The kinds are asked for in turn: file
// system, backup, and then the store error, which is taken without a check as the one that
// remains. A new kind of error therefore needs its own branch before that last step.
QString storageErrorText(const core::StorageError& error)
{
    if (const auto* e = error.fileSystem())
        return LibraryBootstrap::tr("Tallyworth could not %1 “%2”: %3.")
            .arg(e->operation, e->path, e->message);
    if (const auto* e = error.backup()) {
        using Case = core::LibraryBackup::BackupError::Case;
        switch (e->kind) {
        case Case::sqlite:
            return LibraryBootstrap::tr("The backup could not be read (%1).").arg(e->message);
        case Case::missingAttachmentFiles:
            // The count goes in twice: as the number that selects the translation's plural form,
            // and as the text for %1. With 3 missing files the sentence starts with "3 files".
            return LibraryBootstrap::tr("%1 files of the backup are missing.", nullptr,
                                        static_cast<int>(e->missingFiles))
                .arg(e->missingFiles);
        case Case::noLibrary:
        case Case::notABackup:
            return LibraryBootstrap::tr("The folder does not hold a library.");
        case Case::previousAppStillRunning:
            return LibraryBootstrap::tr("The copy of Tallyworth that asked for the restore is still open.");
        case Case::restoreExpired:
            return LibraryBootstrap::tr("The restore was asked for too long ago.");
        }
    }
    const auto& e = *error.store();
    using StoreKind = objectstore::StoreError::Kind;
    switch (e.kind) {
    case StoreKind::newerFormat:
        return LibraryBootstrap::tr("The library was saved by a newer version of Tallyworth.");
    case StoreKind::incompatible:
        return LibraryBootstrap::tr("“%1” is not a Tallyworth library.").arg(e.what);
    case StoreKind::damaged:
        return LibraryBootstrap::tr("The library is damaged (%1).").arg(e.description());
    case StoreKind::foreignObjects:
        return LibraryBootstrap::tr(
                   "The library holds database triggers or views that Tallyworth doesn’t make. They could "
                   "stop "
                   "or change its saves, so it wasn’t opened (%1).")
            .arg(e.description());
    // Kinds without a sentence of their own still show the store's description, so nothing fails
    // silently.
    default:
        return LibraryBootstrap::tr("The library could not be opened (%1).").arg(e.description());
    }
}

// Gives the message for a library that cannot be written to, or nullopt when it can. The folder is
// checked as well as the files, because SQLite has to create and delete its companion files there.
std::optional<QString> readOnlyLibraryText(const core::LibraryLocation& location)
{
    const QString store = location.storeURL();
    for (const QString& path :
         {location.folder, store, store + QStringLiteral("-wal"), store + QStringLiteral("-shm")}) {
        // A path that does not exist is no obstacle: before the first library is made, the checks
        // end in ENOENT and the function answers nullopt. errno means something only after
        // access() has failed, so it is tested second.
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0 && errno != ENOENT)
            return LibraryBootstrap::tr(
                       "The library folder “%1” is read-only, so Tallyworth cannot keep receipts "
                       "in it. Make the folder writable, then open Tallyworth again.")
                .arg(QDir::toNativeSeparators(location.folder));
    }
    return std::nullopt;
}

// --- State -------------------------------------------------------------------

State State::welcome(bool upgrading)
{
    State s;
    s.kind = Kind::welcome;
    s.upgrading = upgrading;
    return s;
}

// Without progress, the import has been asked for but has not reported a step yet.
State State::importing(std::optional<legacyimport::LegacyImporter::Progress> progress)
{
    State s;
    s.kind = Kind::importing;
    s.progress = progress;
    return s;
}

// The report is held through a shared pointer to const, so copying the state does not copy the
// report and no holder can alter it. The container travels along, which keeps the imported store
// open.
State State::importFinished(legacyimport::ImportReport report, std::shared_ptr<objectstore::ModelContainer> c)
{
    State s;
    s.kind = Kind::importFinished;
    s.report = std::make_shared<const legacyimport::ImportReport>(std::move(report));
    s.container = std::move(c);
    return s;
}

// The source stays with the failure, so that whoever shows it can start the same import again.
State State::importFailed(QString message, legacyimport::LegacySource source)
{
    State s;
    s.kind = Kind::importFailed;
    s.message = std::move(message);
    s.source = std::move(source);
    return s;
}

State State::onboarding(std::shared_ptr<objectstore::ModelContainer> container)
{
    State s;
    s.kind = Kind::onboarding;
    s.container = std::move(container);
    return s;
}

State State::ready(std::shared_ptr<objectstore::ModelContainer> container)
{
    State s;
    s.kind = Kind::ready;
    s.container = std::move(container);
    return s;
}

// readOnly sets apart a folder that cannot be written to from other failures; start() passes true
// for that case.
State State::failed(QString message, bool readOnly)
{
    State s;
    s.kind = Kind::failed;
    s.message = std::move(message);
    s.readOnly = readOnly;
    return s;
}

// --- Environment ---------------------------------------------------------------

std::optional<QString> LibraryBootstrap::prepareLibrary(objectstore::ModelContext& context,
                                                        const foundation::Locale& locale)
{
    // Works on the given context in two steps, settings first and then categories, and stops at
    // the first error with its text; nullopt means success. It does not roll back what it has
    // changed: that is up to the caller, as startEmpty() does.
    if (auto settings = core::LibrarySettings::current(context, core::fromRegionCode(locale.regionCode()));
        !settings)
        return storageErrorText(settings.error());
    if (auto seeded = core::DefaultCategories::seedIfNeeded(context, locale); !seeded)
        return storageErrorText(seeded.error());
    // A store that had categories already still gets its settings row.
    if (context.hasChanges()) {
        if (auto saved = context.save(); !saved.ok())
            return storageErrorText(saved.error());
    }
    return std::nullopt;
}

// The real surroundings of the application. A library or predecessor folder that cannot be
// determined leaves its member unset, which start() and canImportLegacy() check for. Time, locale
// and folders are functions, so they are looked up when needed and not fixed at launch.
LibraryBootstrap::Environment LibraryBootstrap::Environment::standard()
{
    Environment env;
    env.defaults = &foundation::Defaults::standard();
    if (auto folder = core::LibraryLocation::defaultURL())
        env.location = core::LibraryLocation{*folder};
    if (auto legacy = legacyimport::LegacySource::defaultLocation())
        env.legacy = *legacy;
    env.backupsFolder = [] { return core::LibraryBackup::backupsFolder(); };
    env.supportFolder = []() -> std::optional<QString> {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // An empty path from Qt means there is no such location; it becomes nullopt so that no
        // path is built from an empty folder name.
        return data.isEmpty() ? std::nullopt : std::optional<QString>(data);
    };
    env.now = [] { return foundation::Date::now(); };
    env.locale = [] { return foundation::Locale::current(); };
    env.importer = standardLegacyImportRunner();
    env.processID = static_cast<qint32>(::getpid());
    return env;
}

// --- Start -------------------------------------------------------------------

LibraryBootstrap::LibraryBootstrap(Environment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment))
{
    Q_ASSERT(env_.defaults);
    // Runs inside the constructor, when no one can be connected to the signals yet. The first
    // state therefore has to be read from the object, not waited for.
    start();
}

LibraryBootstrap::~LibraryBootstrap()
{
    // Both threads hold a plain pointer to this object, so they have to end before any member
    // goes. Calls they have queued by then are dropped by Qt with the object.
    stopImportThread();
    if (orphanThread_.joinable())
        orphanThread_.join();
    // The services go before the store they use.
    watchedFolder_.reset();
    // From here on the order is from the users to what they use: folder services, search and sync
    // first, then the capture, the receipt actions and last the model.
    folderCopies_.reset();
    backups_.reset();
    spotlight_.reset();
    syncMonitor_.reset();
    capture_.reset();
    receiptActions_.reset();
    libraryModel_.reset();
}

// Asks a running import to stop and blocks until its thread has ended. Without a thread it changes
// nothing.
void LibraryBootstrap::stopImportThread()
{
    cancelImport_ = true;
    if (importThread_.joinable())
        importThread_.join();
    // Reset after the join, when no thread reads the flag any more; left at true, it would cancel
    // the next import as soon as that began.
    cancelImport_ = false;
}

// Asks the disk each time, so the answer can change between the welcome screen and the click on
// it.
bool LibraryBootstrap::canImportLegacy() const
{
    return env_.importer && env_.legacy && env_.legacy->hasLibrary();
}

// Decides the first state. The order matters: leftovers and a pending restore are dealt with
// before anything looks at the library, and an unfinished import is discarded before the folder is
// judged complete. Each failure sets its state and returns; what gets past all the checks without
// a library ends at the welcome.
void LibraryBootstrap::start()
{
    // No import runs yet: a snapshot there is one a killed import left.
    if (const std::optional<QString> support = env_.supportFolder ? env_.supportFolder() : std::nullopt)
        removeLeftoverImportWork(*support);
    if (!env_.location) {
        setState(State::failed(tr("The library folder is not available.")));
        return;
    }
    // Before the checks below, as a restore exchanges the library they are about.
    finishPendingRestore();
    const core::LibraryLocation& location = *env_.location;
    // A marker means an import was begun and its result never accepted, so what is in the folder
    // is partial and must not be opened as a library.
    if (location.hasImportMarker()) {
        if (auto removed = location.discardInterruptedImport(); !removed) {
            setState(State::failed(storageErrorText(removed.error())));
            return;
        }
    }
    // Opening a store it cannot write to would report it as damaged.
    if (const std::optional<QString> readOnly = readOnlyLibraryText(location)) {
        setState(State::failed(*readOnly, true));
        return;
    }
    // A completed library is opened straight away; the welcome is for a folder without one.
    if (location.hasCompletedLibrary()) {
        auto container = openStore();
        if (!container) {
            setState(State::failed(storageErrorText(container.error())));
            return;
        }
        finishOpening(*container);
        return;
    }
    setState(State::welcome(canImportLegacy()));
}

// Opens the library in the configured location. The caller must have checked env_.location, which
// is dereferenced here. Both start() and startEmpty() come through here, so they follow the same
// cloud settings.
core::StorageResult<std::shared_ptr<objectstore::ModelContainer>> LibraryBootstrap::openStore()
{
    const core::LibraryLocation& location = *env_.location;
    const auto cloud = core::CloudSync::containerForLibrary(location.folder, location,
                                                            core::CloudSync::syncsWithICloud(*env_.defaults),
                                                            core::CloudSync::hasContainerEntitlement());
    auto opened = core::LibraryStore::openContainer(location.folder, cloud);
    if (!opened)
        return opened.error();
    return std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
}

// Carries out a restore that restoreBackup() requested before the relaunch, and leaves a message
// about the outcome. It must run while the store is closed. Without a backups folder it returns
// quietly and the library is opened as it is.
void LibraryBootstrap::finishPendingRestore()
{
    auto backups =
        env_.backupsFolder ? env_.backupsFolder() : core::StorageResult<QString>(core::FileSystemError{});
    if (!backups)
        return;
    const QString& folder = env_.location->folder;
    const foundation::Date now = env_.now();
    // A restore cut off midway is put right first, so that the pending request is judged against a
    // settled folder.
    core::LibraryBackup::recoverInterruptedRestore(folder, *backups, now);
    // A restore also answers no backup when the library it replaced could
    // not be backed up (a damaged one is kept as a plain folder instead).
    const bool wasPending = core::LibraryBackup::pendingRestore(folder).has_value();
    auto outcome = core::LibraryBackup::finishPendingRestore(folder, *backups, now);
    if (outcome) {
        if (*outcome) {
            // The name without folder and last suffix: "Library 2.5.backup" is shown as "Library
            // 2.5".
            const QString name = QFileInfo((*outcome)->path).completeBaseName();
            restoreMessage_ =
                tr("The backup was restored. The library as it was before is kept as the backup “%1”.")
                    .arg(name);
        } else if (wasPending) {
            restoreMessage_ =
                tr("The backup was restored. The library as it was before could not be checked, so "
                   "it is kept unchanged as a folder in the backups folder.");
        } else {
            // Nothing was pending, which is the usual launch, so there is nothing to tell.
            return;
        }
    } else {
        using Case = core::LibraryBackup::BackupError::Case;
        // Null when the error is of another kind, hence the checks before its kind is read. The
        // two cases named below get their own advice, and the rest fall back to the general error
        // text.
        const auto* backup = outcome.error().backup();
        if (backup && backup->kind == Case::previousAppStillRunning)
            restoreMessage_ =
                tr("The backup was not restored, because the copy of Tallyworth that asked for it "
                   "was still open. The library was not changed. To restore the backup, choose it "
                   "again in Settings > Backups.");
        else if (backup && backup->kind == Case::restoreExpired)
            restoreMessage_ =
                tr("A restore asked for earlier was dropped, because a restore is carried out only "
                   "right after you ask for it. The library was not changed. To restore the backup, "
                   "choose it again in Settings > Backups.");
        else
            restoreMessage_ = tr("The backup could not be restored, so the library was not changed. %1")
                                  .arg(storageErrorText(outcome.error()));
    }
    // Every path that gets this far has set the message, so it can be dereferenced.
    qCInfo(lcStartup).noquote() << "pending restore finished:" << *restoreMessage_;
    Q_EMIT restoreMessageChanged();
}

// Signals only when there was a message, so clearing twice is heard once.
void LibraryBootstrap::clearRestoreMessage()
{
    if (!restoreMessage_)
        return;
    restoreMessage_.reset();
    Q_EMIT restoreMessageChanged();
}

// --- Transitions ---------------------------------------------------------------

const char* LibraryBootstrap::kindName(State::Kind kind)
{
    switch (kind) {
    case Kind::welcome:
        return "welcome";
    case Kind::importing:
        return "importing";
    case Kind::importFinished:
        return "importFinished";
    case Kind::importFailed:
        return "importFailed";
    case Kind::onboarding:
        return "onboarding";
    case Kind::ready:
        return "ready";
    case Kind::failed:
        return "failed";
    case Kind::starting:
        return "starting";
    }
    // Reached only by a value outside the enumeration, as each kind returns above.
    return "";
}

// Replaces the state and tells listeners, also when the kind stays the same, because each import
// step arrives as a new importing state. The log line is held back in that case, or progress would
// fill the log.
void LibraryBootstrap::setState(State state)
{
    const bool changedKind = state.kind != state_.kind;
    state_ = std::move(state);
    if (changedKind)
        qCInfo(lcStartup, "start-up state: %s", kindName(state_.kind));
    // The services exist before anyone hears of `ready`.
    if (state_.kind == Kind::ready && state_.container)
        buildSession(state_.container);
    Q_EMIT stateChanged();
}

// Asks again whether there is something to import instead of going by the state's upgrading flag;
// a predecessor library that has vanished meanwhile leads to an empty start.
void LibraryBootstrap::continueFromWelcome()
{
    if (canImportLegacy())
        beginImport(*env_.legacy, std::nullopt, false);
    else
        startEmpty();
}

// Leads an opened store to ready, or to the onboarding when that was never completed. The optional
// callback runs once ready is reached, at once or by way of finishOnboarding().
void LibraryBootstrap::finishOpening(std::shared_ptr<objectstore::ModelContainer> container,
                                     std::function<void()> then)
{
    foundation::Defaults& defaults = *env_.defaults;
    if (defaults.boolean(key(core::Onboarding::completedKey)).value_or(false)) {
        setState(State::ready(container));
        // After setState(), since that is what creates the model to set the flag on.
        if (ui::WhatsNew::shouldShow(defaults) && libraryModel_)
            libraryModel_->setShowsWhatsNew(true);
        if (then)
            then();
        return;
    }
    // Stored before the state changes, so that a listener who finishes the onboarding at once
    // still gets the callback run.
    afterOnboarding_ = std::move(then);
    setState(State::onboarding(std::move(container)));
}

// Stores the answer and the completed mark before going to ready, so the services built there read
// the new settings and the next launch skips the onboarding.
void LibraryBootstrap::finishOnboarding(bool answer, std::shared_ptr<objectstore::ModelContainer> container)
{
    foundation::Defaults& defaults = *env_.defaults;
    defaults.setValue(key(core::Reimbursements::showsKey), answer);
    defaults.setValue(key(core::Onboarding::completedKey), true);
    // Someone who has just been introduced to the application has no earlier version to compare,
    // so the news of this one counts as seen.
    ui::WhatsNew::markSeen(defaults);
    setState(State::ready(std::move(container)));
    // The member is emptied before the call, so the callback runs once even if it leads back here.
    if (auto then = std::exchange(afterOnboarding_, {}))
        then();
}

// Makes a new library, or opens the one already there, and prepares it. It also serves after a
// failed import, which is why it first clears away what that left.
void LibraryBootstrap::startEmpty()
{
    if (!env_.location)
        return;
    const core::LibraryLocation& location = *env_.location;
    if (auto removed = location.discardInterruptedImport(); !removed) {
        setState(State::failed(storageErrorText(removed.error())));
        return;
    }
    // Read before openStore(), which creates the store: afterwards an old library could not be
    // told from a new one, and a failure below would delete the person's data.
    const bool existed = location.hasCompletedLibrary();
    auto opened = openStore();
    if (!opened) {
        setState(State::failed(storageErrorText(opened.error())));
        return;
    }
    std::shared_ptr<objectstore::ModelContainer> container = *opened;
    auto& context = container->mainContext();
    std::optional<QString> failure = env_.prepareNewLibrary(context, env_.locale());
    if (failure) {
        // Unsaved changes of a failed preparation are discarded first; the files are removed only
        // if this call made them.
        context.rollback();
        container.reset();
        if (!existed)
            removeNewStore(location);
        setState(State::failed(*failure));
        return;
    }
    finishOpening(std::move(container));
}

// Counts the receipts whose reimbursement value differs from "none", without loading them.
bool LibraryBootstrap::hasReimbursementData(objectstore::ModelContainer& container)
{
    using objectstore::Expression;
    const auto notNone = Expression::compare(Expression::Comparison::notEqual,
                                             Expression::root().member(QStringLiteral("reimbursementRaw")),
                                             Expression::constant(QStringLiteral("none")));
    auto count = container.mainContext().fetchCount(objectstore::FetchDescriptor::of<core::Receipt>(notNone));
    // A count that failed is taken as no such data.
    return count && *count > 0;
}

// --- Services ----------------------------------------------------------------

void LibraryBootstrap::buildSession(const std::shared_ptr<objectstore::ModelContainer>& container)
{
    // Ready may be set again for the same store; the running services are then kept, with the
    // window's model and any reading under way.
    if (libraryModel_ && libraryModel_->container() == container)
        return;
    foundation::Defaults& defaults = *env_.defaults;
    const SessionHooks& hooks = env_.hooks;
    auto& context = container->mainContext();

    // Before the model is made, so the window does not start out with expired receipts. A failed
    // purge is only logged: it must not keep the library from opening.
    auto purged = core::RecentlyDeleted::purgeExpired(context, env_.now(), [&](const QList<QUuid>& ids) {
        if (hooks.markPurged)
            hooks.markPurged(ids);
    });
    if (!purged)
        qCWarning(lcStartup) << "purging Recently Deleted failed:" << purged.error().description();
    core::BookTargets::seedDefault(context, defaults);

    // The window reads and writes the settings this start-up was given.
    auto model =
        std::make_shared<ui::LibraryModel>(container, true, QString(), defaults, ui::LibraryModel::Timing{});
    // Receipt actions and capture are built on the model by reference, so the model has to outlive
    // both.
    auto actions = std::make_shared<ui::ReceiptActions>(*model);
    if (hooks.attachPreviewEditing)
        hooks.attachPreviewEditing(container);
    if (hooks.repairThumbnails)
        hooks.repairThumbnails(container);
    auto capture = std::make_shared<ui::CaptureCoordinator>(*model);
    // Both settings count as on until the person has set them otherwise.
    capture->setReadsAutomatically(defaults.boolean(key(readsAutomaticallyKey)).value_or(true));
    capture->setUsesAppleIntelligence(defaults.boolean(key(usesAppleIntelligenceKey)).value_or(true));

    // The old capture goes before the model it works for.
    capture_.reset();
    // The rest of the old session goes in the same order, users before the model, and then the new
    // set takes its place.
    receiptActions_.reset();
    libraryModel_ = model;
    receiptActions_ = actions;
    capture_ = capture;
    if (hooks.noteLaunch)
        hooks.noteLaunch(env_.now());

    // A store opened without a cloud container has no monitor; an old one is
    // stopped with the store it watched.
    syncMonitor_.reset();
    // Worked out again with the same inputs as in openStore(), to learn whether this store syncs
    // and so needs a monitor.
    const auto cloud = core::CloudSync::containerForLibrary(
        env_.location ? env_.location->folder : QString(), env_.location,
        core::CloudSync::syncsWithICloud(defaults), core::CloudSync::hasContainerEntitlement());
    if (cloud && hooks.makeSyncMonitor)
        syncMonitor_ = hooks.makeSyncMonitor(*container, *model);

    if (env_.hooks.handToApplication)
        env_.hooks.handToApplication(*capture, *model);
    if (hooks.attachAgentService)
        hooks.attachAgentService(*model, *capture);
    if (hooks.attachLibraryDirectory)
        hooks.attachLibraryDirectory(*model);
    // After the settings and the attachments above, so that receipts still waiting to be read go
    // through a capture that is fully set up.
    capture->resumeReading();

    // The old index is told to stop before it is released, and before a new one starts.
    if (spotlight_ && hooks.stopSpotlight)
        hooks.stopSpotlight(*spotlight_);
    spotlight_.reset();
    if (hooks.makeSpotlight)
        spotlight_ = hooks.makeSpotlight(container);
    // Put off to the event loop, so the item opens after setState() has announced ready. The
    // function is copied into the timer, and with this object as context it does not run once the
    // bootstrap is gone.
    if (hooks.openPendingSpotlightItem)
        QTimer::singleShot(0, this, [open = hooks.openPendingSpotlightItem] { open(); });

    if (env_.location && hooks.makeFolderServices && env_.backupsFolder) {
        if (auto backupsFolder = env_.backupsFolder()) {
            // The services keep this callback and may call it late; the guarded pointer turns a
            // call after the bootstrap's end into nothing.
            QPointer<LibraryBootstrap> self(this);
            auto services = hooks.makeFolderServices(*env_.location, *backupsFolder, *capture, [self] {
                if (self)
                    self->relaunch();
            });
            backups_ = std::move(services.backups);
            folderCopies_ = std::move(services.folderCopies);
            watchedFolder_ = std::move(services.watchedFolder);
            // The member may hold another type or be null, and the cast then gives null. When it
            // is the folder sync, it learns of attachments purged through the receipt actions.
            if (auto* copies = qobject_cast<ui::ReceiptFolderSync*>(folderCopies_.get()))
                connect(actions.get(), &ui::ReceiptActions::attachmentsPurged, copies,
                        &ui::ReceiptFolderSync::markPurged);
        }
    }

    if (hooks.prewarmReaders)
        hooks.prewarmReaders(capture->usesAppleIntelligence());
    // Comes before the stateChanged() of the same transition, as setState() calls this function
    // first.
    Q_EMIT servicesChanged();
}

// --- Import ------------------------------------------------------------------

void LibraryBootstrap::beginImport(const legacyimport::LegacySource& source,
                                   std::optional<core::LibraryLocation> location, bool securityScoped)
{
    // An explicit location wins over the configured one; with neither, nothing happens and the
    // state stays.
    std::optional<core::LibraryLocation> target = location ? location : env_.location;
    if (!target)
        return;
    // Remembered for addOrphanImages(), which reads the leftover pictures from the same source
    // after the import.
    lastImportSource_ = std::make_pair(source, securityScoped);
    const quint64 generation = ++importGeneration_;
    setState(State::importing(std::nullopt));
    // The progress screen shows before the folder work starts.
    QTimer::singleShot(0, this, [this, source, target = *target, securityScoped, generation] {
        // Two quick requests get generations 1 and 2; when the first timer fires, 1 no longer
        // equals 2 and that import is never started.
        if (generation == importGeneration_)
            runImport(source, target, securityScoped, generation);
    });
}

void LibraryBootstrap::runImport(legacyimport::LegacySource source, core::LibraryLocation location,
                                 bool securityScoped, quint64 generation)
{
    // Failures here go to importFailed and not to failed, so the person can try again or start
    // empty.
    auto fail = [&](const core::StorageError& error) {
        setState(State::importFailed(storageErrorText(error), source));
    };
    if (auto removed = location.discardInterruptedImport(); !removed)
        return fail(removed.error());
    // Written before the store is created: if the application ends midway, the next start finds
    // the marker and discards the partial library.
    if (auto marked = location.writeImportMarker(); !marked)
        return fail(marked.error());
    // Opened without a cloud container, unlike in openStore(), so a half-imported library is not
    // synced.
    auto opened = core::LibraryStore::openContainer(location.folder, std::nullopt);
    if (!opened)
        return fail(opened.error());
    std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));

    // A std::thread that is still joinable must not be assigned to, as that ends the program; an
    // earlier run is therefore stopped and joined first.
    stopImportThread();
    const std::optional<QString> support = env_.supportFolder ? env_.supportFolder() : std::nullopt;
    if (!support) {
        setState(State::importFailed(tr("The data folder is not available."), source));
        return;
    }
    // Source, container and importer are captured by value, so the thread does not depend on this
    // function's locals or on later changes to env_. The plain pointer to this is valid because
    // the destructor joins the thread.
    importThread_ = std::thread([this, source, location, securityScoped, generation, container,
                                 importer = env_.importer, supportFolder = *support] {
        auto progress = [this, generation](legacyimport::LegacyImporter::Phase phase, qint64 completed,
                                           qint64 total) {
            // Called on the import thread; the queued call moves the step to the thread of this
            // object, where the state may be touched. Steps of a replaced import are dropped
            // there.
            QMetaObject::invokeMethod(
                this,
                [this, generation, phase, completed, total] {
                    if (generation == importGeneration_)
                        reportImportProgress(phase, completed, total);
                },
                Qt::QueuedConnection);
        };
        LegacyImportResult result =
            runLegacyImport(importer, source, securityScoped, legacyimport::LegacyImporter::Mode::firstRun,
                            container, progress, cancelImport_, supportFolder);
        // Posted after the last progress step from the same thread, so it is also delivered after
        // it.
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), container, source, location, generation]() mutable {
                importEnded(std::move(result), std::move(container), source, location, generation);
            },
            Qt::QueuedConnection);
    });
}

void LibraryBootstrap::reportImportProgress(legacyimport::LegacyImporter::Phase phase, qint64 completed,
                                            qint64 total)
{
    // A step still queued when the state has moved on must not bring the progress screen back.
    if (state_.kind != Kind::importing)
        return;
    setState(State::importing(legacyimport::LegacyImporter::Progress{phase, completed, total}));
}

// Judges a finished run. The library counts as imported only after three checks in a row: the run
// gave a report, the totals of all books match, and the marker could be removed. Failing any of
// them leaves importFailed.
void LibraryBootstrap::importEnded(LegacyImportResult result,
                                   std::shared_ptr<objectstore::ModelContainer> container,
                                   legacyimport::LegacySource source, core::LibraryLocation location,
                                   quint64 generation)
{
    // The outcome of a replaced import, or one arriving after the state has moved on, is ignored.
    if (generation != importGeneration_ || state_.kind != Kind::importing)
        return;
    // The thread posts this call as its last act, so the wait is short.
    if (importThread_.joinable())
        importThread_.join();
    if (!result) {
        setState(State::importFailed(legacyImportErrorText(result.error()), source));
        return;
    }
    const legacyimport::ImportReport& report = result.value();
    if (!report.allBooksMatch()) {
        // The marker stays: the next start, Try Again or Start Empty throws
        // the partial library away.
        setState(
            State::importFailed(tr("The imported totals did not match your Quillbin 2 library, so the import "
                                   "was not used. Your old data is unchanged."),
                                source));
        return;
    }
    // This is the moment the library becomes valid: from here on a restart opens it instead of
    // throwing it away.
    if (auto removed = location.removeImportMarker(); !removed) {
        setState(State::importFailed(storageErrorText(removed.error()), source));
        return;
    }
    // Taken over only from an accepted import; a rejected one leaves the settings as they were.
    if (report.autofillMode)
        env_.defaults->setValue(key(autofillSourceKey), *report.autofillMode);
    setState(State::importFinished(report, std::move(container)));
}

// Brings in pictures of the old library that no receipt used. Needs the source of the last import
// and a running capture, so it has to come after ready; otherwise it does nothing and sends no
// signal.
void LibraryBootstrap::addOrphanImages(const QStringList& names)
{
    if (names.isEmpty() || !lastImportSource_ || !capture_)
        return;
    // The pictures are read off the GUI thread and taken in back on it.
    if (orphanThread_.joinable())
        orphanThread_.join();
    orphanThread_ = std::thread([this, source = *lastImportSource_, names] {
        auto images = readOrphanImages(source.first, source.second, names);
        QMetaObject::invokeMethod(
            this,
            [this, images = std::move(images)] {
                QList<ui::CaptureCoordinator::LoadedFile> items;
                for (const auto& [data, name] : images)
                    items.append({data, name});
                // None of the files could be read, or the session ended meanwhile. The signal is
                // sent all the same, so whoever waits for it can go on.
                if (items.isEmpty() || !capture_) {
                    Q_EMIT orphanImagesTaken();
                    return;
                }
                // Taken once the receipts are saved with their files.
                auto attached = std::make_shared<QMetaObject::Connection>();
                *attached =
                    connect(capture_.get(), &ui::CaptureCoordinator::filesAttached, this, [this, attached] {
                        // Makes the connection serve once: later intakes of other files must not
                        // report the orphan images again. The handle is shared because it is known
                        // only after connect() has returned.
                        disconnect(*attached);
                        Q_EMIT orphanImagesTaken();
                    });
                // Called after the connection is made, so the signal cannot be missed.
                capture_->intakeFiles(items);
            },
            Qt::QueuedConnection);
    });
}

// --- Restore -----------------------------------------------------------------

QList<core::LibraryBackup::Backup> LibraryBootstrap::listedBackups() const
{
    // Without a backups folder, or when it cannot be determined, the list is empty and no error is
    // shown.
    if (!env_.backupsFolder)
        return {};
    auto folder = env_.backupsFolder();
    return folder ? core::LibraryBackup::listBackups(*folder) : QList<core::LibraryBackup::Backup>{};
}

// Only records the request and relaunches. The exchange itself happens in finishPendingRestore()
// of the next start, before the store is opened. The process ID and time go along with the
// request, which can be refused if this copy is still open or too much time has passed.
void LibraryBootstrap::restoreBackup(const core::LibraryBackup::Backup& backup)
{
    if (!env_.location)
        return;
    auto requested =
        core::LibraryBackup::requestRestore(backup.path, env_.location->folder, env_.processID, env_.now());
    // A refused request stops here, before sync is paused, and the application is not relaunched.
    if (!requested) {
        setState(State::failed(storageErrorText(requested.error())));
        return;
    }
    // The restored library must not be overwritten from the cloud.
    ui::BackupCoordinator::pauseSyncForRestore(*env_.defaults, core::SyncLog::shared(), env_.now());
    relaunch();
}

// Ends this run in a fixed order: open editors hand over their text, the model saves it, and then
// the application restarts. Saving first would lose what is still being typed.
void LibraryBootstrap::relaunch()
{
    ui::EditorCommit::post();
    if (libraryModel_)
        (void)libraryModel_->saveNow();
    if (env_.relaunchApplication)
        env_.relaunchApplication();
}

} // namespace qb::app
