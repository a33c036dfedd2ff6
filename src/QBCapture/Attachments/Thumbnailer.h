#pragma once

#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/FileParser.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// Small pictures and page counts of the files attachments hold: the JPEG that
// an attachment stores as its `thumbnail` (the first PDF page or the image,
// longest side `maximumPixelSize`), larger pictures on request, and the
// attachment's `pageCount`.
//
// The files are parsed by the installed FileParser (in the application, a
// reader process under a time-out), so each operation is synchronous and
// may take up to that time-out: call them off the GUI thread. They are safe
// to call from any number of threads at once. Nothing here throws: bytes
// that cannot be decoded, or whose parsing fails or runs out of time, give
// no picture (never a crash, never a blank stand-in), and page counts fall
// back to 1; with no parser installed every file reads that way.
//
// A picture, when there is one, is never null and never has a side below one
// pixel.
namespace qb::capture::Thumbnailer {

// The longest side of a stored thumbnail. Every caller that makes one passes
// this.
inline constexpr int maximumPixelSize = 400;
// Stored thumbnails are JPEG at this quality (0.8 of the best).
inline constexpr int jpegQuality = 80;

// The picture of `bytes` chosen by `kind`: an image kind goes to
// imageThumbnail(), pdf to renderPDFPage(), unknown gives none.
std::optional<QImage> thumbnailImage(const QByteArray& bytes, FileKind kind, int maxPixelSize);

// thumbnailImage() encoded with jpegData(); no picture gives no data.
std::optional<QByteArray> thumbnailJPEG(const QByteArray& bytes, FileKind kind, int maxPixelSize);

// The first page of the PDF in `bytes`, as shown (its rotation applied), of
// its crop box, annotations drawn, on opaque white, RGB without alpha.
// Scaled so that its longer side is `maxPixelSize`, up as well as down; the
// other side is cut to whole pixels but is at least 1. None for bytes that
// are no PDF (or a locked one), a document without pages, a crop box of zero
// width or height, a `maxPixelSize` below 1, and a page that cannot be drawn.
std::optional<QImage> renderPDFPage(const QByteArray& bytes, int maxPixelSize);

// Image 0 of the image file in `bytes` (the first TIFF page, GIF frame or
// HEIC image), made from the full image rather than a picture embedded in
// the file, turned upright by its orientation tag, scaled down (never up) so
// that its longer side is at most `maxPixelSize`. None for bytes that no
// reader decodes, a JPEG cut short (no end marker after its image data:
// decoders would show the missing part grey), images too large to decode
// safely, and a `maxPixelSize` below 1.
std::optional<QImage> imageThumbnail(const QByteArray& bytes, int maxPixelSize);

// Page `pageIndex` (from 0) of a PDF as shown, or image 0 of an image kind
// (page 0 only), its longer side `maxPixelSize` (a PDF page scaled up or
// down, an image only down); none for unknown bytes, a page the file does
// not have, or one that cannot be drawn.
std::optional<QImage> pagePicture(const QByteArray& bytes, FileKind kind, int pageIndex, int maxPixelSize);

// `image` as JPEG at `jpegQuality`, transparent parts put on white; none for
// a null image or when encoding fails.
std::optional<QByteArray> jpegData(const QImage& image);

// The number of pages (PDF), images (TIFF pages, GIF frames, HEIC images) in
// `bytes`, at least 1: undecodable bytes and files that report no pages
// count as 1. pdf reads the document; every other kind, unknown included,
// asks an image source.
int pageCount(const QByteArray& bytes, FileKind kind);

// pageCount() and thumbnailJPEG() together, as attaching needs them;
// no thumbnail for unknown bytes or a `maxPixelSize` below 1.
FileParser::Summary summary(const QByteArray& bytes, FileKind kind, int maxPixelSize);
// The same, parsed by `parser` rather than the installed one.
FileParser::Summary summary(FileParser& parser, const QByteArray& bytes, FileKind kind, int maxPixelSize);

} // namespace qb::capture::Thumbnailer
