#pragma once

// The mends of digits: dates, times and amounts made real or confirmed by
// the recogniser's next readings of their digits, by other readings of
// their line, and by the page's other lines; and the number patterns that
// the rereadings of lines judge their readings by.

#include "Platform/TextRecognition/RecognizedLine.h"
#include "Platform/TextRecognition/WordChoice.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QRegularExpression;

#include <utility>

namespace qb::platform::recognition {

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

// What the recogniser's stages judge their readings of a line by.

// Whether one of `lines` holds a date that is a real one.
bool holdsRealDate(const QList<RecognizedLine>& lines, int currentYear);

// Whether `other`, another reading of `lines`, holds no real date where
// they hold one: a faint date the recogniser reads with more confidence and
// worse alone than in the page's block ("85 92-18" for "05 02-18").
bool losesRealDate(const QList<RecognizedLine>& lines, const QList<RecognizedLine>& other, int currentYear);

// Whether `lines` hold `least` digits or more.
bool holdsDigits(const QList<RecognizedLine>& lines, int least);

// The matches of `pattern` in `lines`, in order, each as written.
QStringList matchesIn(const QList<RecognizedLine>& lines, const QRegularExpression& pattern);

// The numbers in `lines`, in order, each as written ("18.90", "2017").
QStringList numbersIn(const QList<RecognizedLine>& lines);

// Whether `lines` hold a number written with a point or separator, as
// amounts, dates and times are ("7.15", "20-06-2018", "13:11").
bool holdsNumberShape(const QList<RecognizedLine>& lines);

// A date day first or month first ("14-02-2018", "05/02/18"), year first
// ("2018-02-14") and a time ("13:02", "13:02:42"), each not part of a longer
// run of digits.
const QRegularExpression& dayOrMonthFirstDate();
const QRegularExpression& yearFirstDate();

// Whether `text`, a match of `pattern`, is a real date or time.
bool isPlausible(const QRegularExpression& pattern, const QString& text, int currentYear);

// An amount of two decimals standing alone ("9.60", "RM404.00", "9.00)").
const QRegularExpression& amountPattern();

// Adds `more` to `readings`, each amount keeping its earlier other readings
// first.
void mergeAmountReadings(AmountReadings& readings, const AmountReadings& more);

} // namespace qb::platform::recognition
