// The mends of digits. Notes:
//
// - Amounts (real scans): thermal print leaves 0 and 6, 1 and 4, 3 and 8
//   alike, and an amount misread so keeps its two decimals ("9.60" for the
//   "9.00" printed twice above it, "404.00" for "104.00"). A receipt prints
//   its amounts more than once (a total again as the amount paid): an
//   amount takes the next reading of a digit or two, of confidence 40 and
//   more, that stands on two other lines and more, and on more of them than
//   the amount as read. This changed 12 amounts, 10 to the true text (two
//   "0.00" became the "1.00" of a column of quantities); totals 87 -> 89,
//   the rest unchanged, words read exactly 50.5%, no time more. With other
//   readings from confidence 30, three amounts more changed, all to the
//   true text, the fields unchanged.
//   An amount read with one decimal lost its last digit ("71.0" for the
//   "71.00" paid): it takes the one digit that makes an amount standing on
//   two other lines and more. Totals 89 -> 90, the rest unchanged, two
//   amounts changed, both to the true digits. Dot-matrix print breaks an
//   amount's last digit into a sign ("141.5¢"): a line of numbers read
//   alone with other numbers than in the page's block, whose two other
//   readings do not outvote the block, takes the last digit of a number of
//   one decimal from its reading alone where that reads the same number
//   with one more digit (numbers with a point paired in order): totals
//   90 -> 91, one line changed, the rest unchanged.
//   Tried and left: other readings from confidence 20 (no line changed); an
//   amount confirmed by one other line (fields unchanged, 12 amounts changed,
//   some to the true text, but a right "30.30" took the "38.38" misread below
//   it); other readings kept from the lines read again as well as from the
//   page (totals 88: "7.15" became "7.16", "1.00" quantities took "7.00"
//   prices); an amount with a sign stuck to it ("“37.00") read alone from the
//   scan, enlarged 3 times, a bare amount read so taking its place (words
//   read exactly 50.5% -> 50.6%, fields unchanged: "“37.00" became "37.00",
//   not the printed "31.00", which no scale from 1 to 4 reads); pen strokes
//   measured without the straight runs of a rule they touch (2 letter heights
//   long and more; a circled total joined to the rule above it has ink over
//   0.176 of its box, 0.156 without runs of 3 letter heights): the circle
//   then goes, but the amount inside is read "TAZ" and the "0.00" over the
//   rule is lost, fields unchanged. A number of a line the recogniser is sure
//   of that the page prints elsewhere kept against two other readings that
//   outvote it with one it prints nowhere: two rows changed, both to the
//   true text ("000" back to "0.00"), fields unchanged.
//   Receipt printers strike their zeros through, and the recogniser reads
//   such a zero as an eight ("TOTAL: 38.38" printed large, the "30.30" above
//   it in body print read right). Both have two counters, but an eight's
//   stand apart across its waist while the slanting stroke leaves a zero's
//   sharing rows: a digit read 8 whose two counters (each a quarter of its
//   height or more) share two rows and a sixth of the smaller one's, and
//   half the narrower one's columns, in a box at most 0.7 as wide as tall,
//   is read 0. Totals 93 -> 94, merchants 71 and dates 121 unchanged, words
//   read exactly 50.8% -> 50.9%, two rows changed, one to the true text
//   (the body's slashed zeros of that scan, "12.50" read "12.58", go to
//   "12.56" by the line's other readings), no time more (median 1.31 s, the
//   command 0.63 s, against 1.30 and 0.62 the run before). Tried and left:
//   any digit so shaped (4, 6, 9 and 2 of body print went to 0 too: dates
//   121 -> 120, 27 rows for the worse against 15 for the better); eights in
//   boxes of any width and counters side by side (four real eights lost:
//   two glyphs in one box, "7806" read "7006"); the loss of the two readings
//   of a mutual pair as the judge between them ("38.38" to "30.30" 33 and
//   the reverse 34: no evidence either way). Left: "137.15" of a sure line,
//   read "137.45" alone and from the scan, with the block's own other
//   reading of its "1" a "4" of loss 1: the three readings are as sure of
//   either; "37.00" for "31.00", read right only alone at confidence 43
//   against 67 and 71; a circled "7.42" that no picture of it reads ("TA2"
//   from the command cropped tight).
// - Dates (real scans): a year of four digits counts as real from 15 years
//   before the present on, as the reader's rules take none older: a year read
//   "2007" on a receipt of 2017 stood, being real from 1900 on, and the rules
//   then read no date at all; now the year takes the recogniser's next reading
//   of its digit ("13/07/2017"). Dates 117 -> 118, the rest unchanged
//   (merchants 67, totals 87, words read exactly 50.5%). Tried and left: a
//   date with one separator lost in faint print, where the other separator and
//   a year of four digits fix the form ("3007/2017" -> "30/07/2017",
//   "2018-0214"), the separator put back when that makes a real date: three
//   dates of rows read right more (rows read exactly 3095 -> 3096 of 3696),
//   but the fields unchanged (118), and a date misread rather than lost
//   ("2804/2017" for 25/04/2017 became 28/04/2017); with doubtful lines of
//   numbers read from the scan enlarged without the line's margin as well,
//   dates 117 and totals 86; two-digit years held to the same years (no row
//   changed). The other dates lost are found but misread in
//   every reading: a faint hyphen read as a space ("05 02-18"), the line read
//   alone more confidently and worse ("85 92-18"); a date on a faint dashed
//   rule read with it in the block ("-.-2103/2018" for 27/03/2018), alone as
//   "21092018", and from the scan enlarged with the line's margin as the rule
//   alone; blue print read "1/05/18" for 18/05/18 at no confidence (the
//   command reads no better); "2804/2017" in every English reading, where the
//   Latin data's reading of the top lines holds "25/04/2017" but only its
//   words of letters are taken.
//   A receipt prints its date more than once (on the receipt and on its
//   delivery or payment line): a date that stands on no other line takes
//   the recogniser's next reading of one digit, from confidence 20, where
//   that date stands on another ("01/16/2017" with "DD: 01/10/2017" below),
//   the rows of large print's other readings kept too, as such a date was
//   one: dates 120 -> 121, one row changed in the set, the rest unchanged.
//   From confidence 50, as for dates made real, no row changed (the digit's
//   other reading was 25 in the page's block).
//   A faint hyphen read as a space ("05 02-18") takes the date's other
//   separator where that makes a real date of two-digit day and month and a
//   year in range (two-digit years too), in the page's text and in judging
//   which reading of a line holds a real date; and a doubtful line's reading
//   alone, more confident, no longer replaces the block's when it loses the
//   block's real date ("85 92-18"): dates 121 -> 122, words read exactly
//   50.8% -> 50.9%, merchants 71 and totals 92, one row changed in the set.
//   A doubtful line's reading from the scan enlarged, more confident than
//   the one kept, no longer replaces it when both hold a real date, the two
//   differ, and the kept one's date word is the surer ("10-05-17" at 60
//   against "16-05-17" at 52 in a line of dot-matrix print merged with
//   noise): dates 122 -> 123, the rest unchanged (merchants 71, totals 92,
//   words 50.9%), one row changed; median time 1.29 s a scan both (main's
//   and this, run one after the other). Left: three dates no reading of
//   their digits makes right. "04-05-2018" is read "64-06-2013", its first
//   digit's first choice a "G" (91) with no other digit but the 6 (67), and
//   the year's 8 at 17 (the 3 at 95, and at 100 enlarged), so that other
//   readings of two or three digits by least loss stop at a wrong real date;
//   "05/02/2018", printed once, is read "06" at 86 and 94 with the 5 at 54
//   and 50; "27/03/2018" on a dashed rule is read "21" in every reading
//   (the 7 at 67 under the 1's 76), and "21/03/2018" is a real date.

