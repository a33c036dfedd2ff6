#pragma once

class QWidget;

namespace qb::app {

// A progress indicator alone, while a library opens: the first screen of the
// main window and of a library file's window. The caller owns the widget.
QWidget* startingScreen();

} // namespace qb::app
