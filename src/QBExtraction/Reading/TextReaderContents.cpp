/*
 * Reads a receipt from the raw bytes of a PDF or an image, by one of two roads. readContents can
 * first ask textLayerTest whether a PDF's own text is enough; if so, enrichTextLayer adds header
 * text and barcodes found by recognition, and if not, page 1 or the image is recognised as a
 * whole. Lines from either road become TextRows pieces, with y growing upwards, and TextRows::rows
 * forms the rows. withBoundedPageOne and textLayerPages limit the text before any of it is laid
 * out. The recognition engines, in a static list inside recognizer(), are the one state kept
 * between calls.
 */
#include "TextReaderContents.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ImageIO/ImageSource.h"
#include "Platform/Pdf/ContentScan.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/TextRecognition/TextRecognizer.h"

#include <QFont>
#include <QPainter>

#include <memory>

namespace qb::extraction::TextReaderContents {

using platform::pdf::PdfDocument;
using Source = core::ExtractedReceipt::Source;
using Failure = TextReader::Failure;

namespace {

constexpr int renderLongestSide = 2400;
constexpr int imageLongestSide = 3000;

// Covers the Unicode line and paragraph separators as well as the ASCII breaks. A CR LF pair
// counts as two breaks; the empty part between them is dropped by plainLines.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isInlineSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Split at line breaks, trimmed of inline white space, empty parts dropped.
QStringList plainLines(QString text)
{
    // U+FFFC stands for an embedded object, not for text. It goes first, so that a line holding
    // nothing else becomes empty and is dropped.
    text.remove(QChar(0xFFFC));
    QStringList lines;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        qsizetype a = start, b = end;
        while (a < b && isInlineSpace(text.at(a)))
            ++a;
        while (b > a && isInlineSpace(text.at(b - 1)))
            --b;
        if (b > a)
            lines.append(text.mid(a, b - a));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            take(i);
            start = i + 1;
        }
    }
    // The text after the last break has no break of its own to close it, so it is taken here.
    take(text.size());
    return lines;
}

// One engine per set of languages in a reader process, loaded by the
// warm-up or the first reading. Each holds its language models (tens of
// megabytes), so only the most recently used few are kept.
platform::recognition::TextRecognizer& recognizer(const QString& languages = QStringLiteral("eng"))
{
    // The list is kept in order of use, latest first. The reference handed out belongs to the
    // list: calls for other sets of languages can push its engine out, so use it at once and do
    // not store it.
    constexpr qsizetype kEnginesKept = 3;
    static QList<std::shared_ptr<platform::recognition::TextRecognizer>> engines;
    for (qsizetype i = 0; i < engines.size(); ++i) {
        // The match is on the exact string, so the same languages in another order count as
        // another set.
        if (engines.at(i)->languages() == languages) {
            engines.move(i, 0);
            return *engines.first();
        }
    }
    // The oldest engine is let go before the new one is made, so that no more than three are held
    // even while loading.
    if (engines.size() >= kEnginesKept)
        engines.removeLast();
    engines.prepend(std::make_shared<platform::recognition::TextRecognizer>(languages));
    return *engines.first();
}

Failure failureOf(const platform::recognition::RecognitionError& error)
{
    using K = platform::recognition::RecognitionError::Kind;
    switch (error.kind) {
    case K::timedOut:
        return {Failure::Kind::timedOut, error.message};
    case K::cancelled:
        return {Failure::Kind::cancelled, error.message};
    // Leaves the switch for the shared return below, which reports recognitionFailed.
    case K::engineFailed:
        break;
    }
    return {Failure::Kind::recognitionFailed, error.message};
}

QPointF centre(const TextRows::Piece& p)
{
    // The mean of the four corners is the middle of the box even when the piece is slanted.
    return (p.topLeft + p.topRight + p.bottomLeft + p.bottomRight) * 0.25;
}

} // namespace

bool hasInvisibleText(const QByteArray& bytes)
{
    return platform::pdf::pageOneSetsInvisibleText(bytes);
}

