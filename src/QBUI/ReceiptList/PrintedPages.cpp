#include "PrintedPages.h"

#include "Platform/Foundation/DateFormat.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace qb::ui {

namespace {

using Element = PrintedPages::Element;
using Page = PrintedPages::Page;

constexpr double margin = 48;

QFont sizedFont(const QFont& base, double pointSize, bool bold)
{
    QFont font = base;
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// The report's few text sizes, each made once: making a font and its
// metrics for every cell of thousands of rows is most of a layout's time.
class Fonts {
public:
    explicit Fonts(const QFont& base)
        : base_(base)
    {}

    const QFont& font(double pointSize, bool bold) const
    {
        for (const Sized& sized : sized_) {
            if (sized.pointSize == pointSize && sized.bold == bold)
                return sized.font;
        }
        sized_.append(Sized{pointSize, bold, sizedFont(base_, pointSize, bold)});
        return sized_.last().font;
    }

private:
    struct Sized {
        double pointSize;
        bool bold;
        QFont font;
    };
    QFont base_;
    mutable QList<Sized> sized_;
};

// A device that only measures text at a printer's resolution: what the
// metrics of a font depend on. It has no engine and is never drawn on, so
// a layout needs no printer and can run while the printer is in use.
class MeasuringDevice : public QPaintDevice {
public:
    explicit MeasuringDevice(int dpi)
        : dpi_(dpi)
    {}

    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi_;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    int dpi_;
};

class Layout {
public:
    Layout(QSizeF paper, int dpi, const QFont& font)
        : size_(paper)
        , device_(dpi)
        , scale_(dpi / 72.0)
        , fonts_(font)
    {
        pages_.append(Page{paper, {}});
    }

    double width() const { return size_.width(); }
    double bottom() const { return size_.height() - margin; }
    double y = margin;

    void newPage(std::optional<QSizeF> size = std::nullopt)
    {
        if (size)
            size_ = *size;
        if (!pages_.last().elements.isEmpty())
            pages_.append(Page{size_, {}});
        else
            pages_.last().size = size_;
        y = margin;
    }
    void add(Element element) { pages_.last().elements.append(std::move(element)); }
    void rule(double at)
    {
        add(Element{QString(), 0, false, QColor(0xcc, 0xcc, 0xcc),
                    QRectF(margin, at, width() - 2 * margin, 0), Qt::AlignLeft, true});
    }

    // The height of the text in a box of `boxWidth` points, whole points up.
    double measure(const QString& text, double pointSize, bool bold, double boxWidth) const
    {
        const QRectF bounds =
            metrics(pointSize, bold)
                .boundingRect(QRectF(0, 0, std::max(1.0, boxWidth) * scale_, 1e7), Qt::TextWordWrap, text);
        return std::ceil(bounds.height() / scale_);
    }

    void textBlock(const QString& text, double pointSize, bool bold, QColor color, double gap)
    {
        const double h = measure(text, pointSize, bold, width() - 2 * margin);
        if (y + h > bottom())
            newPage();
        add(Element{text, pointSize, bold, color, QRectF(margin, y, width() - 2 * margin, h)});
        y += h + gap;
    }

    struct Column {
        QString title;
        double share;
        bool right;
    };

    // False when `progress` stopped it.
    bool table(const QList<Column>& columns, const QList<QStringList>& rows, bool header, bool boldLast,
               const PrintedPages::Progress& progress)
    {
        if (header) {
            if (y + 40 > bottom())
                newPage();
            headerRow(columns);
        }
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const bool bold = boldLast && r == rows.size() - 1;
            if (bold)
                rule(y);
            const QStringList& cells = rows[r];
            const qsizetype count = std::min(cells.size(), columns.size());
            double tallest = 0;
            for (qsizetype c = 0; c < count; ++c)
                tallest = std::max(tallest, measure(cells[c], 9.5, bold, boxWidth(columns[c])));
            const double h = tallest <= 12 ? 16 : tallest + 4;
            if (y + h > bottom()) {
                newPage();
                if (header)
                    headerRow(columns);
            }
            double x = margin;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (c < count)
                    add(Element{cells[c], 9.5, bold, Qt::black, QRectF(x, y + 2, boxWidth(columns[c]), h),
                                columns[c].right ? Qt::AlignRight : Qt::AlignLeft});
                x += columns[c].share * (width() - 2 * margin);
            }
            y += h;
            if (progress && !progress(r + 1, rows.size()))
                return false;
        }
        return true;
    }

