/*
 * Lets the window close only when the application quits; isQuitting() comes first, so a running
 * quit is not requested again.
 */
#include "LibraryMainWindow.h"

#include "QuillbinApp.h"

#include <QCloseEvent>

namespace qb::app {

LibraryMainWindow::LibraryMainWindow(QuillbinApp& app, QWidget* parent)
    : QMainWindow(parent)
    , app_(app)
{}

void LibraryMainWindow::closeEvent(QCloseEvent* event)
{
    if (app_.isQuitting() || app_.requestQuit())
        event->accept();
    else
        event->ignore();
}

} // namespace qb::app
