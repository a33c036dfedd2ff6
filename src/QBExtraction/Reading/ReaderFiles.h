#pragma once

#include "ReaderPool.h"
#include "ReaderRequests.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <optional>

// Pictures, page counts and document keywords of files from outside, parsed
// in a reader process of `pool` within `timeout`. A file whose parsing
// fails, crashes its reader or passes the time-out reads as having no
// picture, one page and no keywords; the reader it cost is replaced. Safe
// from any thread; each call blocks for at most about the time-out.
namespace qb::extraction::ReaderFiles {

using namespace std::chrono_literals;

// Ample for a real receipt or scan; hostile files that would run for
// minutes are cut off here.
inline constexpr std::chrono::milliseconds defaultTimeout = 15s;

// Page 1 of a PDF or image 0 of an image file, its longer side
// `maxPixelSize` (a PDF page scaled up or down, an image only down).
std::optional<QImage> picture(ReaderPool& pool, const QByteArray& bytes, bool isPDF, int maxPixelSize,
                              std::chrono::milliseconds timeout = defaultTimeout);

// Page `pageIndex` of a PDF (as shown) or image 0 of an image file (page 0
// only), its longer side `maxPixelSize`.
std::optional<QImage> pagePicture(ReaderPool& pool, const QByteArray& bytes, bool isPDF, int pageIndex,
                                  int maxPixelSize, std::chrono::milliseconds timeout = defaultTimeout);

// Pages or images, at least 1.
int pageCount(ReaderPool& pool, const QByteArray& bytes, bool isPDF,
              std::chrono::milliseconds timeout = defaultTimeout);

// What attaching a file needs: the page count, and the picture encoded as
// JPEG at `jpegQuality`. Counted first, so that a page that cannot be drawn
// in time still leaves the real count; `timeout` covers both. JPEG and PNG
// bytes are not counted: they hold one image.
struct Summary {
    std::optional<QByteArray> thumbnailJPEG;
    int pageCount = 1;
};
Summary summary(ReaderPool& pool, const QByteArray& bytes, bool isPDF, int maxPixelSize, int jpegQuality,
                std::chrono::milliseconds timeout = defaultTimeout);

// The keywords entry of a PDF's document information.
std::optional<QString> documentKeywords(ReaderPool& pool, const QByteArray& bytes,
                                        std::chrono::milliseconds timeout = defaultTimeout);

// Page 1's rotation and annotation count; nothing for bytes that are no
// PDF with a page, or when the reader fails.
std::optional<ReaderRequests::PageMarks> firstPageMarks(ReaderPool& pool, const QByteArray& bytes,
                                                        std::chrono::milliseconds timeout = defaultTimeout);

} // namespace qb::extraction::ReaderFiles
