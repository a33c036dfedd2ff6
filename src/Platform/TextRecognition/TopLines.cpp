// The top lines read again, where the shop's name is. Notes:
//
// - Second reading (real scans): the two recognisers misread different
//   letters of a shop's name ("SANYO" where the Latin script's data reads
//   "SANYU", "BIGI" where it reads "DIGI"): when that data is installed and
//   the page's languages are written in Latin letters, the top lines read
//   again are read with it too, and so is every row of large print, and each
//   of its words more confident than the word kept takes its place, paired by
//   likeness (half the characters or more) in order. Only its words of
//   letters that the page's languages know are taken: a word with others
//   ("ÜNE" for "ONE") lost a merchant, and its amounts, though they gained a
//   date and a total here (63 116 88, words 50.2%), turned the "5.31" of a
//   generated scan into "5:31". Merchants 59 -> 63, dates and totals
//   unchanged, words read exactly 49.7% -> 49.9%, 0.2 s more a scan (median
//   1.02 -> 1.22 s). Tried and left, with words of digits taken too: the
//   Latin reading of a whole line in place of a less confident one (merchants
//   57); each word from the three readings without first choosing between the
//   two English ones (60, top lines only), by the sum of confidences of each
//   text (59), or by two readings of three (62); the Latin words taken with a
//   lead of 3 or 6 (61 61) or ahead by 4 or 8 (62 61); the Latin reading at 3
//   times rather than 2 (64, dates 115), at 1.5 times (62, dates 114), or
//   from the prepared picture (62, dates 115); a third reading at 3 times,
//   Latin or English, or at 1.5 times (63 61 63, 0.2 s more); nine top lines
//   rather than six (63, 0.2 s more); rows of large print read a third time
//   from the scan as it came (63), or read by the Latin data from it rather
//   than from the prepared picture (63, words of letters only).
//   The recogniser is as sure of a misread letter in one picture of a top
//   line as of the right one in the two others ("TANJONGHAS" at 91 where
//   both rereadings read "TANJONGMAS" at 65 and 56): a word of letters that
//   two of the three readings give alike, with as many characters as the
//   word kept, takes their reading (unlike the vote tried above, after the
//   most confident word is chosen). Merchants 69 -> 70, words read exactly
//   50.6% either way (17 words changed for the better, 9 for the worse), the
//   rest unchanged, no time more. With words of other lengths too, merchants
//   70 but words 50.5%: a word joined to its neighbour ("Alam,Selangor")
//   lost half of itself.
//   The English recogniser runs a date's digits together ("2804/2017")
//   where the Latin reading of the same top line keeps its separators
//   ("25/04/2017", characters at 95 to 99): a word of the top lines that
//   holds no real date takes the Latin word paired with it that holds one,
//   and nothing else of its digits. Dates 119 -> 120 (one row changed in
//   the whole set), merchants 71 and totals 87 unchanged, words read
//   exactly 50.8% either way, no time more (medians 1.45 -> 1.41 s and
//   1.45 -> 1.44 s, before and after run in turn).
//   A letter printed lighter than the rest of a shop's name ("HREE
//   STOOGES") is lost to the page's threshold, and every reading of the line
//   takes only the line's box. Where the scan holds faint ink within a
//   letter height beside a top line (darker than its paper by 0.08 of the
//   way to its print, in columns over a third of the line's height; 71 top
//   lines of the set), the line is read once more from the scan, widened by
//   its height on both sides, enlarged twice and black wherever darker than
//   0.95 of the way from its print to its paper, and its words of letters
//   whose signs are those of the words they pair with (specks come out as
//   quotes: "“INGAH") join the choice of the most confident word. Merchants
//   71 -> 72, words read exactly 50.8% -> 50.9%, dates and totals unchanged,
//   three rows changed, median 1.30 -> 1.28 s (run in turn). Tried and left:
//   every top line read so, with words of other signs too (merchants 72, 12
//   rows changed, "JIAWE!" for "JIAWEI", "US," for "U13,"; with the signs
//   kept, 72 and 50.9%, but 0.1 s more a scan); every top line read as well
//   black below 0.35 of the way (merchants 72 with both, 0.2 s more; alone,
//   71, rows read exactly 3099 -> 3096). Left as they are: "LIAN" read "UAN"
//   and "WAN" (the L's foot touches the I) at any threshold from 0.5 to 0.7
//   of the grey scale, at 1 to 4 times, and with the ink thinned or grown;
//   the monospaced M of "MR." read "HR." and "WR." (73 to 81), though the M
//   is the next reading of both (78, 79) and the strict reading above reads
//   "MR." (64), too little to win by confidence or by votes; "CARE" for
//   "CAKE" (a word, K the R's next reading at 43), "CONFECTIUNERY" (no
//   reading gives the U an O) and "MEL" for "MEI" (three letters, the L's
//   other readings at 0).
//   Letters whose strokes meet in print read as one: a capital L's foot
//   touching the I beside it as "U" ("UAN" for "LIAN", in every reading),
//   "rn" as "m", "cl" as "d". A word of letters of the top lines that the
//   dictionary does not know takes the spelling with the two letters in
//   place of the one where that is the one such spelling it knows: of the
//   360 such words of the set, one changed, to the true text; merchants
//   72 -> 73, the rest unchanged, no time more ("WAN", read for the same
//   name on another scan, is a word the dictionary knows and stays).
//
// - Time (real scans): the top lines took 23% of recognition's CPU time
//   (57 and 59 s of the set's 249 and 262 s, one thread a scan, eight scans
//   at once), the Latin readings most of it (about 33 ms a line against 25
//   for the English enlarged one: its larger alphabet and word lists; its
//   network is about as large). Inside a reading the network takes most of the
//   time: read at 1 or 1.5 times rather than 2, a reading costs a fifth
//   less, but merchants 73 and 74, dates 122. So fewer lines are read:
//   - The Latin reading changed 7 of the 310 top lines that the block and
//     the enlarged reading read word for word alike, mostly for the worse
//     ("GAKDENIA", "Johor Bahu", "TEL 03-3271" for "TEL: 03-3271"), and
//     none of the 84 that the block is sure of: those lines are no longer
//     read by it, 756 -> 362 Latin readings, six rows of the set changed,
//     each to the true text, the fields unchanged.
//   - The shop's name is the first or second line of letters of the true
//     text on 118 of the 121 scans that print it, the fourth at the lowest,
//     and the first or second of our rows wherever we read it: four lines
//     are read again rather than six (Latin readings 362 -> 234, English
//     672 -> about 448), the fields unchanged, words read exactly 50.9%
//     and rows 3104 either way (28 rows changed, both ways).
//   Together, the top lines' time 57 and 59 s -> 28 and 30 s, 12.6% of
//   recognition (run in turn, load 12 to 25), every field unchanged (75
//   123 110); on the scans at 80% and JPEG quality 70, 55 -> 30 s,
//   merchants 69 -> 70, dates and totals unchanged (114 101). Tried and left: five lines (43% less time,
//   words 50.8%, a row lost); lines of more digits than letters left out (a date lost: the "2804/2017" that
//   the Latin reading mends); lines of confidence 90 and more not read again (a further 27% less time, the
//   fields unchanged, but words 50.8%, 9 rows changed, 4 for the worse, and a name misread with the
//   recogniser sure of it is what these readings are for); the Latin reading also left out where the two
//   readings differ only in numbers without a date's separators, or where every word of letters kept is at 93
//   or more (rows unchanged, no time gained beyond the noise). The Latin recogniser keeps its default of no
//   other readings of each character (the English one's are for the digits of dates); tesseract 5.3 has no
//   setting for its beam's width.
// - Reading at once: the top lines are read enlarged, and over faint ink, on
//   the page's engines at once (see Rereading), and by the Latin script's
//   recogniser on a thread of its own, each line as soon as its enlarged
//   reading is in (that reading tells whether the Latin one is needed); the
//   words are chosen line by line afterwards, with the page's engine, as
//   when read in turn: every row of the set the same. The Latin recogniser
//   stays one: its data holds some 280 MB against 25 MB for English, and its
//   four readings at most a scan run alongside the others.

