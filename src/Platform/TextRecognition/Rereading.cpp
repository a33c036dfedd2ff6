// Lines read again. Notes:
//
// - Missed rows (real scans): a line of which the recogniser is sure of no
//   word is dropped, and a date row standing on a grey dashed rule is read
//   with the rule as one such line ("8005/2018" at no confidence), the
//   number beside it lost too. The rule is too light for the rules removed
//   before reading. Dropped lines at most three letter heights tall are read
//   again alone with a global threshold, until they cover a tenth of the
//   page, with the rules in lighter ink cleared from their picture (below
//   grey 192, gaps under 0.35 letters closed, 10 letter heights long and at
//   most 0.4 thick, with 2 pixels of their ragged edges), and a reading that
//   holds an amount, a date or a time goes into its place in reading order:
//   dates 116 -> 117, words read exactly 50.1% -> 50.3%, merchants and
//   totals unchanged, time unchanged (median 1.47 and 1.44 s a scan, run
//   one after the other). Tried and left: those rules cleared from the
//   whole page before it is read (words 51.2%, but merchants, dates, totals
//   61 114 86: a torn paper edge cleared of its line left its teeth to be
//   read as "eee", and digits of other rows came out otherwise), or only
//   from the picture that doubtful lines are read again from, or from every
//   line read alone (words 50.8%, dates 116 both: a dashed rule half
//   cleared spoiled the row over it, "002" read "wooo"), with the rule's
//   dashes followed beyond the run found across gaps up to a letter wide
//   (that row still spoiled); gaps up to 0.6 letters closed for them (the
//   tops of a row of bold capitals ran together into a rule, and the row
//   was cleared away); dropped lines read again with a margin of a quarter
//   of their height (totals 86, words 50.2%), up to six letter heights tall
//   and a quarter of the page (no change), taking readings of letters too
//   (words 50.6%, fields unchanged, but a logo came out as the top row, "gk
//   Fo."), or a third time from the scan as it came, enlarged twice, when
//   read alone they hold no number (words 50.4%, fields unchanged, 0.1 s
//   more a scan). The rows lost since are all found, so that rows looked
//   for in the ink between the lines read would add none: a date row and a
//   total row of blue print with the tops of the letters cut off, found and
//   misread ("TUIAL <b! INUL) 2.4") or dropped with no word at all; a total
//   row misread ("Kel lata! RH367.10" for "NET TOTAL RM367.10"); a faint
//   dot-matrix page read as noise all over; and the end of a shop's name
//   under a hand-written note, taken with the note as a row of large print
//   and dropped ("ep").
// - Time (real scans, eight read at once on 15 shared cores): the doubtful
//   lines and the sure lines of numbers read again took 23% of recognition,
//   in 898 second readings, 409 third ones from the scan as it came, 1,001
//   sure lines of numbers read alone and 140 of them as they came. Now only
//   the doubtful lines that a field may come from are read again (596), the
//   third reading only where the first two give other numbers (269), and a
//   sure line of numbers only when it holds a word of sums: merchants, dates
//   and totals 75 123 110 as before, rows read exactly 3104 -> 3103, words
//   50.9% -> 50.7%, and these readings' share of recognition 23% -> 15%
//   (their time about halved). Tried and left: lines counted against
//   kRereadingShare only when read, so that more lines further down are read
//   (dates 121, totals 109: "Total: 80.00" read for "60.00"); lines of
//   letters read with any confidence left as they are, the lines too poorly
//   read to tell among them (a date row of dot-matrix print read "TOM WLLBAD
//   Laefjint 7" in the block and "14-(18-17" alone was lost: dates 122);
//   those below 40 rather than 30 read too (the same fields, 644 readings
//   rather than 596); a word of sums marking a doubtful line too (no field
//   changed); the third reading left out only where the first two agree and
//   hold a real date (395 readings rather than 269); the sure lines of
//   numbers not read alone at all (totals 108: "141.50", "110.00" and "7.15"
//   lost, "137.15" gained; their time halved again); only the parts of them
//   that hold numbers read alone, less for the recogniser's network to read
//   (dates 122: a date read without its row "2014" for "2016"; totals 109);
//   dropped lines read again up to 0.05 of the page rather than 0.1 (fields
//   unchanged, rows 3099, 1% of the time: not clearly faster).
// - Reading at once: the lines read again do not depend on each other. Each
//   doubtful line's second and third readings are a chain of their own, and
//   so are each sure line of numbers' and each dropped line's, so they are
//   read on up to three engines of the page's languages at once
//   (readAtOnce), each line's outcome kept in its slot and applied in the
//   order of the lines; the bounds on pixels are counted before any is read,
//   as they were. Every row of the set is the same as read in turn (the
//   study's rows, compared whole). A reading kept for a line read again with
//   the same picture is shared by the threads, engines of one kind reading
//   alike, rather than kept by each thread. Measured on 15 cores busy with
//   other work (load 11 to 17, no core idle), eight scans at once, ours
//   against the command's in the same run, median and slowest, run in turn:
//   1.49x and 1.55x, 1.62x and 1.76x before; 1.46x and 1.50x, 1.48x and 1.90x
//   after; the study's CPU time 242 and 250 s -> 245 and 255 s (the threads'
//   starting and waiting). The time bought is wall time on idle cores: three
//   scans at once on that machine, ours alone, median 0.91 -> 0.79 s a scan
//   and the slowest 4.93 -> 3.37 s, CPU time 133 s either way. The drop of
//   the 126 scans on eight reader processes, against the command on as
//   many, 2.10x -> 2.05x (load 15 to 24: no core was idle for it).
//   Read stage after stage (doubtful lines and sure lines of numbers, then
//   the top lines, then the dropped lines), the engines waited at each
//   stage's end for its slowest line, and at the top lines' end for the
//   Latin readings: on the 40 scans nearest the median, one scan at a time,
//   the span after the body's reading was some 210 ms (doubtful lines 80,
//   top lines 105 of which 50 waiting for the Latin readings alone, dropped
//   lines 26), with 105 ms of the three engines' time idle in it. They are
//   now one queue (rereadAfterBody, see TopLines): a later stage's choice of
//   lines depends on an earlier one's only for the top lines (a line whose
//   second reading is kept is no top line) and for the leading marks left
//   out (which become dropped lines), so the lines that decide the top lines
//   go first, then the top lines, whose Latin readings begin at once on
//   their own thread, then the rest, the largest first, the dropped lines
//   among them; until the top lines are known, the lines that may be top
//   lines are read (0.05 readings a scan in vain), and the leading marks'
//   lines, known at the end, are read last. Every row of the set the same.
//   The span after the body 186 and 204 ms -> 127 and 140 ms, the engines'
//   idle time in it 85 and 95 -> 39 ms (the Latin readings' tail past the
//   queue 5 to 17 ms); the study's median and slowest against the command's
//   (one scan at a time, 15 cores shared, load 5 to 11, two pairs run in
//   turn): 1.14x and 1.48x, 1.14x and 1.39x before; 1.10x and 1.18x, 1.04x
//   and 0.72x after; the run's CPU time (both sides) 281 and 269 s before,
//   254 and 276 s after: within the noise of the shared machine.

