#pragma once

#include "Platform/Foundation/Result.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace qb::platform::recognition {

// One recognised line of text with the four corners of its box, in pixels of
// the recognised image with the origin at the lower left and y growing
// upwards. For a slanted line the corners are those of the slanted box:
// topLeft to topRight runs along the text. Words far apart on one printed
// line (a label and its amount at the other side) are separate lines.
struct RecognizedLine {
    QString text;
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomLeft;
    QPointF bottomRight;
};

struct RecognizedDocument {
    QList<RecognizedLine> lines; // in reading order, top to bottom
    // Every kind found (QR, Data Matrix, PDF417, Aztec, EAN, UPC, Code 128,
    // ...), top to bottom and then left to right; a code printed twice is
    // listed twice. At most eight linear codes per picture.
    QStringList barcodePayloads;
};

struct RecognitionError {
    enum class Kind { cancelled, timedOut, engineFailed };
    Kind kind = Kind::engineFailed;
    QString message;
};

// Greek print read with Latin letters: reading English and Greek together,
// the recogniser takes a Greek word made only of letters both alphabets
// share ("ΜΑΡΚΕΤ") for Latin ("MAPKET"), which no Greek keyword or name then
// matches. On a page whose letters are mostly Greek, such words of two
// letters or more get back their Greek letters; a word with any letter
// Greek lacks ("VISA", "CAFE") stays as it is. Recognition with Greek data
// does this itself.
void restoreGreekCapitals(QList<RecognizedLine>& lines);

// One reading of a line's words with the recogniser's confidence in each, 0
// to 100; a word of confidence below 0 is never taken.
struct WordReadings {
    QStringList words;
    QList<float> confidences;
};

// The words of `base`, each replaced by the most confident of its readings
// in `others`; a tie keeps the earlier one. A word of another reading is a
// reading of a word of `base` when at least half their characters are the
// same, case aside, and it stands in the same order as the other such pairs:
// of all such pairings, the one whose words are most alike in all. A word
// of `base` with no reading stays as it is.
QStringList mostConfidentWords(const WordReadings& base, const QList<WordReadings>& others);

// `words`, one reading of a line, with each word that two of `readings`
// read alike and otherwise taking their reading, confidence
// notwithstanding: the recogniser is as sure of a misread letter in one
// picture ("TANJONGHAS") as of the right one in two others. Words of the
// readings are paired with those of `words` as in mostConfidentWords; a
// word of confidence below 0 has no vote, and the word kept in the other
// case is no other reading of it.
QStringList withOutvotedWords(const QStringList& words, const QList<WordReadings>& readings);

// `word` where `isWord` does not know it and one of its letters, read for
// two that touch in print ("UAN" for "LIAN", "bam" for "barn"), gives the
// one spelling with those two that `isWord` knows; as it is otherwise, and
// when it is shorter than three letters or holds other characters.
QString withTouchingLetters(const QString& word, const std::function<bool(const QString&)>& isWord);

// `words`, one reading of a line, with each word that holds no real date
// taking its reading in `other` that does (paired as in mostConfidentWords,
// confidence below 0 aside): the Latin script's recogniser reads a date's
// separators where the English one runs two digits together ("2804/2017"
// for "25/04/2017"). Nothing else of `other`'s digits is taken.
QStringList withRealDates(const QStringList& words, const WordReadings& other, int currentYear);

// One character of a recognised word: what the recogniser read, how sure it
// was (0 to 100), and the digits it took for next most likely, each with its
// confidence.
struct CharacterReading {
    QChar text;
    float confidence = 0;
    QList<std::pair<QChar, float>> otherDigits;
};

// The word of `characters` with its dates and times made real where the
// recogniser's next readings of a digit or two allow: receipt print leaves
// zeros and fives ambiguous ("13:62:42", "14-02-2618"). A date must be a
// real calendar day read day first or month first, with a year of four
// digits from 15 years before `currentYear` to the year after it; a time
// has hours to 23 and minutes and seconds to 59. Of the changes that make
// one real, the one of fewest characters and then of the most likely digits
// wins; a date or time no such change makes real stays as it was read.
QString withPlausibleDatesAndTimes(const QList<CharacterReading>& characters, int currentYear);

// `text` with each date whose one separator faint print left as a space
// ("05 02-18") given the other separator ("05-02-18"), where that makes a
// real date of two digits each for day and month and a year from 15 years
// before `currentYear` to the year after it, two-digit years too.
QString withSeparatorsForSpaces(const QString& text, int currentYear);

