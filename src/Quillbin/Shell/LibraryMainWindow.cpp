#include "LibraryMainWindow.h"

#include "QuillbinApp.h"

#include <QCloseEvent>

namespace qb::app {

LibraryMainWindow::LibraryMainWindow(QuillbinApp& app, QWidget* parent)
    : QMainWindow(parent)
    , m_app(app)
{}

void LibraryMainWindow::closeEvent(QCloseEvent* event)
{
    if (m_app.isQuitting() || m_app.requestQuit())
        event->accept();
    else
        event->ignore();
}

} // namespace qb::app
