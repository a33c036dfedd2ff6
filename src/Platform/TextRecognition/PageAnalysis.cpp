// Page analysis: the picture the recogniser reads. Notes (figures on the rendered
// photos, the generated scans and the 126 real scans as the overview in
// TextRecognizer.cpp gives them):
//
// - Thresholding: Sauvola, locally. The global threshold puts the table on
//   the text's side, finds no text at all on most tilted photos, and on one
//   noisy photo ran for 13 minutes.
// - Straightening: the skew is measured on the Sauvola binarisation
//   (leptonica's sweep and search over +-20 degrees) and the picture turned
//   level before recognition; tesseract reads little from lines tilted 8
//   degrees or more (without it, tilted sets: words 83% 73%, rows 67% 47%).
//   The boxes are turned back afterwards, so they come out slanted in the
//   caller's picture, as the row grouping expects.
// - Paper (scans): the grey picture is first divided by the brightness of
//   its paper, the brightest level around each pixel, so that faded print,
//   shadows and creases stand on an even white page. Without it Sauvola's
//   threshold lies below faint print and finds no letters at all (poor
//   scans: words 32% -> 38%; one receipt of 34 rows gave none).
// - Dot-matrix print (real scans): letters printed as grids of dots, often
//   faint, fall apart under the page's threshold into pieces, and the page's
//   letters are measured as the pieces: five of the 126 scans (three in purple
//   ink) measure 6 to 8 pixels, their letters 13 to 17, so that the body is
//   enlarged, and judged by the steps that go by the letters' height (rows of
//   large print, printed rules), as if its letters were a third to a half as
//   tall. The faintest of them, its measure set by hand to its letters' height,
//   read most of its rows ("TAHAN BERKELEY", "Total Sales {inclusive GST) RN
//   41.50" where it read noise) but no field more. Tried and left, as none
//   raised a field: the ink grown by a pixel all round (the darkest of 3 x 3)
//   before thresholding, on pages whose marks then measure 1.5 times as tall or
//   more, less the pixels grown (three of the five; the marks of other print
//   grow by those pixels and little more, and the faintest page's pieces stay
//   apart), read from the grown picture at the grown measure: rows read exactly
//   3095 -> 3104 of 3696, words 50.5% both, time unchanged (median 1.58 s
//   both), but merchants and dates 67 118 -> 66 117 (a letter and a digit of
//   two such pages misread), totals 87 both; those pages read at the grown
//   measure from the picture as it was: rows 3110, words 50.6%, merchants and
//   dates unchanged, but totals 87 -> 86 (a total row lost its amount), and
//   enlarged as at the old measure, a total misread; read from the grown
//   picture at the old measure, from a picture halfway between grown and not,
//   or grown by two pixels: each lost a date or a total of those three pages; a
//   3 x 3 mean once to three times in place of growing the ink: the dots of
//   faint print fade into the paper, and the faintest page read worse still
//   (its measure 6 -> 8 to 10). The date row lost on another dot-matrix page
//   has a hyphen printed as one light dot, which no joining brings back; that
//   page's ink grown by hand read its total ("141.50", read "141.5¢") but lost
//   its shop's name.
// - Recognition input: the grey picture smoothed over 3 x 3 pixels and then
//   pushed towards black and white around its Sauvola threshold (window 51
//   pixels, k 0.2, lowered from 0.35 for faint print: poor scans 38% -> 50%
//   of words, good ones unchanged; a soft threshold, 60 grey levels wide). From raw grey,
//   the dark table at the end of a line reaches the line's picture and
//   spoils the amount next to it (amounts 99% 84% 94% 67%); a hard
//   black-and-white picture loses blurred small print (words 94% 93% 90%
//   67%).
// - Text size: letters over 40 pixels high are scaled down to 30, which
//   saves time and reads slightly better. Letters under 20 pixels are
//   scaled up to 26, at most three times (scans: good scans 86% -> 91% of
//   words), but a grainy picture at most twice, as its grain grows into
//   letters of its own (poor scans 47% at three times, 51% at two). Marks
//   from 4 pixels up count as letters when measuring, so that print 8
//   pixels high is measured at all.
// - Text area (scans): the table or scanner bed around the receipt is cut
//   off before scaling; it only costs time (0.72 -> 0.61 s a good scan).
// - Grey scale: recognition works on luminance; transparent parts are laid on
//   white first so that they do not turn black. Real scans are printed in
//   coloured ink too (blue thermal print, purple dot-matrix print on pink
//   paper), and carry pens and stamps of other colours. Where the print is
//   coloured, the grey is each pixel's place on the line from the paper's
//   colour (the mean of the brighter half of the pixels) to the print's (of
//   the darkest 3%), less its distance from that line, paper and print
//   keeping their luminance: a red pen over blue print turns towards the
//   paper. Print is coloured when its difference from the paper lies 0.1 of
//   its length off grey, and so does that of the darkest 0.5% of the pixels:
//   in a photo, sparse black print on a receipt lying on coloured cloth
//   leaves the cloth among the darkest 3%, and without that check the print
//   came out grey 72 to 116 where its luminance is 25, lighter than the
//   cloth. 4 of the 126 real scans pass; grey scans, and black print on
//   tinted paper, keep their luminance exactly. Dates 117 -> 118, merchants,
//   totals and words read exactly (50.5%) unchanged, time unchanged.
//   Luminance already weighs the channels where blue and purple print differ
//   most from the paper, so no channel and no such line gives these inks more
//   contrast; and where a blue print's letters come out with their tops
//   missing ("buardian", "TUIAL"), the print itself lacks them. Tried and
//   left: every page of some colour (23 scans of mean chroma 0.0125 and more,
//   black print on tinted paper among them) taken this way: of those 23,
//   merchants 11 -> 9, dates 21 -> 20, totals 17 -> 15; with the 0.1 gate, on
//   the same 23, the channel of most contrast (merchants 11 -> 10, dates 21
//   -> 22), the line without the distance from it (no field changed), the
//   distance counted half or twice (merchants 10; merchants 10, dates 22,
//   totals 16), the print stretched to black (merchants 10), a gate of 0.05
//   that takes in the faint purple print too (dates 22, totals 16; the
//   darkest pixels of that print are nearly grey against pink paper); and the
//   ends set to the grey levels of the image library's luminance, which
//   weighs the channels after gamma, rather than to linear weights of their
//   colours (merchants 66, dates 117 on the whole set: specks above one
//   shop's name came out as a line), or for the photo's sake, rather than the
//   check of the darkest pixels, each pixel darker than the print kept at its
//   luminance where that is darker (dates 117, totals 86): on these few scans
//   the change is close to the noise.
// - Threads: the pixel steps (the grey picture's luminance, its check for
//   colour and its print's histogram, the paper, the smoothing, Sauvola's
//   thresholds, the soft threshold and the grain) run in strips of rows on
//   up to four threads, each strip writing its own rows only, sums kept in
//   whole numbers, Sauvola's sliding sums started afresh in each strip, and
//   the grain's median taken from counts of each difference: the same page
//   to the pixel on one thread or many, and the same rows of all 126 scans.
//   With the barcodes read beside the preparation (TextRecognizer.cpp), the
//   time from the caller's picture to the page's reading on the 40 scans
//   nearest the median went from 85 to 110 ms to 48 to 70 ms (one thread
//   against four, in pairs, load 10 to 15), the grey picture 11 -> 5.5 ms,
//   the preparation 54 -> about 40 ms. Tried and left: the picture converted
//   to RGB32 in strips before the image library's smooth scaling and back
//   after it (it scales grey pictures otherwise: 17 of 40 scans read other
//   rows). Left alone: measuring letters and skew, pen strokes (leptonica's
//   connected components, 5 to 8 ms each) and the smooth scaling (10 to
//   20 ms on the scans enlarged).
//   Measured again step by step on those 40 scans (one scan at a time, load
//   7.5 to 8): before the body's reading 44.5 ms (median; 51.7 in a run at
//   load 7.8), of which the decoding 6, the grey picture 3.8, the
//   preparation 27.7 (barcodes beside it 14.2), rows of large print 3.6. Of
//   the preparation, the paper 3.1, smoothing 1.4, Sauvola 2.1, the letters'
//   measure 1.9 and the skew 1.8 one after the other, pen strokes 4.9 (the
//   black-and-white picture 1.5, its connected components with every mark's
//   pixels 3.1), rules 1.7, and on the half of the pages enlarged the scaling
//   4 to 43. Now the black-and-white pictures (letters, pen strokes, large
//   rows) are made 32 pixels at a time and in strips (1.5 -> 0.17 ms each);
//   the skew is searched for on a copy of the picture beside the rest of the
//   preparation up to the turn (leptonica counts references without a lock);
//   pen strokes are told from the marks' boxes alone, the few boxes shaped
//   like strokes then looked at pixel by pixel, a mark of the box taken where
//   it spans the box and touches no ink outside it (the marks with that box:
//   4.9 -> 1.8 ms); the rules are whitened in strips (1.7 -> 0.8). The same
//   page to the pixel (tests hold the strokes to leptonica's every-mark
//   answer and the black and white to each pixel's), every row of the 126
//   scans the same; before the body's reading 44.5 -> 31.3 ms (median), the
//   preparation 27.7 -> 18.8, large rows 3.6 -> 2.0. The study's median one
//   scan at a time, in three pairs over the 126 scans (load 6 to 8, the
//   last pair in the other order): 0.729 -> 0.691, 0.707 -> 0.664 and
//   0.656 -> 0.629 s, against the command's 0.715 / 0.696, 0.692 / 0.634
//   and 0.688 / 0.614 s in the same runs, so 1.020 -> 0.992, 1.022 -> 1.048
//   and 0.954 -> 1.024 times the command's: its own median moved by up to 9%
//   between runs, more than the time gained. Tried and left:
//   the turn drawn in strips, a painter clipped to each (the same pixels up
//   to 10 degrees, others beyond 11), and the scaling so (other pixels at
//   some sizes: the painter steps through a scaled picture's rows from its
//   clip's first). Left alone: the decoding (5.8 ms, the image library's
//   JPEG decoder, one pass), the grey picture (3.1) and the scaling.

