/*
 * Paints one horizontal bar whose length is worked out again from the widget's current width at
 * each paint, so it follows resizing.
 */
#include "MerchantBar.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qb::ui {

MerchantBar::MerchantBar(double fraction, QWidget* parent)
    : QWidget(parent)
    , fraction_(fraction)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(12);
    setMinimumWidth(60);
    setAccessibleName(QString());
}

double MerchantBar::barWidth(double fraction, double width)
{
    // NaN fails every comparison, so it has its own test and counts as 0, as negatives do. In a
    // width of 160, 0.5 gives 80, while 0.01 gives 3 instead of 1.6.
    const double share = std::isnan(fraction) || fraction < 0 ? 0 : fraction;
    return std::max(3.0, share > 1 ? width : width * share);
}

void MerchantBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, barWidth(fraction_, width()), height());
    const QColor accent = ScreenStyle::accentColor(this);
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, accent.lighter(118));
    gradient.setColorAt(1, accent);
    QPainterPath path;
    path.addRoundedRect(bar, 3, 3);
    painter.fillPath(path, gradient);
}

} // namespace qb::ui
