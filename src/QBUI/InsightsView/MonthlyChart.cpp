/*
 * Turns a copied spending report into a painted bar chart with its own value axis. The constructor
 * prepares the month names, the axis marks and their labels, and painting reads them back, so a
 * new report needs a new widget. The first and last marks set the vertical scale, which the grid
 * lines, the bars and the line of the year before all share.
 */
#include "MonthlyChart.h"

#include "QBUI/Shared/ScreenStyle.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/NumberText.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qb::ui {

namespace {

// Round steps (1, 2 or 5 times a power of ten) giving about four marks.
double niceStep(double range)
{
    // Written as a negated comparison so that NaN ends here too, along with zero and negatives,
    // for which log10 gives no usable power.
    if (!(range > 0))
        return 1;
    // A range of 1200 gives rough 300 and power 100; 100 and 200 are too small, so the step is
    // 500.
    const double rough = range / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough)
            return factor * power;
    }
    return 10 * power;
}

} // namespace

MonthlyChart::MonthlyChart(const core::InsightsReport& report, const foundation::Locale& locale,
                           QWidget* parent)
    : QWidget(parent)
    , report_(report)
    , locale_(locale)
{
    monthLabels_ = makeMonthLabels();
    // The labels must follow marks_ one for one, because paintEvent looks up both lists with the
    // same index.
    marks_ = axisMarks();
    for (const double mark : marks_)
        markLabels_.append(axisLabel(mark));
    setFixedHeight(240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QStringList spoken;
    const QStringList names = monthLabels();
    for (const auto& month : report_.months())
        spoken.append(names.value(month.month - 1) + QStringLiteral(" ") + axisLabel(month.total.toDouble()));
    setAccessibleName(tr("Spending by month"));
    setAccessibleDescription(spoken.join(QStringLiteral(", ")));
}

QString MonthlyChart::yearName() const
{
    return QString::number(report_.options().year);
}

QString MonthlyChart::previousYearName() const
{
    return QString::number(report_.options().year - 1);
}

bool MonthlyChart::drawsPreviousYear() const
{
    return std::any_of(report_.months().begin(), report_.months().end(),
                       [](const auto& month) { return !month.previousYear.isZero(); });
}

QList<double> MonthlyChart::axisMarks() const
{
    // Both ends start at 0 because the bars grow from zero, which must therefore lie on the axis.
    double low = 0;
    double high = 0;
    const bool previous = drawsPreviousYear();
    for (const auto& month : report_.months()) {
        low = std::min(low, month.total.toDouble());
        high = std::max(high, month.total.toDouble());
        if (previous) {
            low = std::min(low, month.previousYear.toDouble());
            high = std::max(high, month.previousYear.toDouble());
        }
    }
    // When every value is 0, niceStep would return 1 and the only mark would be 0, leaving yOf to
    // divide 0 by 0. A range of 1 gives the marks 0, 0.5 and 1.
    if (high == low)
        high = low + 1;
    const double step = niceStep(high - low);
    QList<double> marks;
    // Runs almost a full step past high so that the top mark reaches above the tallest value: high
    // 1200 with step 500 has the limit 1699.5 and ends at 1500. High 1000 has the limit 1499.5,
    // which keeps out a needless 1500.
    for (double value = std::floor(low / step) * step; value <= high + step * 0.999; value += step) {
        // Repeated addition can leave a tiny remainder where 0 is meant.
        marks.append(std::abs(value) < step * 1e-9 ? 0 : value);
        if (marks.size() > 12)
            break;
    }
    return marks;
}

QString MonthlyChart::axisLabel(double value) const
{
    return foundation::formatWholeCurrency(value, report_.currencyCode(), locale_);
}

QStringList MonthlyChart::makeMonthLabels() const
{
    QStringList labels;
    const QTimeZone zone = report_.options().calendar.timeZone();
    for (int month = 1; month <= 12; ++month) {
        // Noon keeps clear of clock changes around midnight, and building and formatting in one
        // zone keeps the date in its month.
        const QDateTime date(QDate(report_.options().year, month, 1), QTime(12, 0), zone);
        labels.append(foundation::formatDate(date, u"MMM", locale_, zone));
    }
    return labels;
}

void MonthlyChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const QColor accent = ScreenStyle::accentColor(this);
    const QColor secondary = ScreenStyle::secondaryColor(this);
    QColor grid = palette().color(QPalette::WindowText);
    grid.setAlphaF(0.12);

    const QList<double>& marks = marks_;
    int labelWidth = 0;
    for (const QString& label : markLabels_)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
    const int legendHeight = metrics.height() + 8;
    // The half line at the top leaves room for the highest label, which is centred on its grid
    // line. With a font height of 16 the plot runs from 8 to 194, the month names from 198 to 214,
    // and the legend takes the last 24.
    const QRectF plot(labelWidth + 8, metrics.height() / 2.0, width() - labelWidth - 10,
                      height() - metrics.height() / 2.0 - metrics.height() - 6 - legendHeight);
    const double low = marks.first();
    const double high = marks.last();
    const auto yOf = [&](double value) {
        return plot.bottom() - (value - low) / (high - low) * plot.height();
    };

    painter.setFont(font());
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const double y = yOf(marks[i]);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(secondary);
        painter.drawText(QRectF(0, y - metrics.height() / 2.0, labelWidth, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, markLabels_[i]);
    }

    const double slot = plot.width() / 12;
    const double zero = yOf(0);
    const QStringList& names = monthLabels_;
    for (const auto& month : report_.months()) {
        const double x = plot.left() + slot * (month.month - 1);
        const double value = month.total.toDouble();
        const double top = yOf(value);
        // Taking min and abs keeps the height positive, so a negative total hangs below the zero
        // line.
        QRectF bar(x + slot * 0.2, std::min(top, zero), slot * 0.6, std::abs(zero - top));
        QPainterPath path;
        path.addRoundedRect(bar, 2, 2);
        painter.fillPath(path, accent);
        painter.setPen(secondary);
        painter.drawText(QRectF(x, plot.bottom() + 4, slot, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, names.value(month.month - 1));
    }

    if (drawsPreviousYear()) {
        QPolygonF line;
        // Half a slot is also the middle of the bar (0.2 + 0.3), so each point sits over its
        // month.
        for (const auto& month : report_.months())
            line.append(
                QPointF(plot.left() + slot * (month.month - 0.5), yOf(month.previousYear.toDouble())));
        painter.setPen(QPen(secondary, 2));
        painter.drawPolyline(line);
        // Filling with the window colour hides the line inside each point, which makes the points
        // look hollow.
        painter.setBrush(palette().color(QPalette::Window));
        for (const QPointF& point : line)
            painter.drawEllipse(point, 3.5, 3.5);
        painter.setBrush(Qt::NoBrush);
    }

    // The legend names both series, the year before also when it has no line.
    double x = plot.left();
    const double y = height() - legendHeight / 2.0;
    const std::pair<QColor, QString> entries[] = {{accent, yearName()}, {secondary, previousYearName()}};
    for (const auto& [color, name] : entries) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(x + 4, y), 4, 4);
        painter.setPen(secondary);
        painter.drawText(QPointF(x + 12, y + metrics.ascent() / 2.0 - 1), name);
        x += 12 + metrics.horizontalAdvance(name) + 16;
    }
}

} // namespace qb::ui
