/*
 * Runs the file parser's requests through the reader pool by forwarding them to the extraction
 * library with the stored pool and timeout. The content kind becomes a flag that is true for a PDF
 * and false for anything else. The pool is held by reference and used on each request, so it has
 * to live as long as the parser.
 */
#include "QBUI/Capture/ReaderFileParser.h"

namespace qb::ui {

ReaderFileParser::ReaderFileParser(extraction::ReaderPool& pool, std::chrono::milliseconds timeout)
    : pool_(pool)
    , timeout_(timeout)
{}

std::optional<QImage> ReaderFileParser::picture(const QByteArray& bytes, Content content, int maxPixelSize)
{
    return extraction::ReaderFiles::picture(pool_, bytes, content == Content::pdf, maxPixelSize, timeout_);
}

std::optional<QImage> ReaderFileParser::pagePicture(const QByteArray& bytes, Content content, int pageIndex,
                                                    int maxPixelSize)
{
    return extraction::ReaderFiles::pagePicture(pool_, bytes, content == Content::pdf, pageIndex,
                                                maxPixelSize, timeout_);
}

int ReaderFileParser::pageCount(const QByteArray& bytes, Content content)
{
    return extraction::ReaderFiles::pageCount(pool_, bytes, content == Content::pdf, timeout_);
}

capture::FileParser::Summary ReaderFileParser::summary(const QByteArray& bytes, Content content,
                                                       int maxPixelSize, int jpegQuality)
{
    const extraction::ReaderFiles::Summary parsed = extraction::ReaderFiles::summary(
        pool_, bytes, content == Content::pdf, maxPixelSize, jpegQuality, timeout_);
    // The library's summary is a different type, so its thumbnail and page count are copied into
    // the one the parser interface returns.
    return {parsed.thumbnailJPEG, parsed.pageCount};
}

} // namespace qb::ui
