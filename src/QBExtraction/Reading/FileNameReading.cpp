/*
 * Turns a file name into receipt fields or into a descriptive text. Both routes cut the name into
 * pieces first: end markers and times go, month-word dates become numeric, and the rest splits at
 * white space and underscores. values() reads each piece as a date, an amount or a word and wants
 * at least two fields; read() drops dates, amounts and identifiers and keeps the rest if some word
 * describes something. cleanedName() and isDescriptive() use read() as their judge, and
 * shouldApply() weighs a name's value against the document's. The only state is constant tables
 * and patterns.
 */
#include "FileNameReading.h"

#include "ReceiptRules.h"

#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/Text.h"
#include "QBCore/Vocabulary/KnownMerchants.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace qb::extraction::FileNameReading {

namespace {

using core::ExtractedReceipt;
using foundation::Decimal;
using foundation::RegularExpression;

// Each pattern compiles once per process; a static local's first use is
// thread-safe. The date patterns are anchored (\A...\z) for their groups of
// a whole match.
const RegularExpression& extensionPattern()
{
    // A letter must follow the dot, so an amount at the end survives: "Cafe 12.50" stays whole,
    // while "Cafe.jpeg" loses ".jpeg".
    static const RegularExpression pattern(QStringLiteral("\\.[A-Za-z][A-Za-z0-9]{1,4}$"));
    return pattern;
}

const RegularExpression& copyCounterPattern()
{
    // The lookbehind wants a non-digit before the underscore: "scan_001" loses "_001", but
    // "20240305_123" keeps its digits.
    static const RegularExpression pattern(QStringLiteral("(?<=\\D)_\\d{3}$"));
    return pattern;
}

const RegularExpression& resolutionSuffixPattern()
{
    static const RegularExpression pattern(QStringLiteral("@[23]x$"));
    return pattern;
}

const RegularExpression& timeAfterAtPattern()
{
    // Without a meridiem a time is recognised only after the word "at": "Cafe 10.30" could be an
    // amount, "Cafe at 10.30" is not.
    static const RegularExpression pattern(
        QStringLiteral("(?i)\\s+at\\s+\\d{1,2}[.:]\\d{2}([.:]\\d{2})?(\\s*[ap]\\.?m\\.?)?"));
    return pattern;
}

const RegularExpression& timeWithMeridiemPattern()
{
    // The meridiem is required here, because a bare "12.50" must remain readable as an amount.
    static const RegularExpression pattern(
        QStringLiteral("(?i)\\b\\d{1,2}[.:]\\d{2}([.:]\\d{2})?\\s*[ap]\\.?m\\b\\.?"));
    return pattern;
}

const RegularExpression& monthDayYearPattern()
{
    // Group 1 is the month word, 2 the day and 3 the year. Three to nine letters span "jan" to
    // "september"; an abbreviation's dot stays outside the group so the word can be looked up.
    static const RegularExpression pattern(
        QStringLiteral("(?i)\\b([a-z]{3,9})\\.?\\s+(\\d{1,2}),?\\s+(\\d{4})\\b"));
    return pattern;
}

const RegularExpression& dayMonthYearPattern()
{
    // Day and month swap groups compared with the pattern above, but the year stays group 3, which
    // rewritingMonthWords() relies on.
    static const RegularExpression pattern(
        QStringLiteral("(?i)\\b(\\d{1,2})\\s+([a-z]{3,9})\\.?,?\\s+(\\d{4})\\b"));
    return pattern;
}

const RegularExpression& yearFirstSeparatedPattern()
{
    static const RegularExpression pattern(
        QStringLiteral("\\A(?:([0-9]{4})[-.]([0-9]{1,2})[-.]([0-9]{1,2}))\\z"));
    return pattern;
}

const RegularExpression& yearFirstCompactPattern()
{
    // The year must begin with 19 or 20, which keeps many other runs of eight digits from looking
    // like dates.
    static const RegularExpression pattern(
        QStringLiteral("\\A(?:((?:19|20)[0-9]{2})([0-9]{2})([0-9]{2}))\\z"));
    return pattern;
}

const RegularExpression& dayOrMonthFirstSeparatedPattern()
{
    // The year has two or four digits; dateText() widens the short form.
    static const RegularExpression pattern(
        QStringLiteral("\\A(?:([0-9]{1,2})[-.]([0-9]{1,2})[-.]([0-9]{2}|[0-9]{4}))\\z"));
    return pattern;
}

const RegularExpression& dayOrMonthFirstCompactPattern()
{
    static const RegularExpression pattern(
        QStringLiteral("\\A(?:([0-9]{2})([0-9]{2})((?:19|20)[0-9]{2}))\\z"));
    return pattern;
}

const RegularExpression& decimalPointAmountPattern()
{
    // The first alternative takes grouped thousands (1,234.56), the second ungrouped digits
    // (1234.56). Wrong grouping such as "1,23.45" fits neither as a whole.
    static const RegularExpression pattern(QStringLiteral("\\d{1,3}(,\\d{3})*\\.\\d{2}|\\d+\\.\\d{2}"));
    return pattern;
}

const RegularExpression& decimalCommaAmountPattern()
{
    // No thousands separator is accepted with a decimal comma, so "1.234,56" is not an amount as a
    // whole, and neither is "1,234".
    static const RegularExpression pattern(QStringLiteral("\\d+,\\d{2}"));
    return pattern;
}

const RegularExpression& dashedIdentifierPattern()
{
    static const RegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]+(-[0-9A-Fa-f]+)+$"));
    return pattern;
}

