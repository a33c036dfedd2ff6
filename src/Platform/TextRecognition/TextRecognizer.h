#pragma once

#include "Platform/Foundation/Result.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>

namespace qb::platform::recognition {

// One recognised line of text with the four corners of its box, in pixels of
// the recognised image with the origin at the lower left and y growing
// upwards. For a slanted line the corners are those of the slanted box:
// topLeft to topRight runs along the text. Words far apart on one printed
// line (a label and its amount at the other side) are separate lines.
struct RecognizedLine {
    QString text;
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomLeft;
    QPointF bottomRight;
};

struct RecognizedDocument {
    QList<RecognizedLine> lines; // in reading order, top to bottom
    // Every kind found (QR, Data Matrix, PDF417, Aztec, EAN, UPC, Code 128,
    // ...), top to bottom and then left to right; a code printed twice is
    // listed twice. At most eight linear codes per picture.
    QStringList barcodePayloads;
};

struct RecognitionError {
    enum class Kind { cancelled, timedOut, engineFailed };
    Kind kind = Kind::engineFailed;
    QString message;
};

// Document text recognition (English) and barcode detection of images.
// One engine per object, loaded on first use; not thread-safe: use one
// object per thread.
class TextRecognizer {
public:
    using Clock = std::chrono::steady_clock;

    TextRecognizer();
    ~TextRecognizer();

    // Text lines and barcode payloads of `image`; a null image has neither.
    // Stops with timedOut once `deadline` has passed and with cancelled when
    // `cancel` becomes true (cancelled wins when both hold). Both are looked
    // at before each stage and between recognised words, so a stop can come
    // late by one stage or word: a fraction of a second on a photo, a few
    // seconds on a picture of pure noise. engineFailed when the English
    // recognition data cannot be loaded (the loading is not retried).
    foundation::Result<RecognizedDocument, RecognitionError>
    recognizeDocument(const QImage& image, Clock::time_point deadline = Clock::time_point::max(),
                      const std::atomic_bool* cancel = nullptr);

    // Barcode payloads alone, as in RecognizedDocument. Thread-safe.
    static QStringList detectBarcodes(const QImage& image);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

} // namespace qb::platform::recognition
