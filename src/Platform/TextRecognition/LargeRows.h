#pragma once

// Rows of large print: a shop's name or an amount printed much larger than
// the body, which recognition of one uniform block leaves out, found in the
// prepared page, painted out of the body's picture and read on their own at
// a letter height of their own, with a second opinion and, for an amount
// they lose, once more from the scan as it came.

#include "Platform/Foundation/Result.h"
#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/LineFinding.h"
#include "Platform/TextRecognition/Rereading.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QTransform>

#include <tesseract/baseapi.h>

namespace qb::platform::recognition {

// Rows of large print are read with letters of this height, enlarged at most
// by the second figure: the thick strokes of a shop's name printed large
// keep their counters open better than at the body's size.
constexpr double kLargeRowLettersTarget = 40;
constexpr double kMostLargeRowUpscale = 2;

// Least confidence of every word read from a row of large print: what is
// large on a receipt and not the shop's name is mostly a logo, a stamp or
// handwriting, which the recogniser reads as confident-looking words.
constexpr float kLeastLargeTextConfidence = 50;
// A line of large print whose words have at most this many letters, and no
// digits, is read as text only above the second figure's mean confidence.
constexpr int kMostShortLargeTextLetters = 3;
constexpr float kLeastShortLargeTextConfidence = 65;
// A piece of a picture read on its own is given to the recogniser with a
// white border of so many pixels.
constexpr int kLargeTextPadding = 16;

// A row of letters printed much larger than the body text, in the prepared
// picture, with the median height of its letters.
struct LargeText {
    QRect box;
    double letterHeight = 0;
};

// Rows of marks much taller than the body text: a shop's name or a heading
// printed large, which recognition of one uniform block of body text leaves
// out. Single marks (a logo's symbol, a stray blot) are left alone, and so
// are the capitals and tall letters of body text. `picture` is the prepared
// page, `bodyLetterHeight` its body's letter height; none when that is 0.
// The picture's marks are found on up to `threads` threads.
QList<LargeText> largeTextRows(const QImage& picture, double bodyLetterHeight, int threads = 1);

// The lines of each of `rows`, rows of large print of `page`, the prepared
// picture that `toImage` maps into the caller's picture, in their order, read
// at once on `engines`: each read on its own at kLargeRowLettersTarget,
// enlarged at most kMostLargeRowUpscale times, with a global threshold and
// words of kLeastLargeTextConfidence at least; with `second`, the Latin
// script's recogniser (used by one row at a time), its more confident words
// of letters; without lines of a few doubtful letters (a logo, a note in
// pen); and, where that holds digits but no amount or nothing at all, read
// again from `original`, the scan as it came, when that gives an amount (see
// the notes). The other readings of their amounts and dates go into
// `amounts`, row after row.
foundation::Result<QList<QList<RecognizedLine>>, RecognitionError>
readLargeRows(const PageEngines& engines, tesseract::TessBaseAPI* second, const QImage& page,
              const QImage& original, const QList<LargeText>& rows, const QTransform& toImage,
              int imageHeight, StopCondition& condition, AmountReadings& amounts);

} // namespace qb::platform::recognition
