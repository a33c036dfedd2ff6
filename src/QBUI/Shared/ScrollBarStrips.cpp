/*
 * Takes over a scroll bar's paint event through an event filter that is a child of the bar, so it
 * goes when the bar does and also marks the bar as installed. The filter follows mouse buttons in
 * `pressed_` and decides afresh at each paint whether to draw the bar itself or leave the event to
 * Qt.
 */
#include "ScrollBarStrips.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace qb::ui {

ScrollBarStrips::ScrollBarStrips(QScrollBar* bar)
    : QObject(bar)
{
    setObjectName(QStringLiteral("scrollBarStrips"));
}

void ScrollBarStrips::install(QScrollBar* bar)
{
    // A second filter would be redundant, so a bar that already has one is left alone, as is null.
    if (!bar || bar->findChild<ScrollBarStrips*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    bar->installEventFilter(new ScrollBarStrips(bar));
}

bool ScrollBarStrips::drawsInStrips(const QScrollBar& bar)
{
    const auto* strips = bar.findChild<ScrollBarStrips*>(QString(), Qt::FindDirectChildrenOnly);
    return strips && !strips->pressed_ && bar.orientation() == Qt::Vertical && bar.height() > stripHeight &&
           !bar.underMouse() && !bar.isSliderDown() &&
           !bar.style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, &bar);
}

// On a release, `buttons()` holds those still down, so `pressed_` clears only with the last one.
// Mouse events return false and still reach the bar.
bool ScrollBarStrips::eventFilter(QObject* watched, QEvent* event)
{
    // A part pressed stays so while the pointer is dragged off the bar.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        pressed_ = true;
    else if (event->type() == QEvent::MouseButtonRelease)
        pressed_ = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
    if (event->type() != QEvent::Paint)
        return false;
    auto* bar = qobject_cast<QScrollBar*>(watched);
    if (!bar || !drawsInStrips(*bar))
        return false;
    paint(*bar, static_cast<QPaintEvent*>(event)->region());
    // True keeps the bar's own paint handler from running and drawing over the strips.
    return true;
}

void ScrollBarStrips::paint(QScrollBar& bar, const QRegion& region)
{
    // As the bar itself would draw with nothing hovered or pressed.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();

    const qreal ratio = bar.devicePixelRatioF();
    const QRect wanted = region.boundingRect();
    QPainter painter(&bar);
    // Starts on a strip boundary: for rows 100 to 149 of a 150-row bar, strips start at 64 and
    // 128, the last 22 rows high.
    for (int top = (wanted.top() / stripHeight) * stripHeight; top <= wanted.bottom(); top += stripHeight) {
        const int rows = std::min(stripHeight, bar.height() - top);
        if (rows <= 0)
            break;
        QImage strip(QSize(bar.width(), rows) * ratio, QImage::Format_ARGB32_Premultiplied);
        strip.setDevicePixelRatio(ratio);
        // A new QImage's pixels are uninitialised.
        strip.fill(Qt::transparent);
        {
            QPainter stripPainter(&strip);
            // The style draws the whole bar each time; the shift brings this strip's rows into the
            // image, which clips the rest.
            stripPainter.translate(0, -top);
            bar.style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &stripPainter, &bar);
        }
        painter.drawImage(QPoint(0, top), strip);
    }
}

} // namespace qb::ui