#include "Platform/TextRecognition/DigitMends.h"

#include "Platform/TextRecognition/RecognizedLine.h"
#include "Platform/TextRecognition/WordChoice.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace qb::platform::recognition {

namespace {

// A digit the recogniser took for next most likely, with at least this
// confidence, may stand in for the one it read where that makes a date or
// time real; a year of four digits is real from this many years ago on:
// a receipt is read within years of its printing, and an older year is a
// misread digit ("13/07/2007" for 2017) that the reader's rules refuse too.
constexpr float kLeastOtherDigitConfidence = 50;
constexpr int kMostYearsAgo = 15;

// An amount takes another reading of a digit or two of at least this
// confidence when the amount so read stands on this many other lines of the
// page, and on more than the amount as read: the page confirms a reading
// the recogniser was less sure of.
constexpr float kLeastOtherAmountDigitConfidence = 30;
constexpr qsizetype kLeastAmountLinesElsewhere = 2;
// A date standing on no other line takes another reading of one digit of at
// least this confidence when that date stands on another line.
constexpr float kLeastOtherDateDigitConfidence = 20;

// The first real date of `text` as written, a separator read as a space
// given back; empty when it holds none.
QString realDateIn(const QString& text, int currentYear)
{
    const QString mended = withSeparatorsForSpaces(text, currentYear);
    for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
        for (QRegularExpressionMatchIterator it = pattern->globalMatch(mended); it.hasNext();) {
            const QString date = it.next().captured();
            if (isPlausible(*pattern, date, currentYear))
                return date;
        }
    }
    return QString();
}

} // namespace