QList<TextRows::Piece> linePieces(const QString& string, const QRectF& bounds)
{
    const QStringList parts = plainLines(string);
    QList<TextRows::Piece> pieces;
    if (parts.isEmpty())
        return pieces;
    // A selection holding several lines is shared out from the top down.
    const double h = bounds.height() / double(parts.size());
    // With y growing upwards, QRectF's bottom(), which is y plus height, is the upper edge on the
    // page. For y 100, height 30 and three lines, h is 10 and the first line spans 130 down to
    // 120.
    const double minX = bounds.left(), maxX = bounds.right(), maxY = bounds.bottom();
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const double top = maxY - double(k) * h, bottom = maxY - double(k + 1) * h;
        pieces.append({parts[k], {minX, top}, {maxX, top}, {minX, bottom}, {maxX, bottom}});
    }
    return pieces;
}

// Picks pages from the start until half the page or byte budget is spent, then from the end
// backwards with the other half. With 300 pages of unknown size the head is 0 to 99 and the tail
// 200 to 299, by index.
QList<int> textLayerPages(const std::optional<QList<qint64>>& sizes, int pageCount)
{
    // Sizes qpdf cannot measure count as nothing; the bound on pages holds.
    const auto sizeOf = [&](int index) -> qint64 {
        return sizes && index < sizes->size() ? sizes->at(index) : 0;
    };
    QList<int> head;
    qint64 headBytes = 0;
    int front = 0;
    for (; front < pageCount; ++front) {
        const qint64 size = sizeOf(front);
        // A page that is too full is passed over and costs nothing, while a page that overruns the
        // budget ends the loop. Page 1 may therefore be absent from the result, and callers test
        // for that.
        if (size > maxPageTextBytes)
            continue;
        if (head.size() >= maxTextLayerPages / 2 || headBytes + size > maxTextLayerBytes / 2)
            break;
        head.append(front);
        headBytes += size;
    }
    QList<int> tail;
    qint64 tailBytes = 0;
    // Stops at front, the first page the head did not deal with, so no page is listed twice. When
    // the head reached the end of the document, this loop does not run.
    for (int back = pageCount - 1; back >= front; --back) {
        const qint64 size = sizeOf(back);
        if (size > maxPageTextBytes)
            continue;
        // The tail's share is the total less the head's half, so an odd limit would lose nothing
        // to integer division.
        if (tail.size() >= maxTextLayerPages - maxTextLayerPages / 2 ||
            tailBytes + size > maxTextLayerBytes - maxTextLayerBytes / 2)
            break;
        // Pages are met last to first; prepending keeps the list in page order.
        tail.prepend(back);
        tailBytes += size;
    }
    return head + tail;
}

QStringList textLayerRows(const PdfDocument& document, const QList<int>& pages,
                          const QList<TextRows::Piece>& extraPieces)
{
    QStringList rows;
    for (const int index : pages) {
        QList<TextRows::Piece> pagePieces;
        if (const auto lines = document.lines(index)) {
            for (const auto& line : *lines)
                pagePieces.append(linePieces(line.string, line.bounds));
        }
        // Extra pieces come from the recognition of page 1, so they join the page with index 0
        // alone. If that page is not in `pages`, they are not used.
        const QList<TextRows::Piece> extra = index == 0 ? extraPieces : QList<TextRows::Piece>();
        if (!pagePieces.isEmpty()) {
            // The extra pieces are grouped together with the page's own, so a logo beside a line
            // of text can share its row.
            rows.append(TextRows::rows(extra + pagePieces));
            continue;
        }
        if (!extra.isEmpty())
            rows.append(TextRows::rows(extra));
        // No positioned lines were found on this page, so its plain string is split instead, and
        // any extra rows stand before it.
        rows.append(plainLines(document.pageString(index)));
    }
    return rows;
}

QList<QRectF> lineRects(const PdfDocument& document, int pageIndex)
{
    QList<QRectF> rects;
    if (pageIndex >= document.pageCount())
        return rects;
    if (const auto lines = document.lines(pageIndex)) {
        // Each box is widened by 2 points on every side, so that a recognised centre just off the
        // line still counts as lying on it.
        for (const auto& line : *lines)
            rects.append(line.bounds.adjusted(-2, -2, 2, 2));
    }
    return rects;
}