#include "Platform/TextRecognition/PageAnalysis.h"

#include "Platform/TextRecognition/Leptonica.h"
#include "Platform/TextRecognition/PixelSteps.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qb::platform::recognition {

namespace {

// Sauvola binarisation: half-width of the window and the k factor.
constexpr int kSauvolaHalfWindow = 25;
constexpr float kSauvolaFactor = 0.2f;
// Width in grey levels of the soft threshold given to the recogniser.
constexpr int kSoftThresholdWidth = 60;

// Letter heights (median height of the marks on the page, in pixels).
constexpr double kLargeLetters = 40;
constexpr double kLargeLettersTarget = 30;

constexpr double kSmallLetters = 20;
constexpr double kSmallLettersTarget = 26;
constexpr double kMaximumUpscale = 3;
// Enlarging a grainy picture makes letters of its grain: such pictures are
// enlarged at most twice. Grain is the median difference of neighbouring
// paper pixels, in grey levels.
constexpr double kMaximumGrainyUpscale = 2;
constexpr int kGrainyPaper = 5;
// The text area: found from this many marks at least, leaving out this share
// of them on each side, with a margin of so many letter heights; used when
// it is less than this share of the picture.
constexpr std::size_t kLeastMarksForTextArea = 50;
constexpr double kTextAreaOutliers = 0.002;
constexpr double kTextAreaMarginInLetters = 4;
constexpr double kLeastTextAreaShare = 0.85;
// Marks lower than this are specks, not letters.
constexpr int kLeastMarkHeight = 4;
// Letters are measured with vertical gaps up to this many pixels less one
// closed: faded thermal print breaks a letter into pieces stacked one above
// another, each of which would count as a short letter of its own.
constexpr int kMarkClosing = 5;
// The paper's brightness is sampled in blocks of a 150th of the picture's
// longer side (at least 6 pixels) and spread over 5 x 5 blocks.
constexpr int kPaperBlocksAlong = 150;
constexpr int kLeastPaperBlock = 6;
constexpr int kPaperReach = 2;
constexpr qint64 kMaximumScaledPixels = 24'000'000;

// A mark at least this many letter heights tall and wide, at most the
// second figure tall, with ink over less than this share of its box, is a
// pen stroke.
constexpr double kPenStrokeInLetters = 2;
constexpr double kMostPenStrokeInLetters = 8;
constexpr double kPenStrokeInk = 0.15;

// Horizontal runs of ink at least this many letter heights long, once gaps
// of the second figure's letter heights are closed, are printed rules:
// words have spaces wider than that gap, and no word's letters join over
// so long a run.
constexpr double kRuleInLetters = 10;
constexpr double kRuleGapInLetters = 0.35;
// Rules are looked for again in ink lighter than this grey, taking only
// those at most the second figure's letter heights thick.
constexpr int kFaintRuleLevel = 192;
constexpr double kMostFaintRuleInLetters = 0.4;
constexpr int kFaintRuleEdge = 2;

// Skew search range and the least skew and confidence worth turning for.
constexpr float kSkewSweepDegrees = 20;
constexpr double kLeastSkewDegrees = 1;
constexpr float kLeastSkewConfidence = 1.5f;

// Share of a page's pixels, the darkest, taken for the colour of its print.
constexpr double kInkShare = 0.03;
// The darkest of all, which must be of the print's colour as well.
constexpr double kDarkestInkShare = 0.005;
// Print is coloured when its difference from the paper's colour lies this far
// off grey (its part off grey over its length): purple or blue print, not
// black print on tinted paper or a scan's colour cast.
constexpr double kColouredPrint = 0.1;

// Whether the colour difference `axis` is that of coloured print.
bool offGrey(const std::array<double, 3>& axis)
{
    const double length2 = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    const double mean = (axis[0] + axis[1] + axis[2]) / 3;
    double offGrey2 = 0;
    for (int c = 0; c < 3; ++c)
        offGrey2 += (axis[c] - mean) * (axis[c] - mean);
    return length2 >= 1 && offGrey2 >= kColouredPrint * kColouredPrint * length2;
}

// `image` converted to `format` as the image library converts it, strips of
// rows converted beside each other: between these formats, with no colour
// space, each pixel's conversion is that of its colour alone.
QImage convertedInStrips(const QImage& image, QImage::Format format, int threads)
{
    const auto plain = [](QImage::Format f) {
        return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_Grayscale8;
    };
    if (threads <= 1 || !plain(image.format()) || !plain(format) || image.colorSpace().isValid())
        return image.convertToFormat(format);
    if (image.format() == format)
        return image;
    QImage result(image.size(), format);
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    const auto rowBytes = std::size_t(result.width()) * std::size_t(result.depth() / 8);
    inStrips(image.height(), threads, [&](int first, int end) {
        // A view of the strip's rows, converted without a copy of them.
        const QImage strip(image.constScanLine(first), image.width(), end - first, image.bytesPerLine(),
                           image.format());
        const QImage converted = strip.convertToFormat(format);
        for (int y = first; y < end; ++y)
            std::memcpy(result.scanLine(y), converted.constScanLine(y - first), rowBytes);
    });
    return result;
}

// Whether every pixel of `image` is grey, strips looked at beside each other.
bool isGrey(const QImage& image, int threads)
{
    const bool plain = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    if (threads <= 1 || !plain)
        return image.isGrayscale();
    std::atomic_bool grey{true};
    inStrips(image.height(), threads, [&](int first, int end) {
        for (int y = first; y < end && grey.load(std::memory_order_relaxed); ++y) {
            const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (!qIsGray(pixels[x])) {
                    grey = false;
                    return;
                }
            }
        }
    });
    return grey;
}

} // namespace