#include "Platform/TextRecognition/Rereading.h"

#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/LargeRows.h"
#include "Platform/TextRecognition/Leptonica.h"
#include "Platform/TextRecognition/LineFinding.h"
#include "Platform/TextRecognition/PageAnalysis.h"
#include "Platform/TextRecognition/RecognizedLine.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "Platform/TextRecognition/TopLines.h"
#include "Platform/TextRecognition/WordChoice.h"
#include "Platform/TextRecognition/WordFilter.h"

#include "Platform/Foundation/Worker.h"

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTransform>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qb::platform::recognition {

namespace {

// The second readings stop once their lines cover this share of the page's
// picture: a page that reads poorly all over (dot-matrix print) would
// otherwise be read twice.
constexpr double kRereadingShare = 0.3;
// Lines left out for want of a sure word are read again when at most this
// many letter heights tall, until they cover the second figure's share of
// the page.
constexpr double kMostDroppedLineInLetters = 3;
constexpr double kDroppedRereadingShare = 0.1;
// A doubtful line of this many digits or more is read a third time, from
// the picture as it came, enlarged by the second figure: the page's
// preparation can fill a faint digit's gaps or break its strokes, which the
// grey of the scan still holds apart.
constexpr int kLeastDateDigits = 4;
constexpr double kDateRereadScale = 2;
// A sure line of numbers whose reading alone differs is read from the
// picture as it came at this scale: enlarged, it agrees less often with the
// true digits.
constexpr double kNumberRereadScale = 1;

// `lines` with the texts `mend` makes of theirs, keeping their boxes;
// nothing when no text changes.
template <typename Mend>
std::optional<QList<RecognizedLine>> linesMended(const QList<RecognizedLine>& lines, Mend mend)
{
    QStringList texts;
    for (const RecognizedLine& line : lines)
        texts.append(line.text);
    const QStringList mended = mend(texts);
    if (mended == texts)
        return std::nullopt;
    QList<RecognizedLine> result = lines;
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i].text = mended[i];
    return result;
}

// `lines` with their numbers outvoted by `second` and `third`, as
// withOutvotedNumbers does with their texts; nothing when none changes.
std::optional<QList<RecognizedLine>> linesWithOutvotedNumbers(const QList<RecognizedLine>& lines,
                                                              const QStringList& second,
                                                              const QStringList& third)
{
    return linesMended(lines,
                       [&](const QStringList& texts) { return withOutvotedNumbers(texts, second, third); });
}

// `lines` with their amounts of one decimal given the last digit that
// `second` reads, as withLostDecimals does with their texts; nothing when
// none changes.
std::optional<QList<RecognizedLine>> linesWithLostDecimals(const QList<RecognizedLine>& lines,
                                                           const QStringList& second)
{
    return linesMended(lines, [&](const QStringList& texts) { return withLostDecimals(texts, second); });
}

// What a reading of a piece of a picture depends on: the recogniser's kind
// (its languages and the settings the reading functions change; engines of
// one kind read alike), the picture's pixels (a QImage's cache key changes
// with them), the piece and its scale, and where the lines go.
struct ReadingKey {
    qint64 picture = 0;
    QRect area;
    QSize size;
    QTransform toImage;
    int imageHeight = 0;
    std::string languages;
    tesseract::PageSegMode mode = tesseract::PSM_SINGLE_BLOCK;
    int thresholding = 0;
    int choices = 0;

    bool operator==(const ReadingKey&) const = default;
};

ReadingKey readingKey(const tesseract::TessBaseAPI& api, const QImage& picture, QRect area, QSize size,
                      const QTransform& toImage, int imageHeight)
{
    ReadingKey key{picture.cacheKey(),  area, size, toImage, imageHeight, api.GetInitLanguagesAsString(),
                   api.GetPageSegMode()};
    api.GetIntVariable("thresholding_method", &key.thresholding);
    api.GetIntVariable("lstm_choice_mode", &key.choices);
    return key;
}

// The readings kept for a line read again with the same picture and
// settings (a doubtful line of digits among the top lines); the recogniser
// gives it the same lines each time. A page reads a few hundred lines at
// most, and the process's recognisers (one a thread) share what is kept, as
// the threads that read one page's lines do.
constexpr std::size_t kReadingsKept = 1024;

// Left to the system at exit, as a recogniser may still read then.
std::mutex readingsMutex;
auto* const readingsKept = new std::deque<std::pair<ReadingKey, LineReading>>;

template <typename Read>
foundation::Result<LineReading, RecognitionError> cachedReading(ReadingKey key, Read read)
{
    {
        const std::lock_guard lock(readingsMutex);
        for (const auto& [known, reading] : *readingsKept) {
            if (known == key)
                return reading;
        }
    }
    auto reading = read();
    if (!reading.ok())
        return reading;
    const std::lock_guard lock(readingsMutex);
    // Another thread may have read the same line meanwhile.
    for (const auto& entry : *readingsKept) {
        if (entry.first == key)
            return reading;
    }
    if (readingsKept->size() == kReadingsKept)
        readingsKept->pop_front();
    readingsKept->emplace_back(std::move(key), *reading);
    return reading;
}

} // namespace

