#pragma once

// Re-reading the top lines, where a shop's name is printed: each read again
// from the scan as it came, enlarged, by the page's recogniser, over faint
// ink beside it, and by the Latin script's recogniser, and each word taking
// the reading that the most confident or the most readings give.

#include "Platform/Foundation/Result.h"
#include "Platform/TextRecognition/Rereading.h"
#include "Platform/TextRecognition/WordChoice.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QTransform>

#include <tesseract/baseapi.h>

namespace qb::platform::recognition {

// The first lines of the body holding the third figure's letters are where
// a shop's name is printed; the first of them, as many as the second
// figure, are read again from the picture as it came, enlarged. The name is
// the first or second such line of the true text on 118 of the 121 scans
// of the set that print it, and the fourth at the lowest.
constexpr int kShopNameLines = 6;
constexpr int kTopLinesReread = 4;
constexpr int kLeastTopLineLetters = 3;

// `readings` with only the words of letters that `api`'s languages know:
// another language's letters ("ÜNE" for "ONE") are no reading of this
// page's words, and amounts and dates are not what the second reading is
// for (its recogniser reads "5.31" as "5:31" more confidently).
WordReadings lettersKnownTo(const tesseract::TessBaseAPI& api, WordReadings readings);

// The first lines of the body that hold letters, where a shop's name is
// printed, read again each on its own from `original`, enlarged, with a
// global threshold: a single misread letter loses the name ("KATSON" for
// "KAISON"), and the scan's own grey at another size often holds it. A
// second reading counts when it has as many words and is more confident;
// its words then take the places of the first reading's, whose boxes stay
// (the enlarged line's box takes in some of its neighbours' ink and could
// move it into the next row). Lines already read again are left alone.
// With `second`, the Latin script's recogniser, each line that the enlarged
// reading read otherwise than the block is read once more in the same way,
// and each word of that reading more confident than the word kept takes its
// place: the two recognisers misread different letters of print the size of
// a shop's name. A line the block is sure of, or that both readings read
// alike, is left to them. The lines are read at once on `engines`, and by
// `second` on a thread of its own, each line as soon as its enlarged reading
// is in; the words are then chosen line by line, as when read in turn.
foundation::Result<Rereadings, RecognitionError>
rereadTopLines(const PageEngines& engines, const QImage& picture, const QTransform& toImage, int imageHeight,
               StopCondition& condition, const QList<LineSpan>& spans, const QList<RecognizedLine>& lines,
               const QImage& original, const Rereadings& done, tesseract::TessBaseAPI* second);

// What is read again after the body's reading: the lines replaced, and the
// lines found among those dropped.
struct LinesReadAgain {
    Rereadings rereadings;
    QList<RecognizedLine> missed;
};

// The doubtful lines and sure lines of numbers (rereadDoubtfulLines), the top
// lines (rereadTopLines, of the lines that keep the block's reading), the
// leading marks left out (dropLeadingMarks, adding to `dropped`) and the
// dropped lines (rereadDroppedLines), read as those stages in turn read them,
// in one queue on `engines` at once: the lines that decide the top lines
// first, then the top lines, then the rest, the largest first, the dropped
// lines among them. Until the top lines are known, the lines that may be top
// lines are read; once known, the others are left. The leading marks' lines,
// known only at the end, are read last.
foundation::Result<LinesReadAgain, RecognitionError>
rereadAfterBody(const PageEngines& engines, const QImage& picture, const QTransform& toImage, int imageHeight,
                StopCondition& condition, const QList<LineSpan>& spans, const QList<RecognizedLine>& lines,
                const QImage& original, tesseract::TessBaseAPI* second, QList<QRect> dropped,
                double letterHeight);

} // namespace qb::platform::recognition