std::optional<RenderedPage> renderFirstPage(const PdfDocument& document, int longestSide)
{
    if (document.pageCount() < 1)
        return std::nullopt;
    const QSizeF size = document.pageSize(0);
    const double longest = std::max(size.width(), size.height());
    // Written as a negation so that a NaN length is refused too, before it is used as a divisor.
    if (!(longest > 0))
        return std::nullopt;
    // A page of 595 by 842 points with a longest side of 2400 gets a scale of about 2.85 and an
    // image of about 1696 by 2400 pixels.
    const double scale = double(longestSide) / longest;
    // A very narrow page can shrink to no pixels at all: 1 by 5000 points at 2400 gives a width of
    // 0.48, which truncates to 0.
    if (std::trunc(size.width() * scale) < 1 || std::trunc(size.height() * scale) < 1)
        return std::nullopt;
    QImage image = document.render(0, scale);
    if (image.isNull())
        return std::nullopt;
    return RenderedPage{std::move(image), QRectF(QPointF(0, 0), size), scale};
}

BoundedPdf withBoundedPageOne(const QByteArray& bytes)
{
    std::optional<QList<qint64>> sizes = platform::pdf::pageTextSizes(bytes);
    // Sizes that cannot be measured, a document without pages and a first page within the limit
    // all leave the bytes as they are.
    if (!sizes || sizes->isEmpty() || sizes->first() <= maxPageTextBytes)
        return {bytes, std::move(sizes)};
    std::optional<QByteArray> cut = platform::pdf::withPageOneCut(bytes, maxPageTextBytes / 2);
    if (!cut)
        return {bytes, std::move(sizes)};
    // Measured again because the sizes from before the cut would still show page 1 as too full,
    // and textLayerPages would pass over it.
    sizes = platform::pdf::pageTextSizes(*cut);
    return {std::move(*cut), std::move(sizes)};
}

std::optional<QStringList> textLayerTest(const QByteArray& original)
{
    const BoundedPdf pdf = withBoundedPageOne(original);
    const QByteArray& bytes = pdf.bytes;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(bytes);
    if (!document)
        return std::nullopt;
    const QList<int> pages = textLayerPages(pdf.textSizes, document->pageCount());
    // Page 1 must be among the pages read; otherwise the document goes to recognition, which looks
    // at page 1.
    if (document->pageCount() > 0 && (pages.isEmpty() || pages.first() != 0))
        return std::nullopt;
    if (hasInvisibleText(bytes))
        return std::nullopt;
    QStringList rows = textLayerRows(*document, pages, {});
    // Rows are joined with nothing between them, so that row breaks do not add to the count. A
    // count of 20 is refused and 21 accepted.
    if (foundation::text::graphemeCount(rows.join(QString())) <= 20)
        return std::nullopt;
    return rows;
}

foundation::Result<Recognition, Failure> recognize(const QImage& image, const Deadline& deadline,
                                                   const QString& languages)
{
    auto document = recognizer(languages).recognizeDocument(image, deadline.at, deadline.cancel);
    if (!document.ok())
        return failureOf(document.error());
    Recognition recognition;
    for (const auto& line : document->lines)
        recognition.pieces.append(
            {line.text, line.topLeft, line.topRight, line.bottomLeft, line.bottomRight});
    recognition.payloads = document->barcodePayloads;
    return recognition;
}