void lowerAsideThreadPriority() noexcept
{
    foundation::lowerCurrentThreadPriority();
}

std::optional<RecognitionError> readAtOnce(
    const PageEngines& engines, qsizetype count,
    const std::function<std::optional<RecognitionError>(qsizetype index, tesseract::TessBaseAPI& engine)>&
        read)
{
    std::atomic<qsizetype> next = 0;
    std::atomic_bool failed = false;
    std::mutex failureMutex;
    std::optional<std::pair<qsizetype, RecognitionError>> firstError;
    std::exception_ptr thrown;
    const auto work = [&](int engineIndex) {
        try {
            // The extra threads only take up cores nobody else wants: on a
            // busy machine they yield to the window and to the readers'
            // own first threads.
            if (engineIndex > 0)
                foundation::lowerCurrentThreadPriority();
            tesseract::TessBaseAPI* const engine = engines.engine(engineIndex);
            if (!engine)
                return;
            while (!failed.load()) {
                const qsizetype index = next.fetch_add(1);
                if (index >= count)
                    return;
                if (auto error = read(index, *engine)) {
                    const std::lock_guard lock(failureMutex);
                    if (!firstError || index < firstError->first)
                        firstError.emplace(index, std::move(*error));
                    failed.store(true);
                }
            }
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!thrown)
                thrown = std::current_exception();
            failed.store(true);
        }
    };
    const qsizetype threads = std::min<qsizetype>(std::max(1, engines.count), count);
    std::vector<std::thread> helpers;
    // Reserved first, so that only a thread's start can fail below, never
    // the vector's growth with threads already running.
    helpers.reserve(std::size_t(std::max<qsizetype>(0, threads - 1)));
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work, t);
        } catch (const std::system_error&) {
            break; // read on with the threads there are
        }
    }
    if (count > 0)
        work(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (thrown)
        std::rethrow_exception(thrown);
    if (firstError)
        return std::move(firstError->second);
    return std::nullopt;
}

