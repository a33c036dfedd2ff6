/*
 * Paints a label's text cut to the current width and lets layouts squeeze it to one ellipsis.
 */
#include "ShrinkingLabel.h"

#include <QPainter>

namespace qb::ui {

ShrinkingLabel::ShrinkingLabel(QWidget* parent)
    : QLabel(parent)
{
    // paintEvent() draws text() literally, so rich text would show its tags.
    setTextFormat(Qt::PlainText);
}

QSize ShrinkingLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QChar(0x2026)), QLabel::minimumSizeHint().height()};
}

void ShrinkingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

} // namespace qb::ui
