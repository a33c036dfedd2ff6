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
// upwards. For a slanted line the corners are those of the slanted box.
struct RecognizedLine {
    QString text;
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomLeft;
    QPointF bottomRight;
};

struct RecognizedDocument {
    QList<RecognizedLine> lines; // in reading order, top to bottom
    QStringList barcodePayloads; // every kind found, in reported order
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

    // Text lines and barcode payloads of `image`. Stops with timedOut once
    // `deadline` has passed and with cancelled when `cancel` becomes true.
    foundation::Result<RecognizedDocument, RecognitionError>
    recognizeDocument(const QImage& image, Clock::time_point deadline = Clock::time_point::max(),
                      const std::atomic_bool* cancel = nullptr);

    // Barcode payloads alone, every kind, in reported order.
    static QStringList detectBarcodes(const QImage& image);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

} // namespace qb::platform::recognition
