// Libraries for agents and other services: opening without a window, the
// directory, the list with places and counts, and the lookups by model,
// watched folder and attachment.
#include "LibraryRegistry.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/StoreFileConnection.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace qb::app {

// Counts receipts straight from the store file, without a session or model. Every failure gives
// nullopt, so a result of 0 means a store that was read and has no undeleted receipts.
std::optional<qint64> LibraryRegistry::countReceipts(const QString& folder)
{
    const QString store = core::LibraryLocation{folder}.storeURL();
    if (!QFileInfo(store).isFile())
        return std::nullopt;
    core::StoreFileConnection db;
    if (!db.openReadOnly(store))
        return std::nullopt;
    sqlite3* handle = db.get();
    // Waits up to 1000 ms for a lock held by another connection; a store still locked after that
    // yields no count.
    sqlite3_busy_timeout(handle, 1000);
    sqlite3_stmt* statement = nullptr;
    // Rows with a deletion date are left out: 10 receipts of which 3 carry one count as 7. A store
    // without this table or column fails here, at prepare, and not at the step below.
    if (sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL", -1, &statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    // COUNT gives one row even for an empty table, so a step without a row is an error and leaves
    // the count unset.
    std::optional<qint64> count;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
        count = sqlite3_column_int64(statement, 0);
    // Finalized before db goes out of scope, since SQLite does not fully close a connection that
    // still has statements.
    sqlite3_finalize(statement);
    return count;
}

// Gives the model and capture of a known library, opening a session if it has none, and never asks
// for a window. The handle holds plain pointers into the session, so it must not be used after
// that session ends. Errors come back as text the caller can show.
foundation::Result<LibraryRegistry::AgentHandle, QString>
LibraryRegistry::openForAgents(const QString& identifier)
{
    const std::optional<QUuid> id = LibraryIdentifier::uuid(identifier);
    if (!id || !knownEntry(*id))
        return QStringLiteral("Tallyworth doesn't know the library %1.").arg(identifier);
    // Only a session made here is marked as opened for agents alone; one that already existed
    // keeps its standing. The second lookup is what tells whether openSession succeeded, so a
    // failed attempt is neither marked nor recorded as open.
    if (!session(*id)) {
        openSession(*id);
        if (session(*id)) {
            openForAgentsOnly_.insert(*id);
            recordOpenLibraries();
        }
    }
    if (LibrarySession* open = session(*id))
        return AgentHandle{&open->model(), &open->capture()};
    // The reason recorded for this library is preferred; the general sentence covers a failure
    // that left none.
    if (const std::optional<QString> failed = failure(*id))
        return *failed;
    return QStringLiteral("Tallyworth couldn't open that library.");
}

// The main library comes first, then the known ones in their stored order, including those whose
// folder cannot be found.
QList<ui::LibraryDirectory::Entry> LibraryRegistry::directoryEntries() const
{
    QList<ui::LibraryDirectory::Entry> entries{{LibraryIdentifier::main.toString(), mainName_}};
    for (const Known& entry : known_)
        entries.append({LibraryIdentifier::text(entry.id), entry.name});
    return entries;
}

QList<AgentLibrary> LibraryRegistry::agentLibraries()
{
    // Must come before the loop, which reads locations_ to tell found libraries from missing ones.
    refreshLocations();
    std::optional<QString> standard;
    if (auto folder = env_.librariesFolder())
        standard = QDir::cleanPath(QFileInfo(*folder).absoluteFilePath());
    QList<AgentLibrary> list;
    // The main library is listed as open without a session lookup and has no path of its own; its
    // store folder is added only when its location is known.
    AgentLibrary main{LibraryIdentifier::main.toString(),
                      mainName_,
                      std::nullopt,
                      mainSyncs_ ? QStringLiteral("iCloud") : QStringLiteral("On This Computer"),
                      true,
                      std::nullopt};
    if (mainLocation_)
        main.storeFolder = mainLocation_->folder;
    list.append(std::move(main));
    for (const Known& entry : known_) {
        AgentLibrary library;
        library.id = LibraryIdentifier::text(entry.id);
        library.name = entry.name;
        const auto found = locations_.constFind(entry.id);
        library.isOpen = session(entry.id) != nullptr;
        // A library that was not located still appears, with its last recorded path and no store
        // folder.
        if (found == locations_.constEnd()) {
            library.path = entry.path;
            library.place = QStringLiteral("Not found");
        } else {
            library.path = *found;
            // cleanPath drops a trailing slash, without which path() would return the library
            // itself and not its parent. With /home/u/Libraries as the standard folder,
            // /home/u/Libraries/Trips is "On This Computer", while /home/u/Work/Trips is placed in
            // "Work".
            const QString holder = QFileInfo(QDir::cleanPath(*found)).path();
            library.place = standard && holder == *standard ? QStringLiteral("On This Computer")
                                                            : QFileInfo(holder).fileName();
            library.storeFolder = *found;
        }
        list.append(std::move(library));
    }
    return list;
}

// Reads the disk on the calling thread at each call, and may wait for a locked store.
std::optional<qint64> LibraryRegistry::receiptCount(const LibraryRef& ref) const
{
    if (ref.isMain())
        return mainLocation_ ? countReceipts(mainLocation_->folder) : std::nullopt;
    const std::optional<QString> path = libraryURL(ref.id);
    return path ? countReceipts(*path) : std::nullopt;
}

ui::LibraryModel* LibraryRegistry::openLibraryWindow(const QString& identifier)
{
    const std::optional<QUuid> id = LibraryIdentifier::uuid(identifier);
    if (!id)
        return nullptr;
    if (LibrarySession* open = session(*id))
        return &open->model();
    // The session is opened before the window is requested, so a failure ends in an alert and
    // nullptr, not in a window without a library.
    auto opened = openForAgents(identifier);
    if (!opened) {
        alert(tr("The library couldn’t be opened."), failure(*id).value_or(QString()));
        return nullptr;
    }
    if (openWindow_)
        openWindow_(QStringLiteral("file-library"), *id);
    return opened->model;
}

// Matches by address among the file library sessions only; the main library's model gives nullopt
// here, unlike in libraryOfModel.
std::optional<QString> LibraryRegistry::identifierOfModel(const ui::LibraryModel& model) const
{
    for (const auto& [id, session] : sessions_) {
        if (&session->model() == &model)
            return LibraryIdentifier::text(id);
    }
    return std::nullopt;
}

std::optional<LibraryRef> LibraryRegistry::libraryOfModel(const ui::LibraryModel& model) const
{
    for (const auto& [id, session] : sessions_) {
        if (&session->model() == &model)
            return LibraryRef::file(id);
    }
    // mainModel is a callback that may be unset, so it is tested before it is called.
    if (mainModel && mainModel() == &model)
        return LibraryRef::main();
    return std::nullopt;
}

// Pairs each watched folder with its library's name, leaving out the library that `suffix` belongs
// to. Without a suffix no library is left out; an empty one leaves out the main library.
QList<std::pair<QString, QString>>
LibraryRegistry::otherWatchedFolders(const std::optional<QString>& suffix) const
{
    QList<std::pair<QString, QString>> folders;
    // A running service's own folder wins over the stored setting, which answers for libraries
    // that are not open and for services that report no folder.
    const auto folderOf = [&](QObject* service, const QString& librarySuffix) -> std::optional<QString> {
        if (service && env_.serviceFolder) {
            if (std::optional<QString> folder = env_.serviceFolder(*service))
                return folder;
        }
        return env_.storedWatchedFolder ? env_.storedWatchedFolder(librarySuffix) : std::nullopt;
    };
    if (!suffix || !suffix->isEmpty()) {
        if (std::optional<QString> folder = folderOf(mainWatchedFolder.data(), QString()))
            folders.append({*folder, mainName_});
    }
    for (const Known& entry : known_) {
        const QString own = LibraryIdentifier::defaultsSuffix(entry.id);
        if (suffix && *suffix == own)
            continue;
        LibrarySession* open = session(entry.id);
        if (std::optional<QString> folder = folderOf(open ? open->watchedFolder() : nullptr, own))
            folders.append({*folder, entry.name});
    }
    return folders;
}

// Known libraries contribute their recorded paths, not their located ones, so a library that is
// currently missing is still listed.
QStringList LibraryRegistry::protectedFolders() const
{
    QStringList folders;
    if (mainLocation_)
        folders.append(mainLocation_->folder);
    if (mainFolderCopies && env_.serviceFolder) {
        if (std::optional<QString> folder = env_.serviceFolder(*mainFolderCopies))
            folders.append(*folder);
    }
    if (auto backups = env_.backupsFolder())
        folders.append(*backups);
    for (const Known& entry : known_)
        folders.append(entry.path);
    return folders;
}

// The parameter hides the member callback of the same name: the main library is searched only if
// the caller passes its model, and then before the open file libraries.
ui::LibraryModel* LibraryRegistry::modelHoldingAttachment(const QUuid& attachmentID,
                                                          ui::LibraryModel* mainModel) const
{
    using objectstore::Expression;
    const auto holds = [&](ui::LibraryModel& model) {
        const auto count = model.mainContext().fetchCount(
            objectstore::FetchDescriptor::of<core::ReceiptAttachment>(Expression::compare(
                Expression::Comparison::equal, Expression::root().member(QStringLiteral("id")),
                Expression::constant(attachmentID))));
        // A count that fails is treated as not holding the attachment, and the search goes on.
        return count && *count > 0;
    };
    if (mainModel && holds(*mainModel))
        return mainModel;
    for (const auto& [id, session] : sessions_) {
        if (holds(session->model()))
            return &session->model();
    }
    // An attachment no open library holds has no window to show it in.
    return nullptr;
}

} // namespace qb::app
