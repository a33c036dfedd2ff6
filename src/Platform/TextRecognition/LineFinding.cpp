// Line finding. Notes:
//
// - No character whitelist: receipts carry "@", "%", "*", "#", "/" and
//   currency signs, and a whitelist only turns misreadings into others.
// - Word filter: specks, paper edges and the table around a receipt come out
//   as words of punctuation ("|", ";", "}") or single letters with low
//   confidence; dropping those keeps 99.7% of the right words and removes
//   70% of the wrong ones (rows of the rough set 54% -> 77%). Words of four
//   letters or digits and more are kept whatever their confidence: the
//   recogniser gives some clearly printed words a confidence of 0.
//   Above the page's first line holding a word of confidence 85, a line
//   with no such word and no word of more than four letters or digits is a
//   logo, a stamp or a note in pen ("Lisp  Gd pan" for "405095" written
//   over a shop's name, "Po  J", "Ww", "i,"), unless its second reading
//   (doubtful or top lines) holds a longer word: the line box of a name in
//   faint print read "Po 2" in the block and right alone. On the real scans
//   this drops 21 rows, none of them print (of 3526; rows read exactly stay
//   3099 of 3696, words read exactly 50.8%), and the rules take the shop's
//   name rather than such a row on three receipts, though its name is
//   misread on all three (merchants, dates, totals 71 121 92 unchanged).
//   Above that first sure word a line needs a word of confidence 65, not
//   50, unless its second reading holds a longer word: the rest of a logo
//   in coloured ink ("Quod FREED" for "EXPrint'") and three rows of a
//   faint page go (one a misreading of a row of print, "LOT  TM ON"), the
//   fields, rows read exactly (3099) and words (50.8%) unchanged. A
//   number written by hand above the name stays when read again whole
//   ("31803057": a second reading is kept for its longer word whatever its
//   confidence). Tried and left: the first sure word counted only when of
//   three letters or digits, as a number written by hand reads as sure
//   short words ("1 3 ol 0" for "31801017"): that row and ten of two faint
//   pages go, the rest unchanged, but so would a short row of print above
//   the name that the recogniser is sure of ("No 12").
// - Spaces: instead of preserving tesseract's interword spaces, a line is cut
//   where two words stand more than 2.5 line heights apart, and each part is
//   reported as a line of its own, as the platform's recogniser reports a
//   label and its far-off amount; the row grouping joins them again with two
//   spaces. Within a part, words are joined by one space.
// - The page's block is read whole, by one engine. Tried and left: the
//   body's picture cut across at runs of blank rows between lines into up
//   to three bands, each read at the same time by an engine of its own and
//   joined in page order (the same rows every run). The recogniser measures
//   a block's line size, spaces and baselines from the block itself, so a
//   band reads its lines a little otherwise than the whole page does,
//   anywhere in the band and not only beside a cut, in both directions;
//   the fields of these scans, mended on the page read whole, lose more
//   than they gain. On the real scans (merchants, dates, totals; rows read
//   exactly; scans whose rows changed), against 75 123 110 and 3102: bands
//   of 30 letter heights and more cut at runs a third of a letter high (a
//   pixel in a thousand of ink allowed), 75 119 108, 3107, 79 scans; of 40,
//   75 121 109; of 50, 75 122 110; of 60, 75 122 110, 15 scans; two bands at
//   most, 75 118 107; cut at runs a letter high, 75 120 107; at the highest
//   run within a tenth of the page of each share, 75 117 107. Cut only at
//   rows without ink, runs a letter high, bands of 60: 75 123 110, rows 3103,
//   words 50.7% -> 50.6%, 14 scans, the study's slowest scan 8.47 -> 4.94 s
//   (the command's 3.48 and 3.11 s), the median 1.29 -> 1.27 s (0.81 and
//   0.82 s), CPU time the same; but on the copy at 80% size and JPEG quality
//   70, dates 112 -> 110 (13 scans); with bands of 50, 75 121 111; of 80,
//   75 122 109 (the slowest page, in two bands, lost its date); of 100,
//   75 123 109 (two scans, neither slow).
// - Where the CPU goes (real scans, one scan at a time, sampled with the
//   recogniser's own symbols): of a scan's reading, the recogniser's line
//   readings take 84% (its network 64%, the other readings of each
//   character, its secondary beams, 12%), its line finding 8% and its
//   Sauvola threshold 3%; of all our CPU time, the page's block 47%, the
//   doubtful lines 18%, the top lines 15%, preparing the page 8%, rows of
//   large print 5%, dropped lines 4%, the grey picture and barcodes 3%.
//   Deflating the picture of each line, which the recogniser stores as a PNG
//   and decodes again before its network reads it, took a further 9% of the
//   samples (zlib and libpng, at zlib's default level: more than the 3% of
//   instructions that callgrind counted, as deflating misses the cache).
//   The picture lives for one line, so the stand-in for leptonica's
//   pixWriteMem below stores it uncompressed, pixel for pixel the same:
//   every row of the set and of its copy at 80% size the same, zlib 8.8% of
//   the samples -> none (16 s of the set's 184 s, eight scans at once); the
//   study's CPU time, ours alone, run in turn, 159 167 170 s -> 155 162 166
//   s (load 17 to 31: the rest reads slower on a busier machine), with the
//   command 280 -> 274 s.
//   Tried and left: the secondary beams three rounds deep rather than five
//   (no time saved beyond the noise, rows changed: "Jummary" for
//   "Summary"); malloc's trim and mmap thresholds raised (system time 0.77
//   -> 0.54 s of 20 s, user time within the noise).
//   Stored at no compression, each row was still filtered by libpng, which
//   chose a filter a row by trying them all, and unfiltered again on
//   reading: libpng and zlib kept 2.8% of the samples (a line of 1500 x 60
//   pixels written and read back: 1.11 ms). Grey pictures of 8 bits, the
//   only ones the recogniser stores, are now written here, rows unfiltered
//   in stored blocks, and read back by leptonica as it reads its own
//   (0.25 ms; 0.16 to 0.20 ms written straight into the buffer given back):
//   every row of the set the same. The study's median against the
//   command's, one scan at a time (15 cores shared), with the Latin
//   readings' change of TopLines, before and after in turn, three pairs
//   (load 6 to 12): ours 0.634, 0.675 and 0.615 s -> 0.622, 0.697 and
//   0.611 s against the command's 0.618, 0.675 and 0.602 s -> 0.620, 0.703
//   and 0.627 s: 1.027x, 1.000x and 1.022x -> 1.004x, 0.992x and 0.974x
//   (the third with the rows written straight into the buffer); the median
//   of the scans' own ratios 1.001, 0.981 and 1.008 -> 0.968, 0.944 and
//   0.922; the slowest of the third pair 1.51x -> 1.10x. Tried and left:
//   reading those PNGs back here too, rather than by libpng (0.26 ms: the
//   check sums of both sides are most of what is left).

