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
//   Where the span after the body goes (the 40 scans nearest the median, one
//   scan at a time, 15 cores shared, load 6 to 14): 111 ms at the median, of
//   which the queue 110; choosing the words, the leading marks (6 readings
//   on 5 scans, up to 31 ms), applying, placing and mending the rows take
//   under 1 ms at the median. The three engines are busy some 276 ms of the
//   queue's 330 (doubtful lines and lines of numbers 163, top lines 88,
//   dropped lines 25), idle 25: the queue is the engines' work, not a
//   chain. The Latin readings (1.5 a scan, 40 ms) were the tail on 8 of the
//   40 scans, by up to 69 ms (178 ms in all): they were taken line after line, so that a top line read
//   slowly (over faint ink, 84 ms) held up the lines after it whose
//   enlarged readings were long in. They are now taken as each line's other
//   readings come in: the Latin tail 178 -> 43 ms in all (on 5 scans), every
//   row of the set the same. Left: a second Latin recogniser (280 MB more a
//   reader process, eight of them, for the few scans whose Latin readings
//   are still the tail).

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
#include <set>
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

struct TopLineReadings {
    LineReading enlarged;
    std::optional<LineReading> faint;
    std::optional<LineReading> latin;
    bool read = false; // the first two are in, or failed
    std::optional<RecognitionError> failure;
    std::optional<RecognitionError> latinFailure;
};

bool settled(const TopLine& line, const LineReading& enlarged)
{
    return line.sure || wordsOf(enlarged.lines) == line.words;
}

// The top lines read again: the first kTopLinesReread lines of letters not
// in `done`. With `undecided`, the lines that may yet join `done`, those are
// taken too without counting, so that the lines returned hold the top lines
// of whichever of them join it.
std::vector<TopLine> topLinesOf(const QImage& picture, const QList<LineSpan>& spans,
                                const QList<RecognizedLine>& lines, const Rereadings& done,
                                const std::set<qsizetype>* undecided = nullptr)
{
    std::vector<TopLine> top;
    int counted = 0;
    for (qsizetype s = 0; s < spans.size() && counted < kTopLinesReread; ++s) {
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
        counted += undecided && undecided->count(s) ? 0 : 1;
    }
    return top;
}

// The enlarged reading of `line`, and the one over faint ink beside it.
TopLineReadings readTopLine(tesseract::TessBaseAPI& api, const TopLine& line, const QImage& original,
                            const QTransform& toImage, int imageHeight, StopCondition& condition)
{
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
            auto faint = readFaintInk(api, original, line.box, toImage, area.height(), kTopLineRereadScale,
                                      imageHeight, condition);
            if (faint.ok())
                read.faint = std::move(*faint);
            else
                read.failure = faint.error();
        }
    }
    read.read = true;
    return read;
}

// The Latin script's readings of top lines, on a thread of lowered priority
// of its own: the lines are given once known, and each is read once its
// enlarged reading is in and reads otherwise than the block.
class LatinReadings {
public:
    LatinReadings(tesseract::TessBaseAPI* second, const QImage& original, const QTransform& toImage,
                  int imageHeight, StopCondition& condition)
        : second_(second)
        , original_(original)
        , toImage_(toImage)
        , imageHeight_(imageHeight)
        , condition_(condition)
    {
        if (!second_)
            return;
        try {
            // Like the other extra threads, it yields to the window on a busy machine.
            thread_ = std::thread([this] {
                foundation::lowerCurrentThreadPriority();
                run();
            });
        } catch (const std::system_error&) {
            // read by the Latin script's recogniser after the others
        }
    }
    ~LatinReadings() { stop(); }
    LatinReadings(const LatinReadings&) = delete;
    LatinReadings& operator=(const LatinReadings&) = delete;