    QList<Page> pages() const
    {
        QList<Page> kept;
        for (const Page& page : pages_) {
            if (!page.elements.isEmpty())
                kept.append(page);
        }
        return kept;
    }

private:
    const QFontMetricsF& metrics(double pointSize, bool bold) const
    {
        for (const Measure& known : metrics_) {
            if (known.pointSize == pointSize && known.bold == bold)
                return known.metrics;
        }
        metrics_.append(Measure{pointSize, bold, QFontMetricsF(fonts_.font(pointSize, bold), &device_)});
        return metrics_.last().metrics;
    }

    double boxWidth(const Column& column) const
    {
        return column.share * (width() - 2 * margin) - (column.right ? 12 : 6);
    }

    void headerRow(const QList<Column>& columns)
    {
        double tallest = 0;
        for (const Column& column : columns)
            tallest = std::max(tallest, measure(column.title, 9.5, true, boxWidth(column)));
        const double h = tallest <= 12 ? 16 : tallest + 4;
        if (y + h > bottom())
            newPage();
        double x = margin;
        for (const Column& column : columns) {
            add(Element{column.title, 9.5, true, Qt::darkGray, QRectF(x, y + 2, boxWidth(column), h),
                        column.right ? Qt::AlignRight : Qt::AlignLeft});
            x += column.share * (width() - 2 * margin);
        }
        y += h;
        rule(y);
    }

    struct Measure {
        double pointSize;
        bool bold;
        QFontMetricsF metrics;
    };

    QSizeF size_;
    MeasuringDevice device_;
    double scale_;
    Fonts fonts_;
    mutable QList<Measure> metrics_;
    QList<Page> pages_;
};

} // namespace

std::optional<PrintedPages> PrintedPages::layOut(const LibraryPrinting::Report& report, QSizeF paper, int dpi,
                                                 const QFont& font, const Progress& progress)
{
    Layout layout(paper, dpi, font);
    const QString madeOn = LibraryPrinting::tr("Made on %1")
                               .arg(foundation::formatDate(report.options.generatedAt.toDateTime(), u"yMMMd",
                                                           report.options.locale));
    if (report.options.receiptOnly) {
        layout.textBlock(report.receiptHeading, 20, true, Qt::black, 10);
        QList<QStringList> rows;
        for (const auto& [label, value] : report.receiptDetails)
            rows.append({label, value});
        if (!layout.table({{QString(), 0.25, false}, {QString(), 0.75, false}}, rows, false, false, {}))
            return std::nullopt;
        if (progress && !progress(1, 1))
            return std::nullopt;
    } else {
        layout.textBlock(report.options.title, 20, true, Qt::black, 4);
        layout.textBlock(report.options.scope, 11, false, Qt::darkGray, 2);
        layout.textBlock(madeOn, 9, false, Qt::gray, 14);
        for (const auto& line : report.currencies)
            layout.textBlock(LibraryPrinting::tr("%1 receipts, %2", nullptr, static_cast<int>(line.count))
                                 .arg(line.count)
                                 .arg(line.sum),
                             12, false, Qt::black, 2);
        layout.y += 12;
        if (!report.rows.isEmpty()) {
            // Many columns go across a landscape page.
            const QSizeF landscape(std::max(paper.width(), paper.height()),
                                   std::min(paper.width(), paper.height()));
            layout.newPage(report.titles.size() > 7 ? landscape : paper);
            layout.textBlock(LibraryPrinting::tr("Receipts"), 14, true, Qt::black, 6);
            const QList<double> shares = ReportColumn::shares(report.columns, layout.width() - 2 * margin);
            QList<Layout::Column> columns;
            for (qsizetype i = 0; i < report.titles.size(); ++i)
                columns.append({report.titles[i], shares.value(i), report.alignsRight.value(i)});
            QList<QStringList> rows = report.rows;
            if (report.totalRow)
                rows.append(*report.totalRow);
            if (!layout.table(columns, rows, true, report.totalRow.has_value(), progress))
                return std::nullopt;
            layout.newPage(paper);
        }
    }
    QList<Page> pages = layout.pages();
    if (pages.isEmpty())
        pages.append(Page{QSizeF(612, 792), {}});
    for (qsizetype i = 0; i < pages.size(); ++i) {
        Page& page = pages[i];
        const QRectF frame(margin, page.size.height() - 34, page.size.width() - 2 * margin, 12);
        page.elements.append(
            Element{LibraryPrinting::tr("Tallyworth · A summary for your records, not tax advice"), 8, false,
                    Qt::gray, frame, Qt::AlignLeft});
        page.elements.append(Element{LibraryPrinting::tr("Page %1 of %2").arg(i + 1).arg(pages.size()), 8,
                                     false, Qt::gray, frame, Qt::AlignRight});
    }
    return PrintedPages{paper, dpi, font, std::move(pages)};
}

