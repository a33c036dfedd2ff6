#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Pictures and page counts of PDF and image files, made in the calling
// process. These parse bytes from outside with poppler and the image
// decoders: call them only where a parser that crashes, hangs or takes
// memory without end may do so (a reader process, a test).
//
// Nothing here throws; no state is shared, so any thread may call them.
namespace qb::platform::thumbnails {

// The first page of the PDF in `bytes`, as shown (its rotation applied), of
// its crop box, annotations drawn, on opaque white, RGB without alpha.
// Scaled so that its longer side is `maxPixelSize`, up as well as down; the
// other side is cut to whole pixels but is at least 1. None for bytes that
// are no PDF (or a locked one), a document without pages, a crop box of zero
// width or height, a `maxPixelSize` below 1, and a page that cannot be drawn.
std::optional<QImage> renderPDFPage(const QByteArray& bytes, int maxPixelSize);
// The same of page `pageIndex` (from 0); none also for a page the document
// does not have.
std::optional<QImage> renderPDFPage(const QByteArray& bytes, int pageIndex, int maxPixelSize);

// Image 0 of the image file in `bytes`, made from the full image rather than
// a picture embedded in the file, turned upright by its orientation tag,
// scaled down (never up) so that its longer side is at most `maxPixelSize`.
// None for bytes that no reader decodes, a JPEG cut short, images too large
// to decode safely, and a `maxPixelSize` below 1.
std::optional<QImage> imageThumbnail(const QByteArray& bytes, int maxPixelSize);

// `image` as JPEG at `quality` (0 to 100), transparent parts put on white;
// none for a null image or when encoding fails.
std::optional<QByteArray> jpegData(const QImage& image, int quality);

// Pages of the PDF in `bytes` (`isPDF`) or images of the image file, at
// least 1.
int pageCount(const QByteArray& bytes, bool isPDF);

} // namespace qb::platform::thumbnails
