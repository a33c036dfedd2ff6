// Text recognition with tesseract (LSTM engine) and barcodes with
// ZXing.
//
// The settings were chosen on 128 rendered receipt photos: 2000 x 3000 grey,
// receipt on a darker table, letters 13 to 73 pixels high in three faces,
// in four sets of 32: level; level with light noise and JPEG compression;
// tilted 3 to 10 degrees with slight blur; tilted with blur, heavy noise and
// strong compression. Figures are the share of the receipt's words read
// exactly, of its amounts, and of its rows read exactly after row grouping,
// per set in that order. Stock tesseract (automatic layout, global
// threshold, grey input) reads words 87% 83% 51% 27%, amounts 66% 55% 46% 18%.
// With the settings below: words 95% 95% 94% 87%, amounts 99.6% 99.4% 98% 85%,
// rows 95% 94% 93% 76%.
//
// Scans of shop receipts then showed what rendered photos do not: thermal
// print 8 to 12 pixels high, faded to light grey, under uneven light, with
// creases and JPEG noise. The choices marked "scans" below were made on
// the receipts of tests/Support/make-receipt-scans.py (English, Greek,
// Spanish and French; good scans 800 to 1,000 pixels wide, poor ones 440
// to 650 and strongly faded, and photos), where stock settings lost most
// of a small faded receipt: on 25 scans per class, words read 91% 51% of
// English good and poor scans against 81% 33% for the `tesseract` command,
// and 85% 25% before these choices.
//
// A page goes through these stages, each in a file of its own whose head
// holds the notes of what was chosen and tried there, with figures:
// PageAnalysis (grey, paper, thresholds, scale, skew, pen strokes, rules),
// Barcodes, LargeRows (rows of large print found and read apart),
// LineFinding (the page's block and every line read again walked into lines,
// word by word, with WordFilter telling which words and lines count),
// Rereading (doubtful lines, lines of numbers and dropped lines read again),
// TopLines (the shop's name read again, by a second recogniser too),
// WordChoice (choosing between readings of a line), DigitMends and
// LetterMends (dates, amounts, letters and signs mended), and PageRows (the
// page's lines put in order and mended by what the page holds). The notes
// below are those of the whole.
//
// - Page segmentation: one uniform block (PSM 6). A receipt is one column
//   whose label and amount sit far apart on a row. The layout modes cut such
//   rows into columns and misread the lone amounts (amounts with PSM 3: 84%
//   82% 86% 79%; PSM 4: 90% 89% 90% 85%), the sparse mode reads an amount as
//   two numbers at its decimal point (PSM 11: 63% 63% 61% 51%).
// - Real scans: 126 scanned shop receipts (a sample of them, with their
//   licence, is in tests/QBExtraction/data) showed what the generated ones
//   did not; figures are the receipts whose merchant, date and total the
//   rules read right from our rows, before 38 98 74, against 78 126 95
//   from the true text. Letters of light thermal print fall apart into
//   pieces stacked one above another: letters are measured with small
//   vertical gaps closed, as on a tenth of the scans they were measured at
//   half their height and the whole body went the large-print road.
//   Logos, stamps and handwriting come out as lines of low-confidence words
//   ("Rozo9x", "Anz 7") that the rules take for the shop's name: a line
//   with no word of confidence 50 is dropped, and so is every word of a
//   large-print row below it (merchants 38 -> 51). Monospaced print leaves
//   the decimal point a cell of its own, read as a space ("65. 20"): a
//   number cut at its point by a gap under 0.6 line heights is joined
//   (totals 77 -> 81). Words mostly of digits are kept whatever their
//   confidence (dates 100 -> 102). Lines whose mean confidence is below 70
//   are read again on their own with a global threshold, as the page's
//   local one breaks up print bolder than the rest (a date in bold), and
//   the more confident reading stays, lines covering at most 0.3 of the
//   page (dot-matrix print is doubtful all over): 51 102 81 -> 53 104 83.
//   Zeros and fives of receipt print are read as other digits ("13:62:42",
//   "14-02-2618"), with the right one the recogniser's next choice: a date
//   or time that is not real takes the next readings of a digit or two that
//   make it real (dates 104 -> 110, the rest unchanged). A doubtful line
//   of digits is read a third time from the scan as it came, enlarged
//   twice: the preparation fills in or breaks up some faint digits that
//   the scan's grey still holds apart. That reading stays when it holds a
//   real date and the line's other readings hold none (dates 110 -> 111)
//   or are less confident (111 -> 112), the rest unchanged; and it stays
//   when it gives the same numbers as the reading passed over and other
//   ones than the reading kept: two readings of three outvote the third
//   (totals 83 -> 84, the rest unchanged). A word of too little
//   confidence that is shaped like one (three letters or digits and more,
//   "LiM’") stays in a line with two words of confidence 85 or more: such
//   a line is print, and the word is part of it (merchants 53 -> 54).
//   A yen sign next to a Y in a word of letters is that Y reported
//   twice ("D.I.Y¥." for "D.I.Y."): merchants 54 -> 56. Pen strokes
//   (totals circled, ticks, lines under a date) are marks taller and
//   wider than two letters, at most eight tall, with ink over less than
//   0.15 of their box: made white before recognition, totals 84 -> 85
//   (two gained, one lost to the rules taking a tax summary's "Total:"
//   that a stroke had hidden), the rest unchanged. A line of large print
//   of a few letters without digits ("aso", "Aos|": hand-written notes
//   over the shop's name) is dropped below a mean confidence of 65:
//   merchants 56 -> 57. Rows of large print are read at 40-pixel letters
//   rather than 30: tall, narrow digits of a total ("7.40") came apart
//   into pieces at 30 ("14)"); totals 85 -> 86, merchants 57 (two gained,
//   two lost), dates unchanged. A single misread letter loses a shop's
//   name ("KATSON" for "KAISON") with the recogniser sure of it: the first
//   six lines of letters are read again from the scan as it came, enlarged
//   twice, and a more confident reading of as many words takes their
//   place (merchants 57 -> 59, the rest unchanged, 0.17 s more a scan).
//   Printed rules next to a row (the dashed separators, a line under a
//   date) reach into the row's picture: digits beside them are misread
//   ("28/03" as "26/03"). Horizontal runs of ink 10 letter heights long
//   and more, gaps under 0.35 of a letter closed, are made white before
//   recognition: dates 112 -> 115 and totals 86 -> 87, merchants
//   unchanged, at 8 and 12 letter heights alike (113 87, 114 87), though
//   words read exactly fall from 51.0% to 49.7% (the command reads 47.7%):
//   table headings between rules read worse.
//   Digits of lines the recogniser is sure of are misread as well ("110.60"
//   for "110.00", "7,15"): read in the page's block under the recogniser's
//   own local threshold, some come out otherwise than in the line read alone
//   with a global one. A line of numbers of mean confidence 70 and more is
//   read alone from its own box (with the doubtful lines' margin the rows
//   beside it reach in: "TOTAL 210.00"), and where its numbers differ, from
//   the scan as it came at its size; a number these two give alike takes the
//   block's place. This changed the numbers of 42 such lines, 25 for the
//   better and 6 for the worse against the true text; totals stay 87 (110.00
//   and 7.15 gained, 137.15 lost to 137.45, and one lost as the rules take a
//   tax line's "1.07", read "1,07" before, for the total), words read exactly
//   49.7% -> 49.8%, the rest unchanged, 0.1 to 0.2 s more a scan. A doubtful
//   line of numbers is read alone without the margin too: dates 115 -> 116
//   ("20-06-2018" no longer read "20-08-2018"), words 49.9%, the rest
//   unchanged; without the margin for every doubtful line, totals 88 but
//   merchants 57; for its reading from the scan as it came as well, dates 115
//   and totals 86. As the third reading, the scan as it came at its size does
//   as well as the other pictures tried, with the fewest changes for the
//   worse: at 1.25 to 2 times, or the prepared picture at 0.75 to 2 times,
//   the changes for the better less those for the worse came to 8 to 21
//   against 19 (8 to 10 for the worse against 6), and the fields moved by a
//   receipt or two either way (dates 114 to 116, totals 87 to 89). Tried and
//   left out, on these scans: taking the line read alone when the scan as it
//   came, enlarged twice, agrees on its numbers (dates 115 -> 114, totals 87
//   -> 84 with the margin; 115 and 83 without), or when its mean or its
//   words' confidence is higher (113 and 86 both: the recogniser is as sure
//   of its misreadings); a global threshold for the whole page (words 50.4%,
//   but merchants 55, dates 112, totals 80); the recogniser's local threshold
//   with k 0.2 or 0.5 rather than 0.34 (merchants, dates, totals 52 111 85
//   and 55 109 80); lines with no word of confidence 50 keeping their dates
//   and amounts (a date over a dashed rule, read "S0/09/2018": no field
//   changed); lines holding a broken date ("2804/2017") read again as
//   doubtful ones (no change: no reading gets it right); rules found below
//   grey 192 rather than 128, for faint dashed rules (words 50.3%, totals 88,
//   but merchants 58, dates 111; at 160: 59 112 86) or with gaps up to 0.45
//   letters closed (totals 88, words 49.4%); pen strokes inked up to 0.2 of
//   their box, for a circle joined to a rule (merchants 58, a logo let
//   through).
// - Time (real scans): of a scan's 1.45 s (median), the recogniser's
//   readings took 88%: the page's block 37%, lines read again 50% (doubtful
//   lines 14%, sure lines of numbers read alone 10%, the top lines enlarged
//   and by the Latin data 20%, dropped lines 3%, rows of large print 3%).
//   Inside a reading, the network takes two thirds, the other readings of
//   each character (for dates, letters and yen signs) an eighth, and so does
//   the recogniser writing each line's picture to PNG and reading it back;
//   none of that can be left out without changing what is read. Preparing
//   the page took 9%, and 4% went to finding the printed rules by a bit-plane
//   closing and opening whose brick, ten letters long, shifts the page once
//   for each of its pixels. The rules are now found row by row, Sauvola's
//   thresholds four windows at a time, and the other pixel steps with less
//   work per pixel, each giving the same picture; and readings that cannot
//   change what is kept are left out: a top line within 5 of full
//   confidence read enlarged (85 of 756 such readings), and a line of
//   numbers read as it came when its reading alone holds another count of
//   numbers, which then cannot outvote (84 of 222). Every row of the set is
//   the same; the set's CPU time 192 and 206 s -> 179 and 180 s (one thread,
//   three scans at once, run alternately), the study's median 1.48 ->
//   1.33 s a scan (the command 0.63 and 0.64 s). Doubtful lines of
//   digits among the top lines were read enlarged twice with the same
//   picture and settings, once as doubtful and once as top lines; a reading
//   is now kept for a line read again with the same picture, piece, scale,
//   recogniser and settings (45 readings of the set): rows the same; about
//   1 s of the set, below what a shared machine lets one measure (the
//   study's CPU time, the command's readings in it, 260 and 257 s -> 258
//   and 259 s; the bench's median 1.26 -> 1.30 s). Left as it is: the
//   Latin data is loaded with the first scan that needs it (0.45 s, once).
//   The recogniser's PNG round trip of each line was 11% of a scan (zlib
//   at its default level, set on its own copies of the picture, so a level
//   set on the page's is not seen): now stored uncompressed, see
//   LineFinding. Not ours to take: the kernel's
//   4 to 15%, mostly paging in memory that malloc gives back and takes
//   again (with malloc's mmap and trim thresholds raised for the process,
//   four scans read 4% faster). Tried and left: two rounds of other
//   readings of each character rather than five, 7% less time, but 10
//   lines read otherwise, the dictionary's other letters lost with them
//   ("Titel" for "Total", "Reference Nuuber").
//   Measured again with the stages in files of their own (real scans, one
//   thread): the study's median 1.24 s a scan; the bench's 1.30 s and 5.1 s at
//   the slowest against the command's 0.72 and 2.2 s in the same run (15
//   cores, load 4 to 20 from other builds). Of twelve scans' time read one at
//   a time, the page's block took 38%, the doubtful lines 16% (read alone 9%,
//   their third reading from the scan 7%), the sure lines of numbers 10%, the
//   top lines 25% (enlarged 10%, by the Latin data 14%, over faint ink under
//   1%), dropped lines 3%, rows of large print 1%, preparing the page 4%, the
//   grey picture and barcodes 2%. On three scans under callgrind (30.6 G
//   instructions), the recogniser's word readings took 72% (its network 64%;
//   the other readings of each character, its secondary beams, 7%), its line
//   finding 12%, its PNG round trip 8% and its thresholding 4%. Over the 126
//   scans the command costs 0.82 s of CPU a scan on average (0.72 s the
//   median, its start and loading included), our page's block alone 0.54 s:
//   one reading of the page already costs what the command does, and the
//   fields gained since 38 98 74 come from the lines read again, which cost as
//   much once more. Tried and left, none faster by more than the noise of a
//   shared machine (7% between runs of the same code, in CPU time too) without
//   a cost: lines read again as raw lines (tesseract's mode 13: no line
//   finding, the line read whole), words read exactly 57.7% -> 56.5% of twelve
//   scans and a date lost, no faster; the line images written uncompressed for
//   the recogniser (leptonica's PNG writer stood in for in the process), 3%
//   fewer instructions and the same rows, then left (since taken: sampled
//   time shows 9%, see LineFinding); the Latin data without its word lists,
//   which its line recogniser loads whatever the settings (no row and no time
//   changed); doubtful lines read again only where a field may come from (a
//   digit, the first twelve lines of letters, marks above the first sure
//   word), the fields unchanged on both sets, but rows read exactly 3104 ->
//   3101 (the copies 3079 -> 3077, rows changed both ways); with that, sure
//   lines of numbers read alone only when they hold a number with a point or a
//   date (an amount of two decimals only: totals 94 -> 93, "141.5¢" lost its
//   last digit), 17% fewer such readings, the two 3% to 5% less CPU, the
//   fields unchanged here but on the copies a date lost ("27 March, 2018" read
//   "2012" without its reading alone); the Latin reading left out of a top
//   line without digits that the block and the enlarged reading read alike
//   (they outvote it), few such lines (the Latin readings' time 21.6 -> 19.8 s
//   of the set), fields unchanged; the top lines read again by the Latin data
//   alone, not enlarged by the English, merchants 75 -> 73 (10% of the time);
//   four top lines read again rather than six, the top lines' time 25% less,
//   fields unchanged here, but a name printed below a heading or a logo's
//   words would be read again less often: unproven (since taken with the
//   Latin reading left to the lines the two others read otherwise, the top
//   lines' time halved; see TopLines). The slowest scans are the
//   faint dot-matrix pages, whose letters measure as their dots and are read
//   enlarged three times (the command reads next to nothing there, in 0.2 s
//   against our 4.9 s): the enlarged page held to 8 million pixels rather than
//   24 read rows exactly 3104 -> 3110 and words 51.0%, but lost the date of
//   such a page and a total (dates and totals 122 93).
//   The body's own settings measured for time (shares of recognition, eight
//   scans at once; merchants, dates, totals 75 123 110 with these settings):
//   Otsu's global threshold for the body (thresholding_method 0), its share
//   37% either way and 74 120 99; Leptonica's adaptive Otsu (1), the body
//   twice as slow and 40 84 80; no other readings of characters
//   (lstm_choice_mode 0), no time saved beyond the noise of a shared machine
//   (the body 37% either way), 74 120 108; the recogniser's noise removal
//   and its fixing of doubtful spaces off (enable_noise_removal,
//   tessedit_fix_fuzzy_spaces), every row the same and no faster. The body's
//   one reading costs what it does for the words it reads: its network over
//   every word at the height it scales lines to. The lines read again are
//   fewer (see Rereading): doubtful lines only where a field may come from,
//   their third reading only where the first two differ on the numbers, and
//   sure lines of numbers only with a word of sums; every field the same,
//   the study's median a scan against the command's in the same run 2.29
//   and 1.93 s against 1.17 and 0.90 s (2.0x and 2.1x) -> 2.04 and 1.92 s
//   against 1.16 and 1.07 s (1.8x both), the slowest 2.0x and 2.1x -> 2.0x
//   and 1.9x (eight scans at once, 15 cores, load 11 to 21). What is left
//   after the body's reading is read at once on up to three engines of the
//   page's languages (see Rereading, TopLines and LargeRows), every row the
//   same; on a machine without idle cores that buys little (median 1.55x ->
//   1.47x, two runs each in turn, load 11 to 17), the CPU time 1 to 2% more;
//   with three scans at once, a scan's median 0.91 -> 0.79 s, the slowest
//   4.93 -> 3.37 s. A reader process holds 250 MB more address space at its
//   peak (1.54 -> 1.79 GB of its 4 GB) and 28 threads rather than 20.
//   Those engines were loaded on first use, by the lowered threads that read
//   with them: on a busy machine a reading waited for its helpers' loading
//   (the first scan of each reader process some 2.5 s slower). They are now
//   loaded ahead, one at a time, on a thread of lowered priority that the
//   first recognition (the reader's warm-up sample) starts once the page's
//   and the Latin engines are loaded, and a reading begins its threads with
//   the engines loaded so far, never waiting for one; rows are the same
//   whichever were loaded, as each line's reading is kept in its own slot.
//   A recognition that stops ends that thread before it returns (after the
//   loading it is in: 0.1 s, longer on a busy machine), and so does the
//   process's exit, ahead of tesseract's cache. Every row of the set the
//   same; in the study (eight scans at once, one process, whose loadings
//   wait for each other) the first eight scans 3.4 to 11.4 s -> 0.9 to
//   1.7 s, its median 2.05 -> 1.60 s and its wall time 45 -> 31 s, the CPU
//   time 172 -> 169 s (ours alone, load 20 to 33). The reader processes' own
//   threads then showed where the drop of the 126 scans went (see the
//   reader's main): each recognising thread ran a team of the threading
//   library's threads, and each thread's malloc arena left a reader past
//   the room the pool keeps for a next job, so that 23 of 31 processes
//   were started anew during the drop, each loading its engines again.
//   While the page's engine reads the body, the rows of large print, which
//   need nothing of that reading, are read on the sibling engines (a thread
//   of lowered priority, see AsideReading), their readings of amounts added
//   after the body's as before; without a sibling loaded they are read
//   after the body. Every row of the set the same; the study's median and
//   slowest against the command's, eight scans at once, four runs each in
//   turn (15 cores, load 27 to 32): 1.64 1.70 1.65 1.34x and 1.81 1.89 2.08
//   1.51x -> 1.76 1.62 1.54 1.60x and 1.89 1.95 1.91 2.12x, the CPU time
//   212 219 217 238 -> 231 210 210 226 s: within the noise, as those rows
//   are some 5% of the time, on the scans that have them, and the machine
//   had no idle cores. The lines read again after the body are one queue
//   on those engines rather than three stages one after another (see
//   Rereading): every row the same, the span after the body's reading on
//   the scans near the median some 190 -> 130 ms, the study's median against
//   the command's one scan at a time 1.14x -> 1.04x to 1.10x.
// - Inverted text is not tried: receipts are dark print on light paper.
// - Languages: English, then those of the library's region and of the
//   person's locale; English alone reads 37% of the words of good Greek
//   scans, English with Greek 70%, at about twice the time.
//
// Time: 0.65 to 0.75 s per 2000 x 3000 photo, JPEG decoding included (0.1 s
// of it barcodes, 0.15 s preparing the picture), against 0.5 to 0.6 s for
// the tesseract command-line program with its defaults on the same photos,
// process start and model loading (0.1 s) included. Small scans cost more
// than the command (0.6 s against 0.45 s a good scan), as they are read
// enlarged; poor ones less (0.5 s against 0.9 s).