#include "Platform/TextRecognition/LineFinding.h"

#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/Leptonica.h"
#include "Platform/TextRecognition/LetterMends.h"
#include "Platform/TextRecognition/RecognizedLine.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "Platform/TextRecognition/WordFilter.h"

#include <QDate>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTransform>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The recogniser stores the picture of every line it reads as a PNG and
// decodes it again before its network reads it, at zlib's default level:
// deflating those pictures took 8% of a scan's CPU time. They live for one
// line, so they are stored uncompressed: the picture read back is the same
// pixel for pixel. Leptonica's function stands in for the whole process
// (executables that link this export it, see CMakeLists.txt), keeping a
// level that the caller set on its picture and every other format as it is.
// Grey pictures of 8 bits, the recogniser's own, are written here, each row
// unfiltered in stored blocks: libpng chose a filter for each row even at
// no compression, and the reader undid it.
namespace {

l_uint8* putBigEndian(l_uint8* at, l_uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        *at++ = l_uint8(value >> shift);
    return at;
}

// Ends the chunk whose length field is at `start` and whose data ends at
// `end`: its length and check sum. Gives the end of the chunk.
l_uint8* endChunk(l_uint8* start, l_uint8* end)
{
    putBigEndian(start, l_uint32(end - start - 8));
    return putBigEndian(end, l_uint32(crc32_z(0, start + 4, std::size_t(end - start - 4))));
}

// `pix` as a PNG of unfiltered rows in stored deflate blocks, with the
// resolution that leptonica's own writer gives it; false for any picture
// but one of 8-bit grey without a colour map or text.
bool writeStoredGreyPng(l_uint8** data, size_t* size, PIX* pix)
{
    const l_int32 width = pixGetWidth(pix);
    const l_int32 height = pixGetHeight(pix);
    if (pixGetDepth(pix) != 8 || pixGetSpp(pix) != 1 || pixGetColormap(pix) || pixGetText(pix) ||
        width <= 0 || height <= 0)
        return false;
    // As leptonica writes it: pixels per metre, none when either is unknown.
    const auto perMetre = [](l_int32 perInch) { return l_uint32(39.37 * l_float32(perInch) + 0.5); };
    const l_uint32 xres = perMetre(pixGetXRes(pix));
    const l_uint32 yres = perMetre(pixGetYRes(pix));
    const bool resolution = xres != 0 && yres != 0;

    constexpr std::size_t kMostStored = 65535;
    const std::size_t rowBytes = std::size_t(width) + 1;
    const std::size_t rawSize = rowBytes * std::size_t(height);
    const std::size_t blocks = (rawSize + kMostStored - 1) / kMostStored;
    const std::size_t streamSize = 2 + 5 * blocks + rawSize + 4;
    const std::size_t total = 8 + 25 + (resolution ? 21 : 0) + 12 + streamSize + 12;
    // The caller frees it with leptonica's lept_free.
    auto* const bytes = static_cast<l_uint8*>(std::malloc(total));
    if (!bytes)
        return false;
    static constexpr l_uint8 kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    l_uint8* at = std::copy(std::begin(kSignature), std::end(kSignature), bytes);

    l_uint8* chunk = at;
    at = std::copy_n("IHDR", 4, chunk + 4);
    at = putBigEndian(at, l_uint32(width));
    at = putBigEndian(at, l_uint32(height));
    for (const l_uint8 field : {8, 0, 0, 0, 0}) // 8 bits of grey, not interlaced
        *at++ = field;
    at = endChunk(chunk, at);
    if (resolution) {
        chunk = at;
        at = std::copy_n("pHYs", 4, chunk + 4);
        at = putBigEndian(at, xres);
        at = putBigEndian(at, yres);
        *at++ = 1; // the metre
        at = endChunk(chunk, at);
    }

    chunk = at;
    at = std::copy_n("IDAT", 4, chunk + 4);
    *at++ = 0x78;
    *at++ = 0x01;
    std::size_t blockLeft = 0;
    std::size_t rawLeft = rawSize;
    const auto put = [&](const l_uint8* from, std::size_t count) {
        while (count > 0) {
            if (blockLeft == 0) {
                blockLeft = std::min(kMostStored, rawLeft);
                *at++ = blockLeft == rawLeft ? 1 : 0; // the last block
                *at++ = l_uint8(blockLeft);
                *at++ = l_uint8(blockLeft >> 8);
                *at++ = l_uint8(~blockLeft);
                *at++ = l_uint8(~blockLeft >> 8);
            }
            const std::size_t run = std::min(count, blockLeft);
            at = std::copy_n(from, run, at);
            from += run;
            count -= run;
            blockLeft -= run;
            rawLeft -= run;
        }
    };
    std::vector<l_uint8> row(rowBytes);
    row[0] = 0; // no filter
    uLong check = adler32_z(0, nullptr, 0);
    const l_uint32* const pixels = pixGetData(pix);
    const l_int32 wordsPerLine = pixGetWpl(pix);
    for (l_int32 y = 0; y < height; ++y) {
        const l_uint32* line = pixels + std::ptrdiff_t(y) * wordsPerLine;
        l_int32 x = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // A word holds four pixels, the first in its highest byte.
            for (; x + 4 <= width; x += 4) {
                const l_uint32 word = __builtin_bswap32(line[x / 4]);
                std::memcpy(row.data() + 1 + x, &word, 4);
            }
        }
        for (; x < width; ++x)
            row[std::size_t(x) + 1] = l_uint8(GET_DATA_BYTE(line, x));
        check = adler32_z(check, row.data(), rowBytes);
        put(row.data(), rowBytes);
    }
    at = putBigEndian(at, l_uint32(check));
    at = endChunk(chunk, at);

