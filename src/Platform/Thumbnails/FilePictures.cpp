#include "Platform/Thumbnails/FilePictures.h"

#include "Platform/ImageIO/ImageSource.h"
#include "Platform/Pdf/PdfDocument.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSize>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qb::platform::thumbnails {

namespace {

// The longest picture the fallback for very thin pages draws before it
// shrinks it: that picture is one pixel high, so this bounds its cost. It is
// also the longest side Qt's raster painting handles.
constexpr double maximumStripLength = 32767.0;

// Whole pixels of `points` at `scale`, cut as the page renderer cuts them
// (with its allowance against 399.99… for 400), at least 1.
int pixels(double points, double scale)
{
    return std::max(1, static_cast<int>(std::floor(points * scale + 1e-6)));
}

// `image` without transparency: transparent parts on white, since JPEG keeps
// no alpha and would otherwise show them black. Grey stays grey.
QImage opaqueOnWhite(const QImage& image)
{
    if (!image.hasAlphaChannel()) {
        switch (image.format()) {
        case QImage::Format_Grayscale8:
        case QImage::Format_RGB32:
        case QImage::Format_RGB888:
            return image;
        default:
            return image.convertToFormat(QImage::Format_RGB32);
        }
    }
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(source.size(), QImage::Format_RGB32);
    if (source.isNull() || result.isNull())
        return {};
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            // Premultiplied colour over white: c + (1 - alpha) × 255.
            const int white = 255 - qAlpha(in[x]);
            out[x] = qRgb(qRed(in[x]) + white, qGreen(in[x]) + white, qBlue(in[x]) + white);
        }
    }
    return result;
}

// True for JPEG bytes that end before the end-of-image marker that must
// follow the first scan. The decoder fills the rows it never got with grey
// and reports success, which would store a picture that is not the file's.
// The segments before the scan are stepped over by their lengths, so the end
// marker of a picture embedded in them (an EXIF thumbnail) does not count.
bool isCutShortJpeg(const QByteArray& bytes)
{
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    if (bytes.size() < 3 || byte(0) != 0xFF || byte(1) != 0xD8 || byte(2) != 0xFF)
        return false;
    qsizetype at = 2;
    while (true) {
        // Fill bytes may stand before a marker.
        while (at < bytes.size() && byte(at) == 0xFF && at + 1 < bytes.size() && byte(at + 1) == 0xFF)
            ++at;
        if (at + 1 >= bytes.size())
            return true;
        if (byte(at) != 0xFF)
            return false; // not laid out as expected: the decoder decides
        const unsigned char marker = byte(at + 1);
        if (marker == 0xD9)
            return true; // ends before any scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2; // markers without a length
            continue;
        }
        if (at + 3 >= bytes.size())
            return true;
        const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2)
            return false;
        if (marker == 0xDA) {
            // Entropy-coded data never holds FF D9, and markers between the
            // scans of a progressive file are others, so the image is whole
            // exactly when FF D9 follows.
            const qsizetype scanData = at + 2 + length;
            return scanData > bytes.size() || bytes.lastIndexOf("\xFF\xD9") < scanData;
        }
        at += 2 + length;
    }
}

} // namespace

std::optional<QImage> renderPDFPage(const QByteArray& bytes, int maxPixelSize)
{
    return renderPDFPage(bytes, 0, maxPixelSize);
}

std::optional<QImage> renderPDFPage(const QByteArray& bytes, int pageIndex, int maxPixelSize)
{
    if (maxPixelSize < 1 || pageIndex < 0)
        return std::nullopt;
    const std::unique_ptr<pdf::PdfDocument> document = pdf::PdfDocument::open(bytes);
    if (!document || document->pageCount() <= pageIndex)
        return std::nullopt;
    // The crop box as shown: width and height already swapped for a page
    // turned a quarter, so the picture comes out turned as well.
    const QSizeF shown = document->pageSize(pageIndex);
    const double width = shown.width();
    const double height = shown.height();
    if (!(width > 0 && height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;

    // Small pages are scaled up as well: every thumbnail is as large as asked.
    const double scale = maxPixelSize / std::max(width, height);
    const QSize target(pixels(width, scale), pixels(height, scale));
    QImage image;
    const double shortSide = std::min(width, height) * scale;
    if (shortSide + 1e-6 >= 1.0) {
        image = document->render(pageIndex, scale);
    } else {
        // A strip thinner than a pixel at this scale: the renderer draws
        // nothing below one pixel, so draw it one pixel thin and shrink it
        // along its length.
        const double stripScale = 1.0 / std::min(width, height);
        if (std::max(width, height) * stripScale > maximumStripLength)
            return std::nullopt;
        image = document->render(pageIndex, stripScale);
    }
    if (image.isNull())
        return std::nullopt;
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> imageThumbnail(const QByteArray& bytes, int maxPixelSize)
{
    if (maxPixelSize < 1)
        return std::nullopt;
    if (isCutShortJpeg(bytes))
        return std::nullopt;
    const imageio::ImageSource source(bytes);
    if (!source.isValid())
        return std::nullopt;
    QImage image = source.thumbnail(0, maxPixelSize, true);
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> jpegData(const QImage& image, int quality)
{
    if (image.isNull())
        return std::nullopt;
    const QImage opaque = opaqueOnWhite(image);
    if (opaque.isNull())
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(opaque) || data.isEmpty())
        return std::nullopt;
    return data;
}

int pageCount(const QByteArray& bytes, bool isPDF)
{
    if (isPDF) {
        const std::unique_ptr<pdf::PdfDocument> document = pdf::PdfDocument::open(bytes);
        return document ? std::max(1, document->pageCount()) : 1;
    }
    const imageio::ImageSource source(bytes);
    return std::max(1, source.count());
}

} // namespace qb::platform::thumbnails