#include "Platform/TextRecognition/TextRecognizer.h"

#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/LetterMends.h"
#include "Platform/TextRecognition/PageAnalysis.h"

#include "Platform/TextRecognition/Barcodes.h"
#include "Platform/TextRecognition/LargeRows.h"
#include "Platform/TextRecognition/LineFinding.h"
#include "Platform/TextRecognition/PageRows.h"
#include "Platform/TextRecognition/Rereading.h"
#include "Platform/TextRecognition/TopLines.h"

#include "Platform/Foundation/Worker.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <QTransform>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qb::platform::recognition {

namespace {

// Where tesseract looks for its data when given no path: TESSDATA_PREFIX
// when set, else the packaged folder.
QString dataFolder()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    return prefix.isEmpty() ? QStringLiteral(TESSDATA_FOLDER) : prefix;
}

// The file of the recognition data `name` ("eng", "script/Latin").
QString dataFile(const QString& name)
{
    return dataFolder() + QLatin1Char('/') + name + QStringLiteral(".traineddata");
}

// The name to load the Latin script's recognition data by, found in the
// data folder or its "script" folder; empty when it is not installed.
QString latinScriptData()
{
    for (const QString& name : {QStringLiteral("Latin"), QStringLiteral("script/Latin")}) {
        if (QFileInfo(dataFile(name)).isFile())
            return name;
    }
    return {};
}

