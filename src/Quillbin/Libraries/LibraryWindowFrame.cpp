#include "LibraryWindowFrame.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace qb::app {

QString LibraryWindowFrame::key(const QUuid& library)
{
    return QStringLiteral("libraryFiles.frame.") + library.toString(QUuid::WithoutBraces).toUpper();
}

LibraryWindowFrame* LibraryWindowFrame::keep(QWidget& window, const QUuid& library,
                                             foundation::Defaults& defaults)
{
    for (auto* keeper : window.findChildren<LibraryWindowFrame*>(Qt::FindDirectChildrenOnly)) {
        if (keeper->library() == library)
            return keeper;
    }
    return new LibraryWindowFrame(window, library, defaults);
}

LibraryWindowFrame::LibraryWindowFrame(QWidget& window, const QUuid& library, foundation::Defaults& defaults)
    : QObject(&window)
    , m_window(&window)
    , m_library(library)
    , m_defaults(defaults)
{
    window.installEventFilter(this);
    if (m_defaults.text(key(m_library))) {
        // Later, so the window's own first placement does not undo it.
        m_restoring = true;
        QTimer::singleShot(0, this, &LibraryWindowFrame::restore);
    }
}

void LibraryWindowFrame::restore()
{
    m_restoring = false;
    const auto saved = m_defaults.text(key(m_library));
    if (!m_window || !saved)
        return;
    m_window->restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
}

void LibraryWindowFrame::store()
{
    if (m_window)
        m_defaults.setValue(key(m_library), QString::fromLatin1(m_window->saveGeometry().toBase64()));
}

bool LibraryWindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Placement before the saved frame is applied is the default's, not the person's.
    if (watched == m_window && !m_restoring &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        store();
    return QObject::eventFilter(watched, event);
}

} // namespace qb::app