foundation::Result<LineReading, RecognitionError> readingOf(tesseract::TessBaseAPI& api,
                                                            const QImage& picture, const QTransform& toImage,
                                                            int imageHeight, StopCondition& condition)
{
    QList<LineSpan> spans;
    auto lines = recognizePicture(api, picture.convertToFormat(QImage::Format_Grayscale8), toImage,
                                  imageHeight, condition, 0, &spans);
    if (!lines.ok())
        return lines.error();
    LineReading reading{std::move(*lines), 0, !spans.isEmpty(), {}};
    for (const LineSpan& span : spans) {
        reading.confidence += span.confidence / float(spans.size());
        reading.wordConfidences += span.wordConfidences;
    }
    return reading;
}

namespace {

// The lines of `box` of the prepared picture, which `toImage` maps into the
// caller's picture, read on their own with the recogniser's settings as
// they are.
foundation::Result<LineReading, RecognitionError> readAlone(tesseract::TessBaseAPI& api,
                                                            const QImage& picture, QRect box,
                                                            const QTransform& toImage, int imageHeight,
                                                            StopCondition& condition)
{
    return cachedReading(readingKey(api, picture, box, box.size(), toImage, imageHeight), [&] {
        QImage line(box.size() + QSize(2 * kLargeTextPadding, 2 * kLargeTextPadding),
                    QImage::Format_Grayscale8);
        line.fill(255);
        {
            QPainter painter(&line);
            painter.drawImage(QPoint(kLargeTextPadding, kLargeTextPadding), picture, box);
        }
        const QTransform lineToImage =
            QTransform::fromTranslate(box.left() - kLargeTextPadding, box.top() - kLargeTextPadding) *
            toImage;
        return readingOf(api, line, lineToImage, imageHeight, condition);
    });
}

} // namespace

foundation::Result<LineReading, RecognitionError> readEnlarged(tesseract::TessBaseAPI& api,
                                                               const QImage& original, QRect box,
                                                               const QTransform& toImage, double scale,
                                                               int imageHeight, StopCondition& condition)
{
    const QRect area = toImage.mapRect(QRectF(box)).toAlignedRect().intersected(original.rect());
    if (area.isEmpty())
        return LineReading{};
    const QSize size(qRound(area.width() * scale), qRound(area.height() * scale));
    // The lines go into `original` whatever `toImage` is.
    return cachedReading(readingKey(api, original, area, size, QTransform(), imageHeight), [&] {
        QImage enlarged(size + QSize(2 * kLargeTextPadding, 2 * kLargeTextPadding),
                        QImage::Format_Grayscale8);
        enlarged.fill(255);
        {
            QPainter painter(&enlarged);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(kLargeTextPadding, kLargeTextPadding), size), original, area);
        }
        const QTransform enlargedToImage = QTransform::fromTranslate(-kLargeTextPadding, -kLargeTextPadding) *
                                           QTransform::fromScale(double(area.width()) / size.width(),
                                                                 double(area.height()) / size.height()) *
                                           QTransform::fromTranslate(area.left(), area.top());
        return readingOf(api, enlarged, enlargedToImage, imageHeight, condition);
    });
}

