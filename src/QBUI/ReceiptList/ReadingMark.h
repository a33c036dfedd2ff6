#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>

class QColor;
class QPainter;
class QRectF;
class QWidget;

namespace qb::ui {

// The moving mark of receipts being read, for the receipt table and the
// receipt grid: a faint ring with an arc turning on it, once a second. One
// clock per view; it ticks only while some mark is on screen, and each tick
// repaints the marks' own rectangles of the view, nothing else of it.
// GUI thread only; the view must outlive it (it is the view's child).
class ReadingMark : public QObject {
    Q_OBJECT

public:
    // The rectangles, in `view`'s coordinates, of the marks on screen now.
    using MarksOnScreen = std::function<QList<QRect>()>;

    // Milliseconds between two frames, and for one turn of the arc.
    static constexpr int frameInterval = 50;
    static constexpr int turnDuration = 1000;

    ReadingMark(QWidget& view, MarksOnScreen marks);

    // What is on screen may have changed (rows, scrolling, a resize): the
    // clock runs while there is a mark to turn.
    void refresh();
    bool isTurning() const { return timer_.isActive(); }

    // Where the arc stands now, a fraction of a turn.
    qreal phase() const;
    // Draws the mark in `area` in `color` with the arc at `phase`.
    static void paint(QPainter& painter, const QRectF& area, const QColor& color, qreal phase,
                      qreal lineWidth);

private:
    void tick();

    QPointer<QWidget> view_;
    MarksOnScreen marks_;
    QTimer timer_;
    QElapsedTimer clock_;
};

} // namespace qb::ui