#include "Platform/TextRecognition/TopLines.h"

#include "Platform/TextRecognition/LargeRows.h"
#include "Platform/TextRecognition/LetterMends.h"
#include "Platform/TextRecognition/LineFinding.h"
#include "Platform/TextRecognition/RecognizedLine.h"
#include "Platform/TextRecognition/Rereading.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "Platform/TextRecognition/WordChoice.h"

#include "Platform/Foundation/Worker.h"

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStringList>
#include <QTransform>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qb::platform::recognition {

namespace {

// The top lines are read again from the picture as it came enlarged so many
// times.
constexpr double kTopLineRereadScale = 2;
// A top line's print is the darkest share of its pixels, its paper the
// brightest half. Faint ink beside a line, within a letter height of its
// ends, is darker than its paper by the second figure's share of their
// difference, in columns over a third of the line's height; such a line is
// read again over that ink, black where the scan is darker than the third
// figure's share of the way from print to paper.
constexpr double kLinePrintShare = 0.02;
constexpr double kFaintInkContrast = 0.08;
constexpr double kFaintInkLevel = 0.95;

} // namespace

WordReadings lettersKnownTo(const tesseract::TessBaseAPI& api, WordReadings readings)
{
    for (qsizetype i = 0; i < readings.words.size(); ++i) {
        const QString& word = readings.words[i];
        const bool letters = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }) &&
                             std::none_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
        const QList<uint> points = word.toUcs4();
        if (!letters || !std::all_of(points.begin(), points.end(), [&](uint point) {
                const auto character = char32_t(point);
                return api.IsValidCharacter(QString::fromUcs4(&character, 1).toUtf8().constData());
            }))
            readings.confidences[i] = -1;
    }
    return readings;
}