QSizeF PrintedPages::paperOf(const QPrinter& printer)
{
    return printer.pageLayout().fullRectPoints().size();
}

int PrintedPages::dpiOf(const QPrinter& printer)
{
    return printer.logicalDpiY();
}

bool PrintedPages::suits(const QPrinter& printer) const
{
    return paperOf(printer) == paper && dpiOf(printer) == dpi;
}

bool PrintedPages::draw(QPrinter& printer, const Drawn& drawn) const
{
    Q_ASSERT(!pages.isEmpty());
    printer.setFullPage(true);
    const QPageLayout::Orientation chosen = printer.pageLayout().orientation();
    const Fonts fonts(font);
    QPainter painter;
    const double scale = dpiOf(printer) / 72.0;
    bool drew = true;
    for (qsizetype i = 0; i < pages.size() && drew; ++i) {
        const Page& page = pages[i];
        const bool landscape = page.size.width() > page.size.height();
        const auto orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
        if (i == 0) {
            printer.setPageOrientation(orientation);
            if (!painter.begin(&printer)) {
                drew = false;
                break;
            }
        } else {
            if (printer.pageLayout().orientation() != orientation)
                printer.setPageOrientation(orientation);
            if (!printer.newPage()) {
                drew = false;
                break;
            }
        }
        for (const Element& element : page.elements) {
            const QRectF frame(element.frame.x() * scale, element.frame.y() * scale,
                               element.frame.width() * scale, element.frame.height() * scale);
            if (element.isRule) {
                painter.setPen(QPen(element.color, 0.5 * scale));
                painter.drawLine(frame.topLeft(), frame.topRight());
                continue;
            }
            if (element.text.isEmpty())
                continue;
            painter.setPen(element.color);
            painter.setFont(fonts.font(element.pointSize, element.bold));
            painter.drawText(frame, int(element.alignment | Qt::AlignTop | Qt::TextWordWrap), element.text);
        }
        if (drawn)
            drawn(i + 1, pages.size());
    }
    if (painter.isActive() && !painter.end())
        drew = false;
    // The orientation the person chose stays for the next print: the
    // pages' own orientations are theirs alone.
    if (printer.pageLayout().orientation() != chosen)
        printer.setPageOrientation(chosen);
    return drew;
}

} // namespace qb::ui
