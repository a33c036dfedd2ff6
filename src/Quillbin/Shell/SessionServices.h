#pragma once

#include "Quillbin/Libraries/LibrarySession.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qb::core {
struct LibraryLocation;
}
namespace qb::foundation {
class Defaults;
}
namespace qb::objectstore {
class ModelContainer;
}
namespace qb::ui {
class BackupCoordinator;
class ReceiptDesktopSearch;
} // namespace qb::ui

namespace qb::app {

// What the application builds for each library file's session: its backup
// coordinator over the library's own backups folder, its search-index
// feeder (offering the library to `desktopSearch`, when given), and its
// registration for editing copies. `defaults` outlives the sessions.
LibrarySession::Services librarySessionServices(foundation::Defaults& defaults,
                                                ui::ReceiptDesktopSearch* desktopSearch = nullptr);

// A library's backup coordinator over `backupsFolder`, not started, the
// standard environment reading `defaults`.
std::shared_ptr<ui::BackupCoordinator> makeBackupCoordinator(const core::LibraryLocation& location,
                                                             const QString& backupsFolder, bool isLibraryFile,
                                                             foundation::Defaults& defaults,
                                                             const std::function<void()>& relaunch);
// A started feeder of a library's receipts to the system's search index,
// which offers the library to `desktopSearch` (when given) while it runs.
std::shared_ptr<QObject> startSpotlight(const std::shared_ptr<objectstore::ModelContainer>& container,
                                        const QString& libraryKey,
                                        std::function<std::optional<QString>()> libraryName,
                                        foundation::Defaults& defaults,
                                        ui::ReceiptDesktopSearch* desktopSearch = nullptr);
// Stops a feeder startSpotlight() made.
void stopSpotlight(QObject& indexer);

} // namespace qb::app
