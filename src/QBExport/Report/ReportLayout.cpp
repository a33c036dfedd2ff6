/*
 * Breaks report content into pages of positioned elements, measured in points; nothing is drawn
 * here. Text blocks and tables measure their text first, start a new page when it does not fit
 * above the bottom margin, add elements at y and move y down. A picture with details does the same
 * but refuses instead of starting a page. Measuring goes through one cache of fonts and metrics
 * per Layout, which works in device pixels, so widths are multiplied by the scale on the way in
 * and heights divided by it on the way out. The free functions at the end prepare columns and
 * cells for the tables.
 */
#include "ReportLayout.h"

#include "ReportImages.h"

#include "QBExport/Records/ExportLabels.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextLayout>

#include <cmath>

namespace qb::exporting::PDFReport {

namespace {

// A device that only measures text at the renderer's resolution: it has no
// engine and is never drawn on, so layout needs no printer or file.
class MeasuringDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // Font metrics turn point sizes into pixels by these values, so they must match the
        // resolution the scale below is made from.
        switch (metric) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return resolution;
        default:
            return QPaintDevice::metric(metric);
        }
    }
};

// Device pixels per point, a point being 1/72 inch.
constexpr double scale = resolution / 72.0;

} // namespace

QFont reportFont(double pointSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // Hinting would fit glyphs to the pixel grid and change their widths with the resolution.
    // Drawing takes its fonts from this function too, so lines wrap where they were measured to.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Fonts and their metrics per size, each made once: making them for every
// cell of thousands of rows would be most of a layout's time.
class Layout::Metrics {
public:
    // Sizes are compared exactly. The reference returned stays good when the list grows, because
    // the metrics sit behind a shared pointer and do not move with their entry.
    const QFontMetricsF& of(double pointSize, bool bold)
    {
        for (const Known& known : known_) {
            if (known.pointSize == pointSize && known.bold == bold)
                return *known.metrics;
        }
        known_.append(Known{pointSize, bold, reportFont(pointSize, bold)});
        known_.last().metrics = std::make_shared<QFontMetricsF>(known_.last().font, &device_);
        return *known_.last().metrics;
    }
    QFont font(double pointSize, bool bold)
    {
        // Adds the entry if it is missing, so that the loop below finds it.
        of(pointSize, bold);
        for (const Known& known : known_) {
            if (known.pointSize == pointSize && known.bold == bold)
                return known.font;
        }
        return reportFont(pointSize, bold);
    }
    QPaintDevice& device() { return device_; }

private:
    struct Known {
        double pointSize;
        bool bold;
        QFont font;
        std::shared_ptr<QFontMetricsF> metrics;
    };
    MeasuringDevice device_;
    QList<Known> known_;
};

Layout::Layout(QSizeF pageSize)
    : size(pageSize)
    , metrics_(std::make_unique<Metrics>())
{
    // From here on there is a last page, which add and newPage rely on without checking.
    pages.append(Page{{}, pageSize});
}

// Defined here because deleting Metrics needs its full type, which the header only declares.
Layout::~Layout() = default;

void Layout::newPage(std::optional<QSizeF> newSize)
{
    if (newSize)
        size = *newSize;
    // Two calls in a row therefore give one new page, with the size from the second call if it has
    // one.
    if (!pages.last().elements.isEmpty())
        pages.append(Page{{}, size});
    else
        pages.last().size = size;
    y = margin;
}

void Layout::add(Element element)
{
    pages.last().elements.append(std::move(element));
}

double Layout::measure(const QString& text, double pointSize, bool bold, double boxWidth) const
{
    if (text.isEmpty())
        return 0;
    // The height of 1e9 leaves the text unbounded downwards, and the width is held to at least one
    // point for columns narrower than their padding.
    const QRectF bounds = metrics_->of(pointSize, bold)
                              .boundingRect(QRectF(0, 0, std::max(1.0, boxWidth) * scale, 1e9),
                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    // The small subtraction keeps rounding noise from costing a point: 24.0000000001 stays 24
    // instead of becoming 25.
    return std::ceil(bounds.height() / scale - 1e-9);
}

void Layout::textBlock(const QString& text, double pointSize, bool bold, Tone tone, double gap)
{
    const double w = usableWidth();
    const double h = measure(text, pointSize, bold, w);
    if (y + h > bottom())
        newPage();
    // On a page 792 points high the bottom is 744 and the room between the margins 696. A text of
    // 696 fits on a fresh page; one of 700 goes on to be split, starting on the page just begun.
    if (y + h <= bottom() || h <= bottom() - margin) {
        add(Element::makeText(text, pointSize, bold, tone, QRectF(margin, y, w, h), Qt::AlignLeft));
        y += h + gap;
        return;
    }
    // Taller than a page: the text goes over several, cut between lines.
    QString laidOut = text;
    // QTextLayout breaks lines at the separator, not at a newline. One character replaces one, so
    // positions in this copy are valid in the original text, which the pieces are cut from.
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout lines(laidOut, metrics_->font(pointSize, bold), &metrics_->device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines.setTextOption(option);
    QList<std::pair<qsizetype, double>> starts; // each line's start and height in points
    lines.beginLayout();
    for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
        line.setLineWidth(w * scale);
        starts.append({line.textStart(), line.height() / scale});
    }
    lines.endLayout();
    qsizetype first = 0;
    while (first < starts.size()) {
        double room = bottom() - y;
        qsizetype last = first;
        double used = 0;
        // With 30 points of room and lines of 12, two lines are taken, as a third would need 36.
        // The first line is taken even when it does not fit, or the loop would never move on.
        while (last < starts.size() && (used + starts[last].second <= room || last == first)) {
            used += starts[last].second;
            ++last;
        }
        const qsizetype from = starts[first].first;
        // Cutting at the start of the next line keeps the spaces and line breaks between lines in
        // the piece, so no character is lost.
        const qsizetype to = last < starts.size() ? starts[last].first : text.size();
        const QString piece = text.mid(from, to - from);
        // The piece is drawn as a wrapped text of its own and may come out taller than its lines
        // added up, so the larger height counts.
        const double pieceHeight = std::max(measure(piece, pointSize, bold, w), std::ceil(used));
        add(Element::makeText(piece, pointSize, bold, tone, QRectF(margin, y, w, pieceHeight),
                              Qt::AlignLeft));
        y += pieceHeight;
        first = last;
        if (first < starts.size())
            newPage();
    }
    y += gap;
}

double Layout::boxWidth(const Column& column) const
{
    // On a page 612 points wide, 516 are usable: a share of 0.25 is 129, leaving a text box of 117
    // when aligned right and 123 otherwise. Measuring and placing both use this width, so the row
    // height matches the wrapping.
    return column.share * usableWidth() - (column.alignment & Qt::AlignRight ? 12 : 6);
}

void Layout::drawHeaderRow(const QList<Column>& columns, double pointSize, bool bold)
{
    double tallest = 0;
    for (const Column& column : columns)
        tallest = std::max(tallest, measure(column.title, pointSize, bold, boxWidth(column)));
    // A single line up to 12 points high gets a row of 16; a taller cell sets the height, so 23
    // gives 27. Table rows follow the same rule.
    const double h = tallest <= 12 ? 16 : tallest + 4;
    if (y + h > bottom())
        newPage();
    double x = margin;
    for (const Column& column : columns) {
        add(Element::makeText(column.title, pointSize, bold, Tone::darkGray,
                              QRectF(x, y + 2, boxWidth(column), h), column.alignment));
        x += column.share * usableWidth();
    }
    y += h;
    add(Element::rule(y, margin, width() - margin));
}

double Layout::drawTable(const QList<Column>& columns, const QList<QStringList>& rows, bool header,
                         bool boldLast, const std::function<bool(qsizetype)>& rowDone)
{
    if (header) {
        // Keeps a header off the foot of a page without a row under it: with single lines the two
        // take 16 + 16 = 32 points.
        if (y + 40 > bottom())
            newPage();
        drawHeaderRow(columns, 9.5, true);
    }
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const bool bold = boldLast && r == rows.size() - 1;
        if (bold)
            add(Element::rule(y, margin, width() - margin));
        const QStringList& cells = rows[r];
        // Surplus cells or columns are ignored, and a row without cells still takes 16 points.
        const qsizetype count = std::min(cells.size(), columns.size());
        double tallest = 0;
        for (qsizetype c = 0; c < count; ++c)
            tallest = std::max(tallest, measure(cells[c], 9.5, bold, boxWidth(columns[c])));
        const double h = count == 0 || tallest <= 12 ? 16 : tallest + 4;
        if (y + h > bottom()) {
            newPage();
            if (header)
                drawHeaderRow(columns, 9.5, true);
        }
        double x = margin;
        for (qsizetype c = 0; c < count; ++c) {
            add(Element::makeText(cells[c], 9.5, bold, Tone::black, QRectF(x, y + 2, boxWidth(columns[c]), h),
                                  columns[c].alignment));
            x += columns[c].share * usableWidth();
        }
        y += h;
        // Told the number of rows done, counted from 1. On false the rows already placed stay on
        // their pages.
        if (rowDone && !rowDone(r + 1)) {
            stopped = true;
            return y;
        }
    }
    y += 4;
    return y;
}

std::pair<double, bool> Layout::sideBySide(const QUuid& attachment, int page,
                                           const QList<std::pair<QString, QString>>& details, double aspect)
{
    const double cw = usableWidth();
    // With 516 usable points the details get 186 and the picture 516 - 186 - 18 = 312, the 18
    // being the gap between them.
    const double dw = std::round(0.36 * cw);
    double block = 0;
    QList<std::pair<double, double>> heights;
    for (const auto& [label, value] : details) {
        const double labelHeight = measure(label, 8.5, true, dw);
        const double valueHeight = measure(value, 10.5, false, dw);
        heights.append({labelHeight, valueHeight});
        // One point between label and value and 8 after the value; the placing loop below must
        // advance by the same amounts, or the fit test no longer holds.
        block += labelHeight + 1 + valueHeight + 8;
    }
    // Tested before anything is added, so after a refusal the caller can place the picture another
    // way from the same y.
    if (y + block > bottom())
        return {bottom(), false};
    const QRectF box(margin, y, cw - dw - 18, bottom() - y);
    const double columnX = margin + (cw - dw - 18) + 18;
    double lineY = y;
    for (qsizetype i = 0; i < details.size(); ++i) {
        const auto& [labelHeight, valueHeight] = heights[i];
        add(Element::makeText(details[i].first, 8.5, true, Tone::darkGray,
                              QRectF(columnX, lineY, dw, labelHeight), Qt::AlignLeft));
        lineY += labelHeight + 1;
        add(Element::makeText(details[i].second, 10.5, false, Tone::black,
                              QRectF(columnX, lineY, dw, valueHeight), Qt::AlignLeft));
        lineY += valueHeight + 8;
    }
    // Fitted across, but at the top of the box.
    QRectF frame = ReportImages::fitRect(aspect, box);
    frame.moveTop(box.top());
    add(Element::picture(attachment, page, frame));
    // The picture may use the height down to the margin, so whatever has height and comes next
    // starts a new page.
    y = bottom();
    return {bottom(), true};
}

QList<Column> tableColumns(const QList<std::pair<ReportColumn, QString>>& columns,
                           const QList<double>& shares)
{
    QList<Column> result;
    const qsizetype count = std::min(columns.size(), shares.size());
    for (qsizetype i = 0; i < count; ++i)
        result.append(Column{columns[i].second, shares[i],
                             columns[i].first.alignsRight() ? Qt::AlignRight : Qt::AlignLeft});
    return result;
}

QStringList taxLineRow(const core::InsightsReport::TaxLineTotal& line, const MoneyFormat& money,
                       const QString& currencyCode)
{
    QString label = ExportLabels::taxLine(line.line);
    // Both values go into one arg call below, so a percent sign and digit inside the label would
    // not be taken for a placeholder.
    if (const std::optional<QString> number = core::scheduleCLine(line.line))
        label = QCoreApplication::translate("PDFReport", "Schedule C %1: %2").arg(*number, label);
    QStringList row{label, QString::number(line.count), money.text(line.spent, currencyCode)};
    // The two empty cells keep the row at five, in step with the other rows.
    if (core::isPersonal(line.line)) {
        row << QString() << QString();
    } else {
        row << (line.deductiblePercent ? line.deductiblePercent->toString() + u'%'
                                       : QCoreApplication::translate("PDFReport", "mixed"))
            << money.text(line.deductible, currencyCode);
    }
    return row;
}

} // namespace qb::exporting::PDFReport
