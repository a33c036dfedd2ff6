/*
 * Turns calls on documents into byte strings and back, using QDataStream with no type tags, so
 * each encoder and the function that reads its operands must agree on order and width. A request
 * is the mark, one operation byte and the operands; handle checks the first two and passes the
 * stream, now standing at the operands, to the matching answer function. That function does the
 * work and writes the mark followed by its result, which a decode function takes apart. A request
 * that cannot be read gives an empty answer, and the decoders turn that into an outer
 * std::nullopt. No state is kept between calls.
 */
#include "ReaderRequests.h"

#include "TextReaderContents.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Thumbnails/FilePictures.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace qb::extraction::ReaderRequests {

namespace {

// The value travels as the byte after the mark. A new operation needs a value here, an encoder
// that passes it to begin, and a case in handle; without the case its requests get an empty
// answer.
enum class Op : quint8 {
    textLayer = 1,
    enrich = 2,
    readContents = 3,
    warmUp = 4,
    picture = 5,
    pageCount = 6,
    thumbnailJPEG = 7,
    documentKeywords = 8,
    firstPageMarks = 9,
    pagePicture = 10,
};

// QDataStream writes big-endian by default, so the four letters appear in this order at the front
// of the bytes.
constexpr quint32 magic = 0x51425244; // "QBRD"

// The version is fixed before anything is written because the encoding of Qt types can differ
// between versions; every reader here sets the same one. The stream is returned so that the caller
// can chain its operands.
QDataStream& begin(QDataStream& out, Op op)
{
    out.setVersion(QDataStream::Qt_6_4);
    out << magic << quint8(op);
    return out;
}

// Time left travels as a duration and becomes a point in time only here, counted from when the
// operands have been decoded. A negative value is raised to 0, so -250 gives a deadline of now,
// not one in the past.
TextReaderContents::Deadline deadlineIn(qint64 milliseconds)
{
    return {TextReaderContents::Clock::now() + std::chrono::milliseconds(std::max<qint64>(0, milliseconds)),
            nullptr};
}

// After the mark comes 0 with rows, source and QR payloads, or 1 with the failure's kind and
// message. decodeText reads the same two layouts, so a change here needs one there.
QByteArray encodeText(const TextResult& result)
{
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << magic;
    if (result.ok()) {
        out << quint8(0) << result->rows << quint8(result->source) << result->qrPayloads;
    } else {
        out << quint8(1) << quint8(result.error().kind) << result.error().message;
    }
    return answer;
}

// The callback runs before this function returns, which is why the callers' lambdas may capture
// their locals by reference.
QByteArray answerOf(const std::function<void(QDataStream&)>& write)
{
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << magic;
    write(out);
    return answer;
}

// Reads the mark of an answer; false when it is none.
bool beginAnswer(QDataStream& in)
{
    in.setVersion(QDataStream::Qt_6_4);
    quint32 mark = 0;
    in >> mark;
    // An empty answer ends here: reading past its end changes the status, and the mark stays 0.
    return in.status() == QDataStream::Ok && mark == magic;
}

// Sizes beyond this are no thumbnail anyone asked for.
constexpr int maximumPictureSide = 32767;

} // namespace

QByteArray textLayer(const QByteArray& bytes)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::textLayer) << bytes;
    return request;
}

QByteArray enrich(const QByteArray& bytes, const QStringList& rows, std::chrono::milliseconds timeLeft,
                  const QString& languages)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    // The cast fixes the width that answerEnrich reads back as qint64, whatever type the count
    // has.
    begin(out, Op::enrich) << bytes << rows << qint64(timeLeft.count()) << languages;
    return request;
}

QByteArray readContents(const QByteArray& bytes, bool isPDF, std::chrono::milliseconds timeLeft,
                        const QString& languages)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::readContents) << bytes << isPDF << qint64(timeLeft.count()) << languages;
    return request;
}

