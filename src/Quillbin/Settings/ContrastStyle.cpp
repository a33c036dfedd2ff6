#include "ContrastStyle.h"

#include "QBUI/Shared/ControlEdge.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace qb::app {

namespace {

// Fusion takes a control's edge from the window colour, a shade darker; a
// palette whose window is that shade lighter than the wanted edge makes it
// draw the edge wanted. Only the window colour changes, and Fusion fills
// controls from the base and button colours, so nothing else moves.
QPalette edged(const QPalette& palette)
{
    QPalette copy = palette;
    const QColor edge = ui::ControlEdge::color(palette);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        copy.setColor(group, QPalette::Window, edge.lighter(140));
    return copy;
}

// Calls `draw` with a copy of `option` of its own kind on the edged
// palette.
template <typename Draw>
void drawEdged(const QStyleOption* option, Draw draw)
{
    const auto with = [&](auto copy) {
        copy.palette = edged(option->palette);
        draw(&copy);
    };
    if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
        with(QStyleOptionFrame(*frame));
    else if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
        with(QStyleOptionButton(*button));
    else if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option))
        with(QStyleOptionComboBox(*combo));
    else if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option))
        with(QStyleOptionSpinBox(*spin));
    else if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
        with(QStyleOptionViewItem(*item));
    else
        draw(option);
}

// The space Fusion leaves above a group's box, besides its title.
constexpr int groupBoxTopMargin = 3;

bool drawsEdge(QStyle::PrimitiveElement element)
{
    switch (element) {
    case QStyle::PE_Frame:
    case QStyle::PE_FrameLineEdit:
    case QStyle::PE_PanelLineEdit:
    case QStyle::PE_IndicatorCheckBox:
    case QStyle::PE_IndicatorRadioButton:
    case QStyle::PE_PanelButtonCommand:
    case QStyle::PE_FrameGroupBox:
        return true;
    default:
        return false;
    }
}

// The clear mark of a text field: a round mark in the text colour with the
// cross cut out of it, so the field's own colour shows through.
QPixmap clearMark(const QPalette& palette, int extent, qreal ratio)
{
    QPixmap pixmap(QSize(extent, extent) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(0, 0, extent, extent).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Text));
    painter.drawEllipse(circle);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    const qreal arm = circle.width() * 0.2;
    const QPointF centre = circle.center();
    QPen cross(Qt::black, std::max(1.5, extent / 9.0), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(cross);
    painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    return pixmap;
}

bool fillsSelection(QStyle::PrimitiveElement element, const QStyleOption* option)
{
    return (element == QStyle::PE_PanelItemViewItem || element == QStyle::PE_PanelItemViewRow) &&
           (option->state & QStyle::State_Selected) && qstyleoption_cast<const QStyleOptionViewItem*>(option);
}

// A selected row's fill dark enough for its text to be read.
QStyleOptionViewItem readableSelection(const QStyleOption* option)
{
    QStyleOptionViewItem copy(*qstyleoption_cast<const QStyleOptionViewItem*>(option));
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        copy.palette.setColor(group, QPalette::Highlight, ui::ControlEdge::selection(option->palette, group));
    return copy;
}

QPalette paletteOf(const QStyleOption* option, const QWidget* widget)
{
    if (option)
        return option->palette;
    return widget ? widget->palette() : QApplication::palette();
}

} // namespace

ContrastStyle::ContrastStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{}

void ContrastStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (option && fillsSelection(element, option)) {
        const QStyleOptionViewItem readable = readableSelection(option);
        QProxyStyle::drawPrimitive(element, &readable, painter, widget);
        return;
    }
    if (element == PE_FrameFocusRect && option && qobject_cast<const QAbstractItemView*>(widget)) {
        // Fusion fills the current item with a lighter wash, under which
        // the text of a selected row no longer reads, in either look: an
        // outline instead.
        const bool onSelection = option->state & State_Selected;
        QColor line = option->palette.color(onSelection ? QPalette::HighlightedText : QPalette::Highlight);
        if (onSelection)
            line.setAlphaF(0.7f);
        painter->save();
        painter->setPen(QPen(line, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
        return;
    }
    if (element == PE_FrameGroupBox && option && ui::ControlEdge::isDark(option->palette)) {
        // Fusion draws a group's box from a fixed picture made for a light
        // window, all but invisible on a dark one: the box's edge is drawn
        // as a field's is.
        // The box begins below the title, where Fusion begins it.
        const auto* group = qobject_cast<const QGroupBox*>(widget);
        const bool titled = !group || group->isCheckable() || !group->title().isEmpty();
        const int top = (titled ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                           option->fontMetrics.height())
                                : 0) +
                        groupBoxTopMargin;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(ui::ControlEdge::color(option->palette), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect.adjusted(0, top, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5),
                                 3, 3);
        painter->restore();
        return;
    }
    if (edging_ || !option || !drawsEdge(element) || !ui::ControlEdge::isDark(option->palette)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    edging_ = true;
    drawEdged(option, [&](const QStyleOption* edgedOption) {
        QProxyStyle::drawPrimitive(element, edgedOption, painter, widget);
    });
    edging_ = false;
}

void ContrastStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const
{
    const bool edges = control == CC_ComboBox || control == CC_SpinBox;
    if (edging_ || !option || !edges || !ui::ControlEdge::isDark(option->palette)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    edging_ = true;
    drawEdged(option, [&](const QStyleOption* edgedOption) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(edgedOption),
                                        painter, widget);
    });
    edging_ = false;
}

QIcon ContrastStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const
{
    const QPalette palette = paletteOf(option, widget);
    if (icon != SP_LineEditClearButton || !ui::ControlEdge::isDark(palette))
        return QProxyStyle::standardIcon(icon, option, widget);
    const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    QIcon made;
    for (const int extent : {16, 32})
        made.addPixmap(clearMark(palette, extent, ratio));
    return made;
}

QPixmap ContrastStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption* option,
                                      const QWidget* widget) const
{
    const QPalette palette = paletteOf(option, widget);
    if (pixmap != SP_LineEditClearButton || !ui::ControlEdge::isDark(palette))
        return QProxyStyle::standardPixmap(pixmap, option, widget);
    const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    return clearMark(palette, 16, ratio);
}

} // namespace qb::app
