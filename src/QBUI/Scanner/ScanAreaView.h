#pragma once

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRectF>

#include <functional>
#include <optional>

namespace qb::ui {

// The scanner's overview of the whole glass, on which the person drags out
// the area to scan. The area is kept as parts (0 to 1) of the glass's width
// and height from its top left corner, so it holds at any size the overview
// is shown. A click without dragging, or a new picture of another glass
// (setOverview with `keepArea` false), goes back to the whole glass. Without
// an overview it shows its text, as a label does, and chooses nothing.
//
// GUI thread only.
class ScanAreaView : public QLabel {
    Q_OBJECT

public:
    explicit ScanAreaView(QWidget* parent = nullptr);

    // The overview to show, shrunk to fit; a null picture shows the text.
    void setOverview(const QImage& overview, bool keepArea);
    // A picture that is not of the whole glass (a finished scan): shown,
    // with no area to choose on it.
    void setScan(const QImage& scan);
    // Whether the picture shown is an overview to choose the area on.
    bool showsOverview() const { return !overview_.isNull() && glass_; }
    // The picture shown, overview or scan; null when the text shows.
    const QImage& picture() const { return overview_; }

    const std::optional<QRectF>& area() const { return area_; }
    // Chooses `area` of the glass (clipped to it); none, or one too small
    // to scan, is the whole glass.
    void setArea(const std::optional<QRectF>& area);
    // Where the overview is drawn in the view; empty without one.
    QRect pictureRect() const;

Q_SIGNALS:
    void areaChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showPicture();
    // The point of the glass under `point`, as parts of its size.
    QPointF glassAt(QPoint point) const;

    QImage overview_;
    bool glass_ = false;
    std::optional<QRectF> area_;
    std::optional<QPointF> dragFrom_;
};

} // namespace qb::ui