bool holdsSumWord(const QList<RecognizedLine>& lines)
{
    static const QRegularExpression word(
        QStringLiteral("total|amount|amt|payable|jumlah|net|cash|change|due|balance|paid|round|tunai|baki|"
                       "importe|pagar|montant|payer|συνολ|σύνολ|πληρωτ"),
        QRegularExpression::CaseInsensitiveOption);
    return std::any_of(lines.begin(), lines.end(),
                       [](const RecognizedLine& line) { return line.text.contains(word); });
}

QList<bool> mayHoldFields(const QList<LineSpan>& spans, const QList<RecognizedLine>& lines)
{
    QList<bool> result;
    result.reserve(spans.size());
    int topLines = 0;
    for (const LineSpan& span : spans) {
        const QList<RecognizedLine> read = lines.mid(span.first, span.count);
        bool topLine = false;
        if (topLines < kTopLinesReread && !span.box.isEmpty()) {
            qsizetype letters = 0;
            for (const RecognizedLine& line : read)
                letters +=
                    std::count_if(line.text.begin(), line.text.end(), [](QChar c) { return c.isLetter(); });
            topLine = letters >= kLeastTopLineLetters;
            topLines += topLine ? 1 : 0;
        }
        result.append(span.leadingMarks || topLine || holdsNumberShape(read) ||
                      holdsDigits(read, kLeastDateDigits) || span.confidence < kUnreadableLineConfidence);
    }
    return result;
}

namespace {

// The reading kept of `spans[s]`, a doubtful line a field may come from
// (see rereadDoubtfulLines), read again with `api`; nothing when the block's
// stays.
foundation::Result<std::optional<QList<RecognizedLine>>, RecognitionError>
doubtfulLineRead(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage,
                 int imageHeight, StopCondition& condition, const LineSpan& span, const QRect& box,
                 const QList<RecognizedLine>& block, const QImage& original, int currentYear)
{
    const SingleLines singleLines(api);
    // The rows beside a line reach into its margin and spoil digits
    // ("TOTAL 210.00"); lines of letters read better with it.
    const bool numbers = holdsNumberShape(block);
    auto reread = readAlone(api, picture, numbers ? span.box.intersected(picture.rect()) : box, toImage,
                            imageHeight, condition);
    if (!reread.ok())
        return reread.error();
    const float confidence = reread->confidence;
    const QList<RecognizedLine> second = std::move(reread->lines);
    std::optional<QList<RecognizedLine>> kept;
    if (reread->found && confidence > span.confidence + kBetterLineConfidence &&
        !losesRealDate(block, second, currentYear))
        kept = second;

    const QList<RecognizedLine>& read = kept ? *kept : block;
    if (!holdsDigits(read, kLeastDateDigits))
        return kept;
    // Two readings that give the same numbers leave the third nothing to
    // outvote, and it seldom finds a date that both missed.
    if (reread->found && numbersIn(second) == numbersIn(block))
        return kept;
    const bool hadDate = holdsRealDate(read, currentYear);
    const float readConfidence = kept ? confidence : span.confidence;
    auto third = readEnlarged(api, original, box, toImage, kDateRereadScale, imageHeight, condition);
    if (!third.ok())
        return third.error();
    const float thirdConfidence = third->confidence;
    const bool thirdHasDate = holdsRealDate(third->lines, currentYear);
    if (thirdHasDate && (!hadDate || thirdConfidence > readConfidence + kBetterLineConfidence) &&
        !keepsSurerDate(readingsOf(read, kept ? reread->wordConfidences : span.wordConfidences),
                        readingsOf(third->lines, third->wordConfidences), currentYear))
        return std::optional(std::move(third->lines));
    // Two readings of three that give the same numbers outvote the one that
    // was kept, confidence notwithstanding.
    const QStringList thirdNumbers = numbersIn(third->lines);
    const QList<RecognizedLine>& passedOver = kept ? block : second;
    if (thirdHasDate == hadDate && !thirdNumbers.isEmpty() && thirdNumbers == numbersIn(passedOver) &&
        thirdNumbers != numbersIn(read))
        return std::optional(std::move(third->lines));
    return kept;
}

// The reading kept of `block`, a sure line of numbers and a word of sums
// whose box is `box`, read again with `api`; nothing when the block's stays.
foundation::Result<std::optional<QList<RecognizedLine>>, RecognitionError>
sureNumbersRead(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage,
                int imageHeight, StopCondition& condition, const QRect& box,
                const QList<RecognizedLine>& block, const QImage& original)
{
    const SingleLines singleLines(api);
    auto alone = readAlone(api, picture, box, toImage, imageHeight, condition);
    if (!alone.ok())
        return alone.error();
    const QStringList aloneNumbers = numbersIn(alone->lines);
    const QStringList readNumbers = numbersIn(block);
    if (aloneNumbers == readNumbers)
        return std::optional<QList<RecognizedLine>>();
    // Numbers of another count cannot outvote the block's, so the reading as
    // it came is needed only for as many.
    if (aloneNumbers.size() == readNumbers.size()) {
        auto asItCame = readEnlarged(api, original, box, toImage, kNumberRereadScale, imageHeight, condition);
        if (!asItCame.ok())
            return asItCame.error();
        if (auto kept = linesWithOutvotedNumbers(block, aloneNumbers, numbersIn(asItCame->lines)))
            return kept;
    }
    return linesWithLostDecimals(block, aloneNumbers);
}

} // namespace

