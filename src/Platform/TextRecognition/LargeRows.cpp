// Rows of large print. Notes:
//
// - Large print: one uniform block is read at one text size; the rest is
//   left out (a shop's name twice the body's height or more was missed on 20
//   of 32 photos, and a large name over a few small lines kept the name and
//   dropped the lines). Rows of letters 1.6 times the body's height or more
//   are therefore painted out of the body's picture and read on their own,
//   scaled to 30-pixel letters (40 since the real scans below): all 40 of
//   40 names at 1.5 to 4 times found.
//   Such a row is widened over the ink beside it (scans: bold letters run
//   together into marks too wide to count as letters, and "MARKETPLACE
//   FOODS" was read as "PLACE FOODS") and read with a global threshold, the
//   row's picture being already near black and white.
//   The torn edge of the paper or the table beyond it, a dark blot on the
//   picture's side next to a name, was read as a last "4" of it: marks on
//   the picture's side edges count towards a row but are left out of its
//   box, and the widening stops before ink that runs on to the side edge
//   (keeping the white before it: cut at the last print, the box of a
//   large "71.00" read it "11.00"). Merchants 72 -> 73, rows read exactly
//   3099 -> 3104, the rest unchanged (words 50.9%, median 1.30 s). Tried
//   and left: a row judged large by the upper quarter of its marks'
//   heights rather than the median, its box's height taken without marks
//   over 1.6 of it (letters joined to the line below), so that a name in
//   small letters above a line it touches is read alone: merchants 71,
//   dates 121 -> 120, totals 92 -> 90; likewise with rows of 1.5 times the
//   body's height (71 120 90). That name then read "Solaris" alone, its
//   first words of confidence 0.
//   The number lines' rereadings never see these rows, and the prepared
//   picture breaks large digits: an amount payable printed large beside a
//   large label was read "$9.54" below the least confidence and dropped. A
//   large row holding digits and no amount, or nothing at all, is read again
//   from the scan as it came, at the letter height the large rows are read
//   at, a row with no letters together with the large rows beside it on its
//   printed line (alone, the command reads "§9,54"); a reading with an amount
//   takes the row's place, a row with no letters keeping its one amount.
//   Totals 91 -> 92, merchants 71 and dates 120 unchanged, words read
//   exactly 50.8% either way, median 1.32 and 1.29 -> 1.34 and 1.31 s (two
//   runs each, alternately). Tried and left: the row alone, enlarged twice
//   (no field changed, though "27.4" was read "27.44"); with the rows beside
//   it at 2 or 3 times ("$9.54", "59,54": no field changed).
//   "Grand Total RM8.35" (small "RM", large "8.35"), read "Grand Total" "35",
//   gives no amount read again at any of these sizes; "NET TOTAL RM367.10"
//   read "Kel leta!" is body print. At the large letters' size the small
//   print beside them is specks that take the amount's first digit with them
//   ("Grand Total ano 35" in a piece of that scan): where no reading gives an
//   amount, the part from the first mark of three quarters of the large
//   letters' height to the last is read alone at that size, and the parts
//   beside it at the body's: "Grand Total RM" "8.35". Totals 92 -> 93, the
//   one row changed in the set, merchants 71, dates 121 and words read
//   exactly 50.8% unchanged, no time more (median 1.30 s both; one reading
//   or two more on such a row only).
// - Reading at once: the rows of large print are read at once on the page's
//   engines (see Rereading), the Latin script's recogniser by one row at a
//   time; each row's other readings of amounts and dates are gathered apart
//   and merged row after row, as when read in turn: every row of the set the
//   same.

#include "Platform/TextRecognition/LargeRows.h"

#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/Leptonica.h"
#include "Platform/TextRecognition/LineFinding.h"
#include "Platform/TextRecognition/RecognizedLine.h"
#include "Platform/TextRecognition/Rereading.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "Platform/TextRecognition/TopLines.h"
#include "Platform/TextRecognition/WordChoice.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <QTransform>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qb::platform::recognition {

