/*
 * Paints one attachment as a small button: its picture turned and fitted into a rounded frame, or
 * a tinted symbol while the picture is null. The setters store the identity, place, picture and
 * turns, and paintEvent draws from that state alone. Clicks are reported by QAbstractButton, while
 * a context menu request goes out as a signal with its global position.
 */
#include "AttachmentThumbnail.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace qb::ui {

namespace {

constexpr qreal cornerRadius = 4;
constexpr int symbolExtent = 22;

} // namespace

AttachmentThumbnail::AttachmentThumbnail(const QUuid& attachmentID, int index, int count, QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(frameWidth, frameHeight);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttachment(attachmentID, index, count);
}

// Leaves the picture as it is, so a thumbnail given another attachment shows the old one until
// setPicture is called.
void AttachmentThumbnail::setAttachment(const QUuid& attachmentID, int index, int count)
{
    id_ = attachmentID;
    index_ = index;
    // The index counts from zero: index 0 of 3 reads "Attachment 1 of 3".
    setAccessibleName(tr("Attachment %1 of %2").arg(index + 1).arg(count));
}

void AttachmentThumbnail::setPicture(const QImage& picture, int quarterTurns)
{
    picture_ = picture;
    turns_ = quarterTurns;
    update();
}

QPixmap AttachmentThumbnail::symbol(const QWidget& like)
{
    const QColor tint = ScreenStyle::secondaryColor(&like);
    const qreal ratio = like.devicePixelRatioF();
    // Colour and pixel ratio are both in the key, so a palette change or another screen gets its
    // own pixmap.
    const QString key =
        QStringLiteral("qb-thumbnail-doc-%1-%2").arg(tint.rgba(), 8, 16, QLatin1Char('0')).arg(ratio);
    QPixmap made;
    if (QPixmapCache::find(key, &made))
        return made;
    made = Symbols::icon(u"doc").pixmap(QSize(symbolExtent, symbolExtent), ratio);
    if (!made.isNull()) {
        QPainter recolour(&made);
        // SourceIn keeps the symbol's alpha and replaces its colour.
        recolour.setCompositionMode(QPainter::CompositionMode_SourceIn);
        recolour.fillRect(made.rect(), tint);
    }
    QPixmapCache::insert(key, made);
    return made;
}

QSize AttachmentThumbnail::sizeHint() const
{
    return QSize(frameWidth, frameHeight);
}

void AttachmentThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    const QColor window = palette().color(QPalette::Window);
    painter.fillPath(background, window.lightness() > 128 ? window.darker(110) : window.lighter(130));
    if (hasFocus()) {
        painter.setPen(QPen(ScreenStyle::accentColor(this), 2));
        painter.drawPath(background);
    }

    if (picture_.isNull()) {
        const QRect target((width() - symbolExtent) / 2, (height() - symbolExtent) / 2, symbolExtent,
                           symbolExtent);
        painter.drawPixmap(target, symbol(*this));
        return;
    }
    // A 100 by 200 picture is fitted to 28 by 56.
    const QSizeF fitted = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // The clip is set before the painter is moved and turned; set later, the rounded frame would
    // turn too.
    painter.setClipPath(background);
    painter.translate(QRectF(rect()).center());
    painter.rotate(90.0 * turns_);
    painter.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), picture_);
}

void AttachmentThumbnail::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT menuRequested(event->globalPos());
    event->accept();
}

} // namespace qb::ui
