#pragma once

#include "QBCore/Insights/InsightsReport.h"

#include "Platform/Foundation/Locale.h"

#include <QWidget>

namespace qb::ui {

// The year's spending by month as bars, with the year before as a line of
// points over the same months when it spent anything, a legend naming both
// years, month names under the bars and currency labels without cents on
// the vertical axis. 240 high; painted, so both palettes draw it in their
// own colours (accent for the year, secondary for the year before).
class MonthlyChart : public QWidget {
    Q_OBJECT

public:
    MonthlyChart(const core::InsightsReport& report, const foundation::Locale& locale,
                 QWidget* parent = nullptr);

    // The series names: the years in plain digits.
    QString yearName() const;
    QString previousYearName() const;
    // Whether the line of the year before is drawn.
    bool drawsPreviousYear() const;
    // The vertical axis marks, lowest first, and each one's label.
    QList<double> axisMarks() const;
    QString axisLabel(double value) const;
    QStringList monthLabels() const { return monthLabels_; }

    QSize sizeHint() const override { return {600, 240}; }
    QSize minimumSizeHint() const override { return {300, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList makeMonthLabels() const;

    core::InsightsReport report_;
    foundation::Locale locale_;
    // Formatted once: drawing formats nothing.
    QStringList monthLabels_;
    QList<double> marks_;
    QStringList markLabels_;
};

} // namespace qb::ui
