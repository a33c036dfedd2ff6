#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>
#include <optional>

namespace qb::capture {

// Where the bytes of files from outside are parsed for their pictures and
// page counts. The application installs one that parses in reader processes
// (under a time-out and a memory cap), so that a hostile file costs a reader
// process and never the application; nothing in this module parses PDFs or
// images itself. Tests may install one that parses in their own process.
//
// Implementations are thread-safe and never throw: a file that cannot be
// parsed, or whose parsing fails, crashes or runs out of time, gives no
// picture and one page.
class FileParser {
public:
    enum class Content { pdf, image };

    // What attaching a file needs.
    struct Summary {
        std::optional<QByteArray> thumbnailJPEG;
        int pageCount = 1;
    };

    virtual ~FileParser() = default;

    // The first PDF page or image 0 as the thumbnail rules draw it, its
    // longer side `maxPixelSize`; none when there is no picture.
    virtual std::optional<QImage> picture(const QByteArray& bytes, Content content, int maxPixelSize) = 0;
    // Page `pageIndex` (from 0) of a PDF as shown, or image 0 of an image
    // file, its longer side `maxPixelSize`; none when there is no such page
    // or it cannot be drawn. The default draws page 0 through picture() and
    // has no other pages.
    virtual std::optional<QImage> pagePicture(const QByteArray& bytes, Content content, int pageIndex,
                                              int maxPixelSize)
    {
        return pageIndex == 0 ? picture(bytes, content, maxPixelSize) : std::nullopt;
    }
    // Pages or images, at least 1.
    virtual int pageCount(const QByteArray& bytes, Content content) = 0;
    // The page count and the picture at `maxPixelSize` encoded as JPEG at
    // `jpegQuality`.
    virtual Summary summary(const QByteArray& bytes, Content content, int maxPixelSize, int jpegQuality) = 0;

    // Makes `parser` the one every later call uses; null takes it away.
    static void install(std::shared_ptr<FileParser> parser);
    // The installed parser, or null when none is: callers then have no
    // picture and one page.
    static std::shared_ptr<FileParser> installed();
};

} // namespace qb::capture