    chunk = at;
    std::copy_n("IEND", 4, chunk + 4);
    at = endChunk(chunk, chunk + 8);
    *data = bytes;
    *size = std::size_t(at - bytes);
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) l_ok pixWriteMem(l_uint8** data, size_t* size, PIX* pix,
                                                                   l_int32 format)
{
    using Write = l_ok (*)(l_uint8**, size_t*, PIX*, l_int32);
    static const auto leptonicas = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pixWriteMem"));
    if (format == IFF_PNG && pix && data && size) {
        // 10 + level: what pixSetZlibCompression leaves; 0 is no choice.
        // The caller's picture is given back as it came.
        const l_int32 chosen = pix->special;
        if (chosen == 0 && writeStoredGreyPng(data, size, pix))
            return 0;
        if (chosen == 0)
            pixSetZlibCompression(pix, 0);
        const l_ok written = pixWriteMemPng(data, size, pix, 0.0f);
        pix->special = chosen;
        return written;
    }
    if (!leptonicas)
        return 1;
    return leptonicas(data, size, pix, format);
}

namespace qb::platform::recognition {

namespace {

// A gap between words wider than this many line heights separates parts.
constexpr double kPartGapInLineHeights = 2.5;
// A number cut at its decimal point by a gap narrower than this many line
// heights is one number.
constexpr double kPointGapInLineHeights = 0.6;

struct Word {
    QString text;
    bool weak = false; // kept only in a line of sure words
    float confidence = 0;
    QList<QRect> symbols;      // boxes in the recogniser's picture, y down
    QList<QChar> signReadings; // the other reading of each yen sign, in order
};

// Turns the boxes of `words` into one slanted box along `along` and maps its
// corners back into the caller's picture with the y axis turned upwards.
RecognizedLine makeLine(const QList<Word>& words, QPointF along, const QTransform& toImage, int imageHeight)
{
    const QPointF up(along.y(), -along.x()); // y grows downwards here
    double alongMin = std::numeric_limits<double>::max();
    double alongMax = std::numeric_limits<double>::lowest();
    double upMin = alongMin;
    double upMax = alongMax;
    for (const Word& word : words) {
        for (const QRect& box : word.symbols) {
            for (const QPointF corner :
                 {QPointF(box.left(), box.top()), QPointF(box.right() + 1, box.top()),
                  QPointF(box.left(), box.bottom() + 1), QPointF(box.right() + 1, box.bottom() + 1)}) {
                const double a = QPointF::dotProduct(corner, along);
                const double u = QPointF::dotProduct(corner, up);
                alongMin = std::min(alongMin, a);
                alongMax = std::max(alongMax, a);
                upMin = std::min(upMin, u);
                upMax = std::max(upMax, u);
            }
        }
    }
    const auto corner = [&](double a, double u) {
        const QPointF inImage = toImage.map(along * a + up * u);
        return QPointF(inImage.x(), imageHeight - inImage.y());
    };
    RecognizedLine line;
    // Monospaced receipt print gives a decimal point a whole cell, whose
    // empty half the recogniser takes for a space between words ("65. 20");
    // a space between words is a whole empty cell and more.
    const double lineHeight = std::max(1.0, upMax - upMin);
    const auto extent = [&](const Word& word, bool wantMax) {
        double result = wantMax ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
        for (const QRect& box : word.symbols) {
            for (const QPointF corner :
                 {QPointF(box.left(), box.top()), QPointF(box.right() + 1, box.bottom() + 1),
                  QPointF(box.left(), box.bottom() + 1), QPointF(box.right() + 1, box.top())}) {
                const double a = QPointF::dotProduct(corner, along);
                result = wantMax ? std::max(result, a) : std::min(result, a);
            }
        }
        return result;
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0) {
            const QString& before = words[i - 1].text;
            const QString& after = words[i].text;
            const bool cutNumber = before.size() >= 2 && (before.back() == u'.' || before.back() == u',') &&
                                   before[before.size() - 2].isDigit() && !after.isEmpty() &&
                                   after.front().isDigit();
            const double gap = extent(words[i], false) - extent(words[i - 1], true);
            if (!cutNumber || gap >= kPointGapInLineHeights * lineHeight)
                line.text += QLatin1Char(' ');
        }
        line.text += words[i].text;
    }
    line.topLeft = corner(alongMin, upMax);
    line.topRight = corner(alongMax, upMax);
    line.bottomLeft = corner(alongMin, upMin);
    line.bottomRight = corner(alongMax, upMin);
    return line;
}

double extentAlong(const Word& word, QPointF direction, bool wantMax)
{
    double result = wantMax ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
    for (const QRect& box : word.symbols) {
        for (const QPointF corner :
             {QPointF(box.left(), box.top()), QPointF(box.right() + 1, box.bottom() + 1),
              QPointF(box.left(), box.bottom() + 1), QPointF(box.right() + 1, box.top())}) {
            const double value = QPointF::dotProduct(corner, direction);
            result = wantMax ? std::max(result, value) : std::min(result, value);
        }
    }
    return result;
}

// Splits a line's words where the gap is wide compared with the line's
// height: a label and its amount at the far side become two lines.
QList<QList<Word>> splitAtWideGaps(const QList<Word>& words, QPointF along)
{
    const QPointF up(along.y(), -along.x());
    double upMin = std::numeric_limits<double>::max();
    double upMax = std::numeric_limits<double>::lowest();
    for (const Word& word : words) {
        upMin = std::min(upMin, extentAlong(word, up, false));
        upMax = std::max(upMax, extentAlong(word, up, true));
    }
    const double widestGap = kPartGapInLineHeights * std::max(1.0, upMax - upMin);
    QList<QList<Word>> parts;
    double previousEnd = 0;
    for (const Word& word : words) {
        const double start = extentAlong(word, along, false);
        const double end = extentAlong(word, along, true);
        if (parts.isEmpty() || start - previousEnd > widestGap) {
            parts.append(QList<Word>());
            previousEnd = end;
        } else {
            previousEnd = std::max(previousEnd, end);
        }
        parts.last().append(word);
    }
    return parts;
}

// A yen sign stands before an amount; in a word of letters without digits
// ("D.I.¥.") it is a Y the recogniser misread, and a name read with it no
// longer matches. Next to a Y it is that Y read a second time.
QString lettersRestored(QString word)
{
    if (!word.contains(u'¥') ||
        !std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }) ||
        std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
        return word;
    // A Y beside a yen sign is one letter reported twice ("D.I.Y¥.").
    word.replace(QStringLiteral("Y¥"), QStringLiteral("Y"));
    word.replace(QStringLiteral("¥Y"), QStringLiteral("Y"));
    return word.replace(u'¥', u'Y');
}