QImage printGrey(const QImage& image, int threads)
{
    const QImage luminance = convertedInStrips(image, QImage::Format_Grayscale8, threads);
    if (isGrey(image, threads))
        return luminance;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    // Colour sums per luminance level, for the paper's and the print's
    // colour: whole numbers, so the strips' sums add up to the same in any
    // order.
    struct Histogram {
        std::array<qint64, 256> count{};
        std::array<std::array<qint64, 3>, 256> sums{};
    };
    Histogram histogram;
    std::mutex adding;
    inStrips(height, threads, [&](int first, int end) {
        Histogram strip;
        for (int y = first; y < end; ++y) {
            const QRgb* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            const uchar* levels = luminance.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                const int level = levels[x];
                strip.count[level] += 1;
                strip.sums[level][0] += qRed(pixels[x]);
                strip.sums[level][1] += qGreen(pixels[x]);
                strip.sums[level][2] += qBlue(pixels[x]);
            }
        }
        std::lock_guard lock(adding);
        for (int level = 0; level < 256; ++level) {
            histogram.count[level] += strip.count[level];
            for (int c = 0; c < 3; ++c)
                histogram.sums[level][c] += strip.sums[level][c];
        }
    });
    std::array<double, 256> count{};
    std::array<std::array<double, 3>, 256> sums{};
    for (int level = 0; level < 256; ++level) {
        count[level] = double(histogram.count[level]);
        for (int c = 0; c < 3; ++c)
            sums[level][c] = double(histogram.sums[level][c]);
    }
    const double total = double(width) * double(height);
    std::array<double, 3> paper{};
    std::array<double, 3> ink{};
    std::array<double, 3> darkest{};
    double paperCount = 0;
    double inkCount = 0;
    double darkestCount = 0;
    double seen = 0;
    for (int level = 0; level < 256; ++level) {
        const bool inInk = seen < total * kInkShare;
        const bool inDarkest = seen < total * kDarkestInkShare;
        const bool inPaper = seen + count[level] > total / 2;
        for (int c = 0; c < 3; ++c) {
            ink[c] += inInk ? sums[level][c] : 0;
            darkest[c] += inDarkest ? sums[level][c] : 0;
            paper[c] += inPaper ? sums[level][c] : 0;
        }
        inkCount += inInk ? count[level] : 0;
        darkestCount += inDarkest ? count[level] : 0;
        paperCount += inPaper ? count[level] : 0;
        seen += count[level];
    }
    if (inkCount == 0 || darkestCount == 0 || paperCount == 0)
        return luminance;
    std::array<double, 3> axis{};
    std::array<double, 3> darkestAxis{};
    for (int c = 0; c < 3; ++c) {
        ink[c] /= inkCount;
        paper[c] /= paperCount;
        axis[c] = paper[c] - ink[c];
        darkestAxis[c] = paper[c] - darkest[c] / darkestCount;
    }
    // In a photo, sparse black print on a receipt lying on coloured cloth
    // leaves the cloth among the darkest pixels; the darkest of all are the
    // print's, so they must be of its colour too.
    if (!offGrey(axis) || !offGrey(darkestAxis))
        return luminance;
    const auto luminanceOf = [](const std::array<double, 3>& colour) {
        return 0.299 * colour[0] + 0.587 * colour[1] + 0.114 * colour[2];
    };
    const double paperLevel = luminanceOf(paper);
    const double inkLevel = luminanceOf(ink);
    const double length2 = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];

    // Each pixel's place between paper (0) and print (1) on the line through
    // their colours, less its distance from that line: ink of another colour
    // (a pen, a stamp) is no print. The two ends keep their luminance, and
    // a pixel lighter than the paper stays lighter, by at most its distance.
    QImage result(width, height, QImage::Format_Grayscale8);
    const double length = std::sqrt(length2);
    inStrips(height, threads, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const QRgb* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            uchar* target = result.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const double away[3] = {paper[0] - qRed(pixels[x]), paper[1] - qGreen(pixels[x]),
                                        paper[2] - qBlue(pixels[x])};
                const double along = (away[0] * axis[0] + away[1] * axis[1] + away[2] * axis[2]) / length2;
                double aside2 = 0;
                for (int c = 0; c < 3; ++c)
                    aside2 += (away[c] - along * axis[c]) * (away[c] - along * axis[c]);
                const double aside = std::sqrt(aside2) / length;
                const double darkness = along > 0 ? std::max(along - aside, 0.0) : std::max(along, -aside);
                const double level = paperLevel - darkness * (paperLevel - inkLevel);
                target[x] = uchar(std::clamp(std::lround(level), 0L, 255L));
            }
        }
    });
    return result;
}

