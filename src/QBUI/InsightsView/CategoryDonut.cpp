/*
 * Turns a report into sectors once, in the constructor, and paints them as a ring on each paint
 * event. The constructor copies what it needs (values, colours, names and the formatted total), so
 * the report need not outlive the widget. The angles come from the sum of the sectors, while the
 * text in the middle is the report's own total, so the two may differ.
 */
#include "CategoryDonut.h"

#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Reader/MoneyInput.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace qb::ui {

namespace {

const QColor gray(142, 142, 147);

QColor halfGray()
{
    QColor color = gray;
    color.setAlphaF(0.5);
    return color;
}

} // namespace

QColor CategoryDonut::colorOf(const core::InsightsReport::Group& group)
{
    // The gathered group is tested by its key first, so it stays grey whatever colour it carries.
    if (group.key == QStringLiteral("other") || !group.colorHex)
        return halfGray();
    return colorFromHex(*group.colorHex).value_or(gray);
}

CategoryDonut::CategoryDonut(const core::InsightsReport& report, QWidget* parent)
    : QWidget(parent)
    , totalText_(
          core::MoneyInput::format(report.total(), report.currencyCode(), foundation::Locale::current()))
{
    QStringList spoken;
    // The limit is divided as a Decimal, giving exactly 0.02 rather than a binary approximation.
    for (const auto& group : core::InsightsReport::groupingSmallShares(
             report.categories(), foundation::Decimal(2) / foundation::Decimal(100))) {
        Sector sector;
        // A double is precise enough for an angle; the amount shown as text was formatted from the
        // Decimal.
        sector.value = group.total.toDouble();
        sector.color = colorOf(group);
        sector.name =
            group.key == QStringLiteral("other") ? tr("Other") : group.name.value_or(tr("Uncategorized"));
        spoken.append(sector.name);
        sectors_.append(sector);
    }
    // The ring is painted, with no child labels for a screen reader to find, so the names are
    // given here.
    setAccessibleName(tr("Spending by category"));
    setAccessibleDescription(spoken.join(QStringLiteral(", ")));
}

void CategoryDonut::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves 2 pixels free on each side: a widget of 240 gives an outer radius of 118 and an inner
    // one of about 73.
    const double side = std::min(width(), height()) - 4.0;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double outer = side / 2;
    const double inner = outer * 0.62;
    double sum = 0;
    for (const Sector& sector : sectors_)
        sum += sector.value;
    // Without sectors there is nothing to divide by, and only the text in the middle is drawn.
    if (sum > 0) {
        const QRectF outerBox(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
        const QRectF innerBox(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
        // Half a point of gap on each side of a sector, measured on the ring.
        const auto gapAt = [](double radius) { return 0.5 / radius * 180 / std::numbers::pi; };
        double start = 90; // from the top, clockwise
        for (const Sector& sector : sectors_) {
            // A quarter of the sum spans 90 degrees. Qt counts angles counter-clockwise, so the
            // first such sector runs from 90 down to 0, where the next one starts.
            const double span = sector.value / sum * 360;
            // A single sector closes the ring, and a gap would cut a slit into it.
            const bool whole = sectors_.size() == 1;
            // The same distance is a larger angle on the smaller circle: about 0.24 degrees at
            // radius 118 and 0.39 at 73. Using one angle for both would narrow the gap towards the
            // hole.
            const double outerGap = whole ? 0 : gapAt(outer);
            const double innerGap = whole ? 0 : gapAt(inner);
            QPainterPath path;
            path.arcMoveTo(outerBox, start - outerGap);
            path.arcTo(outerBox, start - outerGap, -(span - 2 * outerGap));
            // Goes back along the inner edge from the sector's far end. arcTo() joins the two arcs
            // with a straight line, and closing the path draws the other side.
            path.arcTo(innerBox, start - span + innerGap, span - 2 * innerGap);
            path.closeSubpath();
            painter.fillPath(path, sector.color);
            start -= span;
        }
    }
    const QFont caption = ScreenStyle::font(ScreenStyle::TextStyle::callout, font());
    const QFont headline =
        ScreenStyle::tabularDigits(ScreenStyle::font(ScreenStyle::TextStyle::headline, font()));
    const QFontMetricsF captionMetrics(caption);
    const QFontMetricsF headlineMetrics(headline);
    // Both lines with 2 pixels between them, centred as one block: line heights of 16 and 20 make
    // 38, which starts at 101 in a widget 240 high.
    const double height = captionMetrics.height() + 2 + headlineMetrics.height();
    const double top = centre.y() - height / 2;
    painter.setFont(caption);
    painter.setPen(ScreenStyle::secondaryColor(this));
    painter.drawText(QRectF(0, top, width(), captionMetrics.height()), Qt::AlignHCenter, tr("Total"));
    painter.setFont(headline);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(0, top + captionMetrics.height() + 2, width(), headlineMetrics.height()),
                     Qt::AlignHCenter, totalText_);
}

} // namespace qb::ui