// Whether every language of `languages` ("eng+fra") is written in Latin
// letters, which the Latin script's data reads too.
bool allLatinScript(const QString& languages)
{
    static const QStringList latin{
        QStringLiteral("eng"), QStringLiteral("spa"), QStringLiteral("fra"), QStringLiteral("deu"),
        QStringLiteral("ita"), QStringLiteral("por"), QStringLiteral("nld"), QStringLiteral("cat"),
        QStringLiteral("swe"), QStringLiteral("dan"), QStringLiteral("nor"), QStringLiteral("fin"),
        QStringLiteral("pol"), QStringLiteral("ces"), QStringLiteral("tur"),
    };
    const QStringList names = languages.split(QLatin1Char('+'));
    return std::all_of(names.begin(), names.end(), [](const QString& name) { return latin.contains(name); });
}

// The recognition data name of an ISO 639-1 language code; empty when the
// language has no data of its own.
QString tesseractLanguage(const QString& isoCode)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("en"), QStringLiteral("eng")}, {QStringLiteral("el"), QStringLiteral("ell")},
        {QStringLiteral("es"), QStringLiteral("spa")}, {QStringLiteral("fr"), QStringLiteral("fra")},
        {QStringLiteral("de"), QStringLiteral("deu")}, {QStringLiteral("it"), QStringLiteral("ita")},
        {QStringLiteral("pt"), QStringLiteral("por")}, {QStringLiteral("nl"), QStringLiteral("nld")},
        {QStringLiteral("ca"), QStringLiteral("cat")}, {QStringLiteral("sv"), QStringLiteral("swe")},
        {QStringLiteral("da"), QStringLiteral("dan")}, {QStringLiteral("nb"), QStringLiteral("nor")},
        {QStringLiteral("fi"), QStringLiteral("fin")}, {QStringLiteral("pl"), QStringLiteral("pol")},
        {QStringLiteral("cs"), QStringLiteral("ces")}, {QStringLiteral("tr"), QStringLiteral("tur")},
    };
    return names.value(isoCode.toLower());
}