namespace {

// The grey levels of `picture`'s print and paper within `area`: the level
// below which kLinePrintShare of its pixels lie, and the median.
std::pair<int, int> printAndPaper(const QImage& picture, QRect area)
{
    std::array<qint64, 256> histogram{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x)
            ++histogram[row[x]];
    }
    const double total = double(area.width()) * double(area.height());
    const auto level = [&](double share) {
        qint64 seen = 0;
        for (int g = 0; g < 256; ++g) {
            seen += histogram[std::size_t(g)];
            if (double(seen) >= share * total)
                return g;
        }
        return 255;
    };
    return {level(kLinePrintShare), level(0.5)};
}

// Whether `original` holds faint ink within a letter height beside `area`, a
// line's box in it, that the line leaves out: a letter too light for the
// page's threshold ("HREE" for "THREE").
bool faintInkBeside(const QImage& original, QRect area)
{
    area = area.intersected(original.rect());
    if (area.isEmpty())
        return false;
    const auto [print, paper] = printAndPaper(original, area);
    const int faint = paper - int(std::lround(kFaintInkContrast * (paper - print)));
    const int least = std::max(2, area.height() / 3);
    const auto inked = [&](int x) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            count += original.constScanLine(y)[x] < faint ? 1 : 0;
        return count >= least;
    };
    const int reach = area.height();
    for (int x = std::max(0, area.left() - reach); x < area.left(); ++x) {
        if (inked(x))
            return true;
    }
    for (int x = area.right() + 1; x <= std::min(original.width() - 1, area.right() + reach); ++x) {
        if (inked(x))
            return true;
    }
    return false;
}

// The lines of `box` of the prepared picture, widened by `reach` pixels of
// `original` on both sides, read from `original`, the picture before preparation that `toImage`
// maps into, enlarged `scale` times and made black wherever it is darker
// than kFaintInkLevel of the way from the line's print to its paper.
foundation::Result<LineReading, RecognitionError>
readFaintInk(tesseract::TessBaseAPI& api, const QImage& original, QRect box, const QTransform& toImage,
             int reach, double scale, int imageHeight, StopCondition& condition)
{
    QRect area = toImage.mapRect(QRectF(box)).toAlignedRect().intersected(original.rect());
    if (area.isEmpty())
        return LineReading{};
    const auto [print, paper] = printAndPaper(original, area);
    area = area.adjusted(-reach, 0, reach, 0).intersected(original.rect());
    const QSize size(qRound(area.width() * scale), qRound(area.height() * scale));
    QImage enlarged(size + QSize(2 * kLargeTextPadding, 2 * kLargeTextPadding), QImage::Format_Grayscale8);
    enlarged.fill(255);
    {
        QPainter painter(&enlarged);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(kLargeTextPadding, kLargeTextPadding), size), original, area);
    }
    const int level = print + int(std::lround(kFaintInkLevel * (paper - print)));
    for (int y = 0; y < enlarged.height(); ++y) {
        uchar* row = enlarged.scanLine(y);
        for (int x = 0; x < enlarged.width(); ++x)
            row[x] = row[x] < level ? 0 : 255;
    }
    const QTransform enlargedToImage =
        QTransform::fromTranslate(-kLargeTextPadding, -kLargeTextPadding) *
        QTransform::fromScale(double(area.width()) / size.width(), double(area.height()) / size.height()) *
        QTransform::fromTranslate(area.left(), area.top());
    return readingOf(api, enlarged, enlargedToImage, imageHeight, condition);
}

