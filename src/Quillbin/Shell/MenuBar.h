#pragma once

#include <QMainWindow>

namespace qb::app {

class QuillbinApp;

// The one menu bar of the application, built the same way for every window
// that has one.
void buildMenuBar(QMainWindow& window, QuillbinApp& app);

} // namespace qb::app
