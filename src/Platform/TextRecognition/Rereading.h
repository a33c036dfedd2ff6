#pragma once

// Re-reading lines: a line of the page read again on its own, from the
// prepared picture or from the scan as it came, enlarged; and the stages
// that do so for the lines the page's block reads poorly (doubtful lines,
// lines of numbers, lines dropped for want of a sure word), deciding which
// reading of each is kept.

#include "Platform/Foundation/Result.h"
#include "Platform/TextRecognition/LineFinding.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QTransform>

#include <tesseract/baseapi.h>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qb::platform::recognition {

// A line of the body whose words' mean confidence is below this is read
// again on its own, and the second reading replaces the first when its
// confidence is higher by more than the second figure.
constexpr float kDoubtfulLineConfidence = 70;
constexpr float kBetterLineConfidence = 5;
// No reading's mean confidence passes this (100, and the rounding of a mean
// of means): a line this close to it needs no second reading to be beaten.
constexpr float kMostLineConfidence = 100.01f;

// A doubtful line below this mean confidence is read too poorly to tell
// what it holds (a date row of faint dot-matrix print read as letters).
constexpr float kUnreadableLineConfidence = 30;

// The lines that a second reading replaces: for a span's index, its lines.
using Rereadings = std::map<qsizetype, QList<RecognizedLine>>;

// Reads single lines with a global threshold while it lives: a line's own
// threshold keeps print whole that the page's local one breaks up.
class SingleLines {
public:
    explicit SingleLines(tesseract::TessBaseAPI& api)
        : api_(api)
    {
        api_.SetVariable("thresholding_method", "0");
        api_.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    }
    ~SingleLines()
    {
        api_.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        api_.SetVariable("thresholding_method", kRecognitionThresholding);
    }
    SingleLines(const SingleLines&) = delete;
    SingleLines& operator=(const SingleLines&) = delete;

private:
    tesseract::TessBaseAPI& api_;
};

// The page's engines that lines are read again with at once, one thread
// each: engine(0) is the page's own, the others have its languages and
// settings and are loaded ahead (null while one is not loaded yet, or when
// it could not be: its thread then reads nothing). An engine is used by one
// thread at a time.
struct PageEngines {
    int count = 1;
    std::function<tesseract::TessBaseAPI*(int index)> engine;
};

// Lowers the calling thread's priority: threads besides a reading's first
// only take up cores nobody else wants.
void lowerAsideThreadPriority() noexcept;

// Calls `read(index, engine)` for each index below `count`, on as many
// threads as `engines` has (the calling one among them), each with an engine
// of its own, the indices taken in order. A read keeps its outcome in a slot
// of the caller's by its index, so that what is kept does not depend on which
// thread ends first. Once a read fails no more are begun; every thread has
// ended when this returns, with the error of the lowest index that failed.
std::optional<RecognitionError> readAtOnce(
    const PageEngines& engines, qsizetype count,
    const std::function<std::optional<RecognitionError>(qsizetype index, tesseract::TessBaseAPI& engine)>&
        read);

// A stage read on a thread of lowered priority of its own while the caller
// reads another that it does not depend on: start() begins it, result()
// waits for it and gives its outcome, passing on what it threw. The thread
// has ended when the reading is destroyed, however the caller left (a stop,
// an error, an exception), so a stop condition shared with the stage ends
// both; a reading never started gives no result.
template <typename T>
class AsideReading {
public:
    using Outcome = foundation::Result<T, RecognitionError>;

    AsideReading() = default;
    ~AsideReading() { wait(); }
    AsideReading(const AsideReading&) = delete;
    AsideReading& operator=(const AsideReading&) = delete;

