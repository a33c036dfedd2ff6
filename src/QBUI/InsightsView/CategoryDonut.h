#pragma once

#include "QBCore/Insights/InsightsReport.h"

#include <QColor>
#include <QWidget>

namespace qb::ui {

// The year's spending by category as a ring: one sector per category above
// zero in the report's order, those under 2 % of the drawn sum gathered
// into one grey "Other" sector last, a thin gap between neighbours, the
// hole 62 % of the ring's size, and "Total" with the report's total in the
// middle (which counts what the ring leaves out, such as refunds). The
// screen sets its size.
class CategoryDonut : public QWidget {
    Q_OBJECT

public:
    explicit CategoryDonut(const core::InsightsReport& report, QWidget* parent = nullptr);

    struct Sector {
        double value = 0;
        QColor color;
        QString name;
    };
    // What is drawn, in order.
    const QList<Sector>& sectors() const { return sectors_; }
    // The colour of a drawn group: grey at half strength for "other" and
    // for a group without a colour, plain grey for a colour text that is none.
    static QColor colorOf(const core::InsightsReport::Group& group);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Sector> sectors_;
    QString totalText_;
};

} // namespace qb::ui