// Set once the process has begun to exit, see Engine.
std::atomic_bool processExiting(false);

// The engines' threads of loading ahead that are running: the process's
// exit waits for them (each ends after the loading it is in), as tesseract's
// cache of dictionaries ends with the process's statics.
std::mutex loadersMutex;
std::condition_variable loadersEnded;
int loadersRunning = 0;

// Marks the process as exiting and waits for the loaders; runs before
// tesseract's cache ends, being registered after the first loading made it.
void beginExit()
{
    processExiting.store(true);
    std::unique_lock lock(loadersMutex);
    loadersEnded.wait(lock, [] { return loadersRunning == 0; });
}

// Engines left to the system at exit stay reachable from here, so leak
// checkers do not count them as lost.
std::mutex abandonedMutex;
std::vector<tesseract::TessBaseAPI*>* const abandonedEngines = new std::vector<tesseract::TessBaseAPI*>;

// Engines are loaded one at a time: loading fills tesseract's shared cache
// of dictionaries.
std::mutex loadingMutex;

} // namespace

// How many engines one scan's lines are read again with at once: a quarter
// of the cores, one to three. The reader pool runs a process for each core
// up to eight, so that on a machine of 15 cores seven stay idle while
// receipts are read, and all but one while a single receipt is. The
// re-readings are about half of a scan's time and the body's one reading the
// other half, so eight busy processes with three engines each want some 16
// cores there, and with two on 8 to 11 cores some 12 to 8: the machine is
// shared, not crowded. Each engine of the page's languages holds some 25 MB;
// the Latin script's one (280 MB) stays single.
int TextRecognizer::defaultEnginesAtOnce()
{
    return std::clamp(int(std::thread::hardware_concurrency()) / 4, 1, 3);
}

