/*
 * Turns attachment bytes into pictures, page counts and a summary by calling the thumbnail
 * functions directly, with the caller's content kind deciding between the PDF and the image path.
 */
#pragma once

#include "QBCapture/Attachments/FileParser.h"

#include "Platform/Thumbnails/FilePictures.h"

namespace qb::testsupport {

// Parses in the calling process, for tests and benchmarks of the rules
// themselves; the application installs one that parses in reader processes.
class InProcessFileParser final : public capture::FileParser {
public:
    std::optional<QImage> picture(const QByteArray& bytes, Content content, int maxPixelSize) override
    {
        return content == Content::pdf ? platform::thumbnails::renderPDFPage(bytes, maxPixelSize)
                                       : platform::thumbnails::imageThumbnail(bytes, maxPixelSize);
    }

    std::optional<QImage> pagePicture(const QByteArray& bytes, Content content, int pageIndex,
                                      int maxPixelSize) override
    {
        if (content == Content::pdf)
            return platform::thumbnails::renderPDFPage(bytes, pageIndex, maxPixelSize);
        // An image has one page, at index 0; any other index gives nothing rather than the same
        // picture again.
        return pageIndex == 0 ? platform::thumbnails::imageThumbnail(bytes, maxPixelSize) : std::nullopt;
    }

    int pageCount(const QByteArray& bytes, Content content) override
    {
        return platform::thumbnails::pageCount(bytes, content == Content::pdf);
    }

    // Built from pageCount() and picture(), so it agrees with what those give for the same bytes.
    Summary summary(const QByteArray& bytes, Content content, int maxPixelSize, int jpegQuality) override
    {
        Summary result;
        result.pageCount = pageCount(bytes, content);
        // When no picture can be made, thumbnailJPEG keeps its initial value and the page count is
        // still returned.
        if (const std::optional<QImage> image = picture(bytes, content, maxPixelSize))
            result.thumbnailJPEG = platform::thumbnails::jpegData(*image, jpegQuality);
        return result;
    }
};

} // namespace qb::testsupport