QImage greyImage(const QImage& image, int threads)
{
    if (!image.hasAlphaChannel())
        return printGrey(image, threads);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return printGrey(flat, threads);
}

namespace {

// A 3 x 3 mean, edge pixels repeated outwards: light smoothing against
// sensor noise and JPEG artefacts.
QImage smoothed(const QImage& grey, int threads)
{
    Q_ASSERT(grey.format() == QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    std::vector<quint16> across(std::size_t(width) * std::size_t(height));
    inStrips(height, threads, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* source = grey.constScanLine(y);
            quint16* sums = across.data() + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x)
                sums[x] =
                    quint16(source[std::max(x - 1, 0)] + source[x] + source[std::min(x + 1, width - 1)]);
        }
    });
    QImage result(width, height, QImage::Format_Grayscale8);
    const auto row = [&](int y) { return across.data() + std::size_t(y) * std::size_t(width); };
    inStrips(height, threads, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const quint16* above = row(std::max(y - 1, 0));
            const quint16* here = row(y);
            const quint16* below = row(std::min(y + 1, height - 1));
            uchar* target = result.scanLine(y);
            for (int x = 0; x < width; ++x)
                target[x] = uchar((above[x] + here[x] + below[x] + 4) / 9);
        }
    });
    return result;
}

// The grey picture divided by the brightness of its paper, so that faded
// print, shadows, creases and uneven light stand on an even white page:
// the brightest level of each block, spread over its neighbours (so that
// a block inside a letter still finds paper) and smoothed, then
// interpolated between block centres.
QImage flattened(const QImage& grey, int threads)
{
    Q_ASSERT(grey.format() == QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    const int block = std::max(kLeastPaperBlock, std::max(width, height) / kPaperBlocksAlong);
    const int columns = (width + block - 1) / block;
    const int rows = (height + block - 1) / block;
    const auto cell = [columns](int row, int column) { return std::size_t(row) * columns + column; };
    std::vector<int> brightest(std::size_t(columns) * rows, 0);
    // In strips of whole rows of blocks, each of which writes only its own.
    inStrips(
        rows, threads,
        [&](int firstRow, int endRow) {
            for (int y = firstRow * block; y < std::min(height, endRow * block); ++y) {
                const uchar* line = grey.constScanLine(y);
                int* cells = brightest.data() + cell(y / block, 0);
                for (int x = 0; x < width; ++x)
                    cells[x / block] = std::max<int>(cells[x / block], line[x]);
            }
        },
        std::max(1, 64 / block));
    std::vector<int> spread(brightest.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            int best = 0;
            for (int dr = -kPaperReach; dr <= kPaperReach; ++dr) {
                for (int dc = -kPaperReach; dc <= kPaperReach; ++dc)
                    best = std::max(
                        best,
                        brightest[cell(std::clamp(r + dr, 0, rows - 1), std::clamp(c + dc, 0, columns - 1))]);
            }
            spread[cell(r, c)] = best;
        }
    }
    std::vector<float> paper(spread.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            int sum = 0;
            int count = 0;
            for (int rr = std::max(0, r - 1); rr <= std::min(rows - 1, r + 1); ++rr) {
                for (int cc = std::max(0, c - 1); cc <= std::min(columns - 1, c + 1); ++cc) {
                    sum += spread[cell(rr, cc)];
                    ++count;
                }
            }
            // A black page has no paper to divide by.
            paper[cell(r, c)] = std::max(16.0f, float(sum) / float(count));
        }
    }
    QImage result(width, height, QImage::Format_Grayscale8);
    // Where each column stands between block centres: the same for every row.
    std::vector<int> firstColumn(static_cast<std::size_t>(width));
    std::vector<int> secondColumn(static_cast<std::size_t>(width));
    std::vector<float> columnWeight(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const float fx = std::clamp((float(x) + 0.5f) / float(block) - 0.5f, 0.0f, float(columns - 1));
        const int c0 = int(fx);
        firstColumn[std::size_t(x)] = c0;
        secondColumn[std::size_t(x)] = std::min(c0 + 1, columns - 1);
        columnWeight[std::size_t(x)] = fx - float(c0);
    }
    inStrips(height, threads, [&](int first, int end) {
        std::vector<float> across(static_cast<std::size_t>(columns));
        for (int y = first; y < end; ++y) {
            const float fy = std::clamp((float(y) + 0.5f) / float(block) - 0.5f, 0.0f, float(rows - 1));
            const int r0 = int(fy);
            const int r1 = std::min(r0 + 1, rows - 1);
            const float wy = fy - float(r0);
            for (int c = 0; c < columns; ++c)
                across[std::size_t(c)] = paper[cell(r0, c)] * (1 - wy) + paper[cell(r1, c)] * wy;
            const uchar* source = grey.constScanLine(y);
            uchar* target = result.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const auto at = std::size_t(x);
                const float wx = columnWeight[at];
                const float level = across[std::size_t(firstColumn[at])] * (1 - wx) +
                                    across[std::size_t(secondColumn[at])] * wx;
                target[x] = uchar(std::clamp(int(float(source[x]) * 255.0f / level + 0.5f), 0, 255));
            }
        }
    });
    return result;
}

