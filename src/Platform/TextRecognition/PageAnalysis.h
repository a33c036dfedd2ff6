#pragma once

// Page analysis: the grey picture that recognition reads of a caller's
// image, and the page prepared from it (paper evened out, thresholded
// softly, cut to its text, scaled to the letters' height, straightened,
// cleared of pen strokes and printed rules), with the body's letter height
// that the later stages measure by.

#include "Platform/TextRecognition/PixelSteps.h"

#include <QImage>
#include <QTransform>

namespace qb::platform::recognition {

// The grey picture that recognition reads of `image`, an image with no
// transparency: its luminance, or where the print is coloured (purple or
// blue ink), each pixel's place between the colours of the paper and of the
// print, taken from the brighter half of the pixels and the darkest few,
// with marks of other colours (a red pen over blue print) turned towards
// the paper. Paper and print keep the grey levels of their luminance. A
// grey image, one with black print on tinted paper, and one whose darkest
// pixels of all are not of the print's colour (black print on a receipt on
// coloured cloth) come out as their luminance.
QImage printGrey(const QImage& image, int threads = pixelThreads());

// The picture recognition reads, transparent parts laid on white.
QImage greyImage(const QImage& image, int threads = pixelThreads());

// Rules printed in grey (a faded dashed separator, a date's dotted
// underline) stay below the threshold at which rules are looked for, and
// the recogniser reads the row above them with the rule as one line of
// nothing ("8005/2018" at no confidence, the rest of the row lost). Looked
// for in the lighter ink too, such a rule is told from the rows of print,
// whose grey fringes join there into long runs as well, by its thinness:
// such rules of `picture`, whose letters are `letterHeight` high, are made
// white.
void removeFaintRules(QImage& picture, double letterHeight);

// Pen strokes on the paper (a total circled, a tick, a line struck under a
// date) in `picture` (8-bit grey), whose letters are `letterHeight` high:
// marks of ink darker than 128, 8-connected, at least two letters tall and
// wide, at most eight tall and half the picture wide, with ink over less
// than 0.15 of their box, made white. The marks are found on up to
// `threads` threads.
void removePenStrokes(QImage& picture, double letterHeight, int threads = 1);

// The picture the recogniser reads, the map from the caller's picture
// (pixels, y down) into it, and the height of its body text (0 when
// unknown).
struct PreparedPage {
    QImage picture;
    QTransform fromImage;
    double letterHeight = 0;
};

// `picture`, the grey picture of a page with its barcodes painted out,
// prepared for the recogniser: its paper divided out, smoothed and pushed
// towards black and white around its local threshold, cut to its text,
// scaled so that its letters are of a height the recogniser reads well,
// turned level, and its pen strokes and printed rules made white.
PreparedPage preparePage(const QImage& picture, int threads = pixelThreads());

} // namespace qb::platform::recognition