    // Whether the stage runs (or ran) aside; false when its thread could not
    // start, which leaves the stage to the caller.
    bool start(std::function<Outcome()> read)
    {
        try {
            thread_ = std::thread([this, read = std::move(read)] {
                lowerAsideThreadPriority();
                try {
                    outcome_.emplace(read());
                } catch (...) {
                    thrown_ = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    bool started() const { return started_ || thread_.joinable(); }

    Outcome result()
    {
        wait();
        if (thrown_)
            std::rethrow_exception(std::exchange(thrown_, nullptr));
        return std::move(*outcome_);
    }

private:
    void wait()
    {
        if (thread_.joinable()) {
            started_ = true;
            thread_.join();
        }
    }

    std::thread thread_;
    bool started_ = false;
    std::optional<Outcome> outcome_;
    std::exception_ptr thrown_;
};

// A line read again: its lines, the mean confidence of their spans, and
// whether the recogniser found any.
struct LineReading {
    QList<RecognizedLine> lines;
    float confidence = 0;
    bool found = false;
    QList<float> wordConfidences;
};

// The lines of `picture`, a piece of the page that `toImage` maps into the
// caller's picture, read with the recogniser's settings as they are, with
// their mean confidence and each word's.
foundation::Result<LineReading, RecognitionError> readingOf(tesseract::TessBaseAPI& api,
                                                            const QImage& picture, const QTransform& toImage,
                                                            int imageHeight, StopCondition& condition);

// The lines of `box` of the prepared picture read from `original`, the
// picture before preparation that `toImage` maps into, enlarged `scale`
// times, with the recogniser's settings as they are.
foundation::Result<LineReading, RecognitionError> readEnlarged(tesseract::TessBaseAPI& api,
                                                               const QImage& original, QRect box,
                                                               const QTransform& toImage, double scale,
                                                               int imageHeight, StopCondition& condition);

// Whether `lines` hold a word that names a sum ("TOTAL", "Cash", "Jumlah",
// "ΣΥΝΟΛΟ", "Rounding"): the lines a total is taken from, or a sum to check
// it by.
bool holdsSumWord(const QList<RecognizedLine>& lines);

// For each of `spans`, whether a field may come from its lines: marks above
// the page's first sure word, the first kTopLinesReread lines of letters
// (the shop's name), lines holding a number shaped as amounts, dates and
// times are or four digits, and lines read too poorly to tell what they hold
// (below kUnreadableLineConfidence). The rest are lines of words read with
// some confidence, such as the names of items and the shop's notes.
QList<bool> mayHoldFields(const QList<LineSpan>& spans, const QList<RecognizedLine>& lines);

// A line of the body read again among the doubtful lines and the sure lines
// of numbers (see rereadDoubtfulLines): its span, the box read and which of
// the two it is.
struct LineToReread {
    qsizetype span = 0;
    QRect box;
    bool doubtful = true;
};

// The lines that rereadDoubtfulLines reads again, in its order: the doubtful
// ones top to bottom, then the sure lines of numbers.
std::vector<LineToReread> doubtfulLinesToReread(const QImage& picture, const QList<LineSpan>& spans,
                                                const QList<RecognizedLine>& lines);

// The reading kept of `line` as rereadDoubtfulLines keeps it, read with
// `api`; nothing when the block's stays.
foundation::Result<std::optional<QList<RecognizedLine>>, RecognitionError>
rereadLine(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage, int imageHeight,
           StopCondition& condition, const QList<LineSpan>& spans, const QList<RecognizedLine>& lines,
           const LineToReread& line, const QImage& original);

// Doubtful lines of the body read again, each on its own with a global
// threshold, on `engines` at once (see readAtOnce; what is kept is what one
// engine reading them in turn keeps): the page's local threshold breaks up print bolder or lighter
// than the rest (a date printed in bold), which a line's own threshold
// keeps whole. Only the lines a field may come from (mayHoldFields) are read
// again. A second reading counts when it is more confident. Doubtful lines
// count top to bottom, read again or not, until they cover kRereadingShare
// of the page. A line of digits whose second reading gives other numbers than
// the first (or none) is read a third time from `original`, the picture
// before preparation, which `toImage` maps into; that reading counts when it
// holds a real date and the others hold none or are less confident, or when
// its numbers are those of the reading passed over and not of the one kept.
// The sure lines holding a number and a word of sums (holdsSumWord) are read
// alone, and where their numbers differ, from `original` too; a number those
// two readings agree on replaces the first reading's, and failing that, a
// number of one decimal takes the last digit that the reading alone adds to
// it.
// The scales of the readings from `original` are in its pixels, not in
// letters. Tried and left out, on the scans at 80% and JPEG quality 70
// (dates 114, totals 84 there): enlarging those readings by the page's own
// enlargement too, dates 115 but totals 82; the third reading's alone,
// dates 115, totals 83 (at three times, "13.00" of a change line read
// "13,00" and some lines not at all); the third reading at least twice
// kSmallLetters high, dates 114, totals 83.
foundation::Result<Rereadings, RecognitionError>
rereadDoubtfulLines(const PageEngines& engines, const QImage& picture, const QTransform& toImage,
                    int imageHeight, StopCondition& condition, const QList<LineSpan>& spans,
                    const QList<RecognizedLine>& lines, const QImage& original);

// Lines the recogniser found but was sure of no word of, read again alone
// on `engines` at once, with a global threshold and faint rules cleared from
// them, their readings in the order of `dropped`: a date printed
// over a grey dashed rule is read with the rule as one line of nothing
// ("8005/2018" at no confidence) and lost. Only readings holding an amount,
// a date or a time are taken: the lines left out are mostly logos, stamps
// and specks, which read as confident-looking words as well.
foundation::Result<QList<RecognizedLine>, RecognitionError>
rereadDroppedLines(const PageEngines& engines, const QImage& picture, const QTransform& toImage,
                   int imageHeight, StopCondition& condition, const QList<QRect>& dropped,
                   double letterHeight);

// The boxes of `dropped` that rereadDroppedLines reads again, in its order;
// those of a list that begins with `dropped` begin with these.
std::vector<QRect> droppedLinesToReread(const QImage& picture, const QList<QRect>& dropped,
                                        double letterHeight);

// The lines that rereadDroppedLines takes from `box` (one of
// droppedLinesToReread), read with `api`.
foundation::Result<QList<RecognizedLine>, RecognitionError>
rereadDroppedLine(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage,
                  int imageHeight, StopCondition& condition, QRect box, double letterHeight);

// The lines that rereadDroppedLine takes from each of `boxes`, in their
// order, read on `engines` at once.
foundation::Result<QList<RecognizedLine>, RecognitionError>
readDroppedBoxes(const PageEngines& engines, const QImage& picture, const QTransform& toImage,
                 int imageHeight, StopCondition& condition, const std::vector<QRect>& boxes,
                 double letterHeight);

// Puts each second reading in the place of the lines it replaces; from the
// last span, so that earlier spans keep their places.
void applyRereadings(QList<RecognizedLine>& lines, const QList<LineSpan>& spans,
                     const Rereadings& rereadings);

// Leaves out the lines of logos, stamps and notes above the page's first
// sure word (see LineSpan::leadingMarks) whose second reading, if any,
// holds no word longer than theirs may be, adding their boxes to `dropped` so that a date or
// an amount among them is still looked for.
void dropLeadingMarks(const QList<LineSpan>& spans, Rereadings& rereadings, QList<QRect>& dropped);

} // namespace qb::platform::recognition
