#pragma once

#include "LibraryRef.h"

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