std::vector<LineToReread> doubtfulLinesToReread(const QImage& picture, const QList<LineSpan>& spans,
                                                const QList<RecognizedLine>& lines)
{
    // The lines read again: the doubtful ones first, each with its box and
    // margin, then the sure lines of numbers.
    std::vector<LineToReread> reads;
    // Recognition takes time in proportion to the pixels it reads; a bound
    // on pixels rather than on time gives the same reading on any machine.
    double pixelsLeft = kRereadingShare * double(picture.width()) * double(picture.height());
    const QList<bool> fields = mayHoldFields(spans, lines);
    for (qsizetype s = 0; s < spans.size(); ++s) {
        const LineSpan& span = spans[s];
        if (!(span.confidence < kDoubtfulLineConfidence) || span.box.isEmpty())
            continue;
        const int margin = std::max(2, span.box.height() / 4);
        const QRect box = span.box.adjusted(-margin, -margin, margin, margin).intersected(picture.rect());
        // Every doubtful line counts against the bound, read or not: the
        // lines read are those of the page's upper part, as they were when
        // every doubtful line was read.
        pixelsLeft -= double(box.width()) * double(box.height());
        if (pixelsLeft < 0)
            break;
        if (fields[s])
            reads.push_back({s, box, true});
    }
    // The recogniser misreads digits of lines it is sure of ("110.60" for
    // "110.00"), the more so in the page's block than alone. A line with
    // numbers and a word of sums is read alone, where the page's threshold
    // and its neighbours' ink do not reach it, and where its numbers differ,
    // from the picture as it came: a number that these two readings give
    // alike takes the place of the block's.
    for (qsizetype s = 0; s < spans.size(); ++s) {
        const LineSpan& span = spans[s];
        if (span.box.isEmpty() || span.confidence < kDoubtfulLineConfidence)
            continue;
        const QList<RecognizedLine> read = lines.mid(span.first, span.count);
        if (holdsNumberShape(read) && holdsSumWord(read))
            reads.push_back({s, span.box.intersected(picture.rect()), false});
    }
    return reads;
}

foundation::Result<std::optional<QList<RecognizedLine>>, RecognitionError>
rereadLine(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage, int imageHeight,
           StopCondition& condition, const QList<LineSpan>& spans, const QList<RecognizedLine>& lines,
           const LineToReread& line, const QImage& original)
{
    const LineSpan& span = spans[line.span];
    const QList<RecognizedLine> block = lines.mid(span.first, span.count);
    return line.doubtful
               ? doubtfulLineRead(api, picture, toImage, imageHeight, condition, span, line.box, block,
                                  original, QDate::currentDate().year())
               : sureNumbersRead(api, picture, toImage, imageHeight, condition, line.box, block, original);
}