// Whether `kept`, one reading of a line, holds a real date in a word the
// recogniser was surer of than of every word of `other`, another reading of
// the line, that holds one, and the two dates differ: a faint line's
// confidence is mostly that of its other words, and of two readings of a
// faint date ("10-05-17", "16-05-17") the one surer of the date is the
// likelier. Dates are compared by their digits.
bool keepsSurerDate(const WordReadings& kept, const WordReadings& other, int currentYear);

// `texts`, the parts of one printed line, with each of their numbers ("7.15",
// "20-06-2018" holds three) replaced by the number in its place in `second`
// and `third`, two other readings of the line, where those two agree;
// `texts` as they are unless all three hold as many numbers. Receipt print
// leaves digits ambiguous ("110.60" for "110.00") in a way that different
// pictures of one line rarely share.
QStringList withOutvotedNumbers(const QStringList& texts, const QStringList& second,
                                const QStringList& third);

// `texts`, the parts of one printed line, with each number of one decimal
// ("141.5" of "141.5¢") given the last digit of the number in its place in
// `second`, the numbers of another reading of the line, where that is the
// same number with one more decimal. Only numbers with a point are paired,
// in order, and `texts` stay as they are unless both hold as many of them.
// Dot-matrix print breaks an amount's last digit into a sign of its own.
QStringList withLostDecimals(const QStringList& texts, const QStringList& second);

// For each amount of two decimals in the word of `characters` ("9.60",
// "RM404.00"), the amounts that the recogniser's next readings of one of
// its digits make of it, likeliest first, then those of two digits. Thermal
// print leaves 0 and 6, 1 and 4, 3 and 8 alike, and an amount misread so
// still has two decimals.
using AmountReadings = QHash<QString, QStringList>;
AmountReadings amountReadingsOf(const QList<CharacterReading>& characters);

// `lines`, the lines of one page, with each amount of two decimals that has
// other readings in `readings` replaced by the first of them that stands on
// two other lines and more, and on more of them than the amount as read (on
// a line more still when each of the two is the other's reading): a receipt
// prints its amounts more than once (a total again as the amount paid), and
// a misread one rarely stands elsewhere. An amount read with one decimal
// ("71.0") takes the one last digit that makes an amount standing on two
// other lines and more. Amounts are compared with "," read as ".".
QStringList withAmountsFoundElsewhere(const QStringList& lines, const AmountReadings& readings);

// For each date in the word of `characters` ("01/16/2017"), the real dates
// that the recogniser's next reading of one of its digits makes of it,
// likeliest first.
AmountReadings dateReadingsOf(const QList<CharacterReading>& characters, int currentYear);

// `lines`, the lines of one page, with each date that stands on no other
// line replaced by the first of its other readings in `readings` that does:
// a receipt prints its date more than once (on the receipt, on the slip of
// the payment), and a date misread by a digit rarely stands elsewhere.
// Dates are compared by their digits.
QStringList withDatesFoundElsewhere(const QStringList& lines, const AmountReadings& readings);

// `words`, the words of one line in order, with each yen sign that stands
// for no amount replaced by `otherReadings[i]`, the recogniser's most likely
// other reading of the i-th yen sign of `words`, or left out when that is
// null or missing (a word left empty goes). Receipt print of "X", "Y" or "V"
// is read as a yen sign with the recogniser sure of it ("U13/¥",
// "FG-¥00226"), and a receipt in another currency then reads as one in yen.
// A yen sign stands for an amount when one follows it in its word or, as it
// ends its word, as the next word ("¥1,500", "¥ 15.90", "-¥500"), or when
// it ends an amount or stands alone after one ("1500¥", "1500 ¥"); a sign
// standing alone between a number and an amount is a times sign ("1.00 ¥
// 15.90").
QStringList withCurrencySignsPlaced(const QStringList& words, const QList<QChar>& otherReadings);

// `lines`, the texts of a page's lines in order, with each word of letters of
// its first `topLines` lines that hold letters spelt as the page spells a word
// of as many letters, one apart, more often: a shop's name printed twice is
// misread once ("SANYO" over "SANYU SUPPLY" and "Sanyu.Stationery"), and
// of its two readings, the one the page holds more often is the print.
// Words of fewer than five letters are left alone ("COCA COLA"). A word
// keeps its case letter by letter.
QStringList withPageSpellings(const QStringList& lines, int topLines);

