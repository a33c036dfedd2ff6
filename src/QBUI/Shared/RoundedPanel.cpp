/*
 * Paints a container's background as an antialiased rounded rectangle, working out its colour from
 * the palette at each paint, so a change of palette needs no stored colour updated.
 */
#include "RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace qb::ui {

RoundedPanel::RoundedPanel(int cornerRadius, QWidget* parent)
    : QWidget(parent)
    , cornerRadius_(cornerRadius)
{}

QColor RoundedPanel::fillColor() const
{
    const QColor window = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    // On a white window with black text each channel becomes 0.94; with the two swapped, 0.06.
    const qreal share = 0.06;
    return QColor::fromRgbF(window.redF() + (text.redF() - window.redF()) * share,
                            window.greenF() + (text.greenF() - window.greenF()) * share,
                            window.blueF() + (text.blueF() - window.blueF()) * share);
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(path, fillColor());
}

} // namespace qb::ui
