/*
 * Turns raw mail header values into readable text, parameters, dates and zones. Bytes in a named
 * character set go through convert(), which reports failure instead of substituting characters,
 * and decodeText() relies on that to fall back to UTF-8 and then Latin 1. decodeEncodedWords() and
 * parameter() first undo Base64, quoted-printable or percent signs and then hand the bytes to
 * decodeText(). For dates, parseSentDay() combines the instant from parseDate() with the offset
 * from parseTimeZone(). ICU converters and date formatters are kept between calls, separately for
 * each thread.
 */
#include "EmailMessage.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucnv.h>

#include <array>
#include <limits>
#include <memory>

namespace qb::capture {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Empty text counts as white space too, so two encoded words that touch are handled like two with
// a space between them.
bool isLinearWhiteSpace(QStringView text)
{
    for (QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

// --- Character sets ---

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterHandle = std::unique_ptr<UConverter, ConverterClose>;

// Only names that ICU's alias table knows are opened: an unknown name would
// otherwise be tried as the name of a data file, and a comma would start ICU
// converter options.
std::optional<QByteArray> registeredCharsetName(QStringView name)
{
    if (name.isEmpty() || name.size() > 64)
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // Keeps printable ASCII only, so the cast to char below loses nothing.
        if (u <= 0x20 || u >= 0x7F || u == u'/' || u == u'\\' || u == u',')
            return std::nullopt;
        ascii.append(static_cast<char>(u));
    }
    UErrorCode status = U_ZERO_ERROR;
    if (ucnv_countAliases(ascii.constData(), &status) == 0 || U_FAILURE(status))
        return std::nullopt;
    return ascii;
}

// Opening a converter looks the name up under a global lock; each thread
// keeps the few it used last.
UConverter* converterFor(const QByteArray& name)
{
    thread_local std::vector<std::pair<QByteArray, ConverterHandle>> cache;
    for (auto& [cachedName, converter] : cache) {
        if (cachedName == name) {
            // An earlier conversion may have stopped in the middle of a character; the reset drops
            // that state before the converter is used again.
            ucnv_reset(converter.get());
            return converter.get();
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    ConverterHandle converter(ucnv_open(name.constData(), &status));
    if (U_FAILURE(status) || !converter)
        return nullptr;
    // ICU by default puts a substitute character in place of invalid bytes. Stopping instead makes
    // convert() fail, and without that the fallbacks in decodeText() and headerText() would not be
    // reached for bad bytes.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;
    // A seventeenth name empties the whole cache, which closes its converters. The cache owns what
    // this function returns, so a caller must finish with the pointer before it asks for another
    // name.
    if (cache.size() >= 16)
        cache.clear();
    cache.emplace_back(name, std::move(converter));
    return cache.back().second.get();
}

// The bytes in that character set, or none when the name is unknown or the
// bytes are not valid in it.
std::optional<QString> convert(QByteArrayView bytes, QStringView charsetName)
{
    const auto name = registeredCharsetName(charsetName);
    if (!name)
        return std::nullopt;
    UConverter* converter = converterFor(*name);
    if (!converter)
        return std::nullopt;
    QString text;
    // The extra 16 units keep the buffer from being empty for empty input, so doubling it below
    // always makes it grow.
    text.resize(bytes.size() + 16);
    const char* source = bytes.data();
    const char* const sourceEnd = source + bytes.size();
    qsizetype written = 0;
    UErrorCode status = U_ZERO_ERROR;
    for (;;) {
        // Both pointers are worked out again on each round because resize() may move the text. The
        // source pointer is advanced by ICU, so a round continues where the last one ran out of
        // room.
        auto* target = reinterpret_cast<UChar*>(text.data()) + written;
        auto* const targetEnd = reinterpret_cast<UChar*>(text.data()) + text.size();
        // Passing true for flush says that no more bytes follow, so a character cut off at the end
        // is an error rather than being held back for a later call.
        ucnv_toUnicode(converter, &target, targetEnd, &source, sourceEnd, nullptr, true, &status);
        written = target - reinterpret_cast<UChar*>(text.data());
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        // ICU functions return at once when the status already holds an error, so it has to be
        // cleared before the next round.
        status = U_ZERO_ERROR;
        text.resize(text.size() * 2);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    text.resize(written);
    return text;
}

// --- Dates ---

// The formatters of one thread: building one costs far more than parsing a
// date, and a formatter must not be shared between threads.
class DateFormats {
public:
    // The order matters: parse() takes the first pattern that fits, and parseDate() passes index 3
    // to reach the two-digit year pattern directly.
    static constexpr std::array<const char16_t*, 4> patterns = {
        u"d MMM yyyy HH:mm:ss Z",
        u"d MMM yyyy HH:mm Z",
        u"d MMM yyyy HH:mm:ss zzz",
        u"d MMM yy HH:mm:ss Z",
    };

    DateFormats()
    {
        // A fixed English locale, so that month names such as "Mar" are read the same whatever the
        // system language is.
        const icu::Locale locale("en_US_POSIX");
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            auto format =
                std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(patterns[i]), locale, status);
            if (U_FAILURE(status)) {
                // The slot stays null and parse() passes over it, so one formatter that cannot be
                // built does not disable the others.
                continue;
            }
            // The calendar takes ownership of the zone, hence the clone of ICU's shared GMT
            // object; the formatter in turn takes ownership of the calendar.
            auto* calendar = new icu::GregorianCalendar(icu::TimeZone::getGMT()->clone(), locale, status);
            // Proleptic, as the rest of the system counts days.
            calendar->setGregorianChange(std::numeric_limits<double>::lowest(), status);
            format->adoptCalendar(calendar);
            // Refuses impossible dates such as 31 Feb instead of rolling them into March. The
            // setting is stored in the calendar, so it must come after adoptCalendar().
            format->setLenient(false);
            // Two-digit years as RFC 5322 reads them: 00 to 49 are 2000 to
            // 2049, 50 to 99 are 1950 to 1999.
            format->set2DigitYearStart(-631152000000.0, status); // 1950-01-01 00:00 UTC
            if (U_SUCCESS(status))
                formats_[i] = std::move(format);
        }
    }

    // The instant of the first pattern that reads the whole text, trying the
    // patterns from `first` on.
    std::optional<double> parse(QStringView text, std::size_t first) const
    {
        // The false argument makes this a read-only alias of the caller's characters, without a
        // copy or a terminating NUL; it must not outlive the text.
        const icu::UnicodeString source(false, reinterpret_cast<const UChar*>(text.utf16()),
                                        static_cast<int32_t>(text.size()));
        for (std::size_t i = first; i < formats_.size(); ++i) {
            if (!formats_[i])
                continue;
            icu::ParsePosition position(0);
            const UDate instant = formats_[i]->parse(source, position);
            // ICU is content to parse just the start of a text, so the end position is checked as
            // well. ICU counts in milliseconds; the result is in seconds.
            if (position.getErrorIndex() < 0 && position.getIndex() == source.length())
                return instant / 1000.0;
        }
        return std::nullopt;
    }

private:
    std::array<std::unique_ptr<icu::SimpleDateFormat>, 4> formats_;
};

// The Date field without its trailing comment.
QStringView withoutComment(QStringView value)
{
    // Everything from the first parenthesis on is cut: "10:00:00 +0100 (CET)" becomes "10:00:00
    // +0100 ", with the space before it left for the caller to deal with.
    const qsizetype parenthesis = value.indexOf(u'(');
    return parenthesis < 0 ? value : value.first(parenthesis);
}

// True when the year, the third word of "d MMM yyyy ...", is written with two
// digits: the four-digit patterns would read it as a year of the first
// century.
bool hasTwoDigitYear(QStringView text)
{
    int word = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text[i] != u' ' && text[i] != u'\t')
            ++i;
        // The word is counted only when it is not empty, so trailing blanks add none. In "5 Mar 24
        // 10:00:00 +0000" the third word is "24", which gives true.
        if (start < i && ++word == 3) {
            const QStringView year = text.sliced(start, i - start);
            return year.size() == 2 && isAsciiDigit(year[0]) && isAsciiDigit(year[1]);
        }
    }
    return false;
}

QTimeZone fixedOffsetZone(int seconds)
{
    // QTimeZone's own offset zones stop at 14 hours; beyond, a custom zone of
    // the same offset.
    if (seconds >= -14 * 3600 && seconds <= 14 * 3600)
        return QTimeZone(seconds);
    // The sign is written separately, so the digits come from the absolute value: 54000 seconds
    // are 900 minutes, which gives "UTC+15:00".
    const int minutes = std::abs(seconds) / 60;
    const QString id = QStringLiteral("UTC%1%2:%3")
                           .arg(seconds < 0 ? u'-' : u'+')
                           .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                           .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return QTimeZone(id.toLatin1(), seconds, id, id);
}

std::optional<int> twoDigits(QStringView text)
{
    if (text.size() != 2 || !isAsciiDigit(text[0]) || !isAsciiDigit(text[1]))
        return std::nullopt;
    return (text[0].unicode() - u'0') * 10 + (text[1].unicode() - u'0');
}

} // namespace