namespace {

// Rows of marks whose median height is this many times the body text's are
// read on their own; marks from the second factor up make up such rows, so
// that a large row keeps its shorter letters.
constexpr double kLargeTextInLetters = 1.6;
constexpr double kTallMarkInLetters = 1.25;
// A row of such marks taller than this many of its letters' heights is no
// printed row but figures written by hand or a circle drawn around a total,
// whose strokes reach into the printed rows beside them: left in the body,
// they do not cut those rows out of it.
constexpr double kMostLargeTextRowInLetters = 2;
// A row of large print is taken with a margin of this share of its letters'
// height, small enough to keep clear of the lines next to it, and given to
// the recogniser with a white border of kLargeTextPadding pixels.
constexpr double kLargeTextMargin = 0.15;
// Ink beside a row of large print closer than this many of its letter
// heights belongs to the row.
constexpr double kLargeTextGapInLetters = 1.5;

// A row of large print widened over the ink on either side of it, across
// gaps narrower than its letters are high: the letters of bold print run
// together into marks too wide to be taken for letters, and a row found
// from the others alone would cut its words. Only the middle half of the
// row's height is looked at, so that the lines above and below stay out.
QRect widenedOverInk(const QImage& picture, QRect box, double letterHeight)
{
    const int top = box.top() + box.height() / 4;
    const int bottom = box.bottom() - box.height() / 4;
    const auto inked = [&](int x) {
        for (int y = top; y <= bottom; ++y) {
            if (picture.constScanLine(y)[x] < 128)
                return true;
        }
        return false;
    };
    const int widestGap = int(kLargeTextGapInLetters * letterHeight);
    // Ink running on to the picture's edge is the paper's torn edge or the
    // table beyond it, not print: the widening stops before it.
    int left = box.left();
    int leftBeforeRun = left;
    for (int x = left - 1, gap = 0; x >= 0 && gap <= widestGap; --x) {
        if (inked(x)) {
            if (gap > 0)
                leftBeforeRun = x + 1;
            gap = 0;
            left = x;
        } else {
            ++gap;
        }
    }
    if (left == 0)
        left = leftBeforeRun;
    int right = box.right();
    int rightBeforeRun = right;
    for (int x = right + 1, gap = 0; x < picture.width() && gap <= widestGap; ++x) {
        if (inked(x)) {
            if (gap > 0)
                rightBeforeRun = x - 1;
            gap = 0;
            right = x;
        } else {
            ++gap;
        }
    }
    if (right == picture.width() - 1)
        right = rightBeforeRun;
    box.setLeft(left);
    box.setRight(right);
    return box;
}

} // namespace

QList<LargeText> largeTextRows(const QImage& picture, double bodyLetterHeight, int threads)
{
    QList<LargeText> rows;
    if (bodyLetterHeight <= 0)
        return rows;
    const PixPtr binary = binaryBelow(picture, QImage(), 128, threads);
    if (!binary)
        return rows;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(binary.get(), 8));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    struct Row {
        QRect box;
        std::vector<int> heights;
        QRect inside; // of the marks clear of the picture's side edges
    };
    std::vector<QRect> marks;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h >= kTallMarkInLetters * bodyLetterHeight && h <= picture.height() / 3 && w <= 2 * h &&
            10 * w >= h)
            marks.emplace_back(x, y, w, h);
    }
    // Left to right, so that a row grows letter by letter.
    std::sort(marks.begin(), marks.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    std::vector<Row> found;
    for (const QRect& mark : marks) {
        const auto row = std::find_if(found.begin(), found.end(), [&](const Row& candidate) {
            const int overlap = std::min(candidate.box.bottom(), mark.bottom()) -
                                std::max(candidate.box.top(), mark.top()) + 1;
            const int gap = mark.left() - candidate.box.right();
            return 2 * overlap >= std::min(candidate.box.height(), mark.height()) &&
                   gap <= 3 * mark.height() / 2;
        });
        // A mark on the picture's side edge is the paper's torn edge or the
        // table beyond it: it is counted, but the row is read without it.
        const QRect inside = mark.left() > 0 && mark.right() < picture.width() - 1 ? mark : QRect();
        if (row == found.end()) {
            found.push_back({mark, {mark.height()}, inside});
        } else {
            row->box = row->box.united(mark);
            row->heights.push_back(mark.height());
            row->inside = row->inside.united(inside);
        }
    }
    for (Row& row : found) {
        if (row.heights.size() < 2)
            continue;
        const auto middleHeight = row.heights.begin() + qsizetype(row.heights.size() / 2);
        std::nth_element(row.heights.begin(), middleHeight, row.heights.end());
        if (*middleHeight < kLargeTextInLetters * bodyLetterHeight ||
            row.box.height() > kMostLargeTextRowInLetters * *middleHeight)
            continue;
        if (row.inside.isEmpty())
            continue;
        const int margin = int(kLargeTextMargin * *middleHeight);
        const QRect box = widenedOverInk(picture, row.inside, *middleHeight)
                              .adjusted(-margin, -margin, margin, margin)
                              .intersected(picture.rect());
        // Two pieces of one row, found apart and widened into each other.
        const auto same = std::find_if(rows.begin(), rows.end(), [&](const LargeText& other) {
            const QRect overlap = other.box.intersected(box);
            return !overlap.isEmpty() && 2 * overlap.height() >= std::min(other.box.height(), box.height());
        });
        if (same != rows.end()) {
            same->box = same->box.united(box);
            same->letterHeight = std::max(same->letterHeight, double(*middleHeight));
        } else {
            rows.append({box, double(*middleHeight)});
        }
    }
    return rows;
}