namespace {

// The page's settings, the same for its engine and for every sibling.
void configurePageEngine(tesseract::TessBaseAPI& engine)
{
    engine.SetVariable("debug_file", "/dev/null");
    engine.SetVariable("thresholding_method", kRecognitionThresholding);
    engine.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    // Receipts are dark print on light paper; trying each doubtful line
    // again as light on dark only costs time.
    engine.SetVariable("tessedit_do_invert", "0");
    // The next most likely readings of each character, for the digits of
    // dates and times.
    engine.SetVariable("lstm_choice_mode", "2");
}

} // namespace

struct TextRecognizer::Engine {
    // Tesseract keeps its dictionaries in a cache of static storage that
    // its engines release when they end. A recogniser of static storage
    // made before that cache would end after it, reading freed memory, so
    // an engine that ends while the process exits is left to the system.
    std::unique_ptr<tesseract::TessBaseAPI> api = std::make_unique<tesseract::TessBaseAPI>();
    bool ready = false;
    QString failure; // why the engine could not be loaded
    // The Latin script's recogniser, for a second reading of the shop's
    // name; null when its data is not installed or the languages are not
    // all written in Latin letters.
    std::unique_ptr<tesseract::TessBaseAPI> latin;
    bool latinTried = false;
    // More engines of the page's languages and settings, for reading parts
    // of the page at once, loaded ahead by `loader`; null where one could
    // not be loaded. Grows under siblingsMutex, by the loader alone.
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> siblings;
    mutable std::mutex siblingsMutex;
    std::thread loader;
    std::atomic_bool stopLoading = false;

