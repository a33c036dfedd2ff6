#include "PDFReport.h"
#include "ReportLayout.h"

#include "Platform/Pdf/PdfComposer.h"
#include "Platform/Pdf/PdfDocument.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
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

// A picture of a PDF attachment's page, at the picture's pixel size, and
// where it goes in the frame: at its lower left corner, as large as fits.
std::optional<std::pair<QImage, QRectF>> pdfPagePicture(const QByteArray& data, int pageIndex,
                                                        const QRectF& frame, int pixels)
{
    const std::unique_ptr<platform::pdf::PdfDocument> document = platform::pdf::PdfDocument::open(data);
    if (!document || pageIndex < 0 || pageIndex >= document->pageCount())
        return std::nullopt;
    const QSizeF size = document->pageSize(pageIndex);
    if (!(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    const double fit = std::min(frame.width() / size.width(), frame.height() / size.height());
    QImage image = document->render(pageIndex, pixels / std::max(size.width(), size.height()));
    if (image.isNull())
        return std::nullopt;
    const QSizeF drawn(size.width() * fit, size.height() * fit);
    return std::pair(std::move(image), QRectF(QPointF(frame.left(), frame.bottom() - drawn.height()), drawn));
}

// A page of a PDF attachment that a PDF report places as a page after the
// drawing pass: on report page `page`, in `frame` (points).
struct PdfPlacement {
    qsizetype page = 0;
    int attachmentPage = 0;
    QRectF frame;
    int pixels = 0;
};
// By attachment, in the order the attachments first appear.
using PdfPlacements = QList<std::pair<QUuid, QList<PdfPlacement>>>;

// Draws one page at `scale` device units per point, its pictures loaded
// one after another first and let go after. With `deferred`, the pages of
// PDF attachments are not drawn but noted there, for placing as pages;
// otherwise they are drawn as pictures.
void drawPage(QPainter& painter, const Page& page, qsizetype pageIndex, const PictureProvider& pictures,
              double scale, PdfPlacements* deferred)
{
    const auto defer = [&](const Element& element) {
        auto entry = std::find_if(deferred->begin(), deferred->end(),
                                  [&](const auto& known) { return known.first == element.attachment; });
        if (entry == deferred->end())
            entry = deferred->insert(deferred->end(), {element.attachment, {}});
        entry->second.append(
            PdfPlacement{pageIndex, element.page, element.frame, picturePixels(element.frame)});
    };
    QHash<qsizetype, ReportPicture> loaded;
    for (qsizetype i = 0; i < page.elements.size(); ++i) {
        const Element& element = page.elements[i];
        if (element.kind != Element::Kind::picture || !pictures)
            continue;
        // An attachment known to be a PDF is not fetched again here: its
        // bytes are read once more when its pages are placed.
        if (deferred && std::any_of(deferred->cbegin(), deferred->cend(),
                                    [&](const auto& known) { return known.first == element.attachment; })) {
            defer(element);
            continue;
        }
        std::optional<ReportPicture> picture = pictures(element.attachment, picturePixels(element.frame));
        if (!picture)
            continue;
        if (deferred && picture->kind == ReportPicture::Kind::pdf)
            defer(element);
        else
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
            if (found->kind == ReportPicture::Kind::image) {
                painter.drawImage(frame, found->image);
            } else if (const auto drawn =
                           pdfPagePicture(found->pdf, element.page, frame, picturePixels(element.frame))) {
                painter.drawImage(drawn->second, drawn->first);
            }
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

// The pages of PDF attachments placed into the drawn report as pages: their
// text stays text. A page that cannot be placed so (a damaged file the
// placing cannot read) is drawn as a picture instead; one that cannot be
// drawn at all is left blank, as a picture that cannot be loaded is.
// `document` stays as it is when nothing could be placed.
std::optional<QByteArray> placePdfPages(const QByteArray& document, const PdfPlacements& placements,
                                        const PictureProvider& pictures, qsizetype pageCount,
                                        const Progress& progress)
{
    const std::unique_ptr<platform::pdf::PdfComposer> composer = platform::pdf::PdfComposer::open(document);
    if (!composer)
        return document;
    bool placedAny = false;
    for (const auto& [attachment, wanted] : placements) {
        if (progress && !progress(pageCount, pageCount))
            return std::nullopt;
        int pixels = 0;
        for (const PdfPlacement& placement : wanted)
            pixels = std::max(pixels, placement.pixels);
        // One attachment's bytes at a time.
        const std::optional<ReportPicture> picture = pictures(attachment, pixels);
        if (!picture || picture->kind != ReportPicture::Kind::pdf)
            continue;
        QList<platform::pdf::PdfComposer::Placement> asked;
        for (const PdfPlacement& placement : wanted)
            asked.append({int(placement.page), placement.attachmentPage, placement.frame});
        const QList<bool> placed = composer->placePages(picture->pdf, asked);
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            if (placed.value(i)) {
                placedAny = true;
                continue;
            }
            const PdfPlacement& placement = wanted[i];
            if (const auto drawn =
                    pdfPagePicture(picture->pdf, placement.attachmentPage, placement.frame, placement.pixels))
                placedAny |= composer->placeImage(int(placement.page), drawn->second, drawn->first);
        }
    }
    if (!placedAny)
        return document;
    QByteArray composed = composer->write();
    return composed.isEmpty() ? document : composed;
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
    PdfPlacements placements;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutFor(pages[i].size));
            writer.newPage();
        }
        drawPage(painter, pages[i], i, pictures, scale, &placements);
        if (progress && !progress(i + 1, pages.size())) {
            painter.end();
            return std::nullopt;
        }
    }
    painter.end();
    buffer.close();
    if (placements.isEmpty())
        return data;
    return placePdfPages(data, placements, pictures, pages.size(), progress);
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
        drawPage(painter, pages[i], i, pictures, device.logicalDpiY() / 72.0, nullptr);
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