// The median difference between neighbouring pixels of paper (bright ones):
// sensor noise and paper grain, in grey levels.
int paperGrain(const QImage& grey, int threads)
{
    // Counted per difference in strips of row pairs: a median of counts
    // needs no list of every difference.
    std::array<qint64, 256> counts{};
    std::mutex adding;
    inStrips((grey.height() + 1) / 2, threads, [&](int firstPair, int endPair) {
        std::array<qint64, 256> strip{};
        for (int y = 2 * firstPair; y < std::min(grey.height(), 2 * endPair); y += 2) {
            const uchar* line = grey.constScanLine(y);
            for (int x = 0; x + 1 < grey.width(); x += 2) {
                if (line[x] > 200 && line[x + 1] > 200)
                    ++strip[std::size_t(std::abs(int(line[x]) - int(line[x + 1])))];
            }
        }
        std::lock_guard lock(adding);
        for (std::size_t d = 0; d < counts.size(); ++d)
            counts[d] += strip[d];
    });
    qint64 total = 0;
    for (qint64 count : counts)
        total += count;
    if (total == 0)
        return 0;
    // The element std::nth_element would put at the middle of the list.
    const qint64 middle = total / 2;
    qint64 below = 0;
    for (std::size_t d = 0; d < counts.size(); ++d) {
        below += counts[d];
        if (below > middle)
            return int(d);
    }
    return 255;
}

// Sauvola's threshold of every pixel: with m the mean and s the standard
// deviation of the grey values in a square window around it (cut off at the
// picture's edges), m * (1 + k * (s / 128 - 1)). Sliding sums keep it linear
// in the number of pixels.
QImage sauvolaThresholds(const QImage& grey, int threads)
{
    Q_ASSERT(grey.format() == QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    const int radius = kSauvolaHalfWindow;
    QImage thresholds(width, height, QImage::Format_Grayscale8);
    // Each strip starts its sliding sums afresh: whole numbers, the same
    // whichever row they slid from.
    inStrips(height, threads, [&](int firstRow, int endRow) {
        // Sums over the window's rows, per column: at most 51 * 255 * 255.
        std::vector<qint32> columnSums(std::size_t(width), 0);
        std::vector<qint32> columnSquares(std::size_t(width), 0);
        const auto addRow = [&](int y, int sign) {
            const uchar* source = grey.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                const int value = source[x];
                columnSums[x] += sign * value;
                columnSquares[x] += sign * value * value;
            }
        };
        for (int y = std::max(0, firstRow - radius); y <= std::min(firstRow + radius, height - 1); ++y)
            addRow(y, 1);
        std::vector<qint64> sumsBefore(std::size_t(width) + 1, 0);
        std::vector<qint64> squaresBefore(std::size_t(width) + 1, 0);
        // Each window's sums (at most 51 * 51 * 255 * 255) and pixel count.
        std::vector<qint32> windowSums(static_cast<std::size_t>(width));
        std::vector<qint32> windowSquares(static_cast<std::size_t>(width));
        std::vector<qint32> windowCounts(static_cast<std::size_t>(width));

        for (int y = firstRow; y < endRow; ++y) {
            if (y > firstRow) {
                if (y + radius < height)
                    addRow(y + radius, 1);
                if (y - radius - 1 >= 0)
                    addRow(y - radius - 1, -1);
            }
            const int rows = std::min(height - 1, y + radius) - std::max(0, y - radius) + 1;
            // Sums of the columns before each one: a window's sum is the
            // difference of two, with no branch at the picture's edges.
            for (int x = 0; x < width; ++x) {
                sumsBefore[std::size_t(x) + 1] = sumsBefore[std::size_t(x)] + columnSums[std::size_t(x)];
                squaresBefore[std::size_t(x) + 1] =
                    squaresBefore[std::size_t(x)] + columnSquares[std::size_t(x)];
            }
            for (int x = 0; x < width; ++x) {
                const auto first = std::size_t(std::max(0, x - radius));
                const auto end = std::size_t(std::min(width - 1, x + radius)) + 1;
                windowSums[std::size_t(x)] = qint32(sumsBefore[end] - sumsBefore[first]);
                windowSquares[std::size_t(x)] = qint32(squaresBefore[end] - squaresBefore[first]);
                windowCounts[std::size_t(x)] = rows * int(end - first);
            }
            uchar* target = thresholds.scanLine(y);
            int x = 0;
#if defined(__SSE2__)
            // Four windows at a time, with the same single-precision operations
            // in the same order as below, and so the same thresholds.
            const __m128 zero = _mm_setzero_ps();
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 factor = _mm_set1_ps(kSauvolaFactor);
            const __m128 scale = _mm_set1_ps(128.0f);
            const auto load = [](const std::vector<qint32>& values, int at) {
                return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values.data() + at)));
            };
            for (; x + 4 <= width; x += 4) {
                const __m128 count = load(windowCounts, x);
                const __m128 mean = _mm_div_ps(load(windowSums, x), count);
                const __m128 variance =
                    _mm_sub_ps(_mm_div_ps(load(windowSquares, x), count), _mm_mul_ps(mean, mean));
                const __m128 deviation = _mm_sqrt_ps(_mm_max_ps(variance, zero));
                const __m128 threshold = _mm_mul_ps(
                    mean, _mm_add_ps(one, _mm_mul_ps(factor, _mm_sub_ps(_mm_div_ps(deviation, scale), one))));
                const __m128i levels = _mm_cvttps_epi32(threshold);
                const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(levels, levels), _mm_setzero_si128());
                const int four = _mm_cvtsi128_si32(bytes);
                std::memcpy(target + x, &four, sizeof four);
            }