    ~Engine()
    {
        stopLoadingAhead();
        if (processExiting.load()) {
            std::lock_guard lock(abandonedMutex);
            abandonedEngines->push_back(api.release());
            if (latin)
                abandonedEngines->push_back(latin.release());
            for (auto& sibling : siblings) {
                if (sibling)
                    abandonedEngines->push_back(sibling.release());
            }
        }
    }

    // The index-th engine besides `api`, of its languages and settings; null
    // when it is not loaded (yet) or could not be. Thread-safe.
    tesseract::TessBaseAPI* sibling(int index) const
    {
        std::lock_guard lock(siblingsMutex);
        if (index < 0 || index >= int(siblings.size()))
            return nullptr;
        return siblings[std::size_t(index)].get();
    }

    int siblingsLoaded() const
    {
        std::lock_guard lock(siblingsMutex);
        return int(siblings.size());
    }

    // Starts loading, on a thread of lowered priority, the siblings up to
    // `count` that are not loaded; does nothing while one loads already. The
    // thread takes no cores a reading wants, and no reading waits for it.
    void loadSiblingsAhead(int count)
    {
        if (!ready || loader.joinable() || siblingsLoaded() >= count)
            return;
        {
            std::lock_guard lock(loadersMutex);
            if (processExiting.load())
                return;
            ++loadersRunning;
        }
        stopLoading.store(false);
        try {
            loader = std::thread([this, count] {
                foundation::lowerCurrentThreadPriority();
                loadSiblings(count);
                {
                    std::lock_guard lock(loadersMutex);
                    --loadersRunning;
                }
                loadersEnded.notify_all();
            });
        } catch (const std::system_error&) {
            // Read on with the engines there are.
            std::lock_guard lock(loadersMutex);
            --loadersRunning;
        }
    }

