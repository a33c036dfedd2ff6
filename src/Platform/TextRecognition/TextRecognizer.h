#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/TextRecognition/RecognizedLine.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>

// The stages' mends and choices, for the callers that use them on their own.
#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/LetterMends.h"
#include "Platform/TextRecognition/PageAnalysis.h"
#include "Platform/TextRecognition/WordChoice.h"
#include "Platform/TextRecognition/WordFilter.h"

namespace qb::platform::recognition {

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

// Document text recognition and barcode detection of images. The page's
// engine and the Latin script's one are loaded by the first recognition; a
// scan's lines are read again on a few threads of its own (one for each
// engine), each ended before recognizeDocument returns. The other engines
// those threads read with are loaded ahead, on a thread of lowered priority
// that the first recognition starts before the page's body is read and that
// outlives it; a reading goes on with the engines loaded so far rather than
// waiting for one. A recognition that stops (cancelled, timed out) ends that
// thread before it returns, and so does the object's end. Not thread-safe:
// use one object per thread.
class TextRecognizer {
public:
    using Clock = std::chrono::steady_clock;

    // `languages`: recognition data names joined by "+", the main language
    // first ("eng", "eng+ell"); see languagesFor. `enginesAtOnce`: how many
    // engines a scan's lines are read again with at once, the page's own
    // among them (at least 1).
    explicit TextRecognizer(QString languages = QStringLiteral("eng"),
                            int enginesAtOnce = defaultEnginesAtOnce());
    ~TextRecognizer();

    QString languages() const { return languages_; }

    // A quarter of the cores, one to three.
    static int defaultEnginesAtOnce();
    // The engines of the page's languages loaded so far, the page's own
    // among them: 0 before the first recognition, at most enginesAtOnce.
    int enginesLoaded() const;
    // Whether the thread of loading ahead is there (running, or ended and
    // not yet waited for).
    bool loadsAhead() const;
    // Returns once the engines being loaded ahead are loaded (or could not
    // be) and their thread has ended; at once when none are.
    void waitForEnginesLoaded();

    // The recognition languages for ISO 639-1 codes ("en", "el", ...):
    // English first, then each other one whose data is installed, in the
    // order given, each once.
    static QString languagesFor(const QStringList& isoCodes);
    // Whether the recognition data of `name` ("ell") is installed.
    static bool hasLanguageData(const QString& name);

    // Text lines and barcode payloads of `image`; a null image has neither.
    // Stops with timedOut once `deadline` has passed and with cancelled when
    // `cancel` becomes true (cancelled wins when both hold). Both are looked
    // at before each stage and between recognised words, so a stop can come
    // late by one stage or word: a fraction of a second on a photo, a few
    // seconds on a picture of pure noise. engineFailed when the recognition
    // data cannot be loaded (the loading is not retried).
    foundation::Result<RecognizedDocument, RecognitionError>
    recognizeDocument(const QImage& image, Clock::time_point deadline = Clock::time_point::max(),
                      const std::atomic_bool* cancel = nullptr);

    // Barcode payloads alone, as in RecognizedDocument. Thread-safe.
    static QStringList detectBarcodes(const QImage& image);

private:
    struct Engine;
    QString languages_;
    int enginesAtOnce_ = 1;
    std::unique_ptr<Engine> engine_;
};

} // namespace qb::platform::recognition