#endif
            for (; x < width; ++x) {
                const auto at = std::size_t(x);
                const float count = float(windowCounts[at]);
                const float mean = float(windowSums[at]) / count;
                const float deviation =
                    std::sqrt(std::max(0.0f, float(windowSquares[at]) / count - mean * mean));
                const float threshold = mean * (1 + kSauvolaFactor * (deviation / 128 - 1));
                target[x] = uchar(std::clamp(int(threshold), 0, 255));
            }
        }
    });
    return thresholds;
}

} // namespace

PixPtr binaryBelow(const QImage& grey, const QImage& thresholds, int level, int threads)
{
    PixPtr binary(pixCreate(grey.width(), grey.height(), 1));
    if (!binary)
        return {};
    l_uint32* data = pixGetData(binary.get());
    const int wordsPerLine = pixGetWpl(binary.get());
    const int width = grey.width();
    // The leftmost pixel of a word is its highest bit.
    const auto setWord = [&](l_uint32* line, int x0, const auto& below) {
        const int end = std::min(width, x0 + 32);
        l_uint32 word = 0;
        for (int x = x0; x < end; ++x)
            word |= l_uint32(below(x)) << (31 - (x - x0));
        line[x0 / 32] = word;
    };
#if defined(__SSE2__)
    // 32 pixels compared at once; the mask holds the first pixel in its
    // lowest bit, so its bits are reversed into the word.
    static constexpr auto reversedBytes = [] {
        std::array<l_uint32, 256> table{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            unsigned reversed = 0;
            for (int bit = 0; bit < 8; ++bit)
                reversed |= ((byte >> bit) & 1u) << (7 - bit);
            table[byte] = reversed;
        }
        return table;
    }();
    const auto reversedWord = [](unsigned mask) {
        return (reversedBytes[mask & 0xff] << 24) | (reversedBytes[(mask >> 8) & 0xff] << 16) |
               (reversedBytes[(mask >> 16) & 0xff] << 8) | reversedBytes[(mask >> 24) & 0xff];
    };
    const __m128i flip = _mm_set1_epi8(char(0x80));
    // Bytes compared as unsigned: their top bits flipped, as signed.
    const auto below16 = [&](const uchar* values, __m128i limits) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values)), flip);
        return unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, limits)));
    };
    const int wholeWords = (level >= 1 && level <= 255) || !thresholds.isNull() ? width / 32 : 0;
#else
    const int wholeWords = 0;
#endif
    inStrips(grey.height(), threads, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* source = grey.constScanLine(y);
            l_uint32* line = data + qsizetype(y) * wordsPerLine;
            const uchar* limit = thresholds.isNull() ? nullptr : thresholds.constScanLine(y);
#if defined(__SSE2__)
            const __m128i constant = _mm_xor_si128(_mm_set1_epi8(char(std::clamp(level, 0, 255))), flip);
            for (int w = 0; w < wholeWords; ++w) {
                const int x0 = 32 * w;
                const auto limits = [&](int x) {
                    return limit ? _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(limit + x)),
                                                 flip)
                                 : constant;
                };
                const unsigned mask =
                    below16(source + x0, limits(x0)) | (below16(source + x0 + 16, limits(x0 + 16)) << 16);
                line[w] = reversedWord(mask);
            }
#endif
            for (int x0 = 32 * wholeWords; x0 < width; x0 += 32) {
                if (limit)
                    setWord(line, x0, [&](int x) { return source[x] < limit[x]; });
                else
                    setWord(line, x0, [&](int x) { return source[x] < level; });
            }
        }
    });
    return binary;
}

namespace {

// Pushes every pixel towards black or white around its threshold, keeping a
// ramp of grey `kSoftThresholdWidth` levels wide.
QImage softThreshold(const QImage& grey, const QImage& thresholds, int threads)
{
    // The ramp's value for every difference from -255 to 255.
    std::array<uchar, 511> ramp{};
    for (int difference = -255; difference <= 255; ++difference)
        ramp[std::size_t(difference + 255)] =
            uchar(std::clamp(128 + difference * 128 / kSoftThresholdWidth, 0, 255));
    QImage result(grey.size(), QImage::Format_Grayscale8);
    const int width = grey.width();
    inStrips(grey.height(), threads, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* source = grey.constScanLine(y);
            const uchar* limit = thresholds.constScanLine(y);
            uchar* target = result.scanLine(y);
            for (int x = 0; x < width; ++x)
                target[x] = ramp[std::size_t(int(source[x]) - int(limit[x]) + 255)];
        }
    });
    return result;
}

struct PageMeasure {
    double letterHeight = 0; // 0 when too few marks were found
    QRect text;              // where the letters are; empty when unknown
};

// The area of the marks with a margin, leaving out the few farthest on each
// side (specks on a table around the receipt); empty with too few marks.
QRect textArea(const std::vector<QRect>& marks, double letterHeight, QSize size)
{
    if (marks.size() < kLeastMarksForTextArea || letterHeight <= 0)
        return {};
    std::vector<int> lefts, tops, rights, bottoms;
    for (const QRect& mark : marks) {
        lefts.push_back(mark.left());
        tops.push_back(mark.top());
        rights.push_back(mark.right());
        bottoms.push_back(mark.bottom());
    }
    const auto at = [](std::vector<int>& values, double share) {
        const auto nth = values.begin() + qsizetype(share * double(values.size() - 1));
        std::nth_element(values.begin(), nth, values.end());
        return *nth;
    };
    const int margin = std::max(16, int(kTextAreaMarginInLetters * letterHeight));
    const QRect area(QPoint(at(lefts, kTextAreaOutliers), at(tops, kTextAreaOutliers)),
                     QPoint(at(rights, 1 - kTextAreaOutliers), at(bottoms, 1 - kTextAreaOutliers)));
    return area.adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(0, 0), size));
}

