#pragma once

// Line finding: a picture recognised as one block or one line, and its
// results walked word by word into lines in the caller's picture, each
// word's characters mended as it is read (slashed zeros, dates and times
// made real, a dictionary's letter, yen signs that stand for letters), the
// words that count kept and the lines cut at wide gaps. The pictures of
// lines that the recogniser stores as PNG to read back are stored
// uncompressed, by a stand-in for leptonica's pixWriteMem that executables
// linking this export (pixel for pixel the same, grey ones with their rows
// unfiltered; other formats and a level the caller set are left to
// leptonica).

#include "Platform/Foundation/Result.h"
#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/TextRecognizer.h"

#include <QList>
#include <QRect>

#include <atomic>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

namespace qb::platform::recognition {

// Tesseract's own thresholding of the body's picture: Sauvola.
constexpr const char* kRecognitionThresholding = "2";

// What the recogniser's monitor asks between words.
struct StopCondition {
    TextRecognizer::Clock::time_point deadline;
    const std::atomic_bool* cancel = nullptr;

    std::optional<RecognitionError::Kind> reason() const
    {
        if (cancel && cancel->load())
            return RecognitionError::Kind::cancelled;
        if (TextRecognizer::Clock::now() >= deadline)
            return RecognitionError::Kind::timedOut;
        return std::nullopt;
    }
};

// Where the lines of one recognised line of print went: lines[first] to
// lines[first + count - 1], with the line's box in the recogniser's picture
// and the mean confidence of all its words, credible or not.
struct LineSpan {
    qsizetype first = 0;
    qsizetype count = 0;
    QRect box;
    float confidence = 0;
    QList<float> wordConfidences; // of the lines' words, in order
    // Above the page's first sure word, with no sure word and only short
    // ones or none of kLeastLeadingLineConfidence: a logo or a note unless
    // a second reading finds a longer word.
    bool leadingMarks = false;
};

// The error of a reading stopped for `kind`.
RecognitionError stopError(RecognitionError::Kind kind);

// Recognises `picture` (8-bit grey) with `api`'s settings as they are and
// maps its lines into the caller's picture, `imageHeight` high, through
// `toImage`. Words below `leastWordConfidence` are left out. With `spans`,
// where each line of print went; with `dropped`, the page's block is read:
// the boxes of lines of which no word was sure enough go there, and lines
// above the page's first sure word may be marked as leading marks; with
// `amounts`, the other readings of the amounts and dates of every word.
// Stops with the condition's reason when it holds.
foundation::Result<QList<RecognizedLine>, RecognitionError>
recognizePicture(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage,
                 int imageHeight, StopCondition& condition, float leastWordConfidence = 0,
                 QList<LineSpan>* spans = nullptr, QList<QRect>* dropped = nullptr,
                 AmountReadings* amounts = nullptr);

} // namespace qb::platform::recognition