QByteArray warmUp(std::chrono::milliseconds timeLeft)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::warmUp) << qint64(timeLeft.count());
    return request;
}

QByteArray picture(const QByteArray& bytes, bool isPDF, int maxPixelSize)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    // The side is sent as it was given; answerPicture brings it into range.
    begin(out, Op::picture) << bytes << isPDF << qint32(maxPixelSize);
    return request;
}

QByteArray pageCount(const QByteArray& bytes, bool isPDF)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::pageCount) << bytes << isPDF;
    return request;
}

QByteArray thumbnailJPEG(const QByteArray& bytes, bool isPDF, int maxPixelSize, int jpegQuality)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::thumbnailJPEG) << bytes << isPDF << qint32(maxPixelSize) << qint32(jpegQuality);
    return request;
}

QByteArray pagePicture(const QByteArray& bytes, bool isPDF, int pageIndex, int maxPixelSize)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::pagePicture) << bytes << isPDF << qint32(pageIndex) << qint32(maxPixelSize);
    return request;
}

// The outer optional is empty when the answer is unusable, the inner one when the reader process
// answered but had no picture. The other decoders with nested optionals make the same distinction.
std::optional<std::optional<QImage>> decodePagePicture(const QByteArray& answer)
{
    QDataStream in(answer);
    if (!beginAnswer(in))
        return std::nullopt;
    quint8 found = 0;
    in >> found;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    // A plain std::nullopt here would empty the outer optional and report a valid answer as a
    // broken one.
    if (!found)
        return std::optional<QImage>();
    qint32 width = 0;
    qint32 height = 0;
    QByteArray pixels;
    in >> width >> height >> pixels;
    // Width and height are bounded before the pixels are believed, and the byte count must match
    // exactly: 200 by 100 needs 80000 bytes. The product is taken in qint64 because 32767 by 32767
    // pixels at four bytes each come to 4294705156, too much for an int.
    if (in.status() != QDataStream::Ok || width < 1 || height < 1 || width > maximumPictureSide ||
        height > maximumPictureSide || pixels.size() != qint64(width) * height * 4)
        return std::nullopt;
    QImage image(width, height, QImage::Format_RGB32);
    // QImage is null when its memory cannot be allocated, and the copy below needs real scan
    // lines.
    if (image.isNull())
        return std::nullopt;
    // Rows lie in the answer without padding, so at width 200 row 3 starts at byte 2400. The
    // target goes through scanLine, which leaves the image's own row spacing to QImage.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels.constData() + qint64(y) * width * 4, size_t(width) * 4);
    return std::optional<QImage>(std::move(image));
}

QByteArray documentKeywords(const QByteArray& bytes)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::documentKeywords) << bytes;
    return request;
}

QByteArray firstPageMarks(const QByteArray& bytes)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    begin(out, Op::firstPageMarks) << bytes;
    return request;
}

std::optional<std::optional<PageMarks>> decodeFirstPageMarks(const QByteArray& answer)
{
    QDataStream in(answer);
    if (!beginAnswer(in))
        return std::nullopt;
    quint8 found = 0;
    qint32 rotation = 0;
    qint32 annotations = 0;
    in >> found;
    // When the flag itself cannot be read it stays 0, nothing more is read, and the status check
    // below rejects the answer before the flag is used.
    if (found)
        in >> rotation >> annotations;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    if (!found)
        return std::optional<PageMarks>();
    // A negative annotation count becomes 0, while the rotation is passed on as received.
    return std::optional<PageMarks>(PageMarks{int(rotation), std::max(0, int(annotations))});
}

std::optional<std::optional<QImage>> decodePicture(const QByteArray& answer)
{
    QDataStream in(answer);
    if (!beginAnswer(in))
        return std::nullopt;
    quint8 found = 0;
    QImage image;
    in >> found;
    if (found)
        in >> image;
    // A flag that promises a picture followed by data that yields a null image counts as a broken
    // answer, not as no picture.
    if (in.status() != QDataStream::Ok || (found && image.isNull()))
        return std::nullopt;
    if (!found)
        return std::optional<QImage>();
    return std::optional<QImage>(std::move(image));
}

