#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qb::objectstore {
class ModelContext;
struct FetchDescriptor;
} // namespace qb::objectstore

namespace qb::ui {

class LibraryModel;

// The plain-text report that the person copies for support when sync or
// saving misbehaves: the application and the computer, the reading setting,
// the open library's size and counts, its backups and the sync state with
// the recent sync history. It holds no receipt content, no file names of
// receipts and no personal values (paths under the home folder read "~").
// Stateless; GUI thread (the counts run on the model's main context).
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
// Replaces the clipboard's content with the report as plain text.
void copyToClipboard(const Inputs& inputs, const Environment& environment = Environment::standard());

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