// The letters' height and where they are, of the marks in `binary`.
void measureLetters(Pix* binary, PageMeasure& measure)
{
    // Marks shaped like letters: not specks, not rules or page edges.
    const PixPtr closed(pixCloseBrick(nullptr, binary, 1, kMarkClosing));
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(closed ? closed.get() : binary, 8));
    std::vector<int> heights;
    std::vector<QRect> marks;
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h >= kLeastMarkHeight && h <= 300 && w >= 2 && w <= 2 * h) {
            heights.push_back(h);
            marks.emplace_back(x, y, w, h);
        }
    }
    if (heights.size() >= 10) {
        const auto middle = heights.begin() + qsizetype(heights.size() / 2);
        std::nth_element(heights.begin(), middle, heights.end());
        measure.letterHeight = *middle;
    }
    measure.text = textArea(marks, measure.letterHeight, QSize(pixGetWidth(binary), pixGetHeight(binary)));
}

// The clockwise turn that levels the lines of `binary`; 0 when unsure or
// under a degree.
double skewOf(Pix* binary)
{
    l_float32 angle = 0;
    l_float32 confidence = 0;
    if (binary &&
        pixFindSkewSweepAndSearch(binary, &angle, &confidence, 4, 2, kSkewSweepDegrees, 1.0f, 0.01f) == 0 &&
        confidence >= kLeastSkewConfidence && std::abs(angle) >= kLeastSkewDegrees)
        return angle;
    return 0;
}

double scaleForLetters(double letterHeight, QSize size, bool grainy)
{
    if (letterHeight <= 0)
        return 1;
    if (letterHeight > kLargeLetters)
        return kLargeLettersTarget / letterHeight;
    if (letterHeight < kSmallLetters) {
        double scale =
            std::min(grainy ? kMaximumGrainyUpscale : kMaximumUpscale, kSmallLettersTarget / letterHeight);
        const double pixels = double(size.width()) * size.height();
        scale = std::min(scale, std::sqrt(kMaximumScaledPixels / pixels));
        return std::max(1.0, scale);
    }
    return 1;
}

// The picture turned clockwise by `degrees` about its origin, inside a
// white canvas that holds all of it; `placement` maps into the canvas.
QImage turned(const QImage& grey, double degrees, QTransform& placement)
{
    QTransform rotation;
    rotation.rotate(degrees);
    const QRect bounds = rotation.mapRect(QRectF(grey.rect())).toAlignedRect();
    QImage level(bounds.size(), QImage::Format_Grayscale8);
    level.fill(255);
    QPainter painter(&level);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(-bounds.topLeft());
    painter.setTransform(rotation, true);
    painter.drawImage(0, 0, grey);
    painter.end();
    placement = rotation * QTransform::fromTranslate(-bounds.left(), -bounds.top());
    return level.convertToFormat(QImage::Format_Grayscale8);
}

// Makes white, in `picture`, the ink of the marks of `binary` (its
// black-and-white picture) whose box is `box` and that cover less than
// kPenStrokeInk of it: of the marks found within the box, those that span it
// whole and touch no ink outside it, which are the marks of the page with
// that box.
void whitenThinMarks(QImage& picture, Pix* binary, const QRect& box)
{
    const int w = box.width();
    const int h = box.height();
    const std::unique_ptr<Box, decltype([](Box* b) { boxDestroy(&b); })> clipBox(
        boxCreate(box.x(), box.y(), w, h));
    const PixPtr clipped(clipBox ? pixClipRectangle(binary, clipBox.get(), nullptr) : nullptr);
    if (!clipped)
        return;
    Pixa* pieces = nullptr;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnComp(clipped.get(), &pieces, 8));
    const auto freePieces = qScopeGuard([&] { pixaDestroy(&pieces); });
    const int count = boxes && pieces ? boxaGetCount(boxes.get()) : 0;
    const int pageWidth = int(pixGetWidth(binary));
    const int pageHeight = int(pixGetHeight(binary));
    const auto inkAt = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= pageWidth || y >= pageHeight)
            return false;
        l_uint32 value = 0;
        pixGetPixel(binary, x, y, &value);
        return value != 0;
    };
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, pieceWidth = 0, pieceHeight = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &pieceWidth, &pieceHeight);
        if (x != 0 || y != 0 || pieceWidth != w || pieceHeight != h)
            continue;
        const PixPtr piece(pixaGetPix(pieces, i, L_CLONE));
        l_int32 ink = 0;
        if (!piece || pixCountPixels(piece.get(), &ink, nullptr) != 0 ||
            double(ink) >= kPenStrokeInk * double(w) * double(h))
            continue;
        const l_uint32* data = pixGetData(piece.get());
        const int wordsPerLine = pixGetWpl(piece.get());
        const auto pieceInk = [&](int column, int row) {
            return GET_DATA_BIT(data + qsizetype(row) * wordsPerLine, column) != 0;
        };
        // A part of a larger mark that leaves the box and comes back.
        bool joined = false;
        for (int row = 0; row < h && !joined; ++row) {
            const bool edgeRow = row == 0 || row == h - 1;
            for (int column = 0; column < w && !joined; column += edgeRow ? 1 : std::max(1, w - 1)) {
                if (!pieceInk(column, row))
                    continue;
                for (int dy = -1; dy <= 1 && !joined; ++dy) {
                    for (int dx = -1; dx <= 1 && !joined; ++dx) {
                        const int cx = column + dx;
                        const int cy = row + dy;
                        if (cx >= 0 && cy >= 0 && cx < w && cy < h)
                            continue;
                        joined = inkAt(box.x() + cx, box.y() + cy);
                    }
                }
            }
        }
        if (joined)
            continue;
        for (int row = 0; row < h; ++row) {
            uchar* target = picture.scanLine(box.y() + row);
            for (int column = 0; column < w; ++column) {
                if (pieceInk(column, row))
                    target[box.x() + column] = 255;
            }
        }
    }
}

} // namespace

// Pen strokes on the paper (a total circled, a tick, a line struck under a
// date) are marks much taller and wider than letters with little ink in
// their box; the recogniser reads them as letters or loses the text they
// enclose. Their ink is made white. Marks as tall as many lines or as wide
// as half the page are the paper's edge or the table beside it, to which
// letters may cling: they stay.
void removePenStrokes(QImage& picture, double letterHeight, int threads)
{
    if (letterHeight <= 0)
        return;
    const PixPtr binary = binaryBelow(picture, QImage(), 128, threads);
    if (!binary)
        return;
    // The marks' boxes alone, and the pixels of the few shaped like pen
    // strokes: the pixels of every mark cost twice the time.
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(binary.get(), 8));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    std::vector<QRect> candidates;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h < kPenStrokeInLetters * letterHeight || w < kPenStrokeInLetters * letterHeight ||
            h > kMostPenStrokeInLetters * letterHeight || w > picture.width() / 2)
            continue;
        const QRect box(x, y, w, h);
        // Marks of one box are all found there at once.
        if (std::find(candidates.begin(), candidates.end(), box) == candidates.end())
            candidates.push_back(box);
    }
    for (const QRect& box : candidates)
        whitenThinMarks(picture, binary.get(), box);
}