const RegularExpression& longIdentifierPattern()
{
    static const RegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]+$"));
    return pattern;
}

// ---- Characters ----

struct CodePoint {
    char32_t value = 0;
    // Counted in UTF-16 units, so that loops over a text can advance by it.
    qsizetype length = 1;
};

CodePoint codePointAt(QStringView text, qsizetype index)
{
    const QChar high = text.at(index);
    // A surrogate without its partner falls through and counts as one unit, so every loop still
    // moves forward on malformed text.
    if (high.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(high, text.at(index + 1)), 2};
    return {high.unicode(), 1};
}

template <typename Test>
bool anyCodePoint(QStringView text, Test test)
{
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (test(c.value))
            return true;
        i += c.length;
    }
    return false;
}

template <typename Test>
qsizetype countCodePoints(QStringView text, Test test)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (test(c.value))
            ++count;
        i += c.length;
    }
    return count;
}

// QChar::isLetter is overloaded, so its bare name could not be passed to the templates above; this
// function can.
bool isLetter(char32_t c)
{
    return QChar::isLetter(c);
}

bool hasLetter(QStringView text)
{
    return anyCodePoint(text, isLetter);
}

// Covers tab, line feed and U+0085 too, so code that treats those differently must test
// breaksOrTabulates() first.
bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool breaksOrTabulates(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Hyphens and dots do not separate: "2024-03-05" and "12.50" must each arrive as one piece.
bool isPieceSeparator(char32_t c)
{
    return c == U'_' || foundation::text::isWhiteSpace(c);
}

bool isEnDash(QStringView text)
{
    return text.size() == 1 && text.at(0) == QChar(0x2013);
}

// `text` without the characters of `characters` at either end.
QString trimmedOf(QStringView text, QStringView characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // If every character is trimmed, this loop ends at `end`, the second does not run, and the
    // result is empty.
    while (start < end && characters.contains(text.at(start)))
        ++start;
    while (end > start && characters.contains(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start).toString();
}

// Dots, hyphens and currency signs are left out, so "(-$12.50)" trims to "-$12.50" and keeps its
// sign for amount().
constexpr QStringView bracketsAndPunctuation = u"()[]{},;:";

// ---- Patterns ----

// Every match of `pattern` in `text` replaced by the empty text.
QString removingMatches(const RegularExpression& pattern, const QString& text)
{
    const QList<RegularExpression::Match> matches = pattern.allMatches(text);
    if (matches.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    // End of the last match handled, so each append takes only the text between two matches and
    // the final one takes the tail.
    qsizetype copied = 0;
    for (const RegularExpression::Match& match : matches) {
        result.append(QStringView(text).sliced(copied, match.range.start - copied));
        copied = match.range.start + match.range.length;
    }
    result.append(QStringView(text).sliced(copied));
    return result;
}

// Dates written with a month word ("March 5, 2024", "5 Mar 2024") rewritten
// as "2024-03-05", so the piece that holds them reads as one date. A match
// whose word is no month, or whose day does not read, stays as written; an
// impossible day fails later, when the date is checked.
QString rewritingMonthWords(const RegularExpression& pattern, const QString& text, int monthGroup,
                            int dayGroup)
{
    const QList<RegularExpression::Match> matches = pattern.allMatches(text);
    QString result = text;
    // From the last match to the first, so earlier ranges stay where they are.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        // The table holds lower-case words only, hence the lowering: "Mar" is found as "mar".
        const auto month = monthNumbers().constFind(it->captured(text, monthGroup).toLower());
        bool dayRead = false;
        const int day = it->captured(text, dayGroup).toInt(&dayRead);
        if (month == monthNumbers().cend() || !dayRead)
            continue;
        const QString year = it->captured(text, 3);
        result.replace(it->range.start, it->range.length,
                       QStringLiteral("%1-%2-%3")
                           .arg(year)
                           .arg(*month, 2, 10, QLatin1Char('0'))
                           .arg(day, 2, 10, QLatin1Char('0')));
    }
    return result;
}

// With `values`, pieces lose brackets and punctuation at their ends and lone dashes are dropped.
// With `read`, they stay as written, because read() joins them into text again and trims only for
// its tests.
enum class Purpose { values, read };

// The name cut into the pieces that are read one by one: extension, copy
// counter (and for read() the resolution suffix) and times removed, dates
// with month words rewritten, split at white space and underscores. Empty
// pieces are left out.
QStringList pieces(const QString& name, Purpose purpose)
{
    QString text = withoutControlCharacters(name);
    // The extension goes first, since the next patterns look at the end of the text:
    // "scan_001.pdf" becomes "scan_001", then "scan".
    text = removingMatches(extensionPattern(), text);
    text = removingMatches(copyCounterPattern(), text);
    if (purpose == Purpose::read)
        text = removingMatches(resolutionSuffixPattern(), text);
    // The "at" form runs before the meridiem form, which would remove only the clock from "at
    // 10.30 AM" and leave a stray "at" in the text read() returns.
    text = removingMatches(timeAfterAtPattern(), text);
    text = removingMatches(timeWithMeridiemPattern(), text);
    // The last two arguments are the group numbers of month and day. The rewriting must come
    // before the split, which would otherwise cut "March 5, 2024" into three pieces.
    text = rewritingMonthWords(monthDayYearPattern(), text, 1, 2);
    text = rewritingMonthWords(dayMonthYearPattern(), text, 2, 1);

    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (isPieceSeparator(c.value)) {
            // Equal positions mean two separators in a row or one at the start, which would give
            // an empty piece.
            if (i > start)
                result.append(text.sliced(start, i - start));
            start = i + c.length;
        }
        i += c.length;
    }
    // The last piece has no separator after it, so the loop has not added it.
    if (start < text.size())
        result.append(text.sliced(start));

    if (purpose == Purpose::values) {
        QStringList trimmed;
        for (const QString& piece : result) {
            QString cut = trimmedOf(piece, bracketsAndPunctuation);
            // Drops the dash between parts, as in "Cafe - 12.50", and pieces that were nothing but
            // punctuation.
            if (cut.isEmpty() || cut == u"-" || isEnDash(cut))
                continue;
            trimmed.append(std::move(cut));
        }
        return trimmed;
    }
    return result;
}

// ---- Dates and amounts ----

std::optional<QString> validDate(int year, int month, int day, foundation::Date referenceDate,
                                 const foundation::Calendar& calendar)
{
    if (year < 1990)
        return std::nullopt;
    const std::optional<foundation::Date> date = calendar.date(year, month, day);
    if (!date)
        return std::nullopt;
    // Reading the components back catches a calendar that carries an impossible day over: if 30
    // February became a day in March, the month would differ and the date is refused.
    const foundation::Calendar::Components read = calendar.components(*date);
    if (read.month != month || read.day != day)
        return std::nullopt;
    // A reference date at the end of the calendar's range has no next day; no
    // date then lies beyond it.
    const foundation::Date latest = calendar.addingDays(referenceDate, 1).value_or(referenceDate);
    if (*date > latest)
        return std::nullopt;
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

// Numbers in the order they are written, not by meaning: `first` is the year for year-first
// patterns, but a day or month for the others.
struct Numbers {
    int first = 0;
    int second = 0;
    int third = 0;
};

// The three groups of `pattern`, which is anchored at both ends of the
// piece, as numbers; every group is made of ASCII digits, so they read.
std::optional<Numbers> wholeMatchNumbers(const RegularExpression& pattern, QStringView piece)
{
    const std::optional<RegularExpression::Match> match = pattern.firstMatch(piece);
    if (!match)
        return std::nullopt;
    return Numbers{match->captured(piece, 1).toInt(), match->captured(piece, 2).toInt(),
                   match->captured(piece, 3).toInt()};
}

// The order of the two patterns does not affect the result: one demands separators and the other
// allows none, so a piece can match at most one.
std::optional<Numbers> wholeMatchNumbers(const RegularExpression& separated, const RegularExpression& compact,
                                         QStringView piece)
{
    if (auto numbers = wholeMatchNumbers(separated, piece))
        return numbers;
    return wholeMatchNumbers(compact, piece);
}

// Digits between the first and the last that are not zero: what a decimal
// must hold exactly.
qsizetype significantDigits(QStringView digits)
{
    // Takes the span from the first to the last non-zero digit; zeros inside it count, zeros
    // outside and the decimal point do not. "0012.50" spans "12.5" and gives 3, "100.00" gives 1.
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (digits.at(i) >= u'1' && digits.at(i) <= u'9') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return 0;
    return countCodePoints(digits.sliced(first, last - first + 1),
                           [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

} // namespace

// ---- Public ----

Policy currentPolicy(const foundation::Defaults& defaults)
{
    const auto stored = defaults.text(policyKey.toString());
    if (!stored)
        return Policy::whenComplete;
    // Text that names no case falls back to the default instead of failing, so a damaged setting
    // cannot stop the reading.
    return foundation::fromRaw<Policy>(*stored).value_or(Policy::whenComplete);
}

// Callers must lower-case a word before looking it up, since the comparison is exact.
const QSet<QString>& noiseWords()
{
    static const QSet<QString> words{
        QStringLiteral("scan"),      QStringLiteral("scanned"),   QStringLiteral("scansnap"),
        QStringLiteral("document"),  QStringLiteral("doc"),       QStringLiteral("receipt"),
        QStringLiteral("receipts"),  QStringLiteral("invoice"),   QStringLiteral("invoices"),
        QStringLiteral("bill"),      QStringLiteral("statement"), QStringLiteral("img"),
        QStringLiteral("image"),     QStringLiteral("photo"),     QStringLiteral("screenshot"),
        QStringLiteral("cleanshot"), QStringLiteral("copy"),      QStringLiteral("untitled"),
        QStringLiteral("page"),      QStringLiteral("file"),      QStringLiteral("at"),
        QStringLiteral("order"),     QStringLiteral("refund"),    QStringLiteral("return"),
        QStringLiteral("your"),      QStringLiteral("from"),      QStringLiteral("pdf"),
        QStringLiteral("jpg"),       QStringLiteral("jpeg"),      QStringLiteral("png"),
        QStringLiteral("heic"),      QStringLiteral("am"),        QStringLiteral("pm"),
        QStringLiteral("whatsapp"),  QStringLiteral("screen"),    QStringLiteral("shot"),
        QStringLiteral("dsc"),       QStringLiteral("dscn"),      QStringLiteral("dcim"),
        QStringLiteral("pxl"),
    };
    return words;
}

const QHash<QString, int>& monthNumbers()
{
    static const QHash<QString, int> months{
        {QStringLiteral("jan"), 1},       {QStringLiteral("january"), 1},  {QStringLiteral("feb"), 2},
        {QStringLiteral("february"), 2},  {QStringLiteral("mar"), 3},      {QStringLiteral("march"), 3},
        {QStringLiteral("apr"), 4},       {QStringLiteral("april"), 4},    {QStringLiteral("may"), 5},
        {QStringLiteral("jun"), 6},       {QStringLiteral("june"), 6},     {QStringLiteral("jul"), 7},
        {QStringLiteral("july"), 7},      {QStringLiteral("aug"), 8},      {QStringLiteral("august"), 8},
        {QStringLiteral("sep"), 9},       {QStringLiteral("sept"), 9},     {QStringLiteral("september"), 9},
        {QStringLiteral("oct"), 10},      {QStringLiteral("october"), 10}, {QStringLiteral("nov"), 11},
        {QStringLiteral("november"), 11}, {QStringLiteral("dec"), 12},     {QStringLiteral("december"), 12},
    };
    return months;
}

QString withoutControlCharacters(QStringView text)
{
    // The two separators are named here because isControl() does not cover them. Text with nothing
    // to change is returned as it is.
    if (!anyCodePoint(text, [](char32_t c) { return isControl(c) || c == 0x2028 || c == 0x2029; }))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        // Must be tested before isControl(), which is also true for tabs and line breaks: in the
        // other order "Corner\tCafe" would become "CornerCafe".
        if (breaksOrTabulates(c.value))
            result.append(u' ');
        else if (!isControl(c.value))
            result.append(text.sliced(i, c.length));
        i += c.length;
    }
    return result;
}

std::optional<QString> dateText(QStringView piece, bool dayFirst, foundation::Date referenceDate,
                                const foundation::Calendar& calendar)
{
    // A year-first match that is no valid date falls through to the other order. "20052012" first
    // reads as year 2005, month 20, which fails, and then as 20 May 2012.
    if (const auto numbers =
            wholeMatchNumbers(yearFirstSeparatedPattern(), yearFirstCompactPattern(), piece)) {
        if (auto text = validDate(numbers->first, numbers->second, numbers->third, referenceDate, calendar))
            return text;
    }

    const auto numbers =
        wholeMatchNumbers(dayOrMonthFirstSeparatedPattern(), dayOrMonthFirstCompactPattern(), piece);
    if (!numbers)
        return std::nullopt;
    // Two-digit years belong to the 2000s: 24 becomes 2024, and 99 becomes 2099, which validDate()
    // refuses as long as it lies beyond the reference date.
    const int year = numbers->third < 100 ? numbers->third + 2000 : numbers->third;
    int day = numbers->first;
    int month = numbers->second;
    // Day first is the starting assumption, and the numbers swap only if the first can be a month.
    // "05.03.2024" is 5 March with dayFirst and May 3 without; "03.25.2024" is March 25 either
    // way, as 25 is no month; "25.03.2024" is always 25 March. If both exceed 12, validDate()
    // refuses the month.
    if (numbers->first <= 12) {
        if (!dayFirst || numbers->second > 12) {
            month = numbers->first;
            day = numbers->second;
        }
    }
    return validDate(year, month, day, referenceDate, calendar);
}

std::optional<Decimal> amount(QStringView piece)
{
    QString text = piece.toString();
    // The typographic minus becomes a hyphen, so the sign handling below needs to know only one
    // minus.
    text.replace(QChar(0x2212), u'-');

    static const QString signs = QStringLiteral("-$\u20AC\u00A3");
    qsizetype start = 0;
    qsizetype end = text.size();
    bool negative = false;
    // Signs may come in any order and number before the digits: "-$12.50" and "$-12.50" both leave
    // "12.50" with `negative` set.
    while (start < end && signs.contains(text.at(start))) {
        negative = negative || text.at(start) == u'-';
        ++start;
    }
    // Signs after the digits are only cut off and do not touch `negative`, so "12.50€" reads as
    // 12.50.
    while (end > start && signs.contains(text.at(end - 1)))
        --end;
    QString number = text.sliced(start, end - start);

    // The pattern decides what a comma means: in "1,234.56" it groups thousands and is removed, in
    // "12,50" it is the decimal mark and becomes a point. Text such as "1234" or "12.5" lacks two
    // decimals and is no amount.
    if (decimalPointAmountPattern().matchesWhole(number))
        number.remove(u',');
    else if (decimalCommaAmountPattern().matchesWhole(number))
        number.replace(u',', u'.');
    else
        return std::nullopt;

    // More digits than a decimal holds would be rounded: that is no longer
    // the amount the name writes.
    if (significantDigits(number) > Decimal::maxDigits)
        return std::nullopt;
    const std::optional<Decimal> value = Decimal::fromString(number);
    if (!value || value->isNaN())
        return std::nullopt;
    return negative ? -*value : *value;
}

// Dates such as "2024-03-05" also pass, being digit groups joined by hyphens, so a caller that
// wants dates must try dateText() first, as values() does.
bool isIdentifier(QStringView piece)
{
    const qsizetype numberCharacters = countCodePoints(piece, foundation::text::isNumeric);
    // Counting number characters first spares words made of the letters a to f: "cafe-bead" has
    // the dashed shape but no digits.
    if (numberCharacters <= 3)
        return false;
    if (dashedIdentifierPattern().matchesWhole(piece))
        return true;
    // The length limit leaves shorter runs alone: "1234567890" with 10 characters is no
    // identifier, a run of 12 is.
    return piece.size() > 11 && longIdentifierPattern().matchesWhole(piece);
}

Values values(const std::optional<QString>& name, bool dayFirst, foundation::Date referenceDate,
              const foundation::Calendar& calendar)
{
    if (!name)
        return {};

    QStringList dates;
    QList<Decimal> amounts;
    QStringList words;
    // "Corner Cafe 2024-03-05 12.50.pdf" gives the pieces "Corner", "Cafe", "2024-03-05" and
    // "12.50": two words, one date and one amount, hence three fields. A piece without letters
    // that is neither date nor amount, such as "1234", is ignored.
    for (const QString& piece : pieces(*name, Purpose::values)) {
        if (auto date = dateText(piece, dayFirst, referenceDate, calendar)) {
            dates.append(*date);
        } else if (auto value = amount(piece)) {
            amounts.append(*value);
        } else if (hasLetter(piece)) {
            if (!noiseWords().contains(piece.toLower()) && !isIdentifier(piece))
                words.append(piece);
        }
    }

    Values result;
    const auto set = [&result](ExtractedReceipt::Field field, QString text) {
        result[field] =
            ExtractedReceipt::Value{std::move(text), confidence, ExtractedReceipt::Source::fileName};
    };
    // Repeats are counted, not merged, so a name that writes the same date twice gives no date.
    // The same holds for amounts below.
    if (dates.size() == 1)
        set(ExtractedReceipt::Field::date, dates.first());
    if (amounts.size() == 1)
        set(ExtractedReceipt::Field::total, amounts.first().toString());
    // All remaining words form one merchant name, in the order they stand in the file name.
    if (!words.isEmpty())
        set(ExtractedReceipt::Field::merchant, ReceiptRules::titleCasedName(words.join(u' ')));

    // A date alone, or a shop alone, says too little about the file.
    if (result.size() < 2)
        return {};
    return result;
}

std::optional<QString> read(const std::optional<QString>& name, bool dayFirst, foundation::Date referenceDate,
                            const foundation::Calendar& calendar)
{
    if (!name)
        return std::nullopt;

    QStringList kept;
    bool descriptive = false;
    for (const QString& piece : pieces(*name, Purpose::read)) {
        const QString trimmed = trimmedOf(piece, bracketsAndPunctuation);
        // The tests use the trimmed piece, so "(2024-03-05)" is recognised and dropped together
        // with its brackets.
        if (trimmed.isEmpty() || trimmed == u"-" || isEnDash(trimmed) || isIdentifier(trimmed) ||
            dateText(trimmed, dayFirst, referenceDate, calendar) || amount(trimmed))
            continue;
        // Stock words are kept as well; they only fail to make the name descriptive. "Amazon
        // receipt" keeps both words, "receipt" alone leads to nothing.
        kept.append(piece);

        // One descriptive word is enough, so later pieces are only collected.
        if (descriptive || !hasLetter(trimmed))
            continue;
        const QString lowered = trimmed.toLower();
        if (noiseWords().contains(lowered))
            continue;
        // "IMG1234" is a camera's name; "IMG1234a" and "Amazon" describe something.
        qsizetype run = 0;
        // Measures the leading letters: "img1234" gives a run of 3 and the rest "1234", a stock
        // word followed by numbers, which describes nothing.
        while (run < lowered.size()) {
            const CodePoint c = codePointAt(lowered, run);
            if (!isLetter(c.value))
                break;
            run += c.length;
        }
        const QStringView rest = QStringView(lowered).sliced(run);
        // Also true for an empty rest. The run is then the whole word, already known not to be a
        // stock word, so "amazon" still counts as descriptive.
        const bool restIsNumbers =
            !anyCodePoint(rest, [](char32_t c) { return !foundation::text::isNumeric(c); });
        if (!noiseWords().contains(lowered.first(run)) || !restIsNumbers)
            descriptive = true;
    }

    // Dropped pieces can leave punctuation at the ends: "Amazon, 2024-03-05" keeps "Amazon," and
    // becomes "Amazon".
    const QString joined = trimmedOf(kept.join(u' '), QStringLiteral(" -\u2013,;"));
    // Letters are counted over the joined text, so "X 12.50", of which only "X" remains, gives
    // nothing.
    if (!descriptive || countCodePoints(joined, isLetter) < 2)
        return std::nullopt;
    return core::KnownMerchants::cleanedText(joined);
}

std::optional<QString> cleanedName(const std::optional<QString>& name, bool dayFirst,
                                   foundation::Date referenceDate, const foundation::Calendar& calendar)
{
    // read() serves only as a yes or no here. The text is built again from the full name, so dates
    // and amounts stay: "Amazon 2024-03-05 12.50.pdf" becomes "Amazon 2024-03-05 12.50".
    if (!name || !read(name, dayFirst, referenceDate, calendar))
        return std::nullopt;
    QString text = withoutControlCharacters(*name);
    text = removingMatches(extensionPattern(), text);
    text = removingMatches(resolutionSuffixPattern(), text);
    text = foundation::text::trimmedWhiteSpace(text);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isDescriptive(const QString& name)
{
    // Years in names are compared as Gregorian numbers, so a person's calendar with another year
    // count has to be converted first.
    return read(name, false, foundation::Date::now(), foundation::Calendar::current().gregorianEquivalent())
        .has_value();
}

std::optional<QString> cleanedName(const std::optional<QString>& name, bool dayFirst)
{
    return cleanedName(name, dayFirst, foundation::Date::now(),
                       foundation::Calendar::current().gregorianEquivalent());
}

bool shouldApply(const Values& fileNameValues, const core::ExtractedReceipt::Value& documentValue,
                 Policy policy)
{
    switch (policy) {
    case Policy::always:
        return true;
    case Policy::never:
        return false;
    case Policy::whenComplete:
        break;
    }
    // Merchant and date together count as complete; merchant and total do not, and then the
    // document's confidence decides.
    if (fileNameValues.contains(ExtractedReceipt::Field::merchant) &&
        fileNameValues.contains(ExtractedReceipt::Field::date))
        return true;
    // The comparison is strict: a document value exactly at the threshold is kept.
    return documentValue.confidence < ExtractedReceipt::lowConfidenceThreshold;
}

} // namespace qb::extraction::FileNameReading