bool holdsRealDate(const QList<RecognizedLine>& lines, int currentYear)
{
    return std::any_of(lines.begin(), lines.end(), [&](const RecognizedLine& line) {
        return !realDateIn(line.text, currentYear).isEmpty();
    });
}

bool losesRealDate(const QList<RecognizedLine>& lines, const QList<RecognizedLine>& other, int currentYear)
{
    return holdsRealDate(lines, currentYear) && !holdsRealDate(other, currentYear);
}

bool holdsDigits(const QList<RecognizedLine>& lines, int least)
{
    qsizetype digits = 0;
    for (const RecognizedLine& line : lines)
        digits += std::count_if(line.text.begin(), line.text.end(), [](QChar c) { return c.isDigit(); });
    return digits >= least;
}

namespace {

// A number as written ("18.90", "2017", "1,07").
const QRegularExpression& numberPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\d+(?:[.,]\d+)*)"));
    return pattern;
}

} // namespace

QStringList matchesIn(const QList<RecognizedLine>& lines, const QRegularExpression& pattern)
{
    QStringList matches;
    for (const RecognizedLine& line : lines) {
        for (QRegularExpressionMatchIterator it = pattern.globalMatch(line.text); it.hasNext();)
            matches.append(it.next().captured());
    }
    return matches;
}

QStringList numbersIn(const QList<RecognizedLine>& lines)
{
    return matchesIn(lines, numberPattern());
}

bool holdsNumberShape(const QList<RecognizedLine>& lines)
{
    static const QRegularExpression shape(QStringLiteral(R"(\d[.,:/-]\d)"));
    return std::any_of(lines.begin(), lines.end(),
                       [](const RecognizedLine& line) { return line.text.contains(shape); });
}

const QRegularExpression& dayOrMonthFirstDate()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<!\d)(\d{1,2})([/.-])(\d{1,2})\2(\d{4}|\d{2})(?!\d))"));
    return pattern;
}

const QRegularExpression& yearFirstDate()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<!\d)(\d{4})([/.-])(\d{1,2})\2(\d{1,2})(?!\d))"));
    return pattern;
}

namespace {

const QRegularExpression& timeOfDay()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?<!\d)(\d{1,2}):(\d{2})(?::(\d{2}))?(?!\d))"));
    return pattern;
}

bool plausibleYear(int year, int digits, int currentYear)
{
    return digits != 4 || (year >= currentYear - kMostYearsAgo && year <= currentYear + 1);
}

} // namespace

bool isPlausible(const QRegularExpression& pattern, const QString& text, int currentYear)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    if (&pattern == &timeOfDay())
        return number(1) <= 23 && number(2) <= 59 && (match.captured(3).isEmpty() || number(3) <= 59);
    if (&pattern == &yearFirstDate())
        return plausibleYear(number(1), 4, currentYear) && QDate(number(1), number(3), number(4)).isValid();
    const QString yearText = match.captured(4);
    const int year = yearText.size() == 2 ? 2000 + yearText.toInt() : yearText.toInt();
    return plausibleYear(year, int(yearText.size()), currentYear) &&
           (QDate(year, number(3), number(1)).isValid() || QDate(year, number(1), number(3)).isValid());
}

QStringList withOutvotedNumbers(const QStringList& texts, const QStringList& second, const QStringList& third)
{
    qsizetype count = 0;
    for (const QString& text : texts) {
        for (QRegularExpressionMatchIterator it = numberPattern().globalMatch(text); it.hasNext(); it.next())
            ++count;
    }
    if (count == 0 || second.size() != count || third.size() != count)
        return texts;
    QStringList result;
    qsizetype at = 0;
    for (const QString& text : texts) {
        QString voted;
        qsizetype copied = 0;
        for (QRegularExpressionMatchIterator it = numberPattern().globalMatch(text); it.hasNext(); ++at) {
            const QRegularExpressionMatch match = it.next();
            voted += QStringView(text).mid(copied, match.capturedStart() - copied);
            voted += second[at] == third[at] ? second[at] : match.captured();
            copied = match.capturedEnd();
        }
        result.append(voted + text.mid(copied));
    }
    return result;
}