// The symbol at `it` as read and the recogniser's choices for it, its first
// choice first.
struct SymbolChoices {
    QString text;
    QList<std::pair<QString, float>> choices;
};

SymbolChoices symbolChoices(const tesseract::LTRResultIterator& it)
{
    SymbolChoices symbol;
    if (const TessText text(it.GetUTF8Text(tesseract::RIL_SYMBOL)); text)
        symbol.text = QString::fromUtf8(text.get());
    if (symbol.text.size() != 1)
        return symbol;
    tesseract::ChoiceIterator choice(it);
    do {
        const char* choiceText = choice.GetUTF8Text();
        symbol.choices.append({choiceText ? QString::fromUtf8(choiceText) : QString(), choice.Confidence()});
    } while (choice.Next());
    return symbol;
}

// The recogniser's most likely reading of the symbol at `it` other than a
// currency sign, when that is one character; null otherwise.
QChar otherThanCurrency(const tesseract::LTRResultIterator& it)
{
    QChar best;
    float bestConfidence = std::numeric_limits<float>::lowest();
    for (const auto& [other, confidence] : symbolChoices(it).choices) {
        if (other.size() == 1 && !other.front().isSpace() &&
            other.front().category() != QChar::Symbol_Currency && confidence > bestConfidence) {
            best = other.front();
            bestConfidence = confidence;
        }
    }
    return best;
}