// `line` with a misread word of a two-word legal form of a company set
// right where the word beside it makes the form plain ("SON BHD", "SDN
// BHO" for "SDN BHD", "PTY LTO" for "PTY LTD"): a word one letter from its
// place in the form, next to the form's other word; at the line's end,
// where a company's name ends in its form, both words may be one letter
// off ("SON 3HD"). The form's two words as read that are another form
// ("PTE LTD" beside "PTY LTD") stay. Dots and commas around the letters
// stay, and each letter keeps its case.
QString withLegalForms(const QString& line);

// One letter of a recognised word: what the recogniser read, how sure it was
// (0 to 100), and the other letters it took it for, each with its confidence.
struct LetterReading {
    QChar text;
    float confidence = 0;
    QList<std::pair<QChar, float>> otherLetters;
};

// The word of `letters` as `isWord` knows it, where it does not as read and
// one letter's other reading, of confidence 35 or more, makes a word it knows
// ("BODKS" for "BOOKS"); of several, the one losing the least confidence. The
// letter keeps its case; a reading of the same letter in the other case is
// no other reading.
QString withDictionaryLetter(const QList<LetterReading>& letters,
                             const std::function<bool(const QString&)>& isWord);

// `word` with the digits 0 and 1 of a word of capital initials ("D.1.Y.",
// "C.0.D.") made the letters O and I they are drawn like: initials are
// letters, and receipt print leaves an I and a 1 alike; a yen sign there is
// a Y. A word with no letter ("1.0.1.") stays as it is.
QString initialsRestored(const QString& word);

// Whether a word read with too little confidence is shaped like one all the
// same: three letters or digits and more, with little else ("LiM’", "BHD."),
// or capital initials ("D.I.Y.").
bool isWordShaped(const QString& text);

// Whether a line of `words`, read with `confidences`, above the page's first
// sure word holds enough words of print to be print although none is long.
bool holdsShortPrint(const QStringList& words, const QList<float>& confidences);

// The grey picture that recognition reads of `image`, an image with no
// transparency: its luminance, or where the print is coloured (purple or
// blue ink), each pixel's place between the colours of the paper and of the
// print, taken from the brighter half of the pixels and the darkest few,
// with marks of other colours (a red pen over blue print) turned towards
// the paper. Paper and print keep the grey levels of their luminance. A
// grey image, one with black print on tinted paper, and one whose darkest
// pixels of all are not of the print's colour (black print on a receipt on
// coloured cloth) come out as their luminance.
QImage printGrey(const QImage& image);

// Document text recognition and barcode detection of images. One engine per
// object, loaded on first use; not thread-safe: use one object per thread.
class TextRecognizer {
public:
    using Clock = std::chrono::steady_clock;

    // `languages`: recognition data names joined by "+", the main language
    // first ("eng", "eng+ell"); see languagesFor.
    explicit TextRecognizer(QString languages = QStringLiteral("eng"));
    ~TextRecognizer();

    QString languages() const { return languages_; }

    // The recognition languages for ISO 639-1 codes ("en", "el", ...):
    // English first, then each other one whose data is installed, in the
    // order given, each once.
    static QString languagesFor(const QStringList& isoCodes);
    // Whether the recognition data of `name` ("ell") is installed.
    static bool hasLanguageData(const QString& name);

    // Text lines and barcode payloads of `image`; a null image has neither.
    // Stops with timedOut once `deadline` has passed and with cancelled when
    // `cancel` becomes true (cancelled wins when both hold). Both are looked
    // at before each stage and between recognised words, so a stop can come
    // late by one stage or word: a fraction of a second on a photo, a few
    // seconds on a picture of pure noise. engineFailed when the recognition
    // data cannot be loaded (the loading is not retried).
    foundation::Result<RecognizedDocument, RecognitionError>
    recognizeDocument(const QImage& image, Clock::time_point deadline = Clock::time_point::max(),
                      const std::atomic_bool* cancel = nullptr);

    // Barcode payloads alone, as in RecognizedDocument. Thread-safe.
    static QStringList detectBarcodes(const QImage& image);

private:
    struct Engine;
    QString languages_;
    std::unique_ptr<Engine> engine_;
};

} // namespace qb::platform::recognition
