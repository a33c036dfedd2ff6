#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace qb::objectstore {
class ModelContext;
struct FetchDescriptor;
} // namespace qb::objectstore

namespace qb::ui {

class DiagnosticsCopy;
class LibraryModel;

// The plain-text report that the person copies for support when sync or
// saving misbehaves: the application and the computer, the reading setting,
// the open library's size and counts, its backups and the sync state with
// the recent sync history. It holds no receipt content, no file names of
// receipts and no personal values (paths under the home folder read "~").
// Stateless. report() runs where it is called (the counts on the model's
// main context); copyToClipboard() reads the library, its folder and the
// sync log on a worker, since a library of many receipts takes long.
namespace Diagnostics {

// What the backup coordinator tells of the library's backups.
struct BackupsSummary {
    int count = 0;
    // The newest backup's creation date; none without backups.
    std::optional<foundation::Date> latest;
    bool automatic = true;
    std::optional<QString> lastError;
};

// The library the report describes; every part may be missing, and then
// its lines are left out.
struct Inputs {
    // The front library window's model: its region, currency and counts.
    LibraryModel* model = nullptr;
    // The main library's backups, folder and sync lines.
    std::optional<BackupsSummary> backups;
    std::optional<QString> libraryFolder;
    // The sync monitor's diagnostic lines, when there is a monitor.
    std::optional<QStringList> syncLines;
};

// What the report reads of the application and the system.
struct Environment {
    std::optional<QString> version;
    std::optional<QString> build;
    QString system;
    QString computer;
    QString localeIdentifier;
    QStringList languages;
    bool languageModelAvailable = false;
    const foundation::Defaults* defaults = nullptr;
    bool hasContainerEntitlement = false;
    // The last n lines of the sync log, oldest first.
    std::function<QStringList(qsizetype count)> syncLog;
    QString homeFolder;

    // The running application's, with the shared sync log.
    static Environment standard();
};

// Sync log lines the report carries at most.
inline constexpr qsizetype syncLogLines = 150;

// The report's lines joined by line feeds, none after the last.
QString report(const Inputs& inputs, const Environment& environment);

// The report as report() makes it, made on a worker: what it reads of the
// model (its store, through a context of the worker's own), of the library
// folder and of the sync log is read there; the rest of `inputs` is read
// now. `done` gets it on the GUI thread, unless `receiver` has gone by
// then. GUI thread.
void makeReport(QObject* receiver, const Inputs& inputs, Environment environment,
                std::function<void(const QString& report)> done);

// Clears the clipboard now and puts the report on it as plain text once
// makeReport() has made it, with its progress over `window` when it takes
// long (see DiagnosticsCopy, which this returns). GUI thread.
DiagnosticsCopy* copyToClipboard(const Inputs& inputs, QWidget* window = nullptr,
                                 Environment environment = Environment::standard());

// The computer's model as its firmware names it; "?" when unknown.
QString hardwareModel();
// The bytes allocated to everything in `folder`, hidden files included,
// without following links; 0 when it cannot be read.
qint64 folderSize(const QString& folder);

// What the report and the sync log count and word alike: the number of
// objects `descriptor` fetches in `context`, -1 when the count fails; a
// setting as "on" or "off".
qint64 countAll(objectstore::ModelContext& context, const objectstore::FetchDescriptor& descriptor);
QString onOff(bool on);

} // namespace Diagnostics

} // namespace qb::ui
