#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace qb::ui {

// The picture of an image attachment, fitted and centred, on which the
// person drags out the rectangle to keep. The rectangle is in unit
// fractions of the picture as shown (after its quarter turns), origin top
// left: the units the attachment's crop fields store. Outside the rectangle
// the editor is darkened and the rectangle has a white border with a thin
// dark line inside it.
//
// It edits a rectangle that its owner keeps (cropChanged() after each
// change of a drag); storing it is the owner's business. A new drag
// replaces the rectangle; there are no handles. GUI thread only.
class CropEditor : public QWidget {
    Q_OBJECT

public:
    // A drag shorter than this, in points, changes nothing.
    static constexpr double minimumDragDistance = 4;

    // The picture's on-screen rectangle in an area of `area`: scaled to fit
    // with no margin and centred.
    static QRectF pictureRect(QSizeF area, QSizeF picture);
    // The rectangle a drag from `start` to `location` (the editor's local
    // coordinates) chooses on the picture shown at `shown`: each corner
    // clamped to the picture, in unit fractions.
    static QRectF dragRect(QPointF start, QPointF location, const QRectF& shown);

    // `image`: the picture turned and not cropped.
    CropEditor(QImage image, std::optional<QRectF> crop, QWidget* parent = nullptr);

    const std::optional<QRectF>& crop() const { return crop_; }
    // Where the picture is drawn now, in local coordinates.
    QRectF shownPictureRect() const;

Q_SIGNALS:
    void cropChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragChanged(QPointF start, QPointF location);
    void dragEnded();

    QImage image_;
    std::optional<QRectF> crop_;
    // Where the button went down, until the drag is long enough to count.
    std::optional<QPointF> pressAt_;
    // The drag has gone far enough to count; it stays from *pressAt_.
    bool dragging_ = false;
};

} // namespace qb::ui
