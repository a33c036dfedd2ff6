#pragma once

#include <QObject>

class QRegion;
class QScrollBar;

namespace qb::ui {

// Draws a tall scroll bar in strips of stripHeight rows, each into an image
// of its own and then onto the bar, with the same pixels. Qt's raster
// engine hands a gradient fill taller than about a hundred rows (a scroll
// bar's groove and handle) to its global thread pool in pieces and waits
// for them; waking those threads takes longer than the fill, a millisecond
// or two each time a tall bar is drawn. A bar under the pointer or pressed,
// and any bar of a style whose bars fade out, is drawn as Qt draws it: only
// Qt knows which of its parts is hovered or pressed. GUI thread only.
class ScrollBarStrips : public QObject {
    Q_OBJECT

public:
    static constexpr int stripHeight = 64;

    // Has `bar` drawn in strips from now on; once for each bar.
    static void install(QScrollBar* bar);
    // Whether `bar`, as it is now, is drawn in strips: installed, tall,
    // upright, neither hovered nor pressed.
    static bool drawsInStrips(const QScrollBar& bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScrollBarStrips(QScrollBar* bar);
    static void paint(QScrollBar& bar, const QRegion& region);

    bool pressed_ = false;
};

} // namespace qb::ui