QString EmailMessage::latin1Text(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

QString EmailMessage::headerText(QStringView value)
{
    bool eightBit = false;
    for (QChar c : value) {
        if (c.unicode() > 0xFF)
            return value.toString(); // not one character per byte
        eightBit = eightBit || c.unicode() >= 0x80;
    }
    // Pure ASCII reads the same in UTF-8, so no converter is needed.
    if (!eightBit)
        return value.toString();
    // Every character is at most U+00FF here, so toLatin1() restores the original bytes. The bytes
    // C3 A9 become one "é", while a lone E9 is not valid UTF-8 and stays the Latin 1 "é".
    if (auto text = convert(value.toLatin1(), u"utf-8"))
        return *std::move(text);
    return value.toString();
}

QString EmailMessage::decodeText(QByteArrayView bytes, const std::optional<QString>& charset)
{
    QStringView name = charset ? QStringView(*charset) : QStringView(u"utf-8");
    // Quotes and spaces around the name would make the alias lookup fail. A name with nothing left
    // is refused by convert(), and the UTF-8 attempt below takes over.
    while (!name.isEmpty() && (name.front() == u'"' || name.front() == u' '))
        name = name.sliced(1);
    while (!name.isEmpty() && (name.back() == u'"' || name.back() == u' '))
        name.chop(1);
    // Lower case lets spellings that differ only in case share one cached converter.
    if (auto text = convert(bytes, name.toString().toLower()))
        return *std::move(text);
    if (auto text = convert(bytes, u"utf-8"))
        return *std::move(text);
    return latin1Text(bytes);
}

QByteArray EmailMessage::decodeQuotedPrintable(QByteArrayView text, bool underscoreIsSpace)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char c = text[i];
        if (c == '=') {
            if (i + 1 < size && text[i + 1] == '\n') {
                i += 2;
                continue;
            }
            if (i + 2 < size && text[i + 1] == '\r' && text[i + 2] == '\n') {
                i += 3;
                continue;
            }
            // Both digits must exist before they are read; "=4" at the very end therefore keeps
            // its "=". For "=E9" the byte is 14 * 16 + 9 = 233.
            if (i + 2 < size) {
                const int high = hexValue(static_cast<unsigned char>(text[i + 1]));
                const int low = hexValue(static_cast<unsigned char>(text[i + 2]));
                if (high >= 0 && low >= 0) {
                    bytes.append(static_cast<char>(high * 16 + low));
                    i += 3;
                    continue;
                }
            }
            // Only the "=" is consumed, so what follows is examined afresh: "==41" gives "=A".
            bytes.append('=');
            ++i;
            continue;
        }
        // Only an underscore written as such becomes a space; "=5F" was handled above and stays an
        // underscore.
        bytes.append(underscoreIsSpace && c == '_' ? ' ' : c);
        ++i;
    }
    return bytes;
}

