#pragma once

#include "LibraryRef.h"

#include <QString>

class QWidget;

namespace qb::app {

class LibraryRegistry;

// What the registry does around library windows: which window shows which
// library, the frames of library files' windows, and reopening at launch.
// GUI thread only.
namespace LibraryWindows {

// The file-library scene's identifier; its windows are opened with the
// library's UUID.
inline constexpr QStringView fileLibraryScene = u"file-library";
inline constexpr QStringView librariesScene = u"libraries";
inline constexpr QStringView mainLibraryScene = u"library";

// Where a library lives, as its window's title says it after the name:
// "iCloud" or "On This Computer" for the main library, only once library
// files are known (empty otherwise), and "On This Computer" for a library
// file.
QString mainSubtitle(const LibraryRegistry& registry);
QString fileSubtitle();
// A library window's title: the name as it stands, then " — " and the
// subtitle when there is one (the desktop's title bar has no second line).
QString titleWithSubtitle(const QString& name, const QString& subtitle);

// Registers `window` as showing `ref` until it closes. For a library file
// its window leaves the agents-only set and gets its saved frame back on
// the next turn, and every move or resize is stored. Registering a window
// again for the library it shows changes nothing.
void attachWindow(LibraryRegistry& registry, QWidget& window, const LibraryRef& ref);

// Once per launch, once a window-opening action exists: opens a window for
// each library file that was open at the last quit (none when
// "libraryFiles.atLaunch" is "main"), then for each known one that waits
// for a restore, then the package named by "openLibrary".
void reopenAtLaunch(LibraryRegistry& registry);

} // namespace LibraryWindows

} // namespace qb::app