std::optional<int> decodePageCount(const QByteArray& answer)
{
    QDataStream in(answer);
    if (!beginAnswer(in))
        return std::nullopt;
    qint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    // Callers get at least 1: an answer of 0 or -1 pages is raised to it.
    return std::max(1, int(count));
}

std::optional<std::optional<QByteArray>> decodeThumbnailJPEG(const QByteArray& answer)
{
    QDataStream in(answer);
    if (!beginAnswer(in))
        return std::nullopt;
    quint8 found = 0;
    QByteArray jpeg;
    in >> found;
    if (found)
        in >> jpeg;
    // Found but empty is refused, since no JPEG has zero bytes.
    if (in.status() != QDataStream::Ok || (found && jpeg.isEmpty()))
        return std::nullopt;
    if (!found)
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(std::move(jpeg));
}

std::optional<std::optional<QString>> decodeDocumentKeywords(const QByteArray& answer)
{
    QDataStream in(answer);
    if (!beginAnswer(in))
        return std::nullopt;
    quint8 found = 0;
    QString keywords;
    in >> found;
    if (found)
        in >> keywords;
    // Unlike a JPEG, an empty text is accepted, so an entry that is present but blank stays
    // distinct from no entry.
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    if (!found)
        return std::optional<QString>();
    return std::optional<QString>(std::move(keywords));
}

std::optional<std::optional<QStringList>> decodeTextLayer(const QByteArray& answer)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 mark = 0;
    quint8 found = 0;
    QStringList rows;
    in >> mark >> found;
    if (found)
        in >> rows;
    // Mark, flag and rows are judged together once read. An empty list with the flag set still
    // counts as found.
    if (in.status() != QDataStream::Ok || mark != magic)
        return std::nullopt;
    if (!found)
        return std::optional<QStringList>();
    return std::optional<QStringList>(std::move(rows));
}

std::optional<TextResult> decodeText(const QByteArray& answer)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 mark = 0;
    quint8 failed = 0;
    in >> mark >> failed;
    if (in.status() != QDataStream::Ok || mark != magic)
        return std::nullopt;
    if (failed) {
        quint8 kind = 0;
        QString message;
        in >> kind >> message;
        // The kind is checked before the cast, with cancelled as the highest accepted value. A
        // kind numbered above it would make the whole answer unreadable until this bound moves.
        if (in.status() != QDataStream::Ok || kind > quint8(TextReader::Failure::Kind::cancelled))
            return std::nullopt;
        return TextResult(TextReader::Failure{TextReader::Failure::Kind(kind), message});
    }
    TextReader::Result result;
    quint8 source = 0;
    in >> result.rows >> source >> result.qrPayloads;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    using S = core::ExtractedReceipt::Source;
    // Only these two sources are accepted. encodeText writes whatever source the result carries,
    // so another one must be added here before it can get through.
    if (source != quint8(S::pdfText) && source != quint8(S::ocr))
        return std::nullopt;
    result.source = S(source);
    return TextResult(std::move(result));
}