QByteArray EmailMessage::decodeQuotedPrintable(QStringView text, bool underscoreIsSpace)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() < 0x100)
            bytes.append(static_cast<char>(text[i].unicode()));
        else
            bytes.append(text.sliced(i, 1).toUtf8());
    }
    return decodeQuotedPrintable(QByteArrayView(bytes), underscoreIsSpace);
}

QString EmailMessage::decodeEncodedWords(QStringView value)
{
    // An encoded word is "=?" charset "?" (B|Q) "?" text "?=", charset one or
    // more characters and text any number, neither holding "?". Neither can
    // span a "?", so the first word is found by one scan without
    // backtracking.
    QString result;
    // Start of the text not yet copied to the result. It moves only past a decoded word, whereas
    // searchFrom also moves past false starts, so malformed words end up in the output as written.
    qsizetype rest = 0;
    bool previousWasWord = false;
    qsizetype searchFrom = 0;
    const qsizetype size = value.size();
    while (true) {
        qsizetype start = value.indexOf(u"=?", searchFrom);
        if (start < 0)
            break;
        const qsizetype charsetEnd = value.indexOf(u'?', start + 2);
        if (charsetEnd < 0)
            break;
        // The size check must stand before the two index accesses, which would otherwise read past
        // the end of a value such as "=?utf-8?".
        const bool wellFormedHead = charsetEnd > start + 2 && charsetEnd + 2 < size &&
                                    QStringView(u"bBqQ").contains(value[charsetEnd + 1]) &&
                                    value[charsetEnd + 2] == u'?';
        if (!wellFormedHead) {
            // Moves on by one character only, since a real word may begin inside the false one: in
            // "=?=?utf-8?Q?a?=" the word starts at index 2 and the result is "=?a".
            searchFrom = start + 1;
            continue;
        }
        const qsizetype textStart = charsetEnd + 3;
        const qsizetype textEnd = value.indexOf(u'?', textStart);
        if (textEnd < 0 || textEnd + 1 >= size || value[textEnd + 1] != u'=') {
            searchFrom = start + 1;
            continue;
        }

        const QStringView before = value.sliced(rest, start - rest);
        // Blanks are dropped only between two words. Those between ordinary text and a word are
        // kept.
        if (!(previousWasWord && isLinearWhiteSpace(before)))
            result.append(before);

        std::optional<QString> charset;
        // RFC 2231 allows a language after the charset, so "utf-8*en" gives "utf-8".
        for (QStringView piece : value.sliced(start + 2, charsetEnd - start - 2).split(u'*')) {
            if (!piece.isEmpty()) {
                charset = piece.toString();
                break;
            }
        }
        const QStringView encoded = value.sliced(textStart, textEnd - textStart);
        QByteArray bytes;
        if (value[charsetEnd + 1].toLower() == u'b')
            bytes = decodeBase64(encoded.toLatin1()).value_or(QByteArray());
        else
            bytes = decodeQuotedPrintable(encoded, true);
        result.append(decodeText(bytes, charset));

        previousWasWord = true;
        rest = textEnd + 2;
        searchFrom = rest;
    }
    result.append(value.sliced(rest));
    // Trimming comes after decoding, so blanks that were encoded at either end go as well:
    // "=?utf-8?Q?_a?=" gives "a".
    return trimmedSpacesAndTabs(result).toString();
}