foundation::Result<Rereadings, RecognitionError>
rereadDoubtfulLines(const PageEngines& engines, const QImage& picture, const QTransform& toImage,
                    int imageHeight, StopCondition& condition, const QList<LineSpan>& spans,
                    const QList<RecognizedLine>& lines, const QImage& original)
{
    const std::vector<LineToReread> reads = doubtfulLinesToReread(picture, spans, lines);
    std::vector<std::optional<QList<RecognizedLine>>> kept(reads.size());
    const auto error =
        readAtOnce(engines, qsizetype(reads.size()), [&](qsizetype i, tesseract::TessBaseAPI& api) {
            auto read = rereadLine(api, picture, toImage, imageHeight, condition, spans, lines,
                                   reads[std::size_t(i)], original);
            if (!read.ok())
                return std::optional(read.error());
            kept[std::size_t(i)] = std::move(*read);
            return std::optional<RecognitionError>();
        });
    if (error)
        return *error;
    Rereadings rereadings;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (kept[i])
            rereadings.emplace(reads[i].span, std::move(*kept[i]));
    }
    return rereadings;
}

std::vector<QRect> droppedLinesToReread(const QImage& picture, const QList<QRect>& dropped,
                                        double letterHeight)
{
    std::vector<QRect> boxes;
    if (letterHeight <= 0)
        return boxes;
    double pixelsLeft = kDroppedRereadingShare * double(picture.width()) * double(picture.height());
    for (const QRect& line : dropped) {
        const QRect box = line.intersected(picture.rect());
        if (box.height() < letterHeight / 2 || box.height() > kMostDroppedLineInLetters * letterHeight)
            continue;
        pixelsLeft -= double(box.width()) * double(box.height());
        if (pixelsLeft < 0)
            break;
        boxes.push_back(box);
    }
    return boxes;
}

foundation::Result<QList<RecognizedLine>, RecognitionError>
rereadDroppedLine(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage,
                  int imageHeight, StopCondition& condition, QRect box, double letterHeight)
{
    const SingleLines singleLines(api);
    QImage cleared = picture.copy(box);
    removeFaintRules(cleared, letterHeight);
    auto reread =
        readAlone(api, cleared, cleared.rect(), QTransform::fromTranslate(box.left(), box.top()) * toImage,
                  imageHeight, condition);
    if (!reread.ok())
        return reread.error();
    if (reread->found && holdsNumberShape(reread->lines))
        return std::move(reread->lines);
    return QList<RecognizedLine>();
}

foundation::Result<QList<RecognizedLine>, RecognitionError>
rereadDroppedLines(const PageEngines& engines, const QImage& picture, const QTransform& toImage,
                   int imageHeight, StopCondition& condition, const QList<QRect>& dropped,
                   double letterHeight)
{
    return readDroppedBoxes(engines, picture, toImage, imageHeight, condition,
                            droppedLinesToReread(picture, dropped, letterHeight), letterHeight);
}

foundation::Result<QList<RecognizedLine>, RecognitionError>
readDroppedBoxes(const PageEngines& engines, const QImage& picture, const QTransform& toImage,
                 int imageHeight, StopCondition& condition, const std::vector<QRect>& boxes,
                 double letterHeight)
{
    std::vector<QList<RecognizedLine>> read(boxes.size());
    const auto error =
        readAtOnce(engines, qsizetype(boxes.size()), [&](qsizetype i, tesseract::TessBaseAPI& api) {
            auto lines = rereadDroppedLine(api, picture, toImage, imageHeight, condition,
                                           boxes[std::size_t(i)], letterHeight);
            if (!lines.ok())
                return std::optional(lines.error());
            read[std::size_t(i)] = std::move(*lines);
            return std::optional<RecognitionError>();
        });
    if (error)
        return *error;
    QList<RecognizedLine> found;
    for (const QList<RecognizedLine>& lines : read)
        found += lines;
    return found;
}

void applyRereadings(QList<RecognizedLine>& lines, const QList<LineSpan>& spans, const Rereadings& rereadings)
{
    for (auto it = rereadings.crbegin(); it != rereadings.crend(); ++it) {
        const LineSpan& span = spans[it->first];
        lines.remove(span.first, span.count);
        for (qsizetype i = 0; i < it->second.size(); ++i)
            lines.insert(span.first + i, it->second.at(i));
    }
}

void dropLeadingMarks(const QList<LineSpan>& spans, Rereadings& rereadings, QList<QRect>& dropped)
{
    for (qsizetype s = 0; s < spans.size(); ++s) {
        const LineSpan& span = spans[s];
        if (!span.leadingMarks)
            continue;
        const auto reread = rereadings.find(s);
        if (reread != rereadings.end() && !holdsOnlyShortWords(wordsOf(reread->second)))
            continue;
        rereadings[s] = {};
        dropped.append(span.box);
    }
}

} // namespace qb::platform::recognition