// Starts again from the original bytes and repeats the bounding, so the pages chosen match those
// of textLayerTest. Each early return gives back `rows` unchanged: a failure here costs the
// additions, not the text already read.
TextReader::Result enrichTextLayer(const QByteArray& original, const QStringList& rows,
                                   const Deadline& deadline, const QString& languages)
{
    const TextReader::Result plain{rows, Source::pdfText, {}};
    const BoundedPdf pdf = withBoundedPageOne(original);
    const QByteArray& bytes = pdf.bytes;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(bytes);
    if (!document)
        return plain;
    // Page 1 passed over for the text it holds is not laid out here either.
    const QList<int> pages = textLayerPages(pdf.textSizes, document->pageCount());
    if (pages.isEmpty() || pages.first() != 0)
        return plain;
    const auto page = renderFirstPage(*document, renderLongestSide);
    if (!page)
        return plain;
    const auto recognition = recognize(page->image, deadline, languages);
    if (!recognition.ok())
        return plain;

    const QList<QRectF> rects = lineRects(*document, 0);
    const QRectF& box = page->box;
    QList<TextRows::Piece> kept;
    for (TextRows::Piece piece : recognition->pieces) {
        // Recognition gives corners in pixels of the rendered image. Dividing by the scale turns
        // them into page points, the units of the text layer's boxes, so the two can be compared.
        for (QPointF* corner : {&piece.topLeft, &piece.topRight, &piece.bottomLeft, &piece.bottomRight})
            *corner = QPointF(box.left() + corner->x() / page->scale, box.top() + corner->y() / page->scale);
        // Logo text lies in the header and outside every line of the text layer.
        const QPointF c = centre(piece);
        // With y growing upwards, the header is the top quarter: on a page 842 points high, a
        // centre must lie above 631.5.
        if (!(c.y() > box.top() + box.height() - 0.25 * box.height()))
            continue;
        const bool onALine =
            std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.contains(c); });
        // Text already in the text layer is left out, or it would appear twice in the rows.
        if (!onALine)
            kept.append(piece);
    }
    QStringList enriched = rows;
    // The rows are laid out anew, since a kept piece may belong in the middle of an existing row.
    // With nothing kept, the given rows stand, but the barcodes are still returned.
    if (!kept.isEmpty())
        enriched = textLayerRows(*document, pages, kept);
    return {enriched, Source::pdfText, recognition->payloads};
}

ContentsResult readContents(const QByteArray& bytes, bool isPDF, bool testTextLayer, const Deadline& deadline,
                            const QString& languages)
{
    QImage image;
    if (isPDF) {
        if (testTextLayer) {
            // A refusal is not an error: control goes on to the rendering below and the page is
            // recognised.
            if (auto rows = textLayerTest(bytes))
                return enrichTextLayer(bytes, *rows, deadline, languages);
        }
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(bytes);
        std::optional<RenderedPage> page;
        // A document that does not open leaves `page` empty, so it ends in the same failure as a
        // page that cannot be rendered.
        if (document)
            page = renderFirstPage(*document, renderLongestSide);
        if (!page)
            return Failure{Failure::Kind::unreadable, {}};
        image = std::move(page->image);
    } else {
        platform::imageio::ImageSource source(bytes);
        if (source.isValid() && source.count() > 0)
            image = source.thumbnail(0, imageLongestSide, true);
        if (image.isNull())
            return Failure{Failure::Kind::unreadable, {}};
    }
    auto recognition = recognize(image, deadline, languages);
    if (!recognition.ok())
        return recognition.error();
    return TextReader::Result{TextRows::rows(recognition->pieces), Source::ocr, recognition->payloads};
}

bool recognizeSample(const Deadline& deadline)
{
    QImage image(480, 160, QImage::Format_RGB32);
    if (image.isNull())
        return true;
    image.fill(Qt::white);
    {
        // The painter lives in a block of its own, so that it has finished with the image before
        // recognition reads it.
        QPainter painter(&image);
        QFont font(QStringLiteral("Helvetica"));
        font.setPixelSize(32);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Baselines given in y-up bitmap coordinates, as the sample is specified.
        painter.drawText(QPointF(24, 160 - 100), QStringLiteral("RECEIPT"));
        painter.drawText(QPointF(24, 160 - 40), QStringLiteral("TOTAL 12.34"));
    }
    const auto recognition = recognizer().recognizeDocument(image, deadline.at, deadline.cancel);
    if (!recognition.ok())
        return false;
    // The result is dropped: the call is made for the work it does, not for what it finds in a
    // sample without barcodes.
    platform::recognition::TextRecognizer::detectBarcodes(image);
    return true;
}

} // namespace qb::extraction::TextReaderContents