    void loadSiblings(int count)
    {
        while (!stopLoading.load() && !processExiting.load() && siblingsLoaded() < count) {
            auto engine = std::make_unique<tesseract::TessBaseAPI>();
            bool loaded = false;
            {
                std::lock_guard loading(loadingMutex);
                loaded = engine->Init(nullptr, loadedLanguages.toUtf8().constData(),
                                      tesseract::OEM_LSTM_ONLY) == 0;
            }
            if (loaded)
                configurePageEngine(*engine);
            std::lock_guard lock(siblingsMutex);
            siblings.push_back(loaded ? std::move(engine) : nullptr);
        }
    }

    // Ends the thread of loading ahead after the loading it is in.
    void stopLoadingAhead()
    {
        stopLoading.store(true);
        waitForSiblings();
    }

    void waitForSiblings()
    {
        if (loader.joinable())
            loader.join();
    }

    // Loaded on first use: it takes a while and needs much memory.
    tesseract::TessBaseAPI* secondOpinion()
    {
        if (latinTried || !ready)
            return latin.get();
        latinTried = true;
        const QString data = latinScriptData();
        if (data.isEmpty() || !allLatinScript(loadedLanguages))
            return nullptr;
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        {
            std::lock_guard loading(loadingMutex);
            if (engine->Init(nullptr, data.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) != 0)
                return nullptr;
        }
        engine->SetVariable("debug_file", "/dev/null");
        engine->SetVariable("tessedit_do_invert", "0");
        // It reads single lines and rows of large print, both with a global
        // threshold.
        engine->SetVariable("thresholding_method", "0");
        engine->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        latin = std::move(engine);
        return latin.get();
    }
    QString loadedLanguages;

    bool load(const QString& languages)
    {
        if (ready)
            return true;
        if (!failure.isEmpty())
            return false;
        // Leptonica writes its warnings (a skew search without a clear
        // answer, say) to standard error; the results carry what matters.
        static std::once_flag quiet;
        std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
        // A null data path: TESSDATA_PREFIX when set, else the packaged
        // tessdata directory.
        int initialised = 0;
        {
            std::lock_guard loading(loadingMutex);
            initialised = api->Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY);
        }
        if (initialised != 0) {
            failure = QStringLiteral("the text recognition data (%1) could not be loaded").arg(languages);
            return false;
        }
        // Tesseract skips a language without data and goes on with the rest.
        std::vector<std::string> loaded;
        api->GetLoadedLanguagesAsVector(&loaded);
        for (const QString& name : languages.split(QLatin1Char('+'))) {
            if (std::find(loaded.begin(), loaded.end(), name.toStdString()) == loaded.end()) {
                failure = QStringLiteral("the text recognition data (%1) could not be loaded").arg(languages);
                api->End();
                return false;
            }
        }
        // Registered after the first loading made tesseract's cache, so it
        // runs before the cache ends.
        static std::once_flag exitHook;
        std::call_once(exitHook, [] { std::atexit(beginExit); });
        configurePageEngine(*api);
        loadedLanguages = languages;
        ready = true;
        return true;
    }
};

TextRecognizer::TextRecognizer(QString languages, int enginesAtOnce)
    : languages_(languages.isEmpty() ? QStringLiteral("eng") : std::move(languages))
    , enginesAtOnce_(std::max(1, enginesAtOnce))
{}

TextRecognizer::~TextRecognizer() = default;

int TextRecognizer::enginesLoaded() const
{
    if (!engine_ || !engine_->ready)
        return 0;
    const int siblings = engine_->siblingsLoaded();
    int loaded = 1;
    for (int index = 0; index < siblings; ++index)
        loaded += engine_->sibling(index) ? 1 : 0;
    return loaded;
}

bool TextRecognizer::loadsAhead() const
{
    return engine_ && engine_->loader.joinable();
}

void TextRecognizer::waitForEnginesLoaded()
{
    if (engine_)
        engine_->waitForSiblings();
}

QString TextRecognizer::languagesFor(const QStringList& isoCodes)
{
    // Receipts everywhere carry English words, and English is the
    // recogniser's best-trained language, so it always comes first.
    QStringList names{QStringLiteral("eng")};
    for (const QString& code : isoCodes) {
        const QString name = tesseractLanguage(code);
        if (!name.isEmpty() && !names.contains(name) && hasLanguageData(name))
            names.append(name);
    }
    return names.join(QLatin1Char('+'));
}

bool TextRecognizer::hasLanguageData(const QString& name)
{
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || c == u'_';
    });
    return plain && QFileInfo(dataFile(name)).isFile();
}

