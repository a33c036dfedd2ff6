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
QStringList textLayerRows(const platform::pdf::PdfDocument& document,
                          const QList<TextRows::Piece>& extraPieces);
QList<QRectF> lineRects(const platform::pdf::PdfDocument& document, int pageIndex);
std::optional<RenderedPage> renderFirstPage(const platform::pdf::PdfDocument& document, int longestSide);

// The rows of the text-layer road, or nothing when the document is to be
// recognised instead (invisible text, no document, 20 characters or fewer).
std::optional<QStringList> textLayerTest(const QByteArray& bytes);

foundation::Result<Recognition, TextReader::Failure> recognize(const QImage& image, const Deadline& deadline);

// The text-layer rows with logo text from page 1's top quarter and page 1's
// barcodes added; the rows alone when recognition fails or runs out of time.
TextReader::Result enrichTextLayer(const QByteArray& bytes, const QStringList& rows,
                                   const Deadline& deadline);

// Recognition of page 1 of a PDF (`isPDF`) or the first image of an image
// file. `testTextLayer` runs the text-layer test first, as a direct caller
// needs; the text reader has already run it.
ContentsResult readContents(const QByteArray& bytes, bool isPDF, bool testTextLayer,
                            const Deadline& deadline);

// One recognition of a small drawn sample, then a barcode detection on it;
// loads the recognition engine of this process. False when it failed.
bool recognizeSample(const Deadline& deadline);

} // namespace qb::extraction::TextReaderContents