    // The lines to read and the slots of their other readings; once.
    void setLines(std::vector<TopLine> lines)
    {
        {
            const std::lock_guard lock(mutex_);
            lines_ = std::move(lines);
            readings_.assign(lines_.size(), {});
            linesKnown_ = true;
        }
        changed_.notify_all();
    }
    bool linesKnown() const
    {
        const std::lock_guard lock(mutex_);
        return linesKnown_;
    }
    // The index of the line of `span` among those set; -1 when it is none.
    qsizetype indexOf(qsizetype span) const
    {
        const std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].span == span)
                return qsizetype(i);
        }
        return -1;
    }
    void setReading(qsizetype index, TopLineReadings reading)
    {
        {
            const std::lock_guard lock(mutex_);
            readings_[std::size_t(index)] = std::move(reading);
        }
        changed_.notify_all();
    }

    // Ends the thread once it has read what it can (every line's other
    // readings are in, or can no longer come), and reads with `second` here
    // when it had no thread; passes on what it threw.
    void finish()
    {
        const bool apart = thread_.joinable();
        stop();
        if (second_ && !apart && !ranHere_) {
            ranHere_ = true;
            run();
        }
    }

    // Ends the thread after the reading it is in.
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            pageDone_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // After finish(): the lines and their readings.
    std::vector<TopLine>& lines() { return lines_; }
    std::vector<TopLineReadings>& readings() { return readings_; }
    void rethrow()
    {
        if (thrown_)
            std::rethrow_exception(std::exchange(thrown_, nullptr));
    }

private:
    // Reads each line as soon as its other readings are in, whichever line
    // that is: a top line read slowly (over faint ink) holds up none of the
    // others. Each reading has its slot, so the order changes nothing read.
    // The lines past one that failed are left, as the words are chosen no
    // further than it.
    void run()
    {
        try {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return linesKnown_ || pageDone_; });
            std::vector<bool> handled(lines_.size(), false);
            std::size_t end = lines_.size();
            for (;;) {
                std::size_t i = end;
                changed_.wait(lock, [&] {
                    i = firstReady(handled, end);
                    return i < end || pageDone_ ||
                           std::all_of(handled.begin(), handled.begin() + std::ptrdiff_t(end),
                                       [](bool done) { return done; });
                });
                if (i == end)
                    return;
                handled[i] = true;
                if (readings_[i].failure) {
                    end = i;
                    continue;
                }
                if (settled(lines_[i], readings_[i].enlarged))
                    continue;
                const TopLine line = lines_[i];
                lock.unlock();
                auto other = readEnlarged(*second_, original_, line.box, toImage_, kTopLineRereadScale,
                                          imageHeight_, condition_);
                lock.lock();
                if (!other.ok()) {
                    readings_[i].latinFailure = other.error();
                    end = i;
                    continue;
                }
                readings_[i].latin = std::move(*other);
            }
        } catch (...) {
            thrown_ = std::current_exception();
        }
    }

    // The first line before `end` not yet handled whose other readings are
    // in; `end` when there is none.
    std::size_t firstReady(const std::vector<bool>& handled, std::size_t end) const
    {
        for (std::size_t i = 0; i < end; ++i) {
            if (!handled[i] && readings_[i].read)
                return i;
        }
        return end;
    }

    tesseract::TessBaseAPI* second_;
    const QImage& original_;
    const QTransform& toImage_;
    int imageHeight_;
    StopCondition& condition_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TopLine> lines_;
    std::vector<TopLineReadings> readings_;
    bool linesKnown_ = false;
    bool pageDone_ = false;
    bool ranHere_ = false;
    std::exception_ptr thrown_;
    std::thread thread_;
};

// The words chosen for each of `top` from its readings, line by line.
foundation::Result<Rereadings, RecognitionError>
chosenTopWords(tesseract::TessBaseAPI& api, tesseract::TessBaseAPI* second, const QList<LineSpan>& spans,
               StopCondition& condition, const std::vector<TopLine>& top,
               std::vector<TopLineReadings>& readings)
{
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

} // namespace

foundation::Result<Rereadings, RecognitionError>
rereadTopLines(const PageEngines& engines, const QImage& picture, const QTransform& toImage, int imageHeight,
               StopCondition& condition, const QList<LineSpan>& spans, const QList<RecognizedLine>& lines,
               const QImage& original, const Rereadings& done, tesseract::TessBaseAPI* second)
{
    LatinReadings latin(second, original, toImage, imageHeight, condition);
    latin.setLines(topLinesOf(picture, spans, lines, done));
    const std::vector<TopLine>& top = latin.lines();
    try {
        (void)readAtOnce(engines, qsizetype(top.size()), [&](qsizetype i, tesseract::TessBaseAPI& api) {
            TopLineReadings read =
                readTopLine(api, top[std::size_t(i)], original, toImage, imageHeight, condition);
            const std::optional<RecognitionError> failure = read.failure;
            latin.setReading(i, std::move(read));
            return failure;
        });
    } catch (...) {
        latin.finish();
        throw;
    }
    latin.finish();
    latin.rethrow();
    return chosenTopWords(*engines.engine(0), second, spans, condition, latin.lines(), latin.readings());
}

