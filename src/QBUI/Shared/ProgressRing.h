#pragma once

#include <QWidget>

class QVariantAnimation;

namespace qb::ui {

// A small ring, 14 by 14, that fills clockwise from the top with a fraction
// (a book's progress towards its target): a faint full circle under an arc
// from 0 to the fraction, in green once the fraction reaches 1 and in the
// accent colour below. The fraction is kept as given; only the drawing
// stops at the circle's ends, so below 0 (and NaN) draws no arc and above 1
// the whole circle. Changes animate unless reduce motion is on. Decorative:
// hidden from assistive technology, so its owner states the progress in
// words. GUI thread only.
class ProgressRing : public QWidget {
    Q_OBJECT

public:
    explicit ProgressRing(double fraction = 0, QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    // Starts from the desktop's setting: on when it turns animations off.
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);

    // The fraction drawn at this moment, on its way to fraction() while a
    // change animates.
    double shownFraction() const { return shown_; }
    // The colour of the arc for `fraction`.
    QColor arcColor(double fraction) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    double shown_;
    bool reduceMotion_;
    QVariantAnimation* animation_;
};

} // namespace qb::ui