QStringList EmailMessage::valueSegments(QStringView value)
{
    QStringList segments;
    QString current;
    // Each double quote flips this, so the semicolon in filename="a;b.pdf" does not split. After
    // an unclosed quote the rest of the value stays in one segment.
    bool quoted = false;
    for (QChar c : value) {
        if (c == u'"') {
            quoted = !quoted;
            current.append(c);
        } else if (c == u';' && !quoted) {
            segments.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    segments.append(current);
    return segments;
}

QString EmailMessage::mainValue(QStringView value)
{
    // The first piece that is not empty counts, so ";text/html" gives "text/html"; a piece of
    // blanks alone gives an empty string.
    for (QStringView piece : value.split(u';')) {
        if (!piece.isEmpty())
            return trimmedSpacesAndTabs(piece).toString();
    }
    return QString();
}

std::optional<QString> EmailMessage::parameter(QStringView name, QStringView value)
{
    std::optional<QString> plain;
    // Ordered by number, so the continuations are joined correctly in whatever order they were
    // written, with 10 after 9.
    std::map<qint64, QString> pieces;
    bool anyExtended = false;
    std::optional<QString> charset;

    const QStringList segments = valueSegments(value);
    // Segment 0 is the main value, not a parameter.
    for (qsizetype s = 1; s < segments.size(); ++s) {
        const QStringView segment = segments[s];
        const qsizetype equals = segment.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = trimmedSpacesAndTabs(segment.first(equals)).toString().toLower();
        QStringView v = trimmedSpacesAndTabs(segment.sliced(equals + 1));
        if (v.size() > 1 && v.front() == u'"' && v.back() == u'"')
            v = v.sliced(1, v.size() - 2);

        if (key == name) {
            plain = v.toString();
            continue;
        }
        // The length test comes first because it guards the index access; it also rules out the
        // plain name itself.
        if (key.size() <= name.size() || !key.startsWith(name) || key[name.size()] != u'*')
            continue;
        // RFC 2231: name*, name*N or name*N*.
        const QStringView restOfKey = QStringView(key).sliced(name.size() + 1);
        // For "filename*0*" the rest is "0*": extended, number 0. For "filename*1" it is "1": not
        // extended. A bare "filename*" has no number and becomes piece 0.
        const bool extended = restOfKey.isEmpty() || restOfKey.endsWith(u'*');
        QStringView digits = restOfKey;
        while (!digits.isEmpty() && digits.front() == u'*')
            digits = digits.sliced(1);
        while (!digits.isEmpty() && digits.back() == u'*')
            digits.chop(1);
        bool ok = false;
        qint64 index = digits.toLongLong(&ok);
        if (!ok)
            index = 0;
        // Only the first piece carries the charset'language' prefix: "utf-8'en'%E2%82%AC" sets the
        // charset to utf-8 and leaves "%E2%82%AC". With fewer than two apostrophes the piece is
        // kept whole.
        if (extended && index == 0) {
            const qsizetype first = v.indexOf(u'\'');
            const qsizetype second = first < 0 ? -1 : v.indexOf(u'\'', first + 1);
            if (second >= 0) {
                if (first > 0)
                    charset = v.first(first).toString();
                v = v.sliced(second + 1);
            }
        }
        // A repeated number replaces the earlier piece.
        pieces[index] = v.toString();
        anyExtended = anyExtended || extended;
    }

    if (pieces.empty())
        return plain;
    QString joined;
    for (const auto& [index, piece] : pieces)
        joined.append(piece);
    if (!anyExtended)
        return joined;
    // Percent signs are decoded after joining, so a character split over two pieces, such as
    // "%E2%82" and "%AC", still comes out whole.
    return decodeText(percentDecode(joined), charset ? charset : QStringLiteral("utf-8"));
}

QByteArray EmailMessage::percentDecode(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%' && i + 2 < text.size() && hexValue(text[i + 1].unicode()) >= 0 &&
            hexValue(text[i + 2].unicode()) >= 0) {
            bytes.append(
                static_cast<char>(hexValue(text[i + 1].unicode()) * 16 + hexValue(text[i + 2].unicode())));
            // Together with the loop's own step this passes the three characters of the escape.
            i += 2;
        } else if (c.unicode() < 0x80) {
            bytes.append(static_cast<char>(c.unicode()));
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes.append(text.sliced(i, 2).toUtf8());
            ++i;
        } else {
            bytes.append(text.sliced(i, 1).toUtf8());
        }
    }
    return bytes;
}

