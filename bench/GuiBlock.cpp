/*
 * Times a request and the event loop after it with a 1 ms timer: the gaps between its ticks show
 * how long the loop stood still.
 */
#include "GuiBlock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace qb::bench {

GuiMeasured runUntil(const std::function<bool()>& done, const std::function<void()>& request,
                     std::chrono::milliseconds limit)
{
    GuiMeasured measured;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 nowNs = clock.nsecsElapsed();
        const double gapMs = (nowNs - lastTick) / 1e6;
        measured.longestBlockMs = std::max(measured.longestBlockMs, gapMs);
        measured.blocksOver16Ms += gapMs > 16 ? 1 : 0;
        lastTick = nowNs;
        if (done()) {
            measured.answered = true;
            loop.quit();
        }
    });
    QTimer::singleShot(int(limit.count()), &loop, &QEventLoop::quit);
    clock.start();
    request();
    // The gaps are counted from the end of the request, whose own time is entered as the first
    // longest block; the first tick would otherwise include it again.
    lastTick = clock.nsecsElapsed();
    measured.requestMs = lastTick / 1e6;
    measured.longestBlockMs = measured.requestMs;
    tick.start();
    // An answer already there needs no loop and no wait for a tick.
    if (!done())
        loop.exec();
    else
        measured.answered = true;
    measured.seconds = clock.nsecsElapsed() / 1e9;
    return measured;
}

} // namespace qb::bench
