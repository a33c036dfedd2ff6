/*
 * Shows a picture scaled to fit the label and, while that picture is an overview of the glass,
 * lets the person drag out an area on it. The area is kept as fractions of the picture from 0 to
 * 1, so it survives resizing and is turned into pixels again at each paint. Mouse events turn
 * points into fractions and pass the rectangle to one setter, which clips it, drops tiny ones and
 * signals changes. A finished scan uses the same picture member but switches selecting off.
 */
#include "ScanAreaView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

namespace qb::ui {

namespace {

// Less than this part of the glass either way is a click, not an area.
constexpr double smallestPart = 0.02;
// Logical pixels left free on each side, so the picture's room is 16 less than the contents both
// ways.
constexpr int pictureInset = 8;

} // namespace

ScanAreaView::ScanAreaView(QWidget* parent)
    : QLabel(parent)
{
    setMouseTracking(false);
}

// A null overview turns selecting off and drops the area even when asked to keep it.
void ScanAreaView::setOverview(const QImage& overview, bool keepArea)
{
    overview_ = overview;
    glass_ = !overview_.isNull();
    if (!keepArea || !glass_)
        setArea(std::nullopt);
    setCursor(glass_ ? Qt::CrossCursor : Qt::ArrowCursor);
    showPicture();
}

void ScanAreaView::setScan(const QImage& scan)
{
    overview_ = scan;
    glass_ = false;
    // Ends a drag still under way, so that its later moves cannot set an area on the scan.
    dragFrom_.reset();
    setArea(std::nullopt);
    setCursor(Qt::ArrowCursor);
    showPicture();
}

// Size is judged after clipping: a left edge at 0.9 with width 0.3 becomes 0.1 wide and stays,
// while one at 0.99 keeps 0.01 and clears the area. An unchanged result returns early, without a
// repaint or signal.
void ScanAreaView::setArea(const std::optional<QRectF>& area)
{
    std::optional<QRectF> clipped;
    if (area) {
        const QRectF inside = area->normalized().intersected(QRectF(0, 0, 1, 1));
        if (inside.width() >= smallestPart && inside.height() >= smallestPart)
            clipped = inside;
    }
    if (clipped == area_)
        return;
    area_ = clipped;
    update();
    Q_EMIT areaChanged();
}

// Measured in logical pixels, as mouse positions are: an 800 by 600 pixmap at ratio 2 counts as
// 400 by 300, and in contents of 500 by 400 starts 50 in from the left and top.
QRect ScanAreaView::pictureRect() const
{
    const QPixmap shown = pixmap();
    if (overview_.isNull() || shown.isNull())
        return {};
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, shown.deviceIndependentSize().toSize(),
                               contentsRect());
}

void ScanAreaView::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showPicture();
}

void ScanAreaView::showPicture()
{
    if (overview_.isNull()) {
        setPixmap(QPixmap());
        return;
    }
    // The floor of 32 keeps the target size positive when the label is smaller than its insets.
    const QSize room =
        (contentsRect().size() - QSize(2 * pictureInset, 2 * pictureInset)).expandedTo(QSize(32, 32));
    // Scales from the full overview each time, so repeated resizing does not blur it, and to
    // device pixels, so it stays sharp on dense screens.
    const qreal ratio = devicePixelRatioF();
    QPixmap shown =
        QPixmap::fromImage(overview_.scaled(room * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    shown.setDevicePixelRatio(ratio);
    setPixmap(shown);
}

// With the picture's left at 50 and a width of 400, x 150 gives 0.25 and x 500 is held at 1, so a
// drag past the edge ends on it.
QPointF ScanAreaView::glassAt(QPoint point) const
{
    const QRect picture = pictureRect();
    if (picture.isEmpty())
        return {};
    return {std::clamp(double(point.x() - picture.left()) / picture.width(), 0.0, 1.0),
            std::clamp(double(point.y() - picture.top()) / picture.height(), 0.0, 1.0)};
}

void ScanAreaView::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    const QRect picture = pictureRect();
    if (!area_ || !glass_ || picture.isEmpty())
        return;
    const QRectF chosen(picture.left() + area_->left() * picture.width(),
                        picture.top() + area_->top() * picture.height(), area_->width() * picture.width(),
                        area_->height() * picture.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // What is left out is dimmed; the area keeps its own colours.
    QPainterPath outside;
    outside.addRect(QRectF(picture));
    QPainterPath inside;
    inside.addRect(chosen);
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so the whole border lies within the area.
    painter.drawRect(chosen.adjusted(1, 1, -1, -1));
}

void ScanAreaView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !glass_ || pictureRect().isEmpty() || !isEnabled()) {
        QLabel::mousePressEvent(event);
        return;
    }
    dragFrom_ = glassAt(event->position().toPoint());
    event->accept();
}

void ScanAreaView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragFrom_) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    const QPointF to = glassAt(event->position().toPoint());
    const QRectF dragged = QRectF(*dragFrom_, to).normalized();
    // While dragging, a small area shows as it is; only letting go of a
    // click goes back to the whole glass.
    if (dragged.width() >= smallestPart && dragged.height() >= smallestPart)
        setArea(dragged);
    event->accept();
}

void ScanAreaView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragFrom_ || event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    const QPointF to = glassAt(event->position().toPoint());
    // A plain click gives a rectangle of no size, which the setter turns into no area. On a
    // picture 400 wide, a drag under 8 pixels across does the same.
    setArea(QRectF(*dragFrom_, to).normalized());
    dragFrom_.reset();
    event->accept();
}

} // namespace qb::ui