const QRegularExpression& amountPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?<![\d.,])\d+[.,]\d\d(?![\d.,]))"));
    return pattern;
}

namespace {

QString asAmount(QString number)
{
    return number.replace(u',', u'.');
}

// One digit of a word read otherwise: where, as what, and the confidence
// that reading gives up against the one kept.
struct DigitChange {
    qsizetype at;
    QChar digit;
    float loss;
};

// The recogniser's other readings of the digits of `characters` from
// `start` to `end`, of `least` confidence and more.
std::vector<DigitChange> digitChanges(const QList<CharacterReading>& characters, qsizetype start,
                                      qsizetype end, float least)
{
    std::vector<DigitChange> changes;
    for (qsizetype i = start; i < end; ++i) {
        for (const auto& [digit, confidence] : characters[i].otherDigits) {
            if (confidence >= least)
                changes.push_back({i, digit, characters[i].confidence - confidence});
        }
    }
    return changes;
}

// `list` with the texts of `readings` after it, least loss first, each once.
void appendByLoss(QStringList& list, std::vector<std::pair<float, QString>> readings)
{
    std::stable_sort(readings.begin(), readings.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [loss, text] : readings) {
        if (!list.contains(text))
            list.append(text);
    }
}

} // namespace

void mergeAmountReadings(AmountReadings& readings, const AmountReadings& more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it) {
        QStringList& others = readings[it.key()];
        for (const QString& other : it.value()) {
            if (!others.contains(other))
                others.append(other);
        }
    }
}

AmountReadings amountReadingsOf(const QList<CharacterReading>& characters)
{
    QString text;
    for (const CharacterReading& c : characters)
        text += c.text;
    AmountReadings readings;
    for (QRegularExpressionMatchIterator it = amountPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        const std::vector<DigitChange> changes =
            digitChanges(characters, start, match.capturedEnd(), kLeastOtherAmountDigitConfidence);
        if (changes.empty())
            continue;
        std::vector<std::pair<float, QString>> ones;
        std::vector<std::pair<float, QString>> twos;
        for (std::size_t a = 0; a < changes.size(); ++a) {
            QString one = match.captured();
            one[changes[a].at - start] = changes[a].digit;
            ones.emplace_back(changes[a].loss, one);
            for (std::size_t b = a + 1; b < changes.size(); ++b) {
                if (changes[a].at == changes[b].at)
                    continue;
                QString two = one;
                two[changes[b].at - start] = changes[b].digit;
                twos.emplace_back(changes[a].loss + changes[b].loss, two);
            }
        }
        QStringList& others = readings[match.captured()];
        appendByLoss(others, std::move(ones));
        appendByLoss(others, std::move(twos));
    }
    return readings;
}

QStringList withAmountsFoundElsewhere(const QStringList& lines, const AmountReadings& readings)
{
    std::vector<QStringList> numbers;
    for (const QString& line : lines) {
        QStringList found;
        for (QRegularExpressionMatchIterator it = numberPattern().globalMatch(line); it.hasNext();)
            found.append(asAmount(it.next().captured()));
        numbers.push_back(found);
    }
    const auto linesElsewhere = [&](qsizetype line, const QString& amount) {
        qsizetype count = 0;
        for (qsizetype i = 0; i < qsizetype(numbers.size()); ++i)
            count += i != line && numbers[i].contains(amount);
        return count;
    };
    QStringList result = lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString text = lines[i];
        qsizetype offset = 0; // what replacements so far added to the length
        for (QRegularExpressionMatchIterator it = amountPattern().globalMatch(lines[i]); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const auto others = readings.constFind(match.captured());
            if (others == readings.cend())
                continue;
            const qsizetype asRead = linesElsewhere(i, asAmount(match.captured()));
            for (const QString& other : *others) {
                // Two amounts each the other's reading are one misread
                // either way; only more lines decide between them.
                const auto back = readings.constFind(other);
                const bool mutual = back != readings.cend() && back->contains(match.captured());
                const qsizetype found = linesElsewhere(i, asAmount(other));
                if (found >= kLeastAmountLinesElsewhere && found > asRead + (mutual ? 1 : 0)) {
                    text.replace(match.capturedStart() + offset, match.capturedLength(), other);
                    offset += other.size() - match.capturedLength();
                    break;
                }
            }
        }
        // An amount read with one decimal lost its last digit ("71.0").
        static const QRegularExpression oneDecimal(QStringLiteral(R"((?<![\d.,])\d+[.,]\d(?![\d.,]))"));
        offset = 0;
        const QString mended = text;
        for (QRegularExpressionMatchIterator it = oneDecimal.globalMatch(mended); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            QString lost;
            for (const QChar digit : QStringView(u"0123456789")) {
                if (linesElsewhere(i, asAmount(match.captured() + digit)) >= kLeastAmountLinesElsewhere)
                    lost += digit;
            }
            if (lost.size() != 1)
                continue;
            text.insert(match.capturedEnd() + offset, lost);
            ++offset;
        }
        result[i] = text;
    }
    return result;
}