namespace {

// A reading of the queue after the body: a doubtful line, a line that may
// be a top line, or a dropped line.
struct AfterBodyTask {
    enum class Kind { line, top, dropped };
    Kind kind;
    std::size_t index;
    double pixels;
};

// One queue for the three kinds, so that no engine waits at the end of one
// for another's slowest line: first the lines read again that decide the top
// lines (`deciding` of them), then those, whose Latin readings follow on
// their own thread, then the rest, the largest first.
std::vector<AfterBodyTask> afterBodyQueue(const std::vector<LineToReread>& reads, qsizetype lastCandidate,
                                          std::size_t candidates, const std::vector<QRect>& droppedBoxes,
                                          std::size_t& deciding)
{
    using Kind = AfterBodyTask::Kind;
    std::vector<AfterBodyTask> tasks;
    std::vector<AfterBodyTask> rest;
    deciding = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const double pixels = double(reads[i].box.width()) * double(reads[i].box.height());
        if (reads[i].span <= lastCandidate) {
            tasks.push_back({Kind::line, i, pixels});
            ++deciding;
        } else {
            rest.push_back({Kind::line, i, pixels});
        }
    }
    for (std::size_t i = 0; i < candidates; ++i)
        tasks.push_back({Kind::top, i, 0});
    for (std::size_t i = 0; i < droppedBoxes.size(); ++i)
        rest.push_back(
            {Kind::dropped, i, double(droppedBoxes[i].width()) * double(droppedBoxes[i].height())});
    std::stable_sort(rest.begin(), rest.end(),
                     [](const AfterBodyTask& a, const AfterBodyTask& b) { return a.pixels > b.pixels; });
    tasks.insert(tasks.end(), rest.begin(), rest.end());
    return tasks;
}

// The top lines are those of the lines read again that keep the block's
// reading; until those near the top are in, the lines that may be top lines
// (any of `reads` may keep it) are read.
std::vector<TopLine> mayBeTopLines(const QImage& picture, const QList<LineSpan>& spans,
                                   const QList<RecognizedLine>& lines, const std::vector<LineToReread>& reads)
{
    std::set<qsizetype> undecided;
    for (const LineToReread& read : reads)
        undecided.insert(read.span);
    return topLinesOf(picture, spans, lines, {}, &undecided);
}

// The boxes of the lines left out above the first sure word, known only once
// the top lines are: those of `dropped` after the `readBefore` boxes that
// were read with the body's own dropped lines.
foundation::Result<QList<RecognizedLine>, RecognitionError>
readLeadingMarks(const PageEngines& engines, const QImage& picture, const QTransform& toImage,
                 int imageHeight, StopCondition& condition, const QList<QRect>& dropped,
                 std::size_t readBefore, double letterHeight)
{
    std::vector<QRect> boxes = droppedLinesToReread(picture, dropped, letterHeight);
    boxes.erase(boxes.begin(), boxes.begin() + std::ptrdiff_t(std::min(boxes.size(), readBefore)));
    return readDroppedBoxes(engines, picture, toImage, imageHeight, condition, boxes, letterHeight);
}

} // namespace