foundation::Result<RecognizedDocument, RecognitionError>
TextRecognizer::recognizeDocument(const QImage& image, Clock::time_point deadline,
                                  const std::atomic_bool* cancel)
{
    StopCondition condition{deadline, cancel};
    if (const auto reason = condition.reason())
        return stopError(*reason);
    RecognizedDocument document;
    if (image.isNull())
        return document;
    if (!engine_)
        engine_ = std::make_unique<Engine>();
    if (!engine_->load(languages_))
        return RecognitionError{RecognitionError::Kind::engineFailed, engine_->failure};
    Engine& engine = *engine_;
    // Loaded before the siblings, which would hold up its loading.
    tesseract::TessBaseAPI* const secondOpinion = engine.secondOpinion();
    engine.loadSiblingsAhead(enginesAtOnce_ - 1);
    // A recognition that stops leaves no loading behind; the next one goes on
    // with it.
    const auto stopped = [&engine](RecognitionError error) {
        engine.stopLoadingAhead();
        return error;
    };

    const int threads = pixelThreads();
    QImage grey = greyImage(image, threads);
    // The page is prepared while the barcodes are looked for, and prepared
    // again from the picture with their areas painted white when some were
    // found: the same page as when prepared after them.
    Barcodes barcodes;
    PreparedPage page;
    bothAtOnce([&] { page = preparePage(grey, threads); }, [&] { barcodes = readBarcodes(grey, threads); },
               threads);
    document.barcodePayloads = barcodes.payloads;
    if (const auto reason = condition.reason())
        return stopped(stopError(*reason));

    // Barcodes are no text: their modules read as strings of letters.
    const int imageHeight = grey.height();
    if (!barcodes.areas.isEmpty()) {
        paintWhite(grey, barcodes.areas);
        page = preparePage(grey, threads);
        if (const auto reason = condition.reason())
            return stopped(stopError(*reason));
    }

    // Recognition of one uniform block reads text of one size and leaves
    // out the rest, so rows of large print are read on their own, at a size
    // the recogniser knows, and kept out of the body's picture.
    const QList<LargeText> largeRows = largeTextRows(page.picture, page.letterHeight, threads);
    QImage body = page.picture;
    if (!largeRows.isEmpty()) {
        QPainter painter(&body);
        for (const LargeText& row : largeRows)
            painter.fillRect(row.box, Qt::white);
    }

    tesseract::TessBaseAPI& api = *engine.api;
    const PageEngines engines{enginesAtOnce_, [&engine](int index) {
                                  return index == 0 ? engine.api.get() : engine.sibling(index - 1);
                              }};
    const QTransform toImage = page.fromImage.inverted();
    QList<LineSpan> spans;
    const QImage bodyPicture = body.convertToFormat(QImage::Format_Grayscale8);
    QList<QRect> dropped;
    AmountReadings amounts;
    // The rows of large print need nothing of the body's reading: they are
    // read on the sibling engines while the page's own reads the body, and
    // their readings of amounts are added after the body's, as when read
    // after it. Without a sibling loaded they are read after the body.
    const PageEngines siblings{enginesAtOnce_ - 1, [&engine](int index) { return engine.sibling(index); }};
    AmountReadings largeAmounts;
    AsideReading<QList<QList<RecognizedLine>>> largeAside;
    if (!largeRows.isEmpty() && siblings.count > 0 && siblings.engine(0)) {
        largeAside.start([&] {
            return readLargeRows(siblings, secondOpinion, page.picture, grey, largeRows, toImage, imageHeight,
                                 condition, largeAmounts);
        });
    }
    auto lines =
        recognizePicture(api, bodyPicture, toImage, imageHeight, condition, 0, &spans, &dropped, &amounts);
    auto large = largeAside.started() ? largeAside.result()
                                      : foundation::Result<QList<QList<RecognizedLine>>, RecognitionError>(
                                            QList<QList<RecognizedLine>>{});
    if (!lines.ok())
        return stopped(lines.error());
    if (!large.ok())
        return stopped(large.error());
    mergeAmountReadings(amounts, largeAmounts);
    auto again = rereadAfterBody(engines, bodyPicture, toImage, imageHeight, condition, spans, *lines, grey,
                                 secondOpinion, dropped, page.letterHeight);
    if (!again.ok())
        return stopped(again.error());
    applyRereadings(*lines, spans, again->rereadings);
    placeMissedLines(*lines, again->missed, page.fromImage, imageHeight);
    if (!largeAside.started()) {
        large = readLargeRows(engines, secondOpinion, page.picture, grey, largeRows, toImage, imageHeight,
                              condition, amounts);
        if (!large.ok())
            return stopped(large.error());
    }
    for (qsizetype i = 0; i < largeRows.size(); ++i)
        placeRow(*lines, large->at(i), largeRows[i].box.center().y(), page.fromImage, imageHeight);
    document.lines = std::move(*lines);
    mendPageTexts(document.lines, amounts);
    if (languages_.split(QLatin1Char('+')).contains(QStringLiteral("ell")))
        restoreGreekCapitals(document.lines);
    return document;
}

QStringList TextRecognizer::detectBarcodes(const QImage& image)
{
    if (image.isNull())
        return {};
    return readBarcodes(greyImage(image)).payloads;
}

} // namespace qb::platform::recognition