// The symbol at `it` as one letter with the other letters the recogniser
// took it for; nothing when it is not one letter or its first choice is not
// what was read.
std::optional<LetterReading> letterReading(const tesseract::LTRResultIterator& it)
{
    const SymbolChoices symbol = symbolChoices(it);
    if (symbol.text.size() != 1 || !symbol.text.front().isLetter() || symbol.choices.isEmpty() ||
        symbol.choices.front().first != symbol.text)
        return std::nullopt;
    LetterReading reading{symbol.text.front(), symbol.choices.front().second, {}};
    for (qsizetype i = 1; i < symbol.choices.size(); ++i) {
        const auto& [other, confidence] = symbol.choices[i];
        if (other.size() == 1 && other.front().isLetter())
            reading.otherLetters.append({other.front(), confidence});
    }
    return reading;
}

// The symbol at `it` as one character with the other digits the recogniser
// took it for; nothing when the symbol is not one character, and no other
// digits when its first choice is not what was read.
std::optional<CharacterReading> characterReading(const tesseract::LTRResultIterator& it)
{
    const SymbolChoices symbol = symbolChoices(it);
    if (symbol.text.size() != 1)
        return std::nullopt;
    CharacterReading reading{symbol.text.front(), 0, {}};
    if (symbol.choices.isEmpty() || symbol.choices.front().first != symbol.text)
        return reading;
    reading.confidence = symbol.choices.front().second;
    for (qsizetype i = 1; i < symbol.choices.size(); ++i) {
        const auto& [other, confidence] = symbol.choices[i];
        if (other.size() == 1 && other.front() >= u'0' && other.front() <= u'9' &&
            other.front() != reading.text)
            reading.otherDigits.append({other.front(), confidence});
    }
    return reading;
}