std::optional<foundation::Date> EmailMessage::parseDate(QStringView value)
{
    QStringView text = trimmedSpacesAndTabs(withoutComment(value));
    // Cuts the day name: "Tue, 5 Mar 2024 10:00:00 +0100" is read from the "5" on.
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text = trimmedSpacesAndTabs(text.sliced(comma + 1));
    if (text.isEmpty())
        return std::nullopt;
    thread_local const DateFormats formats;
    const auto seconds = formats.parse(text, hasTwoDigitYear(text) ? 3 : 0);
    if (!seconds)
        return std::nullopt;
    return foundation::Date::fromUnixSeconds(*seconds);
}

std::optional<QTimeZone> EmailMessage::parseTimeZone(QStringView value)
{
    const QStringView text = withoutComment(value);
    QStringView last;
    // Keeps the last word, where the zone stands; empty pieces are skipped so that trailing spaces
    // do not hide it.
    for (QStringView piece : text.split(u' ', Qt::SkipEmptyParts))
        last = piece;
    if (last.size() != 5 || (last[0] != u'+' && last[0] != u'-'))
        return std::nullopt;
    const auto hours = twoDigits(last.sliced(1, 2));
    const auto minutes = twoDigits(last.sliced(3, 2));
    if (!hours || !minutes)
        return std::nullopt;
    // The sign applies to hours and minutes together: "-0330" gives 3 * 3600 + 30 * 60 = 12600,
    // then -12600.
    int seconds = *hours * 3600 + *minutes * 60;
    if (last[0] == u'-')
        seconds = -seconds;
    if (std::abs(seconds) > 18 * 3600)
        return std::nullopt;
    return fixedOffsetZone(seconds);
}

std::optional<foundation::Calendar::Components> EmailMessage::parseSentDay(QStringView value)
{
    const auto instant = parseDate(value);
    if (!instant)
        return std::nullopt;
    // The day is the sender's, not the GMT one: "5 Mar 2024 23:30:00 -0500" is already 6 March in
    // GMT but gives 5 March.
    const foundation::Calendar calendar(parseTimeZone(value).value_or(QTimeZone::utc()));
    return calendar.components(*instant);
}

} // namespace qb::capture
