#pragma once

#include "QBCore/Insights/InsightsReport.h"

#include "Platform/Foundation/Locale.h"

#include <QWidget>

class QGridLayout;
class QLabel;

namespace qb::ui {

// The year's tax summary by tax line: the Schedule C lines with their
// total, then the personal lines, the note on medical spending, warnings
// about receipts left out, and the closing note. Holds no state; built
// again with every report.
class TaxSummaryTable : public QWidget {
    Q_OBJECT

public:
    TaxSummaryTable(const core::InsightsReport& report, const foundation::Locale& locale,
                    QWidget* parent = nullptr);

    // The grid, or none when no line has receipts.
    QGridLayout* grid() const { return grid_; }
    // The warnings shown, in order.
    const QList<QLabel*>& warnings() const { return warnings_; }
    // "50%", "33.33%", "12.5%": 0 to 2 fraction digits.
    static QString percentText(const foundation::Decimal& percent, const foundation::Locale& locale);

private:
    QGridLayout* grid_ = nullptr;
    QList<QLabel*> warnings_;
};

} // namespace qb::ui