namespace {

// Whether `lines` hold no digit and no word of more than a few letters.
bool isFewLetters(const QList<RecognizedLine>& lines)
{
    for (const RecognizedLine& line : lines) {
        for (const QString& word : line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }) ||
                std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }) >
                    kMostShortLargeTextLetters)
                return false;
        }
    }
    return true;
}

// The `lines` of a row of large print, read from `picture` with `spans`,
// with the more confident words of `second`'s reading of the same picture.
foundation::Result<QList<RecognizedLine>, RecognitionError>
withSecondOpinion(const tesseract::TessBaseAPI& api, tesseract::TessBaseAPI& second, const QImage& picture,
                  const QTransform& toImage, int imageHeight, StopCondition& condition,
                  const QList<RecognizedLine>& lines, const QList<LineSpan>& spans)
{
    if (lines.isEmpty())
        return lines;
    second.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    QList<LineSpan> otherSpans;
    auto other = recognizePicture(second, picture, toImage, imageHeight, condition, kLeastLargeTextConfidence,
                                  &otherSpans);
    second.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    if (!other.ok())
        return other.error();
    QList<float> confidences;
    for (const LineSpan& span : spans)
        confidences += span.wordConfidences;
    QList<float> otherConfidences;
    for (const LineSpan& span : otherSpans)
        otherConfidences += span.wordConfidences;
    return withWords(lines, mostConfidentWords(readingsOf(lines, confidences),
                                               {lettersKnownTo(api, readingsOf(*other, otherConfidences))}));
}

// Whether `lines` hold an amount of two decimals ("59.54", "RM8.35").
bool holdsAmount(const QList<RecognizedLine>& lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](const RecognizedLine& line) { return line.text.contains(amountPattern()); });
}

// The amounts of two decimals in `lines`, in order, each as written.
QStringList amountsIn(const QList<RecognizedLine>& lines)
{
    return matchesIn(lines, amountPattern());
}

// Marks of a row of large print at least this share of its letters' height
// are its large letters; a label of body print beside them is not.
constexpr double kLargeMarkInRowLetters = 0.75;

// The part of `row`, in the prepared picture that `toImage` maps into
// `original`, from its first large mark to its last; `row.box` when they span it within a letter's height. A
// row whose print grows from the label to the amount ("Grand Total RM8.35", "RM" small and "8.35" large) is
// read at the large letters' size, at which the small ones are specks, and loses the amount's first digits
// with them.
QRect largeMarksSpan(const QImage& original, const LargeText& row, const QTransform& toImage)
{
    const QRect area = toImage.mapRect(QRectF(row.box)).toAlignedRect().intersected(original.rect());
    const double scale = std::sqrt(std::abs(toImage.determinant()));
    if (area.isEmpty() || scale <= 0)
        return row.box;
    const PixPtr binary =
        binaryBelow(original.copy(area).convertToFormat(QImage::Format_Grayscale8), QImage(), 128);
    if (!binary)
        return row.box;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(binary.get(), 8));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    const double least = kLargeMarkInRowLetters * row.letterHeight * scale;
    int left = area.width();
    int right = -1;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h >= least && w <= 2 * h) {
            left = std::min(left, x);
            right = std::max(right, x + w - 1);
        }
    }
    if (right < left)
        return row.box;
    const QRectF inPage =
        toImage.inverted().mapRect(QRectF(area.left() + left, area.top(), right - left + 1, area.height()));
    const QRect span = QRect(QPoint(int(std::floor(inPage.left())), row.box.top()),
                             QPoint(int(std::ceil(inPage.right())), row.box.bottom()))
                           .intersected(row.box);
    if (span.width() >= row.box.width() - row.letterHeight)
        return row.box;
    return span;
}