// `readings` with only the words whose signs (all but their letters) are
// those of the word of `words` they pair with: the specks that a faint
// reading takes in come out as quotes, dots and strokes ("“INGAH"), and a
// faint letter lost is a letter.
WordReadings withSignsOf(const QStringList& words, WordReadings readings)
{
    const auto signs = [](const QString& word) {
        QString kept;
        for (const QChar c : word) {
            if (!c.isLetter())
                kept += c;
        }
        return kept;
    };
    const std::vector<qsizetype> pairs = pairedWords(readings.words, words);
    for (qsizetype i = 0; i < readings.words.size(); ++i) {
        const qsizetype j = pairs[std::size_t(i)];
        if (j < 0 || signs(readings.words[i]) != signs(words[j]))
            readings.confidences[i] = -1;
    }
    return readings;
}

} // namespace

namespace {

// A top line to read again: its span, its box with a margin, and the
// block's reading of it.
struct TopLine {
    qsizetype span = 0;
    QRect spanBox;
    QRect box;
    bool sure = false;
    QList<RecognizedLine> read;
    QStringList words;
};

// The readings of a top line: enlarged, over the faint ink beside it when
// there is some, and by the Latin script's recogniser when the others leave
// it unsettled; with the error that stopped the first two or the last.
struct TopLineReadings {
    LineReading enlarged;
    std::optional<LineReading> faint;
    std::optional<LineReading> latin;
    bool read = false; // the first two are in, or failed
    std::optional<RecognitionError> failure;
    std::optional<RecognitionError> latinFailure;
};

// Whether the block's reading and the enlarged one leave `line` to them: the
// block is sure of it, or the enlarged reading reads it word for word alike.
// The Latin reading hardly ever changes such a line, and then mostly for the
// worse ("GAKDENIA" outvoting "GARDENIA").
bool settled(const TopLine& line, const LineReading& enlarged)
{
    return line.sure || wordsOf(enlarged.lines) == line.words;
}

// Reads `lines` again with the page's engines and, on a thread of its own,
// with `second`, each line by it as soon as the page's engine has read it.
// Every thread has ended when this returns.
std::vector<TopLineReadings> readTopLines(const PageEngines& engines, tesseract::TessBaseAPI* second,
                                          const std::vector<TopLine>& lines, const QImage& original,
                                          const QTransform& toImage, int imageHeight,
                                          StopCondition& condition)
{
    std::vector<TopLineReadings> readings(lines.size());
    std::mutex mutex;
    std::condition_variable changed;
    bool pageDone = false;
    std::exception_ptr latinThrown;
    const auto latinReadings = [&] {
        try {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return readings[i].read || pageDone; });
                if (!readings[i].read || readings[i].failure)
                    return;
                lock.unlock();
                if (settled(lines[i], readings[i].enlarged))
                    continue;
                auto other = readEnlarged(*second, original, lines[i].box, toImage, kTopLineRereadScale,
                                          imageHeight, condition);
                lock.lock();
                if (!other.ok()) {
                    readings[i].latinFailure = other.error();
                    return;
                }
                readings[i].latin = std::move(*other);
            }
        } catch (...) {
            latinThrown = std::current_exception();
        }
    };
    std::thread latin;
    if (second) {
        try {
            // Like the other extra threads, it yields to the window on a busy machine.
            latin = std::thread([&] {
                foundation::lowerCurrentThreadPriority();
                latinReadings();
            });
        } catch (const std::system_error&) {
            // read by the Latin script's recogniser after the others
        }
    }
    const auto finish = [&] {
        {
            const std::lock_guard lock(mutex);
            pageDone = true;
        }
        changed.notify_all();
        if (latin.joinable())
            latin.join();
    };
    try {
        (void)readAtOnce(engines, qsizetype(lines.size()), [&](qsizetype i, tesseract::TessBaseAPI& api) {
            const TopLine& line = lines[std::size_t(i)];
            const SingleLines singleLines(api);
            TopLineReadings read;
            auto enlarged = line.sure ? foundation::Result<LineReading, RecognitionError>(LineReading{})
                                      : readEnlarged(api, original, line.box, toImage, kTopLineRereadScale,
                                                     imageHeight, condition);
            if (enlarged.ok())
                read.enlarged = std::move(*enlarged);
            else
                read.failure = enlarged.error();
            // Faint ink beside the line may be a letter the page's threshold
            // left out; read again over it, a word that the reading takes it
            // in is more confident.
            if (!read.failure) {
                if (const QRect area = toImage.mapRect(QRectF(line.spanBox)).toAlignedRect();
                    faintInkBeside(original, area)) {
                    auto faint = readFaintInk(api, original, line.box, toImage, area.height(),
                                              kTopLineRereadScale, imageHeight, condition);
                    if (faint.ok())
                        read.faint = std::move(*faint);
                    else
                        read.failure = faint.error();
                }
            }
            read.read = true;
            const std::optional<RecognitionError> failure = read.failure;
            {
                const std::lock_guard lock(mutex);
                readings[std::size_t(i)] = std::move(read);
            }
            changed.notify_all();
            return failure;
        });
    } catch (...) {
        finish();
        throw;
    }
    const bool latinApart = latin.joinable();
    finish();
    // Without a thread of its own, the Latin script's recogniser reads after
    // the others.
    if (second && !latinApart)
        latinReadings();
    if (latinThrown)
        std::rethrow_exception(latinThrown);
    return readings;
}

} // namespace