// `words` of one line with their yen signs that stand for no amount
// replaced by their other readings; see withCurrencySignsPlaced.
void placeCurrencySigns(QList<Word>& words)
{
    if (std::none_of(words.begin(), words.end(), [](const Word& w) { return w.text.contains(u'¥'); }))
        return;
    QStringList texts;
    QList<QChar> readings;
    for (const Word& word : words) {
        texts.append(word.text);
        readings += word.signReadings;
    }
    texts = withCurrencySignsPlaced(texts, readings);
    for (qsizetype i = 0; i < words.size(); ++i)
        words[i].text = texts[i];
    words.removeIf([](const Word& w) { return w.text.isEmpty(); });
}

// Least height of a counter of a slashed zero, as a share of the digit's.
constexpr double kLeastZeroCounter = 0.25;
// An eight's counters stand apart across its waist; a slashed zero's, cut
// by a slanting stroke, share this share of the smaller one's rows.
constexpr double kLeastCounterOverlap = 0.15;
// A symbol box wider than this share of its height holds two glyphs, whose
// counters stand side by side.
constexpr double kMostDigitWidth = 0.7;

// Whether `symbol`, a digit's box in `binary`, the recogniser's black and
// white picture, is a zero struck through: two counters, one above the
// other as an eight's, but sharing rows across the slanting stroke, where
// an eight's stand apart across its waist. Receipt printers slash their
// zeros, and the recogniser reads them as eights ("38.38" for "30.30").
bool isSlashedZero(Pix* binary, QRect symbol)
{
    if (!binary || symbol.width() < 3 || symbol.height() < 8 ||
        symbol.width() > kMostDigitWidth * symbol.height())
        return false;
    Box* box = boxCreate(symbol.x(), symbol.y(), symbol.width(), symbol.height());
    const PixPtr piece(box ? pixClipRectangle(binary, box, nullptr) : nullptr);
    boxDestroy(&box);
    const PixPtr holes(piece ? pixHolesByFilling(piece.get(), 4) : nullptr);
    if (!holes)
        return false;
    const std::unique_ptr<Boxa, BoxaDeleter> boxes(pixConnCompBB(holes.get(), 4));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    std::vector<QRect> counters;
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h >= kLeastZeroCounter * symbol.height())
            counters.emplace_back(x, y, w, h);
    }
    if (counters.size() != 2)
        return false;
    const QRect& a = counters[0];
    const QRect& b = counters[1];
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    const int across = std::min(a.right(), b.right()) - std::max(a.left(), b.left()) + 1;
    return overlap >= std::max(2.0, kLeastCounterOverlap * std::min(a.height(), b.height())) &&
           2 * across >= std::min(a.width(), b.width());
}

// `text`, a word read one symbol to a box of `symbols`, and `characters`,
// its characters when read, with each digit that `binary` shows as a
// slashed zero read as a zero.
void mendSlashedZeros(QString& text, QList<CharacterReading>& characters, const QList<QRect>& symbols,
                      Pix* binary)
{
    if (!binary || text.size() != symbols.size())
        return;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'8' || !isSlashedZero(binary, symbols[i]))
            continue;
        text[i] = u'0';
        if (characters.size() == text.size())
            characters[i].text = u'0';
    }
}