AmountReadings dateReadingsOf(const QList<CharacterReading>& characters, int currentYear)
{
    QString text;
    for (const CharacterReading& c : characters)
        text += c.text;
    AmountReadings readings;
    for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
        for (QRegularExpressionMatchIterator it = pattern->globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype start = match.capturedStart();
            std::vector<std::pair<float, QString>> others;
            for (const DigitChange& change :
                 digitChanges(characters, start, match.capturedEnd(), kLeastOtherDateDigitConfidence)) {
                QString other = match.captured();
                other[change.at - start] = change.digit;
                if (isPlausible(*pattern, other, currentYear))
                    others.emplace_back(change.loss, other);
            }
            QStringList& list = readings[match.captured()];
            appendByLoss(list, std::move(others));
            if (list.isEmpty())
                readings.remove(match.captured());
        }
    }
    return readings;
}

QStringList withDatesFoundElsewhere(const QStringList& lines, const AmountReadings& readings)
{
    // Dates are compared by their digits: "01/10/2017" is "01-10-2017".
    const auto digitsOf = [](const QString& date) {
        QString digits;
        for (const QChar c : date) {
            if (c.isDigit())
                digits += c;
        }
        return digits;
    };
    std::vector<QStringList> dates;
    for (const QString& line : lines) {
        QStringList found;
        for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
            for (QRegularExpressionMatchIterator it = pattern->globalMatch(line); it.hasNext();)
                found.append(digitsOf(it.next().captured()));
        }
        dates.push_back(found);
    }
    const auto linesElsewhere = [&](qsizetype line, const QString& date) {
        qsizetype count = 0;
        for (qsizetype i = 0; i < qsizetype(dates.size()); ++i)
            count += i != line && dates[i].contains(digitsOf(date));
        return count;
    };
    QStringList result = lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
            const QString text = result[i];
            qsizetype offset = 0; // what replacements so far added to the length
            for (QRegularExpressionMatchIterator it = pattern->globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                const auto others = readings.constFind(match.captured());
                if (others == readings.cend() || linesElsewhere(i, match.captured()) > 0)
                    continue;
                for (const QString& other : *others) {
                    if (linesElsewhere(i, other) > 0) {
                        result[i].replace(match.capturedStart() + offset, match.capturedLength(), other);
                        offset += other.size() - match.capturedLength();
                        break;
                    }
                }
            }
        }
    }
    return result;
}

QStringList withLostDecimals(const QStringList& texts, const QStringList& second)
{
    // Only numbers with a point are compared: letters misread as digits
    // ("6ST" for "GST") come and go between readings.
    static const QRegularExpression pointed(QStringLiteral(R"(\d+(?:[.,]\d+)+)"));
    static const QRegularExpression oneDecimal(QStringLiteral(R"(^\d+[.,]\d$)"));
    QStringList others;
    for (const QString& number : second) {
        if (pointed.match(number).capturedLength() == number.size())
            others.append(number);
    }
    QStringList result;
    qsizetype at = 0;
    for (const QString& text : texts) {
        QString restored;
        qsizetype copied = 0;
        for (QRegularExpressionMatchIterator it = numberPattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString number = match.captured();
            if (pointed.match(number).capturedLength() != number.size())
                continue;
            restored += QStringView(text).mid(copied, match.capturedStart() - copied);
            const QString other = others.value(at++);
            const bool lost = number.contains(oneDecimal) && other.size() == number.size() + 1 &&
                              other.startsWith(number) && other.back().isDigit();
            restored += lost ? other : number;
            copied = match.capturedEnd();
        }
        result.append(restored + text.mid(copied));
    }
    return at == others.size() ? result : texts;
}