foundation::Result<LinesReadAgain, RecognitionError>
rereadAfterBody(const PageEngines& engines, const QImage& picture, const QTransform& toImage, int imageHeight,
                StopCondition& condition, const QList<LineSpan>& spans, const QList<RecognizedLine>& lines,
                const QImage& original, tesseract::TessBaseAPI* second, QList<QRect> dropped,
                double letterHeight)
{
    const std::vector<LineToReread> reads = doubtfulLinesToReread(picture, spans, lines);
    const std::vector<TopLine> candidates = mayBeTopLines(picture, spans, lines, reads);
    const qsizetype lastCandidate = candidates.empty() ? -1 : candidates.back().span;
    const std::vector<QRect> droppedBoxes = droppedLinesToReread(picture, dropped, letterHeight);

    std::size_t deciding = 0;
    const std::vector<AfterBodyTask> tasks =
        afterBodyQueue(reads, lastCandidate, candidates.size(), droppedBoxes, deciding);

    std::vector<std::optional<QList<RecognizedLine>>> kept(reads.size());
    std::vector<QList<RecognizedLine>> found(droppedBoxes.size());
    std::vector<TopLineReadings> candidateReadings(candidates.size());
    LatinReadings latin(second, original, toImage, imageHeight, condition);
    std::mutex decidingMutex;
    std::size_t decided = 0;
    Rereadings decidedRereadings;
    bool known = false;
    // Once the lines that decide them are in, the top lines are known, and
    // get the readings already in.
    const auto decide = [&] {
        latin.setLines(topLinesOf(picture, spans, lines, decidedRereadings));
        known = true;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (const qsizetype index = latin.indexOf(candidates[i].span);
                index >= 0 && candidateReadings[i].read)
                latin.setReading(index, std::move(candidateReadings[i]));
        }
    };
    if (deciding == 0)
        decide();
    std::optional<RecognitionError> error;
    try {
        error = readAtOnce(engines, qsizetype(tasks.size()), [&](qsizetype t, tesseract::TessBaseAPI& api) {
            const AfterBodyTask& task = tasks[std::size_t(t)];
            switch (task.kind) {
            case AfterBodyTask::Kind::line: {
                auto read = rereadLine(api, picture, toImage, imageHeight, condition, spans, lines,
                                       reads[task.index], original);
                if (!read.ok())
                    return std::optional(read.error());
                if (reads[task.index].span <= lastCandidate) {
                    const std::lock_guard lock(decidingMutex);
                    if (*read)
                        decidedRereadings.emplace(reads[task.index].span, **read);
                    if (++decided == deciding)
                        decide();
                }
                kept[task.index] = std::move(*read);
                return std::optional<RecognitionError>();
            }
            case AfterBodyTask::Kind::top: {
                const TopLine& line = candidates[task.index];
                {
                    // A line that turned out no top line needs no reading.
                    const std::lock_guard lock(decidingMutex);
                    if (known && latin.indexOf(line.span) < 0)
                        return std::optional<RecognitionError>();
                }
                TopLineReadings read = readTopLine(api, line, original, toImage, imageHeight, condition);
                const std::optional<RecognitionError> failure = read.failure;
                const std::lock_guard lock(decidingMutex);
                if (!known)
                    candidateReadings[task.index] = std::move(read);
                else if (const qsizetype index = latin.indexOf(line.span); index >= 0)
                    latin.setReading(index, std::move(read));
                return failure;
            }
            case AfterBodyTask::Kind::dropped: {
                auto read = rereadDroppedLine(api, picture, toImage, imageHeight, condition,
                                              droppedBoxes[task.index], letterHeight);
                if (!read.ok())
                    return std::optional(read.error());
                found[task.index] = std::move(*read);
                return std::optional<RecognitionError>();
            }
            }
            return std::optional<RecognitionError>();
        });
    } catch (...) {
        latin.stop();
        throw;
    }
    if (error) {
        latin.stop();
        return *error;
    }
    latin.finish();
    latin.rethrow();

    Rereadings rereadings;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (kept[i])
            rereadings.emplace(reads[i].span, std::move(*kept[i]));
    }
    auto top = chosenTopWords(*engines.engine(0), second, spans, condition, latin.lines(), latin.readings());
    if (!top.ok())
        return top.error();
    rereadings.merge(*top);
    dropLeadingMarks(spans, rereadings, dropped);
    auto marks = readLeadingMarks(engines, picture, toImage, imageHeight, condition, dropped,
                                  droppedBoxes.size(), letterHeight);
    if (!marks.ok())
        return marks.error();
    LinesReadAgain result{std::move(rereadings), {}};
    for (const QList<RecognizedLine>& read : found)
        result.missed += read;
    result.missed += *marks;
    return result;
}

} // namespace qb::platform::recognition
