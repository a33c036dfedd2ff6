/*
 * Asks reader processes about PDF and image bytes and turns their replies into plain results. Each
 * function builds a request, sends it through one shared helper with a deadline, and decodes the
 * reply. Failures do not reach the caller as errors: they become an empty optional, or a count of
 * one page.
 */
#include "ReaderFiles.h"

#include <QLoggingCategory>

namespace qb::extraction::ReaderFiles {

namespace {

Q_LOGGING_CATEGORY(readerFilesLog, "Quillbin.Reading.ReaderFiles")

// The reply to `request`, or nothing when the reader failed, crashed or ran
// out of time; why is logged (no file content).
std::optional<QByteArray> ask(ReaderPool& pool, const QByteArray& request,
                              ReaderPool::Clock::time_point deadline)
{
    auto reply = pool.call(request, deadline);
    if (!reply) {
        qCInfo(readerFilesLog).noquote() << "a file could not be parsed:" << reply.error().message;
        return std::nullopt;
    }
    return *reply;
}

// JPEG and PNG files hold one image each: the readers count them so
// whatever the bytes, and asking would cost a round trip for that answer.
bool holdsOneImage(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n");
}

} // namespace

std::optional<QImage> picture(ReaderPool& pool, const QByteArray& bytes, bool isPDF, int maxPixelSize,
                              std::chrono::milliseconds timeout)
{
    // A size below one pixel cannot give a picture, so no reader is kept busy with it.
    if (maxPixelSize < 1)
        return std::nullopt;
    const auto reply =
        ask(pool, ReaderRequests::picture(bytes, isPDF, maxPixelSize), ReaderPool::Clock::now() + timeout);
    if (!reply)
        return std::nullopt;
    // The decoder's result has two layers: the reply may be malformed, or it may properly say
    // there is no picture. value_or folds both into nothing.
    return ReaderRequests::decodePicture(*reply).value_or(std::nullopt);
}

std::optional<QImage> pagePicture(ReaderPool& pool, const QByteArray& bytes, bool isPDF, int pageIndex,
                                  int maxPixelSize, std::chrono::milliseconds timeout)
{
    if (maxPixelSize < 1 || pageIndex < 0)
        return std::nullopt;
    const auto reply = ask(pool, ReaderRequests::pagePicture(bytes, isPDF, pageIndex, maxPixelSize),
                           ReaderPool::Clock::now() + timeout);
    if (!reply)
        return std::nullopt;
    return ReaderRequests::decodePagePicture(*reply).value_or(std::nullopt);
}

// Gives 1 for a failed call and for an undecodable reply, so a result of 1 does not prove that the
// file was read.
int pageCount(ReaderPool& pool, const QByteArray& bytes, bool isPDF, std::chrono::milliseconds timeout)
{
    const auto reply = ask(pool, ReaderRequests::pageCount(bytes, isPDF), ReaderPool::Clock::now() + timeout);
    if (!reply)
        return 1;
    return ReaderRequests::decodePageCount(*reply).value_or(1);
}

Summary summary(ReaderPool& pool, const QByteArray& bytes, bool isPDF, int maxPixelSize, int jpegQuality,
                std::chrono::milliseconds timeout)
{
    // One deadline covers both requests: with a timeout of 10 seconds and a count that takes 4,
    // the thumbnail has 6 left.
    const auto deadline = ReaderPool::Clock::now() + timeout;
    Summary result;
    if (isPDF || !holdsOneImage(bytes)) {
        // A failed count does not end the function; the thumbnail is still tried in the time that
        // remains.
        if (const auto counted = ask(pool, ReaderRequests::pageCount(bytes, isPDF), deadline))
            result.pageCount = ReaderRequests::decodePageCount(*counted).value_or(1);
    }
    // A caller that wants only the page count can pass a size below 1.
    if (maxPixelSize < 1)
        return result;
    if (const auto drawn =
            ask(pool, ReaderRequests::thumbnailJPEG(bytes, isPDF, maxPixelSize, jpegQuality), deadline))
        result.thumbnailJPEG = ReaderRequests::decodeThumbnailJPEG(*drawn).value_or(std::nullopt);
    return result;
}

std::optional<QString> documentKeywords(ReaderPool& pool, const QByteArray& bytes,
                                        std::chrono::milliseconds timeout)
{
    const auto reply = ask(pool, ReaderRequests::documentKeywords(bytes), ReaderPool::Clock::now() + timeout);
    if (!reply)
        return std::nullopt;
    // Nothing here can mean a failed reader, a malformed reply or a reply without keywords; the
    // caller gets no distinction.
    return ReaderRequests::decodeDocumentKeywords(*reply).value_or(std::nullopt);
}

std::optional<ReaderRequests::PageMarks> firstPageMarks(ReaderPool& pool, const QByteArray& bytes,
                                                        std::chrono::milliseconds timeout)
{
    const auto reply = ask(pool, ReaderRequests::firstPageMarks(bytes), ReaderPool::Clock::now() + timeout);
    if (!reply)
        return std::nullopt;
    return ReaderRequests::decodeFirstPageMarks(*reply).value_or(std::nullopt);
}

} // namespace qb::extraction::ReaderFiles
