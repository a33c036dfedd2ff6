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
    take(text.size());
    return lines;
}

TextRows::Piece pieceFromRect(const QString& text, const QRectF& r)
{
    // QRectF here is y-up page space: top() is the lower edge.
    const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
    return {text, {minX, maxY}, {maxX, maxY}, {minX, minY}, {maxX, minY}};
}

// One engine per reader process, loaded by the warm-up or the first reading.
platform::recognition::TextRecognizer& recognizer()
{
    static platform::recognition::TextRecognizer engine;
    return engine;
}

Failure failureOf(const platform::recognition::RecognitionError& error)
{
    using K = platform::recognition::RecognitionError::Kind;
    switch (error.kind) {
    case K::timedOut:
        return {Failure::Kind::timedOut, error.message};
    case K::cancelled:
        return {Failure::Kind::cancelled, error.message};
    case K::engineFailed:
        break;
    }
    return {Failure::Kind::recognitionFailed, error.message};
}

QPointF centre(const TextRows::Piece& p)
{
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
    const double minX = bounds.left(), maxX = bounds.right(), maxY = bounds.bottom();
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const double top = maxY - double(k) * h, bottom = maxY - double(k + 1) * h;
        pieces.append({parts[k], {minX, top}, {maxX, top}, {minX, bottom}, {maxX, bottom}});
    }
    return pieces;
}

QStringList textLayerRows(const PdfDocument& document, const QList<TextRows::Piece>& extraPieces)
{
    QStringList rows;
    const int pageCount = document.pageCount();
    for (int index = 0; index < pageCount; ++index) {
        QList<TextRows::Piece> pagePieces;
        if (const auto lines = document.lines(index)) {
            for (const auto& line : *lines)
                pagePieces.append(linePieces(line.string, line.bounds));
        }
        const QList<TextRows::Piece> extra = index == 0 ? extraPieces : QList<TextRows::Piece>();
        if (!pagePieces.isEmpty()) {
            rows.append(TextRows::rows(extra + pagePieces));
            continue;
        }
        if (!extra.isEmpty())
            rows.append(TextRows::rows(extra));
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
    if (!(longest > 0))
        return std::nullopt;
    const double scale = double(longestSide) / longest;
    if (std::trunc(size.width() * scale) < 1 || std::trunc(size.height() * scale) < 1)
        return std::nullopt;
    QImage image = document.render(0, scale);
    if (image.isNull())
        return std::nullopt;
    return RenderedPage{std::move(image), QRectF(QPointF(0, 0), size), scale};
}

std::optional<QStringList> textLayerTest(const QByteArray& bytes)
{
    if (hasInvisibleText(bytes))
        return std::nullopt;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(bytes);
    if (!document)
        return std::nullopt;
    QStringList rows = textLayerRows(*document, {});
    if (foundation::text::graphemeCount(rows.join(QString())) <= 20)
        return std::nullopt;
    return rows;
}

foundation::Result<Recognition, Failure> recognize(const QImage& image, const Deadline& deadline)
{
    auto document = recognizer().recognizeDocument(image, deadline.at, deadline.cancel);
    if (!document.ok())
        return failureOf(document.error());
    Recognition recognition;
    for (const auto& line : document->lines)
        recognition.pieces.append(
            {line.text, line.topLeft, line.topRight, line.bottomLeft, line.bottomRight});
    recognition.payloads = document->barcodePayloads;
    return recognition;
}

TextReader::Result enrichTextLayer(const QByteArray& bytes, const QStringList& rows, const Deadline& deadline)
{
    const TextReader::Result plain{rows, Source::pdfText, {}};
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(bytes);
    if (!document)
        return plain;
    const auto page = renderFirstPage(*document, renderLongestSide);
    if (!page)
        return plain;
    const auto recognition = recognize(page->image, deadline);
    if (!recognition.ok())
        return plain;

    const QList<QRectF> rects = lineRects(*document, 0);
    const QRectF& box = page->box;
    QList<TextRows::Piece> kept;
    for (TextRows::Piece piece : recognition->pieces) {
        for (QPointF* corner : {&piece.topLeft, &piece.topRight, &piece.bottomLeft, &piece.bottomRight})
            *corner = QPointF(box.left() + corner->x() / page->scale, box.top() + corner->y() / page->scale);
        // Logo text lies in the header and outside every line of the text layer.
        const QPointF c = centre(piece);
        if (!(c.y() > box.top() + box.height() - 0.25 * box.height()))
            continue;
        const bool onALine =
            std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.contains(c); });
        if (!onALine)
            kept.append(piece);
    }
    QStringList enriched = rows;
    if (!kept.isEmpty())
        enriched = textLayerRows(*document, kept);
    return {enriched, Source::pdfText, recognition->payloads};
}

ContentsResult readContents(const QByteArray& bytes, bool isPDF, bool testTextLayer, const Deadline& deadline)
{
    QImage image;
    if (isPDF) {
        if (testTextLayer) {
            if (auto rows = textLayerTest(bytes))
                return enrichTextLayer(bytes, *rows, deadline);
        }
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(bytes);
        std::optional<RenderedPage> page;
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
    auto recognition = recognize(image, deadline);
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
    platform::recognition::TextRecognizer::detectBarcodes(image);
    return true;
}

} // namespace qb::extraction::TextReaderContents