// The row of large print `row`, whose reading `read` holds no amount, with
// the part of it from its first large mark to its last read again from
// `original` at `scale` on its own, and the parts beside it at the body's
// size, which `toImage` gives: their lines in order when the large part's
// reading holds an amount; none otherwise. The row's reading at the large
// letters' size runs the small print beside them into words with the
// amount's pieces ("Grand Total ano 35").
foundation::Result<QList<RecognizedLine>, RecognitionError>
largeMarksAmount(tesseract::TessBaseAPI& api, const QImage& original, const LargeText& row,
                 const QTransform& toImage, double scale, int imageHeight, StopCondition& condition)
{
    const QRect span = largeMarksSpan(original, row, toImage);
    if (span == row.box)
        return QList<RecognizedLine>{};
    const int margin = int(kLargeTextMargin * row.letterHeight);
    auto large = readEnlarged(api, original, span.adjusted(-margin, 0, margin, 0).intersected(row.box),
                              toImage, scale, imageHeight, condition);
    if (!large.ok())
        return large.error();
    if (!large->found || !holdsAmount(large->lines))
        return QList<RecognizedLine>{};
    const double bodyScale = 1 / std::sqrt(std::abs(toImage.determinant()));
    QList<RecognizedLine> lines;
    for (const QRect& part :
         {QRect(QPoint(row.box.left(), row.box.top()), QPoint(span.left() - 1, row.box.bottom())),
          QRect(QPoint(span.right() + 1, row.box.top()), row.box.bottomRight())}) {
        if (part.left() == span.right() + 1)
            lines += large->lines;
        if (part.width() < row.letterHeight)
            continue;
        auto beside = readEnlarged(api, original, part, toImage, bodyScale, imageHeight, condition);
        if (!beside.ok())
            return beside.error();
        lines += beside->lines;
    }
    return lines;
}

// A row of large print, `row` of the prepared picture, read again from
// `original`, the scan as it came, when its reading `read` holds digits but
// no amount or nothing at all: the preparation breaks large digits that the
// grey keeps whole ("$9.54" dropped below the least confidence). Digits
// read alone are misread ("§9,54"), so a row with no letters is read
// together with the large rows beside it on its printed line and keeps that
// reading's one amount. The lines of that reading when it holds an amount;
// none otherwise.
foundation::Result<QList<RecognizedLine>, RecognitionError>
largeRowAmount(tesseract::TessBaseAPI& api, const QImage& original, const QList<LargeText>& rows,
               const LargeText& row, const QTransform& toImage, int imageHeight, StopCondition& condition,
               const QList<RecognizedLine>& read)
{
    if (holdsAmount(read) || (!read.isEmpty() && !holdsDigits(read, 1)))
        return QList<RecognizedLine>{};
    QRect band = row.box;
    const bool letters = std::any_of(read.begin(), read.end(), [](const RecognizedLine& line) {
        return std::any_of(line.text.begin(), line.text.end(), [](QChar c) { return c.isLetter(); });
    });
    if (!letters) {
        for (const LargeText& other : rows) {
            const int centre = other.box.center().y();
            if (centre >= row.box.top() && centre <= row.box.bottom())
                band |= other.box;
        }
    }
    // At the letter height the large rows are read at, in the scan's pixels:
    // other sizes read "59.54" as "$9.54" or "59,54".
    const double scale =
        kLargeRowLettersTarget / (row.letterHeight * std::sqrt(std::abs(toImage.determinant())));
    const SingleLines singleLines(api);
    auto reread = readEnlarged(api, original, band, toImage, scale, imageHeight, condition);
    if (!reread.ok())
        return reread.error();
    if (!reread->found || !holdsAmount(reread->lines))
        return largeMarksAmount(api, original, row, toImage, scale, imageHeight, condition);
    if (band == row.box)
        return std::move(reread->lines);
    const QStringList amounts = amountsIn(reread->lines);
    if (amounts.size() != 1)
        return QList<RecognizedLine>{};
    const auto corner = [&](QPoint point) {
        const QPointF inImage = toImage.map(QPointF(point));
        return QPointF(inImage.x(), imageHeight - inImage.y());
    };
    const QRect& box = row.box;
    return QList<RecognizedLine>{
        {amounts.front(), corner(box.topLeft()), corner(box.topRight() + QPoint(1, 0)),
         corner(box.bottomLeft() + QPoint(0, 1)), corner(box.bottomRight() + QPoint(1, 1))}};
}

} // namespace