namespace {

// The text layer of a PDF, as rows.
QByteArray answerTextLayer(QDataStream& in)
{
    QByteArray bytes;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return {};
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    const auto rows = TextReaderContents::textLayerTest(bytes);
    out << magic << quint8(rows ? 1 : 0);
    if (rows)
        out << *rows;
    return answer;
}

// A text layer with what recognition reads on the page.
QByteArray answerEnrich(QDataStream& in)
{
    QByteArray bytes;
    QStringList rows;
    qint64 timeLeft = 0;
    QString languages;
    in >> bytes >> rows >> timeLeft >> languages;
    if (in.status() != QDataStream::Ok)
        return {};
    // The deadline starts after the document has been decoded, so that work does not use up the
    // time left.
    return encodeText(TextReaderContents::enrichTextLayer(bytes, rows, deadlineIn(timeLeft), languages));
}

// A document's text, read or recognised.
QByteArray answerReadContents(QDataStream& in)
{
    QByteArray bytes;
    bool isPDF = false;
    qint64 timeLeft = 0;
    QString languages;
    in >> bytes >> isPDF >> timeLeft >> languages;
    if (in.status() != QDataStream::Ok)
        return {};
    return encodeText(TextReaderContents::readContents(bytes, isPDF, false, deadlineIn(timeLeft), languages));
}

// Whether a sample is recognised in time.
QByteArray answerWarmUp(QDataStream& in)
{
    qint64 timeLeft = 0;
    in >> timeLeft;
    if (in.status() != QDataStream::Ok)
        return {};
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // The answer is just the mark and one byte, 1 for recognised in time and 0 otherwise.
    out << magic << quint8(TextReaderContents::recognizeSample(deadlineIn(timeLeft)) ? 1 : 0);
    return answer;
}

// The first page as a picture.
QByteArray answerPicture(QDataStream& in)
{
    QByteArray bytes;
    bool isPDF = false;
    qint32 maxPixelSize = 0;
    in >> bytes >> isPDF >> maxPixelSize;
    if (in.status() != QDataStream::Ok)
        return {};
    // A request for 40000 becomes 32767 and one for -5 becomes 0.
    const int side = std::clamp(int(maxPixelSize), 0, maximumPictureSide);
    // The caller's flag alone chooses the path; the bytes are not examined here to tell a PDF from
    // an image.
    const std::optional<QImage> image = isPDF ? platform::thumbnails::renderPDFPage(bytes, side)
                                              : platform::thumbnails::imageThumbnail(bytes, side);
    return answerOf([&](QDataStream& out) {
        out << quint8(image ? 1 : 0);
        if (image)
            out << *image;
    });
}

// How many pages.
QByteArray answerPageCount(QDataStream& in)
{
    QByteArray bytes;
    bool isPDF = false;
    in >> bytes >> isPDF;
    if (in.status() != QDataStream::Ok)
        return {};
    const int count = platform::thumbnails::pageCount(bytes, isPDF);
    return answerOf([&](QDataStream& out) { out << qint32(count); });
}

// The first page as a JPEG thumbnail.
QByteArray answerThumbnailJPEG(QDataStream& in)
{
    QByteArray bytes;
    bool isPDF = false;
    qint32 maxPixelSize = 0;
    qint32 quality = 0;
    in >> bytes >> isPDF >> maxPixelSize >> quality;
    if (in.status() != QDataStream::Ok)
        return {};
    const int side = std::clamp(int(maxPixelSize), 0, maximumPictureSide);
    const std::optional<QImage> image = isPDF ? platform::thumbnails::renderPDFPage(bytes, side)
                                              : platform::thumbnails::imageThumbnail(bytes, side);
    // No image and a failed encoding both leave this empty, so the answer says not found in either
    // case. A quality of 150 is brought down to 100.
    const std::optional<QByteArray> jpeg =
        image ? platform::thumbnails::jpegData(*image, std::clamp(int(quality), 0, 100)) : std::nullopt;
    return answerOf([&](QDataStream& out) {
        out << quint8(jpeg ? 1 : 0);
        if (jpeg)
            out << *jpeg;
    });
}

// One page as raw pixels.
QByteArray answerPagePicture(QDataStream& in)
{
    QByteArray bytes;
    bool isPDF = false;
    qint32 pageIndex = 0;
    qint32 maxPixelSize = 0;
    in >> bytes >> isPDF >> pageIndex >> maxPixelSize;
    if (in.status() != QDataStream::Ok)
        return {};
    const int side = std::clamp(int(maxPixelSize), 0, maximumPictureSide);
    std::optional<QImage> image;
    // An image file has only page 0. Any other index leaves the picture empty, and the answer says
    // not found.
    if (isPDF)
        image = platform::thumbnails::renderPDFPage(bytes, pageIndex, side);
    else if (pageIndex == 0)
        image = platform::thumbnails::imageThumbnail(bytes, side);
    // The copy below and decodePagePicture both count on four bytes per pixel in this format;
    // another depth would make the row lengths wrong.
    if (image && image->format() != QImage::Format_RGB32)
        image = image->convertToFormat(QImage::Format_RGB32);
    // Raw pixels rather than an encoded picture: encoding a large page
    // would cost more than drawing it.
    return answerOf([&](QDataStream& out) {
        // Null is tested as well as absence, because a conversion that runs out of memory yields a
        // null image.
        const bool found = image && !image->isNull();
        out << quint8(found ? 1 : 0);
        if (!found)
            return;
        const int width = image->width();
        // The buffer can start uninitialised because the loop overwrites every byte: each row
        // fills exactly width times four, with no padding between rows.
        QByteArray pixels(qint64(width) * image->height() * 4, Qt::Uninitialized);
        for (int y = 0; y < image->height(); ++y)
            std::memcpy(pixels.data() + qint64(y) * width * 4, image->constScanLine(y), size_t(width) * 4);
        out << qint32(width) << qint32(image->height()) << pixels;
    });
}

// A PDF's keywords entry.
QByteArray answerDocumentKeywords(QDataStream& in)
{
    QByteArray bytes;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return {};
    // Bytes that do not open give a null pointer, which ends in the same not-found answer as a PDF
    // without the entry.
    const std::unique_ptr<platform::pdf::PdfDocument> document = platform::pdf::PdfDocument::open(bytes);
    // The document information holds the entry as one text.
    const std::optional<QString> keywords =
        document ? document->info(QStringLiteral("Keywords")) : std::nullopt;
    return answerOf([&](QDataStream& out) {
        out << quint8(keywords ? 1 : 0);
        if (keywords)
            out << *keywords;
    });
}

// The first page's rotation and annotation count.
QByteArray answerFirstPageMarks(QDataStream& in)
{
    QByteArray bytes;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return {};
    const std::unique_ptr<platform::pdf::PdfDocument> document = platform::pdf::PdfDocument::open(bytes);
    // The order matters: the pointer is tested before the page count is asked for, and page 0 is
    // queried below only when it exists.
    const bool found = document && document->pageCount() > 0;
    return answerOf([&](QDataStream& out) {
        out << quint8(found ? 1 : 0);
        if (found)
            out << qint32(document->rotation(0)) << qint32(document->annotationCount(0));
    });
}

} // namespace

QByteArray handle(const QByteArray& request)
{
    QDataStream in(request);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 mark = 0;
    quint8 op = 0;
    in >> mark >> op;
    if (in.status() != QDataStream::Ok || mark != magic)
        return {};
    // The enum has a fixed underlying type, so casting an unlisted byte such as 200 is well
    // defined; it matches no case and reaches the empty answer at the end. With no default label,
    // compilers can warn when an operation lacks its case.
    switch (Op(op)) {
    case Op::textLayer:
        return answerTextLayer(in);
    case Op::enrich:
        return answerEnrich(in);
    case Op::readContents:
        return answerReadContents(in);
    case Op::warmUp:
        return answerWarmUp(in);
    case Op::picture:
        return answerPicture(in);
    case Op::pageCount:
        return answerPageCount(in);
    case Op::thumbnailJPEG:
        return answerThumbnailJPEG(in);
    case Op::pagePicture:
        return answerPagePicture(in);
    case Op::documentKeywords:
        return answerDocumentKeywords(in);
    case Op::firstPageMarks:
        return answerFirstPageMarks(in);
    }
    return {};
}

} // namespace qb::extraction::ReaderRequests
