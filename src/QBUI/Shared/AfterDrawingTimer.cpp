#include "AfterDrawingTimer.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace qb::ui {

namespace {

QEvent::Type startEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

AfterDrawingTimer::AfterDrawingTimer(QObject* parent)
    : QTimer(parent)
{
    setSingleShot(true);
    setInterval(0);
}

void AfterDrawingTimer::startAfterDrawing()
{
    if (isActive() || std::exchange(waiting_, true))
        return;
    // Behind the windows' update requests, which Qt posts at low priority
    // too; events of one priority keep their order.
    QCoreApplication::postEvent(this, new QEvent(startEventType()), Qt::LowEventPriority);
}

void AfterDrawingTimer::start()
{
    waiting_ = false;
    QTimer::start();
}

void AfterDrawingTimer::cancel()
{
    waiting_ = false;
    stop();
}

bool AfterDrawingTimer::event(QEvent* event)
{
    if (event->type() != startEventType())
        return QTimer::event(event);
    // Cancelled, or started at once, meanwhile.
    if (std::exchange(waiting_, false))
        QTimer::start();
    return true;
}

} // namespace qb::ui
