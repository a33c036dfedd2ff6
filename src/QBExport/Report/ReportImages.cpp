/*
 * Prepares pictures for a report: recompresses a bitmap, reads page proportions from PDF bytes and
 * works out where a picture goes in its box. The functions share no state, and a failure shows in
 * the result: an empty optional, an empty list or the box unchanged. The proportions are width
 * over height, the form fitRect takes.
 */
#include "ReportImages.h"

#include "Platform/Pdf/PdfDocument.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace qb::exporting::ReportImages {

std::optional<QImage> jpegRoundTrip(const QImage& image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Clamped first, so a quality of 1.4 is written as 100; 0.75 becomes 75.
    writer.setQuality(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    // JPEG has no alpha: what is transparent shows as white, as on paper.
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    if (!writer.write(opaque))
        return std::nullopt;
    QImage decoded;
    if (!decoded.loadFromData(bytes, "jpeg"))
        return std::nullopt;
    return decoded;
}

QList<double> pdfPageAspects(const QByteArray& data)
{
    QList<double> aspects;
    const std::unique_ptr<platform::pdf::PdfDocument> document = platform::pdf::PdfDocument::open(data);
    if (!document)
        return aspects;
    for (int page = 0; page < document->pageCount(); ++page) {
        // The size as shown: a quarter turn already swaps the sides.
        const QSizeF size = document->pageSize(page);
        // Negated so that a NaN width is skipped as well as a negative one.
        if (!(size.width() >= 0))
            continue;
        aspects.append(size.height() > 0 ? size.width() / size.height() : 1.0);
    }
    return aspects;
}

QRectF fitRect(double aspect, const QRectF& box)
{
    if (!(aspect > 0) || !(box.width() > 0) || !(box.height() > 0))
        return box;
    // Full width is tried first. In a box 100 wide and 200 high, aspect 2 gives 100 by 50, while
    // aspect 0.25 would be 400 high and is cut back to 50 by 200.
    double w = box.width();
    double h = w / aspect;
    if (h > box.height()) {
        h = box.height();
        w = aspect * h;
    }
    return QRectF(box.center().x() - w / 2, box.top() + (box.height() - h) / 2, w, h);
}

} // namespace qb::exporting::ReportImages