// The word at `it`, read symbol by symbol, its characters mended as it is
// read: slashed zeros of `binary`, the recogniser's black and white picture,
// made zeros; dates and times made real by the next readings of their
// digits; a word of letters the dictionary does not know given one letter's
// other reading that makes a word it knows; yen signs among letters made the
// Y they stand for, and capital initials their letters. With `amounts`, the
// other readings of its amounts and dates go there. Leaves `it` at the
// word's last symbol.
Word readWord(tesseract::TessBaseAPI& api, tesseract::LTRResultIterator& it, Pix* binary, int currentYear,
              AmountReadings* amounts)
{
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_WORD;
    Word word;
    const TessText text(it.GetUTF8Text(RIL_WORD));
    if (text)
        word.text = QString::fromUtf8(text.get()).trimmed();
    word.confidence = it.Confidence(RIL_WORD);
    // Only dates, times and amounts are mended from the other readings.
    const bool mayHoldDate =
        std::any_of(word.text.begin(), word.text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) &&
        std::any_of(word.text.begin(), word.text.end(),
                    [](QChar c) { return QStringView(u":/.-").contains(c); });
    QList<CharacterReading> characters;
    bool oneCharacterEach = mayHoldDate;
    // Words of letters that the dictionary does not know may be
    // misread by a letter.
    QList<LetterReading> letters;
    bool oneLetterEach =
        word.text.size() >= kLeastDictionaryLetters &&
        std::all_of(word.text.begin(), word.text.end(), [](QChar c) { return c.isLetter(); }) &&
        !api.IsValidWord(word.text.toUtf8().constData());
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (it.BoundingBox(RIL_SYMBOL, &left, &top, &right, &bottom))
            word.symbols.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        if (const TessText symbol(it.GetUTF8Text(RIL_SYMBOL));
            symbol && std::string_view(symbol.get()) == "¥")
            word.signReadings.append(otherThanCurrency(it));
        if (oneLetterEach) {
            const std::optional<LetterReading> letter = letterReading(it);
            if (letter)
                letters.append(*letter);
            oneLetterEach = letter.has_value();
        }
        if (oneCharacterEach) {
            const std::optional<CharacterReading> character = characterReading(it);
            if (character)
                characters.append(*character);
            oneCharacterEach = character.has_value();
        }
    } while (!it.IsAtFinalElement(RIL_WORD, RIL_SYMBOL) && it.Next(RIL_SYMBOL));
    mendSlashedZeros(word.text, characters, word.symbols, binary);
    if (mayHoldDate && oneCharacterEach && characters.size() == word.text.size())
        word.text = withPlausibleDatesAndTimes(characters, currentYear);
    if (amounts && mayHoldDate && oneCharacterEach && characters.size() == word.text.size()) {
        mergeAmountReadings(*amounts, amountReadingsOf(characters));
        // A date's other readings go in the same map, keyed by the
        // date as read: no date is an amount of two decimals.
        mergeAmountReadings(*amounts, dateReadingsOf(characters, currentYear));
    }
    if (oneLetterEach && letters.size() == word.text.size()) {
        word.text = withDictionaryLetter(letters, [&](const QString& candidate) {
            return api.IsValidWord(candidate.toUtf8().constData()) != 0;
        });
    }
    word.text = initialsRestored(lettersRestored(word.text));
    if (!word.text.contains(u'¥'))
        word.signReadings.clear();
    return word;
}

