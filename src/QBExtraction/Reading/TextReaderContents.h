#pragma once

#include "TextReader.h"
#include "TextRows.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <optional>

namespace qb::platform::pdf {
class PdfDocument;
}

// The parsing half of the text reader: everything that opens the bytes of a
// file from outside. It runs inside a reader process (see ReaderRequests),
// where a parser that crashes or hangs takes only that process down.
namespace qb::extraction::TextReaderContents {

using Clock = std::chrono::steady_clock;

struct Deadline {
    Clock::time_point at = Clock::time_point::max();
    const std::atomic_bool* cancel = nullptr;
};

// Page 1 of a PDF rendered for recognition.
struct RenderedPage {
    QImage image;
    QRectF box;   // the page as shown, in points; origin at its lower left
    double scale; // pixels per point
};

struct Recognition {
    QList<TextRows::Piece> pieces;
    QStringList payloads;
};

// A reading of the contents, or why there is none.
using ContentsResult = foundation::Result<TextReader::Result, TextReader::Failure>;

bool hasInvisibleText(const QByteArray& bytes);
QList<TextRows::Piece> linePieces(const QString& string, const QRectF& bounds);
// The most text a page may show to have its text layer read (far more than
// any receipt page holds: laying out a page's text costs more than linear
// time), and how much text and how many pages of a document are read, half
// from its start and half from its end.
inline constexpr qint64 maxPageTextBytes = 100'000;
inline constexpr qint64 maxTextLayerBytes = 200'000;
inline constexpr int maxTextLayerPages = 200;
// Page 1, when not too full, always fits the first half.
static_assert(maxTextLayerBytes / 2 >= maxPageTextBytes);
// The pages whose text layer is read, in order, within those bounds, from
// the text sizes of a document's pages (platform::pdf::pageTextSizes);
// every page of an ordinary document.
QList<int> textLayerPages(const std::optional<QList<qint64>>& textSizes, int pageCount);
QStringList textLayerRows(const platform::pdf::PdfDocument& document, const QList<int>& pages,
                          const QList<TextRows::Piece>& extraPieces);
QList<QRectF> lineRects(const platform::pdf::PdfDocument& document, int pageIndex);
std::optional<RenderedPage> renderFirstPage(const platform::pdf::PdfDocument& document, int longestSide);

// A document as its text layer is read, with the text sizes of its pages
// measured once.
struct BoundedPdf {
    QByteArray bytes;
    std::optional<QList<qint64>> textSizes;
};
// The document with a page 1 that holds more text than any receipt
// (maxPageTextBytes) cut to its first part, which poppler lays out in a
// bounded time; the bytes themselves otherwise.
BoundedPdf withBoundedPageOne(const QByteArray& bytes);

// The rows of the text-layer road, or nothing when the document is to be
// recognised instead (invisible text, no document, 20 characters or fewer).
std::optional<QStringList> textLayerTest(const QByteArray& bytes);

// `languages` as TextRecognizer takes them ("eng+ell"); each set has an
// engine of its own in the process, loaded on first use.
foundation::Result<Recognition, TextReader::Failure>
recognize(const QImage& image, const Deadline& deadline, const QString& languages = QStringLiteral("eng"));

// The text-layer rows with logo text from page 1's top quarter and page 1's
// barcodes added; the rows alone when recognition fails or runs out of time.
TextReader::Result enrichTextLayer(const QByteArray& bytes, const QStringList& rows, const Deadline& deadline,
                                   const QString& languages = QStringLiteral("eng"));

// Recognition of page 1 of a PDF (`isPDF`) or the first image of an image
// file. `testTextLayer` runs the text-layer test first, as a direct caller
// needs; the text reader has already run it.
ContentsResult readContents(const QByteArray& bytes, bool isPDF, bool testTextLayer, const Deadline& deadline,
                            const QString& languages = QStringLiteral("eng"));

// One recognition of a small drawn sample, then a barcode detection on it;
// loads the recognition engine of this process and starts loading, on a
// thread of lowered priority, the engines a scan's lines are read again with
// (see TextRecognizer). False when it failed; it then leaves no loading.
bool recognizeSample(const Deadline& deadline);

} // namespace qb::extraction::TextReaderContents
