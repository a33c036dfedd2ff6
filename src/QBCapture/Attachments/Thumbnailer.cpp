/*
 * Turns file bytes into pictures, JPEG thumbnails and page counts by handing them to a FileParser
 * and holding its answers to fixed promises. A FileKind is first mapped to the parser's content
 * type, then size and page arguments are checked, and only then is a parser asked. Pictures come
 * back through checked(), while JPEG data and its page count come through summary(). The installed
 * parser is fetched anew for each operation, and its absence gives no picture and one page.
 */
#include "QBCapture/Attachments/Thumbnailer.h"

#include "QBCapture/Attachments/FileParser.h"

#include "Platform/Thumbnails/FilePictures.h"

#include <QLoggingCategory>

#include <algorithm>
#include <mutex>

namespace qb::capture::Thumbnailer {

namespace {

Q_LOGGING_CATEGORY(thumbnailLog, "Quillbin.Attachments.Thumbnailer")

// The installed parser; without one nothing is parsed, and that is said
// once, since every picture is then missing.
std::shared_ptr<FileParser> parser()
{
    // The returned shared_ptr keeps the parser alive for the caller's whole operation, even if
    // another is installed meanwhile.
    std::shared_ptr<FileParser> installed = FileParser::installed();
    if (!installed) {
        static std::once_flag warned;
        std::call_once(warned, [] {
            qCWarning(thumbnailLog) << "no file parser is installed: files get no picture and one page";
        });
    }
    return installed;
}

// None means the kind has no picture. Page counting does not rely on this and picks a content type
// for every kind.
std::optional<FileParser::Content> contentOf(FileKind kind)
{
    if (kind == FileKind::pdf)
        return FileParser::Content::pdf;
    if (isImage(kind))
        return FileParser::Content::image;
    return std::nullopt;
}

// A picture as promised: never null, no side below one pixel.
std::optional<QImage> checked(std::optional<QImage> image)
{
    if (!image || image->isNull() || image->width() < 1 || image->height() < 1)
        return std::nullopt;
    return image;
}

std::optional<QImage> picture(const QByteArray& bytes, FileParser::Content content, int maxPixelSize)
{
    // Checked before parser() is called, so an impossible size neither starts a parse nor sets off
    // the warning.
    if (maxPixelSize < 1)
        return std::nullopt;
    const std::shared_ptr<FileParser> installed = parser();
    if (!installed)
        return std::nullopt;
    return checked(installed->picture(bytes, content, maxPixelSize));
}

} // namespace

std::optional<QImage> thumbnailImage(const QByteArray& bytes, FileKind kind, int maxPixelSize)
{
    const std::optional<FileParser::Content> content = contentOf(kind);
    if (!content)
        return std::nullopt;
    return picture(bytes, *content, maxPixelSize);
}

std::optional<QByteArray> thumbnailJPEG(const QByteArray& bytes, FileKind kind, int maxPixelSize)
{
    // summary() would still have the pages counted for these arguments. Returning here avoids a
    // parse whose result would be thrown away.
    if (!contentOf(kind) || maxPixelSize < 1)
        return std::nullopt;
    return summary(bytes, kind, maxPixelSize).thumbnailJPEG;
}

std::optional<QImage> renderPDFPage(const QByteArray& bytes, int maxPixelSize)
{
    return picture(bytes, FileParser::Content::pdf, maxPixelSize);
}

std::optional<QImage> imageThumbnail(const QByteArray& bytes, int maxPixelSize)
{
    return picture(bytes, FileParser::Content::image, maxPixelSize);
}

std::optional<QImage> pagePicture(const QByteArray& bytes, FileKind kind, int pageIndex, int maxPixelSize)
{
    const std::optional<FileParser::Content> content = contentOf(kind);
    // Only a negative index is refused here. Whether the page exists is left to the parser, which
    // answers none for one past the end.
    if (!content || maxPixelSize < 1 || pageIndex < 0)
        return std::nullopt;
    const std::shared_ptr<FileParser> installed = parser();
    if (!installed)
        return std::nullopt;
    return checked(installed->pagePicture(bytes, *content, pageIndex, maxPixelSize));
}

// Uses the same quality setting that summary() passes to the parser.
std::optional<QByteArray> jpegData(const QImage& image)
{
    // Encoding a picture made here parses nothing from outside.
    return platform::thumbnails::jpegData(image, jpegQuality);
}

int pageCount(const QByteArray& bytes, FileKind kind)
{
    const std::shared_ptr<FileParser> installed = parser();
    if (!installed)
        return 1;
    // Every kind but pdf, unknown included, is counted as an image file.
    const FileParser::Content content =
        kind == FileKind::pdf ? FileParser::Content::pdf : FileParser::Content::image;
    // Raises a count of 0 or less to 1, so callers can rely on at least one page.
    return std::max(1, installed->pageCount(bytes, content));
}

FileParser::Summary summary(const QByteArray& bytes, FileKind kind, int maxPixelSize)
{
    const std::shared_ptr<FileParser> installed = parser();
    // An empty Summary already means no thumbnail and one page, through its default member values.
    if (!installed)
        return {};
    return summary(*installed, bytes, kind, maxPixelSize);
}

// Here `parser` is the argument and hides the function of that name, so the installed parser is
// not consulted.
FileParser::Summary summary(FileParser& parser, const QByteArray& bytes, FileKind kind, int maxPixelSize)
{
    const FileParser::Content content =
        kind == FileKind::pdf ? FileParser::Content::pdf : FileParser::Content::image;
    // No picture is possible, but the page count is still wanted: an unknown kind is counted as an
    // image, and a PDF asked for at size 0 still reports its pages.
    if (!contentOf(kind) || maxPixelSize < 1)
        return {std::nullopt, std::max(1, parser.pageCount(bytes, content))};
    FileParser::Summary result = parser.summary(bytes, content, maxPixelSize, jpegQuality);
    result.pageCount = std::max(1, result.pageCount);
    // Empty data becomes none, so a thumbnail that is present always has bytes in it.
    if (result.thumbnailJPEG && result.thumbnailJPEG->isEmpty())
        result.thumbnailJPEG.reset();
    return result;
}

} // namespace qb::capture::Thumbnailer
