#pragma once

#include "PDFReport.h"

#include "QBCore/Insights/InsightsReport.h"

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qb::exporting::PDFReport {

inline constexpr double margin = 48;

// The report's font at a size: the one family every report is set in.
QFont reportFont(double pointSize, bool bold);

// The cursor every page builder writes into: the size pages are laid out
// against (and new pages get), the pages so far (never none; the last is
// being filled) and the top of the next free line on it. Text is measured
// as the renderer draws it, at `resolution` dots per inch. One builder at a
// time; any thread.
class Layout {
public:
    explicit Layout(QSizeF size);
    ~Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    QSizeF size;
    QList<Page> pages;
    double y = margin;

    double width() const { return size.width(); }
    double height() const { return size.height(); }
    double bottom() const { return size.height() - margin; }
    double usableWidth() const { return size.width() - 2 * margin; }

    // A new page of `newSize` (which the cursor keeps) or of the current
    // size; an empty last page is reused rather than left behind. y = 48.
    void newPage(std::optional<QSizeF> newSize = std::nullopt);
    void add(Element element);

    // The height of the text wrapped in `boxWidth` points, raised to whole
    // points.
    double measure(const QString& text, double pointSize, bool bold, double boxWidth) const;

    // A text across the usable width at y, on a new page when it does not
    // fit below y; then y moves past it and `gap`. A text taller than a
    // whole page is split between lines over as many pages as it needs.
    void textBlock(const QString& text, double pointSize, bool bold, Tone tone, double gap);

    // A table at y: an optional header row (repeated at the top of every
    // page the table runs onto), rows never split (a row moves whole to the
    // next page), the last row bold under a rule when asked. Returns y.
    // `rowDone`, when given, is told of each row laid out and stops the
    // table (and sets `stopped`) by answering false.
    double drawTable(const QList<Column>& columns, const QList<QStringList>& rows, bool header, bool boldLast,
                     const std::function<bool(qsizetype)>& rowDone = {});
    bool stopped = false;
    void drawHeaderRow(const QList<Column>& columns, double pointSize, bool bold);

    // A picture beside its detail lines (label above value) in a column on
    // the right, when the lines fit below y: then (bottom, true) and y is
    // at the bottom; otherwise nothing is added and (bottom, false).
    std::pair<double, bool> sideBySide(const QUuid& attachment, int page,
                                       const QList<std::pair<QString, QString>>& details, double aspect);

    // The text box of a cell: 12 points narrower than its column when it is
    // aligned right, 6 otherwise.
    double boxWidth(const Column& column) const;

private:
    class Metrics;
    std::unique_ptr<Metrics> metrics_;
};

// Columns from report columns and their shares, in pairs (the shorter list
// sets the count): total, tax and tip aligned right.
QList<Column> tableColumns(const QList<std::pair<ReportColumn, QString>>& columns,
                           const QList<double>& shares);

// The five cells of a tax line: "Schedule C 8: Advertising" (the name alone
// without a number), the count, the spent amount, then the percent ("50%"
// or "mixed") and the deductible amount, both empty on a personal line.
QStringList taxLineRow(const core::InsightsReport::TaxLineTotal& line, const MoneyFormat& money,
                       const QString& currencyCode);

} // namespace qb::exporting::PDFReport
