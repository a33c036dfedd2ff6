#include "PDFReport.h"
#include "ReportLayout.h"

#include "Platform/Pdf/PdfDocument.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

namespace qb::exporting::PDFReport {

namespace {

QColor colorOf(Tone tone)
{
    switch (tone) {
    case Tone::black:
        return QColor(0, 0, 0);
    case Tone::darkGray:
        return QColor(85, 85, 85);
    case Tone::gray:
        return QColor(128, 128, 128);
    case Tone::lightGray:
        return QColor(170, 170, 170);
    }
    return QColor(0, 0, 0);
}

QRectF scaled(const QRectF& frame, double scale)
{
    return QRectF(frame.x() * scale, frame.y() * scale, frame.width() * scale, frame.height() * scale);
}

// A PDF attachment's page drawn into the frame, its lower left corner at
// the frame's: at the picture's pixel size, so a report stays as small as
// one with photos.
void drawPdfPage(QPainter& painter, const QByteArray& data, int pageIndex, const QRectF& frame, int pixels)
{
    const std::unique_ptr<platform::pdf::PdfDocument> document = platform::pdf::PdfDocument::open(data);
    if (!document || pageIndex < 0 || pageIndex >= document->pageCount())
        return;
    const QSizeF size = document->pageSize(pageIndex);
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    const double fit = std::min(frame.width() / size.width(), frame.height() / size.height());
    const QImage image = document->render(pageIndex, pixels / std::max(size.width(), size.height()));
    if (image.isNull())
        return;
    const QSizeF drawn(size.width() * fit, size.height() * fit);
    painter.drawImage(QRectF(QPointF(frame.left(), frame.bottom() - drawn.height()), drawn), image);
}

// Draws one page at `scale` device units per point, its pictures loaded
// one after another first and let go after.
void drawPage(QPainter& painter, const Page& page, const PictureProvider& pictures, double scale)
{
    QHash<qsizetype, ReportPicture> loaded;
    for (qsizetype i = 0; i < page.elements.size(); ++i) {
        const Element& element = page.elements[i];
        if (element.kind != Element::Kind::picture || !pictures)
            continue;
        if (std::optional<ReportPicture> picture = pictures(element.attachment, picturePixels(element.frame)))
            loaded.insert(i, std::move(*picture));
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (qsizetype i = 0; i < page.elements.size(); ++i) {
        const Element& element = page.elements[i];
        switch (element.kind) {
        case Element::Kind::text: {
            if (element.text.isEmpty())
                break;
            painter.setFont(reportFont(element.pointSize, element.bold));
            painter.setPen(colorOf(element.tone));
            painter.drawText(scaled(element.frame, scale),
                             int(element.alignment | Qt::AlignTop | Qt::TextWordWrap), element.text);
            break;
        }
        case Element::Kind::rule:
            painter.setPen(QPen(colorOf(Tone::lightGray), 0.5 * scale));
            painter.drawLine(QPointF(element.startX * scale, element.y * scale),
                             QPointF(element.endX * scale, element.y * scale));
            break;
        case Element::Kind::picture: {
            const auto found = loaded.constFind(i);
            if (found == loaded.constEnd())
                break;
            const QRectF frame = scaled(element.frame, scale);
            if (found->kind == ReportPicture::Kind::image)
                painter.drawImage(frame, found->image);
            else
                drawPdfPage(painter, found->pdf, element.page, frame, picturePixels(element.frame));
            break;
        }
        }
    }
}

QPageLayout layoutFor(QSizeF size)
{
    // A page wider than high is the paper turned: sized as portrait and
    // turned, as printers expect.
    const bool landscape = size.width() > size.height();
    const QSizeF portrait = landscape ? size.transposed() : size;
    return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point);
}

// A PDF document without pages (the writer always starts one).
QByteArray pagelessDocument()
{
    QByteArray out("%PDF-1.4\n");
    QList<qsizetype> offsets;
    const auto object = [&](const char* body) {
        offsets.append(out.size());
        out.append(QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n");
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [] /Count 0 >>");
    object("<< /Creator (Tallyworth) /Producer (Tallyworth) >>");
    const qsizetype xref = out.size();
    out.append("xref\n0 4\n0000000000 65535 f \n");
    for (const qsizetype offset : offsets)
        out.append(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    out.append("trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + QByteArray::number(xref) +
               "\n%%EOF\n");
    return out;
}

} // namespace

std::optional<QByteArray> renderPDF(const QList<Page>& pages, const PictureProvider& pictures,
                                    const Progress& progress)
{
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Tallyworth"));
    writer.setResolution(resolution);
    if (pages.isEmpty())
        return pagelessDocument();
    writer.setPageLayout(layoutFor(pages.first().size));
    QPainter painter;
    if (!painter.begin(&writer))
        return QByteArray();
    const double scale = resolution / 72.0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutFor(pages[i].size));
            writer.newPage();
        }
        drawPage(painter, pages[i], pictures, scale);
        if (progress && !progress(i + 1, pages.size())) {
            painter.end();
            return std::nullopt;
        }
    }
    painter.end();
    return data;
}

bool render(const QList<Page>& pages, const PictureProvider& pictures, QPagedPaintDevice& device,
            const Progress& progress)
{
    if (pages.isEmpty())
        return false;
    const QPageLayout chosen = device.pageLayout();
    QPainter painter;
    bool drew = true;
    for (qsizetype i = 0; i < pages.size() && drew; ++i) {
        const bool landscape = pages[i].size.width() > pages[i].size.height();
        QPageLayout layout = device.pageLayout();
        layout.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        layout.setMargins(QMarginsF());
        layout.setMode(QPageLayout::FullPageMode);
        if (i == 0) {
            device.setPageLayout(layout);
            drew = painter.begin(&device);
        } else {
            if (device.pageLayout().orientation() != layout.orientation())
                device.setPageLayout(layout);
            drew = device.newPage();
        }
        if (!drew)
            break;
        drawPage(painter, pages[i], pictures, device.logicalDpiY() / 72.0);
        if (progress && !progress(i + 1, pages.size()))
            drew = false;
    }
    if (painter.isActive() && !painter.end())
        drew = false;
    // The person's paper and orientation stay for the next print.
    device.setPageLayout(chosen);
    return drew;
}

} // namespace qb::exporting::PDFReport
