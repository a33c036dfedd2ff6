#pragma once

#include "Quillbin/Libraries/LibrarySession.h"

namespace qb::foundation {
class Defaults;
}

namespace qb::app {

// What the application builds for each library file's session: its backup
// coordinator over the library's own backups folder, its search-index
// feeder, and its registration for editing copies. `defaults` outlives the
// sessions.
LibrarySession::Services librarySessionServices(foundation::Defaults& defaults);

} // namespace qb::app
