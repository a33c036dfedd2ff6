#pragma once

#include "QBCore/Insights/InsightsReport.h"

#include "Platform/Foundation/Locale.h"

#include <QFont>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace qb::ui {

class AmountText;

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
    // The constructor's parts. An amount of the table, right-aligned.
    AmountText* amountText(const foundation::Decimal& value, const QString& code,
                           const foundation::Locale& locale, std::optional<QFont::Weight> weight = {});
    // Assumes: some line has receipts. The business lines, their Schedule C
    // total, then the personal lines.
    void fillGrid(const core::InsightsReport::TaxSummary& tax, const QString& code,
                  const foundation::Locale& locale);
    // One line's row, at `row`, which it moves on.
    void addLineRow(int& row, const core::InsightsReport::TaxLineTotal& line, const QString& code,
                    const foundation::Locale& locale);
    // What the summary leaves out, each with a warning.
    void addWarnings(QVBoxLayout& column, const core::InsightsReport::TaxSummary& tax, const QString& code,
                     const foundation::Locale& locale);

    QGridLayout* grid_ = nullptr;
    QList<QLabel*> warnings_;
};

} // namespace qb::ui
