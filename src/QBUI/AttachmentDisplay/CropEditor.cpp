/*
 * Shows an image fitted into the widget and turns mouse drags into a crop rectangle in fractions
 * of that image. A left press records a start point, moves past a threshold recompute the crop
 * from that fixed point, and the release ends the drag. Painting and dragging both take the
 * image's position from shownPictureRect(), so the drawn rectangle follows the pointer at whatever
 * size the widget has.
 */
#include "CropEditor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qb::ui {

namespace {

// The platform's standard padding around the editor.
constexpr int padding = 16;

} // namespace

QRectF CropEditor::pictureRect(QSizeF area, QSizeF picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    // The smaller ratio makes both sides fit: a 1000 by 500 picture in a 400 by 300 area scales by
    // 0.4 to 400 by 200, placed at (0, 50).
    const double scale = std::min(area.width() / picture.width(), area.height() / picture.height());
    const double w = picture.width() * scale;
    const double h = picture.height() * scale;
    return {(area.width() - w) / 2, (area.height() - h) / 2, w, h};
}

QRectF CropEditor::dragRect(QPointF start, QPointF location, const QRectF& shown)
{
    // An empty rectangle would make the divisions below divide by zero.
    if (shown.width() <= 0 || shown.height() <= 0)
        return {};
    const auto unit = [&](QPointF p) {
        return QPointF(std::clamp((p.x() - shown.x()) / shown.width(), 0.0, 1.0),
                       std::clamp((p.y() - shown.y()) / shown.height(), 0.0, 1.0));
    };
    const QPointF a = unit(start);
    const QPointF b = unit(location);
    // Taking minimum and absolute difference lets a drag run in any direction. With the picture at
    // (100, 50) sized 200 by 400, a drag from (150, 150) to (400, 250) gives x 0.25 to 1 (clamped
    // from 1.5) and y 0.25 to 0.5, so the result is (0.25, 0.25, 0.75, 0.25).
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y())};
}

CropEditor::CropEditor(QImage image, std::optional<QRectF> crop, QWidget* parent)
    : QWidget(parent)
    , image_(std::move(image))
    , crop_(crop)
{
    setContentsMargins(padding, padding, padding, padding);
    setToolTip(tr("Drag to choose the area to keep"));
    setCursor(Qt::CrossCursor);
}

QRectF CropEditor::shownPictureRect() const
{
    const QRectF area = contentsRect();
    // pictureRect() works from a zero origin, so the padding's offset is added afterwards.
    return pictureRect(area.size(), image_.size()).translated(area.topLeft());
}

void CropEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF shown = shownPictureRect();
    painter.drawImage(shown, image_);
    if (!crop_)
        return;
    const QRectF& c = *crop_;
    const QRectF r(shown.x() + c.x() * shown.width(), shown.y() + c.y() * shown.height(),
                   c.width() * shown.width(), c.height() * shown.height());
    // Everything outside the rectangle is darkened, the bands beside the
    // picture included.
    QPainterPath outside;
    outside.addRect(QRectF(contentsRect()));
    QPainterPath kept;
    kept.addRect(r);
    painter.fillPath(outside.subtracted(kept), QColor(0, 0, 0, 115));
    // A 2-point white border inside the rectangle's edges, and a thin dark
    // line inside that, so the border shows on white paper as on dark.
    QPen pen(Qt::white, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the 1-point inset puts the outer edge of the 2-point border
    // on the crop edge.
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    // The dark line's inset takes 5 points off each dimension, so a smaller rectangle has no room
    // for it.
    if (r.width() > 6 && r.height() > 6) {
        QPen line(QColor(0, 0, 0, 170), 1);
        line.setJoinStyle(Qt::MiterJoin);
        painter.setPen(line);
        painter.drawRect(r.adjusted(2.5, 2.5, -2.5, -2.5));
    }
}

void CropEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressAt_ = event->position();
    dragging_ = false;
}

void CropEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressAt_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF location = event->position();
    // The threshold applies until the drag has begun; after that, moving back close to the start
    // still updates the crop.
    if (!dragging_ && QLineF(*pressAt_, location).length() < minimumDragDistance)
        return;
    dragChanged(*pressAt_, location);
}

void CropEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressAt_.reset();
    dragEnded();
}

void CropEditor::dragChanged(QPointF start, QPointF location)
{
    dragging_ = true;
    // Set before the signal, so a slot that calls crop() reads the new rectangle.
    crop_ = dragRect(start, location, shownPictureRect());
    update();
    Q_EMIT cropChanged();
}

void CropEditor::dragEnded()
{
    dragging_ = false;
}

} // namespace qb::ui