// The recognised lines in reading order, cut at wide gaps; nothing when the
// stop condition holds before all are read.
//
// Walks the results left to right with tesseract's plain iterator: the
// reading-order iterator recomputes a line's word order at every word, which
// turns a line of thousands of specks into minutes of work.
std::optional<QList<RecognizedLine>> readLines(tesseract::TessBaseAPI& api, const QTransform& toImage,
                                               int imageHeight, const StopCondition& condition,
                                               float leastWordConfidence, QList<LineSpan>* spans,
                                               QList<QRect>* dropped = nullptr,
                                               AmountReadings* amounts = nullptr)
{
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    QList<RecognizedLine> lines;
    const std::unique_ptr<tesseract::ResultIterator> results(api.GetIterator());
    if (!results || results->Empty(RIL_TEXTLINE))
        return lines;
    tesseract::LTRResultIterator it(*results);
    const PixPtr binary(api.GetThresholdedImage());
    const int currentYear = QDate::currentDate().year();
    // Logos, stamps and notes above the shop's name are looked for in the
    // page's block only, the reading that collects dropped lines.
    bool beforeSureWord = dropped != nullptr;
    do {
        if (condition.reason())
            return std::nullopt;
        QPointF along(1, 0);
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (it.Baseline(RIL_TEXTLINE, &x1, &y1, &x2, &y2)) {
            const QPointF run(x2 - x1, y2 - y1);
            const double length = std::hypot(run.x(), run.y());
            if (length >= 1 && run.x() > 0)
                along = run / length;
        }
        QList<Word> words;
        int sureWords = 0;
        float bestConfidence = 0;
        float confidenceSum = 0;
        int wordCount = 0;
        int lineLeft = 0, lineTop = 0, lineRight = 0, lineBottom = 0;
        const bool lineBox = it.BoundingBox(RIL_TEXTLINE, &lineLeft, &lineTop, &lineRight, &lineBottom);
        do {
            Word word = readWord(api, it, binary.get(), currentYear, amounts);
            const float confidence = word.confidence;
            if (!word.symbols.isEmpty()) {
                confidenceSum += confidence;
                ++wordCount;
            }
            if (!word.symbols.isEmpty() && isCredible(word.text, confidence) &&
                confidence >= leastWordConfidence) {
                words.append(word);
                bestConfidence = std::max(bestConfidence, confidence);
                if (confidence >= kSureWordConfidence)
                    ++sureWords;
            } else if (!word.symbols.isEmpty() && isWordShaped(word.text)) {
                word.weak = true;
                words.append(word);
            }
        } while (!it.IsAtFinalElement(RIL_TEXTLINE, RIL_WORD) && it.Next(RIL_WORD));
        placeCurrencySigns(words);
        // A line of print the recogniser is sure of holds its doubtful words
        // too ("LiM’ SENG THO HARDWARE"); elsewhere they are logos, stamps
        // or specks.
        if (sureWords < kLeastSureWords)
            words.removeIf([](const Word& w) { return w.weak; });
        QStringList texts;
        for (const Word& word : words)
            texts.append(word.text);
        QList<float> confidences;
        for (const Word& word : words)
            confidences.append(word.confidence);
        const bool leadingMarks =
            beforeSureWord && sureWords == 0 && !holdsShortPrint(texts, confidences) &&
            (holdsOnlyShortWords(texts) || bestConfidence < kLeastLeadingLineConfidence);
        if (sureWords > 0)
            beforeSureWord = false;
        if (words.isEmpty() || bestConfidence < kLeastLineConfidence) {
            if (dropped && lineBox)
                dropped->append(QRect(QPoint(lineLeft, lineTop), QPoint(lineRight - 1, lineBottom - 1)));
            continue;
        }
        const qsizetype first = lines.size();
        for (const QList<Word>& part : splitAtWideGaps(words, along))
            lines.append(makeLine(part, along, toImage, imageHeight));
        if (spans && lineBox) {
            QList<float> wordConfidences;
            for (const Word& word : words)
                wordConfidences.append(word.confidence);
            spans->append({first, lines.size() - first,
                           QRect(QPoint(lineLeft, lineTop), QPoint(lineRight - 1, lineBottom - 1)),
                           confidenceSum / float(std::max(1, wordCount)), std::move(wordConfidences),
                           leadingMarks});
        }
    } while (it.Next(RIL_TEXTLINE));
    return lines;
}

bool shouldStop(void* condition, int /*words*/)
{
    return static_cast<const StopCondition*>(condition)->reason().has_value();
}

} // namespace

RecognitionError stopError(RecognitionError::Kind kind)
{
    return RecognitionError{kind, kind == RecognitionError::Kind::cancelled
                                      ? QStringLiteral("text recognition was cancelled")
                                      : QStringLiteral("text recognition did not finish in time")};
}

foundation::Result<QList<RecognizedLine>, RecognitionError>
recognizePicture(tesseract::TessBaseAPI& api, const QImage& picture, const QTransform& toImage,
                 int imageHeight, StopCondition& condition, float leastWordConfidence, QList<LineSpan>* spans,
                 QList<QRect>* dropped, AmountReadings* amounts)
{
    Q_ASSERT(picture.format() == QImage::Format_Grayscale8);
    api.SetImage(picture.constBits(), picture.width(), picture.height(), 1, int(picture.bytesPerLine()));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &shouldStop;
    monitor.cancel_this = &condition;
    if (api.Recognize(&monitor) != 0) {
        api.Clear();
        if (const auto reason = condition.reason())
            return stopError(*reason);
        return RecognitionError{RecognitionError::Kind::engineFailed,
                                QStringLiteral("text recognition failed")};
    }
    std::optional<QList<RecognizedLine>> lines =
        readLines(api, toImage, imageHeight, condition, leastWordConfidence, spans, dropped, amounts);
    api.Clear();
    if (!lines)
        return stopError(condition.reason().value_or(RecognitionError::Kind::timedOut));
    return std::move(*lines);
}

} // namespace qb::platform::recognition
