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
    , window_(&window)
    , library_(library)
    , defaults_(defaults)
{
    window.installEventFilter(this);
    if (defaults_.text(key(library_))) {
        // Later, so the window's own first placement does not undo it.
        restoring_ = true;
        QTimer::singleShot(0, this, &LibraryWindowFrame::restore);
    }
}

void LibraryWindowFrame::restore()
{
    restoring_ = false;
    const auto saved = defaults_.text(key(library_));
    if (!window_ || !saved)
        return;
    window_->restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
}

void LibraryWindowFrame::store()
{
    if (window_)
        defaults_.setValue(key(library_), QString::fromLatin1(window_->saveGeometry().toBase64()));
}

bool LibraryWindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Placement before the saved frame is applied is the default's, not the person's.
    if (watched == window_ && !restoring_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        store();
    return QObject::eventFilter(watched, event);
}

} // namespace qb::app
