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
    storeTimer_.setSingleShot(true);
    storeTimer_.setInterval(storeDelay);
    connect(&storeTimer_, &QTimer::timeout, this, &LibraryWindowFrame::store);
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
    storeTimer_.stop();
    if (window_)
        defaults_.setValue(key(library_), QString::fromLatin1(window_->saveGeometry().toBase64()));
}

bool LibraryWindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // Placement before the saved frame is applied is the default's, not
        // the person's. A drag moves the window many times a second: only
        // where it comes to rest is stored.
        if (!restoring_)
            storeTimer_.start();
        break;
    case QEvent::Hide:
    case QEvent::Close:
        // A window closing, or going at quit, is hidden first.
        if (storeTimer_.isActive())
            store();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qb::app
