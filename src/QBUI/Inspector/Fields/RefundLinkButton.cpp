/*
 * Draws a button as a single line of link-coloured text and leaves clicks and keys to
 * QAbstractButton. The size hints and the painting use the same margin, so at its preferred size
 * the text fits without being elided.
 */
#include "RefundLinkButton.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace qb::ui {

namespace {

// Room around the text for the focus ring.
constexpr int margin = 2;

} // namespace

RefundLinkButton::RefundLinkButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setToolTip(ScreenStyle::plainToolTip(text));
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize RefundLinkButton::sizeHint() const
{
    // Text 100 wide in a font 15 high gives 104 by 19, the margin counting on both sides.
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text()) + 2 * margin, metrics.height() + 2 * margin};
}

QSize RefundLinkButton::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Room for the ellipsis is enough, which lets a layout shrink the button below its text;
    // paintEvent() then elides.
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 2 * margin, metrics.height() + 2 * margin};
}

void RefundLinkButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRect area = rect().adjusted(margin, margin, -margin, -margin);
    painter.setPen(palette().color(isEnabled() ? QPalette::Link : QPalette::PlaceholderText));
    // Plain text: no mnemonic, no markup.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, int(Qt::AlignLeading | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        // Takes over the button's full rectangle, so the focus ring runs in the margin and not
        // through the text.
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace qb::ui
