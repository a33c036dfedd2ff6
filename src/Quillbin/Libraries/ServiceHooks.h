#pragma once

#include "QBUI/WindowModel/LibraryDirectory.h"

#include <QPointer>

namespace qb::ui {
class LibraryModel;
}

namespace qb::app {

class LibraryRegistry;

// The libraries other parts of the application reach through the
// registry: the directory that moves and copies receipts between libraries
// (every library, the main one first; "main" gives `mainModel`, a library
// file is opened with its window when it is not open).
ui::LibraryDirectory::Hooks directoryHooks(LibraryRegistry& registry, QPointer<ui::LibraryModel> mainModel);

} // namespace qb::app