bool keepsSurerDate(const WordReadings& kept, const WordReadings& other, int currentYear)
{
    // Dates are compared by their digits: "10-05-17" is "10/05/17".
    const auto surestDate = [&](const WordReadings& reading) {
        std::pair<float, QString> surest{-1, QString()};
        for (qsizetype i = 0; i < reading.words.size() && i < reading.confidences.size(); ++i) {
            if (reading.confidences[i] <= surest.first)
                continue;
            QString digits;
            for (const QChar c : realDateIn(reading.words[i], currentYear)) {
                if (c.isDigit())
                    digits += c;
            }
            if (!digits.isEmpty())
                surest = {reading.confidences[i], digits};
        }
        return surest;
    };
    const auto [keptConfidence, keptDate] = surestDate(kept);
    const auto [otherConfidence, otherDate] = surestDate(other);
    return !keptDate.isEmpty() && !otherDate.isEmpty() && keptDate != otherDate &&
           keptConfidence > otherConfidence;
}

QString withSeparatorsForSpaces(const QString& text, int currentYear)
{
    // Two digits each for day and month: a lone digit beside a space is as
    // often a count or a code as part of a date.
    static const QRegularExpression spaced(
        QStringLiteral(R"((?<![\d.,:/-])\d{2}( |[/-])\d{2}( |[/-])(\d{4}|\d{2})(?![\d.,:/-]))"));
    QString result = text;
    for (QRegularExpressionMatchIterator it = spaced.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString first = match.captured(1);
        const QString second = match.captured(2);
        if ((first == u" ") == (second == u" "))
            continue;
        const QString separator = first == u" " ? second : first;
        QString date = match.captured();
        date.replace(u' ', separator);
        const QString year = match.captured(3);
        const int fullYear = year.size() == 2 ? 2000 + year.toInt() : year.toInt();
        if (isPlausible(dayOrMonthFirstDate(), date, currentYear) && plausibleYear(fullYear, 4, currentYear))
            result.replace(match.capturedStart(), match.capturedLength(), date);
    }
    return result;
}

QString withPlausibleDatesAndTimes(const QList<CharacterReading>& characters, int currentYear)
{
    QString text;
    for (const CharacterReading& c : characters)
        text += c.text;
    for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate(), &timeOfDay()}) {
        for (QRegularExpressionMatchIterator it = pattern->globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype start = match.capturedStart();
            const qsizetype length = match.capturedLength();
            if (isPlausible(*pattern, match.captured(), currentYear))
                continue;
            // Every change of one digit, then of two, to one of its next
            // readings; the least loss of confidence among the first size
            // that gives a real date or time.
            struct Change {
                qsizetype at;
                QChar digit;
                float loss;
            };
            std::vector<Change> changes;
            for (qsizetype i = start; i < start + length; ++i) {
                for (const auto& [digit, confidence] : characters[i].otherDigits) {
                    if (confidence >= kLeastOtherDigitConfidence)
                        changes.push_back({i, digit, characters[i].confidence - confidence});
                }
            }
            std::optional<QString> best;
            float bestLoss = std::numeric_limits<float>::max();
            const auto consider = [&](std::initializer_list<const Change*> chosen) {
                QString candidate = text.mid(start, length);
                float loss = 0;
                for (const Change* change : chosen) {
                    candidate[change->at - start] = change->digit;
                    loss += change->loss;
                }
                if (loss < bestLoss && isPlausible(*pattern, candidate, currentYear)) {
                    best = candidate;
                    bestLoss = loss;
                }
            };
            for (const Change& change : changes)
                consider({&change});
            for (std::size_t a = 0; !best && a < changes.size(); ++a) {
                for (std::size_t b = a + 1; b < changes.size(); ++b) {
                    if (changes[a].at != changes[b].at)
                        consider({&changes[a], &changes[b]});
                }
            }
            if (best)
                text.replace(start, length, *best);
        }
    }
    return text;
}

} // namespace qb::platform::recognition