namespace {

// The lines of `row`, as readLargeRows reads them, with `api` and `second`,
// which `secondInUse` keeps to one thread at a time.
foundation::Result<QList<RecognizedLine>, RecognitionError>
readLargeRow(tesseract::TessBaseAPI& api, tesseract::TessBaseAPI* second, std::mutex& secondInUse,
             const QImage& page, const QImage& original, const QList<LargeText>& rows, const LargeText& row,
             const QTransform& toImage, int imageHeight, StopCondition& condition, AmountReadings& amounts)
{
    const double scale = std::min(kMostLargeRowUpscale, kLargeRowLettersTarget / row.letterHeight);
    const QSize size(std::max(1, qRound(row.box.width() * scale)),
                     std::max(1, qRound(row.box.height() * scale)));
    QImage picture(size + QSize(2 * kLargeTextPadding, 2 * kLargeTextPadding), QImage::Format_Grayscale8);
    picture.fill(255);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(kLargeTextPadding, kLargeTextPadding), size), page, row.box);
    }
    const QTransform rowToImage = QTransform::fromTranslate(-kLargeTextPadding, -kLargeTextPadding) *
                                  QTransform::fromScale(double(row.box.width()) / size.width(),
                                                        double(row.box.height()) / size.height()) *
                                  QTransform::fromTranslate(row.box.left(), row.box.top()) * toImage;
    // The row's picture is already near black and white and too small for a
    // local threshold's window: a global one reads it better.
    api.SetVariable("thresholding_method", "0");
    QList<LineSpan> largeSpans;
    auto large =
        recognizePicture(api, picture.convertToFormat(QImage::Format_Grayscale8), rowToImage, imageHeight,
                         condition, kLeastLargeTextConfidence, &largeSpans, nullptr, &amounts);
    api.SetVariable("thresholding_method", kRecognitionThresholding);
    if (!large.ok())
        return large.error();
    if (second) {
        const std::lock_guard lock(secondInUse);
        auto mended =
            withSecondOpinion(api, *second, picture, rowToImage, imageHeight, condition, *large, largeSpans);
        if (!mended.ok())
            return mended.error();
        *large = std::move(*mended);
    }
    // A few doubtful letters alone in large print are a logo or a
    // hand-written note ("aso", "Aos|"), not a heading.
    for (auto span = largeSpans.crbegin(); span != largeSpans.crend(); ++span) {
        const QList<RecognizedLine> read = large->mid(span->first, span->count);
        if (span->confidence < kLeastShortLargeTextConfidence && isFewLetters(read))
            large->remove(span->first, span->count);
    }
    auto amount = largeRowAmount(api, original, rows, row, toImage, imageHeight, condition, *large);
    if (!amount.ok())
        return amount.error();
    if (!amount->isEmpty())
        *large = std::move(*amount);
    return large;
}

} // namespace

foundation::Result<QList<QList<RecognizedLine>>, RecognitionError>
readLargeRows(const PageEngines& engines, tesseract::TessBaseAPI* second, const QImage& page,
              const QImage& original, const QList<LargeText>& rows, const QTransform& toImage,
              int imageHeight, StopCondition& condition, AmountReadings& amounts)
{
    std::mutex secondInUse;
    QList<QList<RecognizedLine>> read(rows.size());
    std::vector<AmountReadings> rowAmounts(std::size_t(rows.size()));
    const auto error = readAtOnce(engines, rows.size(), [&](qsizetype i, tesseract::TessBaseAPI& api) {
        auto large = readLargeRow(api, second, secondInUse, page, original, rows, rows[i], toImage,
                                  imageHeight, condition, rowAmounts[std::size_t(i)]);
        if (!large.ok())
            return std::optional(large.error());
        read[i] = std::move(*large);
        return std::optional<RecognitionError>();
    });
    if (error)
        return *error;
    // Each row's readings in the order of the rows, as if read one after
    // another.
    for (const AmountReadings& more : rowAmounts)
        mergeAmountReadings(amounts, more);
    return read;
}

} // namespace qb::platform::recognition