foundation::Result<Rereadings, RecognitionError>
rereadTopLines(const PageEngines& engines, const QImage& picture, const QTransform& toImage, int imageHeight,
               StopCondition& condition, const QList<LineSpan>& spans, const QList<RecognizedLine>& lines,
               const QImage& original, const Rereadings& done, tesseract::TessBaseAPI* second)
{
    std::vector<TopLine> top;
    for (qsizetype s = 0; s < spans.size() && qsizetype(top.size()) < kTopLinesReread; ++s) {
        const LineSpan& span = spans[s];
        if (span.box.isEmpty() || done.count(s))
            continue;
        const QList<RecognizedLine> read = lines.mid(span.first, span.count);
        const QStringList words = wordsOf(read);
        qsizetype letters = 0;
        for (const QString& word : words)
            letters += std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        if (letters < kLeastTopLineLetters)
            continue;
        const int margin = std::max(2, span.box.height() / 4);
        top.push_back({s, span.box,
                       span.box.adjusted(-margin, -margin, margin, margin).intersected(picture.rect()),
                       span.confidence + kBetterLineConfidence > kMostLineConfidence, read, words});
    }
    std::vector<TopLineReadings> readings =
        readTopLines(engines, second, top, original, toImage, imageHeight, condition);

    tesseract::TessBaseAPI& api = *engines.engine(0);
    Rereadings rereadings;
    for (std::size_t i = 0; i < top.size(); ++i) {
        const TopLine& line = top[i];
        TopLineReadings& reading = readings[i];
        // A line is left unread only after one before it failed.
        if (!reading.read)
            return stopError(condition.reason().value_or(RecognitionError::Kind::timedOut));
        if (reading.failure)
            return *reading.failure;
        if (reading.latinFailure)
            return *reading.latinFailure;
        const LineSpan& span = spans[line.span];
        const LineReading& reread = reading.enlarged;
        WordReadings kept = readingsOf(line.read, span.wordConfidences);
        if (reread.found && wordsOf(reread.lines).size() == line.words.size() &&
            reread.confidence > span.confidence + kBetterLineConfidence)
            kept = readingsOf(reread.lines, reread.wordConfidences);
        QList<WordReadings> others;
        if (reading.faint)
            others.append(withSignsOf(
                kept.words,
                lettersKnownTo(api, readingsOf(reading.faint->lines, reading.faint->wordConfidences))));
        QStringList better = mostConfidentWords(kept, others);
        if (second && !settled(line, reread)) {
            if (!reading.latin)
                return stopError(condition.reason().value_or(RecognitionError::Kind::timedOut));
            const LineReading& other = *reading.latin;
            const WordReadings latin = lettersKnownTo(api, readingsOf(other.lines, other.wordConfidences));
            others.prepend(latin);
            better = withOutvotedWords(mostConfidentWords(kept, others),
                                       {lettersKnownTo(api, readingsOf(line.read, span.wordConfidences)),
                                        lettersKnownTo(api, readingsOf(reread.lines, reread.wordConfidences)),
                                        latin});
            better = withRealDates(better, readingsOf(other.lines, other.wordConfidences),
                                   QDate::currentDate().year());
        }
        for (QString& word : better) {
            word = withTouchingLetters(word, [&](const QString& candidate) {
                return api.IsValidWord(candidate.toUtf8().constData()) != 0;
            });
        }
        if (better == line.words)
            continue;
        rereadings.emplace(line.span, withWords(line.read, better));
    }
    return rereadings;
}

} // namespace qb::platform::recognition
