#pragma once

#include "LibraryCommands.h"

#include <QMainWindow>

namespace qb::app {

class QuillbinApp;

// The one menu bar of the application, built the same way for every window
// that has one: the application's own items and the library commands.
LibraryCommands* buildMenuBar(QMainWindow& window, QuillbinApp& app,
                              LibraryCommands::Dialogs dialogs = LibraryCommands::Dialogs::standard(),
                              LibraryCommands::Services services = {});

} // namespace qb::app