namespace {

// The long horizontal runs of ink darker than `level` in `picture`, gaps
// of a dashed or dotted rule closed: where rules are; none when leptonica
// fails.
// The widest gap closed in a dashed rule, and the shortest rule, in pixels.
int ruleGap(double letterHeight)
{
    return std::max(3, int(kRuleGapInLetters * letterHeight));
}

int ruleLength(double letterHeight)
{
    return std::max(20, int(kRuleInLetters * letterHeight));
}

PixPtr ruleRuns(const QImage& picture, double letterHeight, int level)
{
    const PixPtr binary = binaryBelow(picture, QImage(), level);
    if (!binary)
        return nullptr;
    const PixPtr closed(pixCloseBrick(nullptr, binary.get(), ruleGap(letterHeight), 1));
    return PixPtr(closed ? pixOpenBrick(nullptr, closed.get(), ruleLength(letterHeight), 1) : nullptr);
}

} // namespace

void removeFaintRules(QImage& picture, double letterHeight)
{
    const PixPtr runs = ruleRuns(picture, letterHeight, kFaintRuleLevel);
    if (!runs)
        return;
    // A rule's grey edges are too ragged for runs of their own: they go
    // with the rule.
    const PixPtr edged(pixDilateBrick(nullptr, runs.get(), 1, 2 * kFaintRuleEdge + 1));
    if (!edged)
        return;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(runs.get(), 8));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    const l_uint32* data = pixGetData(edged.get());
    const int wordsPerLine = pixGetWpl(edged.get());
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h > kMostFaintRuleInLetters * letterHeight)
            continue;
        for (int row = std::max(0, y - kFaintRuleEdge);
             row < std::min(picture.height(), y + h + kFaintRuleEdge); ++row) {
            const l_uint32* line = data + qsizetype(row) * wordsPerLine;
            uchar* target = picture.scanLine(row);
            for (int column = x; column < x + w; ++column) {
                if (GET_DATA_BIT(line, column))
                    target[column] = 255;
            }
        }
    }
}

namespace {

// Printed rules (dashed separators, the line under a date or a total) next
// to a row of print reach into the row's picture, and digits beside them are
// misread ("28/03" as "26/03") or the row is lost. They are made white:
// long horizontal runs of ink, a dashed or dotted rule's gaps closed.
// The runs are those ruleRuns finds at grey 128, found row by row: its
// bit-plane closing and opening took 0.06 s of a scan's 1.5.
void removeRules(QImage& picture, double letterHeight, int threads)
{
    if (letterHeight <= 0)
        return;
    whitenLongRuns(picture, 128, ruleGap(letterHeight), ruleLength(letterHeight), threads);
}

// `page` from `grey`, the flattened picture, its smoothed picture and their
// thresholds and `binary`, the black and white of those: measured, cut to
// its text, scaled to its letters, thresholded softly and cleared of pen
// strokes, all but turned level.
void unturnedPage(PreparedPage& page, const QImage& grey, QImage smooth, QImage thresholds, Pix* binary,
                  int threads)
{
    PageMeasure measure;
    if (binary)
        measureLetters(binary, measure);
    const double scale =
        scaleForLetters(measure.letterHeight, grey.size(), paperGrain(grey, threads) >= kGrainyPaper);
    // The table or scanner bed around the receipt costs recognition time in
    // proportion to its pixels, the more so once enlarged.
    QImage text = grey;
    if (!measure.text.isEmpty() && double(measure.text.width()) * measure.text.height() <
                                       kLeastTextAreaShare * grey.width() * grey.height()) {
        text = grey.copy(measure.text);
        smooth = smooth.copy(measure.text);
        thresholds = thresholds.copy(measure.text);
        page.fromImage = QTransform::fromTranslate(-measure.text.left(), -measure.text.top());
    }
    if (scale != 1) {
        const QSize size(std::max(1, qRound(text.width() * scale)),
                         std::max(1, qRound(text.height() * scale)));
        smooth = smoothed(text.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_Grayscale8),
                          threads);
        thresholds = sauvolaThresholds(smooth, threads);
        page.fromImage = page.fromImage * QTransform::fromScale(double(size.width()) / text.width(),
                                                                double(size.height()) / text.height());
    }
    page.letterHeight = measure.letterHeight * scale;
    // The soft threshold whitens the background around the receipt.
    page.picture = softThreshold(smooth, thresholds, threads);
    removePenStrokes(page.picture, page.letterHeight, threads);
}

} // namespace

PreparedPage preparePage(const QImage& picture, int threads)
{
    PreparedPage page;
    const QImage grey = flattened(picture, threads);
    QImage smooth = smoothed(grey, threads);
    QImage thresholds = sauvolaThresholds(smooth, threads);
    const PixPtr binary = binaryBelow(smooth, thresholds, 0, threads);
    // The skew is searched for beside the rest of the preparation up to the
    // turn, on a copy of its own: leptonica counts a picture's references
    // without a lock.
    const PixPtr forSkew(threads > 1 && binary ? pixCopy(nullptr, binary.get()) : nullptr);
    double skewDegrees = 0;
    bothAtOnce(
        [&] { unturnedPage(page, grey, std::move(smooth), std::move(thresholds), binary.get(), threads); },
        [&] { skewDegrees = skewOf(forSkew ? forSkew.get() : binary.get()); }, threads);
    // Turned after thresholding, so the white corners the turn brings in
    // meet a white background and draw no edges of their own.
    if (skewDegrees != 0) {
        QTransform placement;
        page.picture = turned(page.picture, skewDegrees, placement);
        page.fromImage = page.fromImage * placement;
    }
    // After turning, so that the rules run level.
    removeRules(page.picture, page.letterHeight, threads);
    return page;
}

} // namespace qb::platform::recognition
