/*
 * Keeps the reading marks of a view turning. refresh() starts the timer, each tick repaints the
 * marks on screen, and the first tick that finds none stops it again. The angle comes from a
 * clock, not from counted ticks, so late frames don't slow the arc.
 */
#include "ReadingMark.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace qb::ui {

ReadingMark::ReadingMark(QWidget& view, MarksOnScreen marks)
    : QObject(&view)
    , view_(&view)
    , marks_(std::move(marks))
{
    timer_.setInterval(frameInterval);
    connect(&timer_, &QTimer::timeout, this, &ReadingMark::tick);
    clock_.start();
}

void ReadingMark::refresh()
{
    // Looked at on the next frame: a burst of changes looks once.
    if (!timer_.isActive() && view_ && view_->isVisible())
        timer_.start();
}

qreal ReadingMark::phase() const
{
    // After 2350 ms the remainder is 350, which gives 0.35 of a turn.
    return qreal(clock_.elapsed() % turnDuration) / turnDuration;
}

void ReadingMark::tick()
{
    const QList<QRect> marks = view_ && view_->isVisible() ? marks_() : QList<QRect>();
    if (marks.isEmpty()) {
        timer_.stop();
        return;
    }
    for (const QRect& mark : marks)
        view_->update(mark);
}

void ReadingMark::paint(QPainter& painter, const QRectF& area, const QColor& color, qreal phase,
                        qreal lineWidth)
{
    // Half the pen's width, so that the stroke stays inside `area`.
    const qreal inset = lineWidth / 2;
    const QRectF ring = area.adjusted(inset, inset, -inset, -inset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = color;
    track.setAlphaF(color.alphaF() * 0.25);
    painter.setPen(QPen(track, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap));
    // Clockwise from the top, a third of the ring.
    const int start = int(std::lround((90.0 - 360.0 * phase) * 16));
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock. Phase 0.25 starts at 0,
    // on the right, and the negative span runs 120 degrees clockwise.
    painter.drawArc(ring, start, -120 * 16);
    painter.restore();
}

} // namespace qb::ui
